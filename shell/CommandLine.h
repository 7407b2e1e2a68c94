// What the command line asks the program to do at start-up.
#pragma once

#include <string>
#include <vector>

struct CCommandLineInfo {
    enum Kind {
        FileNew,      ///< empty command line: a new database
        FileNothing,  ///< -e, /e, -E or /E alone or as the start of a word (-embedding): nothing
        FileOpen,     ///< anything else: each argument is one database path
        ShellOpen,    ///< "-e PATH" (the desktop entry): PATH is delivered as the shell's open command
        PrintHelp,    ///< "--help" or "-h": the usage text on standard output, no window
        PrintVersion, ///< "--version": the version on standard output, no window
    };
    Kind kind = FileNew;
    std::string path;               ///< ShellOpen
    std::vector<std::string> paths; ///< FileOpen, in the order given
};

/// args: the arguments after the program name. The shell has split the
/// command line already: each argument of a plain start is one path (a path
/// with blanks arrives as one argument). "-e" keeps its single-path form:
/// what follows it, joined with blanks, is one path.
CCommandLineInfo ParseCommandLine(const std::vector<std::string>& args);

/// The text "tessaly --help" prints.
const char* UsageText();
