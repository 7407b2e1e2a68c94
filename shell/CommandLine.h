// What the command line asks the program to do at start-up.
#pragma once

#include <string>
#include <vector>

struct CCommandLineInfo {
    enum Kind {
        FileNew,     ///< empty command line: a new database
        FileNothing, ///< -e, /e, -E or /E alone or as the start of a word (-embedding): nothing
        FileOpen,    ///< anything else: the whole text is one path
        ShellOpen,   ///< "-e PATH" (the desktop entry): PATH is delivered as the shell's open command
    };
    Kind kind = FileNew;
    std::string path; ///< FileOpen and ShellOpen
};

/// args: the arguments after the program name. The command-line text is
/// the arguments joined with blanks, so a path with blanks stays one path.
CCommandLineInfo ParseCommandLine(const std::vector<std::string>& args);
