#include "shell/CommandLine.h"

namespace {

std::string Join(std::vector<std::string>::const_iterator first, std::vector<std::string>::const_iterator last)
{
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
    if (text.empty()) {
        info.kind = CCommandLineInfo::FileNew;
    } else if (IsShellSwitch(text)) {
        // The switch itself opens nothing; what follows a bare switch is the
        // path the desktop hands over, as the shell's open command would.
        const bool bareSwitch = args.front().size() == 2;
        std::string rest = bareSwitch ? Join(args.begin() + 1, args.end()) : std::string();
        info.kind = rest.empty() ? CCommandLineInfo::FileNothing : CCommandLineInfo::ShellOpen;
        info.path = std::move(rest);
    } else {
        info.kind = CCommandLineInfo::FileOpen;
        info.path = text;
    }
    return info;
}
