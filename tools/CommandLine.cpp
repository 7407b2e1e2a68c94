#include "tools/CommandLine.h"

#include "tools/VxrCommands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <getopt.h>

namespace {

constexpr std::size_t HELP_WIDTH = 80;
/// Where the command list of "vxr --help" starts its summaries.
constexpr std::size_t SUMMARY_COLUMN = 28;
/// getopt_long's value for the long option at index i of a spec (above every
/// char, so that a long option is never mistaken for a short one).
constexpr int LONG_BASE = 256;

const OptionSpec HELP_OPTION = {'h', "help", nullptr, nullptr};

/// The words of a synopsis: split at blanks outside brackets, so that
/// "[--grep | --json]" stays one word and a line never breaks inside it.
std::vector<std::string> SynopsisWords(std::string_view synopsis)
{
    std::vector<std::string> words(1);
    int depth = 0;
    for (char c : synopsis) {
        depth += c == '[' ? 1 : c == ']' ? -1 : 0;
        if (c == ' ' && depth == 0) {
            if (!words.back().empty())
                words.emplace_back();
        } else {
            words.back() += c;
        }
    }
    return words;
}

/// "prefix WORDS..." filled to HELP_WIDTH, further lines indented under the first word.
std::string Fill(const std::string& prefix, std::string_view text)
{
    std::string out = prefix;
    std::size_t column = prefix.size();
    bool first = true;
    for (const std::string& word : SynopsisWords(text)) {
        if (!first && column + 1 + word.size() > HELP_WIDTH) {
            out += '\n' + std::string(prefix.size(), ' ');
            column = prefix.size();
            first = true;
        }
        if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        first = false;
    }
    return out + '\n';
}

/// text with every line after the first indented by indent.
std::string Indented(std::string_view text, std::size_t indent)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\n')
            out += std::string(indent, ' ');
    }
    return out;
}

std::string OptionLabel(const OptionSpec& option)
{
    std::string label = option.Written();
    if (option.value)
        label += std::string(" ") + option.value;
    return label;
}

/// A word of a synopsis in troff: options and literal words bold (their
/// dashes escaped), placeholders (DB.vxr, NAME) in italics, and so the
/// placeholder of an option named by its value (-NUM).
std::string TroffWord(std::string_view word)
{
    const std::size_t dashes = std::min(word.find_first_not_of('-'), word.size());
    const std::string_view rest = word.substr(dashes);
    const bool upper = !rest.empty() && std::isupper(static_cast<unsigned char>(rest[0]));
    const bool placeholder = upper && (dashes == 0 || rest.size() > 1);
    std::string out = "\\fB";
    for (std::size_t i = 0; i < dashes; ++i)
        out += "\\-";
    if (placeholder)
        out += "\\fI";
    for (char c : rest)
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out + "\\fR";
}

/// A synopsis in troff: options and literal words bold, placeholders in
/// italics, the brackets, bars and ellipses in the roman face.
std::string TroffSynopsis(std::string_view synopsis)
{
    std::string out;
    std::string word;
    auto flush = [&] {
        if (!word.empty())
            out += TroffWord(word);
        word.clear();
    };
    for (std::size_t i = 0; i < synopsis.size(); ++i) {
        char c = synopsis[i];
        bool inWord = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'
                      || (c == '.' && !word.empty() && i + 1 < synopsis.size() && synopsis[i + 1] != '.');
        if (inWord) {
            word += c;
            continue;
        }
        flush();
        out += c;
    }
    flush();
    return out;
}

bool Matches(const OptionSpec& option, std::string_view written)
{
    return option.Written() == written;
}

std::string LongName(char** argv, int index)
{
    std::string_view arg = argv[index];
    return std::string(arg.substr(0, arg.find('=')));
}

} // namespace

std::string OptionSpec::Written() const
{
    return longName ? std::string("--") + longName : std::string("-") + shortName;
}

bool ParsedArgs::Has(std::string_view option) const
{
    for (const auto& [spec, value] : m_options)
        if (Matches(*spec, option))
            return true;
    return false;
}

std::string ParsedArgs::Value(std::string_view option) const
{
    std::string last;
    for (const auto& [spec, value] : m_options)
        if (Matches(*spec, option))
            last = value;
    return last;
}

std::vector<std::string> ParsedArgs::Values(std::string_view option) const
{
    std::vector<std::string> values;
    for (const auto& [spec, value] : m_options)
        if (Matches(*spec, option))
            values.push_back(value);
    return values;
}

std::string HelpText(const CommandSpec& spec)
{
    std::string text;
    for (std::size_t i = 0; i < spec.synopsis.size(); ++i)
        text += Fill(std::string(i == 0 ? "usage: vxr " : "       vxr ") + spec.name + " ", spec.synopsis[i]);
    text += '\n';
    text += spec.description;
    std::size_t column = 0;
    for (const OptionSpec& option : spec.options)
        if (option.help)
            column = std::max(column, OptionLabel(option).size());
    for (const OptionSpec& option : spec.options) {
        if (!option.help)
            continue;
        std::string label = OptionLabel(option);
        text += "  " + label + std::string(column + 2 - label.size(), ' ') + Indented(option.help, column + 4) + '\n';
    }
    if (column && *spec.epilogue)
        text += '\n';
    return text + spec.epilogue;
}

std::string CommandListEntry(const CommandSpec& spec)
{
    std::string entry = std::string("  ") + spec.name + " " + spec.brief;
    std::string_view summary = spec.summary;
    std::size_t firstLine = summary.find('\n');
    if (entry.size() + 1 < SUMMARY_COLUMN)
        entry += std::string(SUMMARY_COLUMN - entry.size(), ' ');
    else if (entry.size() + 3 + std::min(firstLine, summary.size()) <= HELP_WIDTH)
        entry += "   ";
    else
        entry += '\n' + std::string(SUMMARY_COLUMN, ' ');
    return entry + Indented(summary, SUMMARY_COLUMN) + '\n';
}

std::string ManSynopsis(const CommandSpec& spec)
{
    std::string out;
    for (const char* synopsis : spec.synopsis)
        out += std::string("\\fBvxr ") + spec.name + "\\fR " + TroffSynopsis(synopsis) + "\n.br\n";
    return out;
}

int UsageError(const CommandSpec& spec, std::string_view what)
{
    std::fprintf(stderr, "vxr %s: %.*s\n%s", spec.name, static_cast<int>(what.size()), what.data(),
                 HelpText(spec).c_str());
    return EXIT_USAGE;
}

int ParseCommandLine(const CommandSpec& spec, int argc, char** argv, ParsedArgs& parsed)
{
    std::vector<const OptionSpec*> options;
    for (const OptionSpec& option : spec.options)
        options.push_back(&option);
    options.push_back(&HELP_OPTION);

    // ':' first: a missing value is told apart from an unknown option.
    std::string shortOptions = ":";
    std::vector<option> longOptions;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const OptionSpec& o = *options[i];
        if (o.shortName)
            shortOptions += std::string(1, o.shortName) + (o.value ? ":" : "");
        if (o.longName)
            longOptions.push_back({o.longName, o.value ? required_argument : no_argument, nullptr,
                                   LONG_BASE + static_cast<int>(i)});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});

    opterr = 0; // the messages are ours
    optind = 0; // start afresh: the commands run in one process in the tests
    for (;;) {
        const int c = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr);
        if (c == -1)
            break;
        if (c == '?' && optopt >= LONG_BASE) // --flag=VALUE
            return UsageError(spec, options[optopt - LONG_BASE]->Written() + " takes no value");
        if (c == '?') // optopt 0: an unknown or ambiguous long option
            return UsageError(spec, "unknown option "
                                        + (optopt == 0 ? LongName(argv, optind - 1) : std::string("-") + char(optopt)));
        if (c == ':') {
            const std::string written = optopt >= LONG_BASE ? options[optopt - LONG_BASE]->Written()
                                                            : std::string("-") + char(optopt);
            return UsageError(spec, "missing value after " + written);
        }
        const OptionSpec* found = nullptr;
        if (c >= LONG_BASE)
            found = options[c - LONG_BASE];
        for (std::size_t i = 0; !found && i < options.size(); ++i)
            if (options[i]->shortName == c)
                found = options[i];
        if (found == &HELP_OPTION) {
            std::fputs(HelpText(spec).c_str(), stdout);
            return EXIT_OK;
        }
        parsed.m_options.emplace_back(found, optarg ? optarg : "");
    }
    for (int i = optind; i < argc; ++i)
        parsed.args.emplace_back(argv[i]);
    const std::size_t n = parsed.args.size();
    if (n < spec.minArgs)
        return UsageError(spec, spec.missing ? spec.missing : "missing arguments");
    if (n > spec.maxArgs)
        return UsageError(spec, "too many arguments");
    return -1;
}

bool ParseThreadCount(const std::string& value, unsigned& threads)
{
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end || n < 1 || n > 1024)
        return false;
    threads = static_cast<unsigned>(n);
    return true;
}
