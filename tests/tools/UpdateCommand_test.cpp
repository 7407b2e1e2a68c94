// vxr update and the refresh under it (scanner/Refresh.h): after each kind of
// change, the refreshed database is byte for byte what indexing the files
// afresh, in the same order, gives; for both kinds of database.
#include "tools/VxrCommands.h"

#include "testutil/TestUtil.h"
#include "tools/RunCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Result = CommandResult;
constexpr auto Vxr = &RunCommand;

timespec ModifiedAt(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mtim;
}

void SetModified(const std::string& path, timespec when)
{
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class Refresh : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        paths = {dir.File("a.c"), dir.File("b.h"), dir.File("c.c")};
        testutil::WriteFile(paths[0], "int count;\nstatic int Token(void) { return count + count; }\n");
        testutil::WriteFile(paths[1], "/* count */ extern int count;\n#define main Token\n");
        testutil::WriteFile(paths[2], "#include \"b.h\"\nint main(void) { return Token(); }\n");
        Index(db, paths);
    }
    std::string Format() const { return GetParam(); }
    void Index(const std::string& out, const std::vector<std::string>& files)
    {
        std::vector<std::string> args = {"index", "-o", out, "--format", Format(), "-j", "2"};
        args.insert(args.end(), files.begin(), files.end());
        const int status = Vxr(RunIndex, args).status;
        ASSERT_TRUE(status == 0 || status == 3) << status;
    }
    /// Gives path new contents, modified clearly later than before (a
    /// classic database compares whole seconds).
    void Rewrite(const std::string& path, const std::string& text)
    {
        timespec when{};
        struct stat info {};
        when.tv_sec = ::stat(path.c_str(), &info) == 0 ? info.st_mtim.tv_sec + 5 : 0;
        testutil::WriteFile(path, text);
        if (when.tv_sec)
            SetModified(path, when);
    }
    /// Updates db and checks it against a fresh index of its files. A large
    /// database forgets a file that is gone (a classic one keeps its entry),
    /// so that a file recreated later is no longer one of its files.
    void ExpectUpdatedAsAfresh(const std::string& what)
    {
        const Result update = Vxr(RunUpdate, {"update", db});
        EXPECT_TRUE(update.status == 0 || update.status == 3) << what << ": " << update.err;
        EXPECT_EQ(update.err.find("is newer"), std::string::npos) << update.err; // it is what update mends
        if (Format() == "large")
            std::erase_if(paths, [](const std::string& path) {
                struct stat info {};
                return ::stat(path.c_str(), &info) != 0;
            });
        const std::string fresh = dir.File("fresh.vxr");
        std::remove(fresh.c_str());
        Index(fresh, paths);
        EXPECT_TRUE(testutil::ReadFile(db) == testutil::ReadFile(fresh)) << what;
    }

    testutil::TempDir dir;
    std::vector<std::string> paths;
    std::string db = dir.File("db.vxr");
};

TEST_P(Refresh, EachChangeGivesWhatIndexingAfreshGives)
{
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"changed, same size", [&] { Rewrite(paths[0], "int COUNT;\nstatic int Token(void) { return COUNT + COUNT; }\n"); }},
        {"grown", [&] { Rewrite(paths[1], "/* count */ extern int count;\n#define main Token\nint more, lines;\n\n"); }},
        {"shrunk", [&] { Rewrite(paths[2], "int main(void);\n"); }},
        {"a name disappears", [&] { Rewrite(paths[1], "#define main Token\n"); }},
        {"a name first appears", [&] { Rewrite(paths[2], "int main(void) { return Brandnew(); }\n"); }},
        {"emptied", [&] { Rewrite(paths[0], ""); }},
        {"deleted", [&] { ASSERT_EQ(std::remove(paths[1].c_str()), 0); }},
        {"recreated", [&] { Rewrite(paths[1], "int count, back;\n"); }},
    };
    for (const Case& c : cases) {
        c.change();
        ExpectUpdatedAsAfresh(c.what);
    }
}

TEST_P(Refresh, NothingChangedWritesNothing)
{
    const std::string before = testutil::ReadFile(db);
    const timespec written = ModifiedAt(db);
    SetModified(db, {written.tv_sec - 100, 0}); // a rewrite would move it
    const Result update = Vxr(RunUpdate, {"update", "-v", db});
    EXPECT_EQ(update.status, 0) << update.err;
    EXPECT_EQ(update.err, "vxr update: 0 changed, 0 gone\n");
    EXPECT_EQ(ModifiedAt(db).tv_sec, written.tv_sec - 100);
    EXPECT_TRUE(testutil::ReadFile(db) == before);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, Refresh, ::testing::Values("classic", "large"));

// A large database keeps the time to the nanosecond: an edit of the same size
// in the same second as the scan is seen.
TEST(RefreshLarge, AnEditInTheSameSecondIsCaught)
{
    testutil::TempDir dir;
    const std::string source = dir.File("s.c"), db = dir.File("db.vxr"), fresh = dir.File("fresh.vxr");
    testutil::WriteFile(source, "int alpha;\n");
    const timespec scanned = {1700000000, 100};
    SetModified(source, scanned);
    ASSERT_EQ(Vxr(RunIndex, {"index", "-o", db, "--format", "large", source}).status, 0);
    testutil::WriteFile(source, "int gamma;\n");
    SetModified(source, {scanned.tv_sec, scanned.tv_nsec + 1});
    const Result update = Vxr(RunUpdate, {"update", "-v", db});
    EXPECT_EQ(update.status, 0);
    EXPECT_NE(update.err.find("changed " + source), std::string::npos) << update.err;
    ASSERT_EQ(Vxr(RunIndex, {"index", "-o", fresh, "--format", "large", source}).status, 0);
    EXPECT_TRUE(testutil::ReadFile(db) == testutil::ReadFile(fresh));
}

TEST(RefreshCommand, RefusesWhatItCannotUpdate)
{
    testutil::TempDir dir;
    const std::string damaged = dir.File("bad.vxr");
    testutil::WriteFile(damaged, "not a database at all");
    EXPECT_EQ(Vxr(RunUpdate, {"update", damaged}).status, 1);
    EXPECT_EQ(Vxr(RunUpdate, {"update", dir.File("missing.vxr")}).status, 1);
    EXPECT_EQ(Vxr(RunUpdate, {"update"}).status, 2);
    EXPECT_EQ(testutil::ReadFile(damaged), "not a database at all");
}

// vxr index on a folder: the files below it of the chosen types, in path
// order, as if they had been named one by one.
TEST(IndexCommandFolders, AFolderStandsForItsSourceFiles)
{
    testutil::TempDir dir;
    const std::string tree = dir.File("tree");
    ASSERT_EQ(::mkdir(tree.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((tree + "/sub").c_str(), 0755), 0);
    testutil::WriteFile(tree + "/b.c", "int b;\n");
    testutil::WriteFile(tree + "/a.hpp", "int a;\n");
    testutil::WriteFile(tree + "/readme.txt", "int readme;\n");
    testutil::WriteFile(tree + "/sub/c.h", "int c;\n");
    const std::string byFolder = dir.File("folder.vxr"), byName = dir.File("names.vxr");
    ASSERT_EQ(Vxr(RunIndex, {"index", "-o", byFolder, tree}).status, 0);
    ASSERT_EQ(Vxr(RunIndex, {"index", "-o", byName, tree + "/a.hpp", tree + "/b.c", tree + "/sub/c.h"}).status, 0);
    EXPECT_TRUE(testutil::ReadFile(byFolder) == testutil::ReadFile(byName));

    ASSERT_EQ(Vxr(RunIndex, {"index", "-o", byFolder, "--type", "*.txt", tree}).status, 0);
    ASSERT_EQ(Vxr(RunIndex, {"index", "-o", byName, tree + "/readme.txt"}).status, 0);
    EXPECT_TRUE(testutil::ReadFile(byFolder) == testutil::ReadFile(byName));
}

} // namespace
