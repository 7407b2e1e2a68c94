/*
 * Turns the arguments after the program name into one start-up request and supplies the usage
 * text. ParseCommandLine tries the forms in a fixed order and the first match decides, with plain
 * database paths as what remains. Some tests look at the first argument, others at all arguments
 * joined with blanks. Nothing is opened or printed here; the caller acts on the returned kind.
 */
#include "shell/CommandLine.h"

namespace {

std::string Join(std::vector<std::string>::const_iterator first, std::vector<std::string>::const_iterator last)
{
    // An empty range gives an empty string, which ParseCommandLine reads as "no arguments" or "no
    // path".
    std::string text;
    for (auto it = first; it != last; ++it) {
        if (it != first)
            text += ' ';
        text += *it;
    }
    return text;
}

bool IsShellSwitch(const std::string& text)
{
    return text.size() >= 2 && (text[0] == '-' || text[0] == '/') && (text[1] == 'e' || text[1] == 'E');
}

} // namespace

CCommandLineInfo ParseCommandLine(const std::vector<std::string>& args)
{
    CCommandLineInfo info;
    const std::string text = Join(args.begin(), args.end());
    // A single empty argument counts as an empty command line too. Past this test args has at
    // least one element, so args.front() is valid below.
    if (text.empty()) {
        info.kind = CCommandLineInfo::FileNew;
    } else if (args.front() == "--help" || args.front() == "-h") {
        info.kind = CCommandLineInfo::PrintHelp;
    } else if (args.front() == "--version") {
        info.kind = CCommandLineInfo::PrintVersion;
    } else if (IsShellSwitch(text)) {
        // The switch itself opens nothing; what follows a bare switch is the
        // path the desktop hands over, as the shell's open command would.
        const bool bareSwitch = args.front().size() == 2;
        // For example, "-e", "/src/my", "file.vxr" gives the path "/src/my file.vxr", while
        // "-embedding" is longer than two characters, leaves rest empty and becomes FileNothing.
        std::string rest = bareSwitch ? Join(args.begin() + 1, args.end()) : std::string();
        info.kind = rest.empty() ? CCommandLineInfo::FileNothing : CCommandLineInfo::ShellOpen;
        info.path = std::move(rest);
    } else {
        info.kind = CCommandLineInfo::FileOpen;
        for (const std::string& arg : args)
            if (!arg.empty())
                info.paths.push_back(arg);
    }
    return info;
}

const char* UsageText()
{
    return "Usage: tessaly [DATABASE.vxr ...]\n"
           "       tessaly -e PATH\n"
           "       tessaly --help | --version\n"
           "\n"
           "Tessaly is a cross-reference browser for C and C++ source code.\n"
           "\n"
           "  (no arguments)   start with a new, empty database\n"
           "  DATABASE.vxr...  open each database in a window of its own\n"
           "  -e PATH          hand PATH to the Tessaly running for this user and\n"
           "                   display (what the desktop runs), or start one that\n"
           "                   opens it\n"
           "  -h, --help       print this text\n"
           "  --version        print the version\n"
           "\n"
           "Settings: $XDG_CONFIG_HOME/tessaly/tessaly.ini (~/.config/tessaly/).\n"
           "See tessaly(1) and vxr(1).\n";
}
