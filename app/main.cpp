// The Tessaly program: start-up, the event loop, shut-down.
#include "shell/CVexlorApp.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessaly"));

    CVexlorApp app;
    const std::vector<std::string> args(argv + 1, argv + argc); // after the program name
    if (!app.InitInstance(args))
        return app.ExitInstance();
    return app.Run();
}
