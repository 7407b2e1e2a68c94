// The Tessaly program: start-up, the event loop, shut-down.
#include "shell/CVexlorApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessaly"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessaly"));

    CVexlorApp app;
    QStringList args = QApplication::arguments();
    args.removeFirst(); // the program name
    if (!app.InitInstance(args))
        return app.ExitInstance();
    return app.Run();
}
