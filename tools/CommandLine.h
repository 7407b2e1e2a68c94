// One declaration per vxr command: its options, their help and its synopsis.
// The same table drives the parser (getopt_long, so options cluster and
// take their values as cscope's and every GNU tool's do: -dL1name, -j4,
// --format large), "vxr COMMAND --help", the command list of "vxr --help"
// and the SYNOPSIS of the manual page, so none of them can drift apart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct OptionSpec {
    char shortName = 0;             ///< 0: long only
    const char* longName = nullptr; ///< without the dashes; null: short only
    const char* value = nullptr;    ///< the value's placeholder; null: a flag
    const char* help = nullptr;     ///< the option list's text (lines after the first
                                    ///< are indented under it); null: said in the description
    /// "-o" or "--json", as it is written on the command line.
    std::string Written() const;
};

struct CommandSpec {
    const char* name;
    /// Each way of calling the command, after "vxr NAME ".
    std::vector<const char*> synopsis;
    /// The command list of "vxr --help": how it is called in short, and what it does.
    const char* brief;
    const char* summary;
    /// The help's text between the synopsis and the option list (may be empty).
    const char* description;
    std::vector<OptionSpec> options;
    /// The help's text after the option list (the exit statuses).
    const char* epilogue;
    std::size_t minArgs; ///< positional arguments
    std::size_t maxArgs;
    /// What too few positional arguments are told (default "missing arguments").
    const char* missing = nullptr;
};

/// The options and arguments of one command line.
class ParsedArgs {
public:
    /// Whether the option (written as "-d" or "--json") was given.
    bool Has(std::string_view option) const;
    /// The option's last value; empty when it was not given.
    std::string Value(std::string_view option) const;
    /// Every value of a repeatable option, in order.
    std::vector<std::string> Values(std::string_view option) const;
    /// The options in the order given, each with its value.
    const std::vector<std::pair<const OptionSpec*, std::string>>& Options() const { return m_options; }

    std::vector<std::string> args; ///< the positional arguments

private:
    friend int ParseCommandLine(const CommandSpec&, int, char**, ParsedArgs&);
    std::vector<std::pair<const OptionSpec*, std::string>> m_options;
};

/// Parses argv (argv[0] the command's name) by spec. Returns -1 when the
/// command line fits; otherwise the exit status, after printing the help on
/// standard output (-h, --help: 0) or the error and the help on standard
/// error (bad usage: 2).
int ParseCommandLine(const CommandSpec& spec, int argc, char** argv, ParsedArgs& parsed);

/// "vxr NAME: what" and the command's help on standard error; returns the
/// exit status of bad usage.
int UsageError(const CommandSpec& spec, std::string_view what);

/// "vxr NAME --help".
std::string HelpText(const CommandSpec& spec);
/// The command's line in the command list of "vxr --help".
std::string CommandListEntry(const CommandSpec& spec);
/// The command's ways of calling it as lines of the manual page's SYNOPSIS
/// (troff, each line ended by .br).
std::string ManSynopsis(const CommandSpec& spec);

/// The value of -j: a number of threads from 1 to 1024; false when it is not one.
bool ParseThreadCount(const std::string& value, unsigned& threads);
