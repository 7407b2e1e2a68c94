// The Tessaly program: start-up, the event loop, shut-down.
#include "shell/CVexlorApp.h"
#include "shell/CommandLine.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Answered without a window (and without a display).
    switch (ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc)).kind) {
    case CCommandLineInfo::PrintHelp:
        return std::fputs(UsageText(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    case CCommandLineInfo::PrintVersion:
        return std::printf("tessaly %s\n", TESSALY_VERSION) > 0 && std::fflush(stdout) == 0 ? 0 : 1;
    default:
        break;
    }

    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessaly"));

    CVexlorApp app;
    const std::vector<std::string> args(argv + 1, argv + argc); // after the program name and Qt's own options
    if (!app.InitInstance(args))
        return app.ExitInstance();
    return app.Run();
}
