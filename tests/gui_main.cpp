// Entry point of the window tests: one QApplication for the whole run, on the
// offscreen platform unless the caller chose another, with settings written
// under a private XDG_CONFIG_HOME (and the records of the databases checked
// under a private XDG_CACHE_HOME) so that no test touches the user's own,
// the fonts of a set the tests name (testutil/TestFonts.h), and the help
// engine installed as the program installs it at start-up.
#include "help/CHelpEngine.h"
#include "testutil/TestFonts.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", QDir::toNativeSeparators(config.path()).toLocal8Bit().constData(), 1);
    QTemporaryDir cache;
    setenv("XDG_CACHE_HOME", QDir::toNativeSeparators(cache.path()).toLocal8Bit().constData(), 1);
    QTemporaryDir fonts;
    testutil::UseFontSet(testutil::FontSetFromEnvironment(), fonts.path().toStdString());

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    InstallHelpEngine();
    return RUN_ALL_TESTS();
}
