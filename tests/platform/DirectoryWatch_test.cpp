// The folders' watch hears every way an editor or a tool saves a file, names
// the file, and does not hear a file being read.
#include "platform/core/DirectoryWatch.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace {

bool Names(const std::vector<std::string>& paths, const std::string& path)
{
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

TEST(DirectoryWatch, EveryKindOfSaveNamesTheFile)
{
    testutil::TempDir dir;
    const std::string file = dir.File("a.c");
    testutil::WriteFile(file, "int a;\n");
    struct Case {
        const char* name;
        std::function<void()> save;
    };
    const Case cases[] = {
        {"written in place", [&] { testutil::WriteFile(file, "int b;\n"); }},
        {"appended to", [&] {
             std::FILE* f = std::fopen(file.c_str(), "a");
             std::fputs("int c;\n", f);
             std::fclose(f);
         }},
        {"a new file renamed over it", [&] {
             testutil::WriteFile(dir.File("a.c.new"), "int d;\n");
             std::rename(dir.File("a.c.new").c_str(), file.c_str());
         }},
        {"touched", [&] { ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0); }},
        {"deleted", [&] { std::remove(file.c_str()); }},
        {"created", [&] { testutil::WriteFile(file, "int e;\n"); }},
    };
    CDirectoryWatch watch;
    ASSERT_TRUE(watch.IsOpen());
    ASSERT_EQ(watch.WatchFoldersOf({file, dir.File("b.c")}), 0u);
    EXPECT_EQ(watch.FolderCount(), 1u) << "one watch for the folder of both files";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.save();
        std::vector<std::string> paths; // the kernel queues the events before the call returns
        EXPECT_FALSE(watch.ReadChanges(paths));
        EXPECT_TRUE(Names(paths, file));
    }

    // Reading is no change: a refresh's own reading of the files is not heard.
    testutil::ReadFile(file);
    std::vector<std::string> paths;
    watch.ReadChanges(paths);
    EXPECT_EQ(paths, std::vector<std::string>{});
}

TEST(DirectoryWatch, AFolderThatCannotBeWatchedIsCountedAndTold)
{
    testutil::TempDir dir;
    CDirectoryWatch watch;
    std::string error;
    EXPECT_EQ(watch.WatchFoldersOf({dir.File("a.c"), dir.File("gone/b.c"), dir.File("gone/c.c")}, &error), 1u);
    EXPECT_EQ(watch.FolderCount(), 1u);
    EXPECT_EQ(error, "Cannot watch " + dir.File("gone") + ": No such file or directory");

    // Watching again replaces the watches; a folder removed stops its own.
    ::mkdir(dir.File("sub").c_str(), 0700);
    EXPECT_EQ(watch.WatchFoldersOf({dir.File("sub/x.c")}), 0u);
    ::rmdir(dir.File("sub").c_str());
    std::vector<std::string> paths;
    watch.ReadChanges(paths);
    EXPECT_EQ(watch.FolderCount(), 0u);
}

} // namespace
