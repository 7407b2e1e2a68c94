// vxr update and the refresh under it (indexer/Refresh.h): after each kind of
// change, the refreshed database is byte for byte what indexing the files
// afresh, in the same order, gives; for both kinds of database. A large
// database rescans only what changed and keeps the rest: the comparison is
// what shows that the merge of kept and new scans loses and shifts nothing.
#include "tools/VxrCommands.h"

#include "reliability/LargeSegments.h"
#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "store/LargeParts.h"
#include "store/LargeReseal.h"
#include "testutil/TestUtil.h"
#include "tools/RunCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using testutil::AppendSegment;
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

/// The bytes of a copy of the large database at path (base and segments)
/// compacted by vxr compact; the database itself stays as it is.
std::string CompactedCopy(const std::string& path)
{
    namespace fs = std::filesystem;
    const std::string copy = path + ".copy.vxr";
    fs::remove_all(copy + ".d");
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
    if (fs::exists(LargePartsFolder(path)))
        fs::copy(LargePartsFolder(path), LargePartsFolder(copy), fs::copy_options::recursive);
    const Result compact = RunCommand(RunCompact, {"compact", copy});
    EXPECT_EQ(compact.status, 0) << compact.err;
    EXPECT_FALSE(fs::exists(LargePartsFolder(copy)));
    const std::string bytes = testutil::ReadFile(copy);
    fs::remove(copy);
    return bytes;
}

class Refresh : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        paths = {dir.File("a.c"), dir.File("b.h"), dir.File("c.c"), dir.File("d.c"), dir.File("e.c")};
        testutil::WriteFile(paths[0], "int count;\nstatic int Token(void) { return count + count; }\n");
        testutil::WriteFile(paths[1], "/* count */ extern int count;\n#define main Token\n");
        testutil::WriteFile(paths[2], "#include \"b.h\"\nint main(void) { return Token(); }\n");
        // Streams of more than one block of references, across files.
        testutil::WriteFile(paths[3], Functions("d", 150));
        testutil::WriteFile(paths[4], "#include \"b.h\"\n" + Functions("e", 70));
        // A name whose references carry no kind or scope at first.
        for (const char* file : {"g1.c", "g2.c", "g3.c"}) {
            paths.push_back(dir.File(file));
            testutil::WriteFile(paths.back(), Globals(file, 0));
        }
        Index(db, paths);
    }
    /// "segments": a large database refreshed by segments that are never
    /// compacted, however many and large they grow.
    std::string Format() const { return GetParam() == std::string("classic") ? "classic" : "large"; }
    bool Segments() const { return GetParam() == std::string("segments"); }
    /// n functions named prefix0, prefix1, ..., each using count and calling
    /// the one before.
    /// 100 variables named after file, each set to flag, from the from-th.
    static std::string Globals(const std::string& file, int from)
    {
        std::string text;
        for (int k = from; k < 100; ++k)
            text += "int " + file.substr(0, 2) + "_" + std::to_string(k) + " = flag;\n";
        return text;
    }
    static std::string Functions(const std::string& prefix, int n)
    {
        std::string text;
        for (int k = 0; k < n; ++k)
            text += "int " + prefix + std::to_string(k) + "(void) { return count + "
                    + (k ? prefix + std::to_string(k - 1) + "()" : "0") + "; }\n";
        return text;
    }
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
    /// Updates db and checks it against a fresh index of its files. A file
    /// named alone that is gone keeps its entry with nothing recorded (in
    /// both kinds), as indexing records a file that cannot be read: the
    /// fresh index is given a FIFO in its place (a missing input would be
    /// refused), which is read as nothing and has no time.
    void ExpectUpdatedAsAfresh(const std::string& what)
    {
        if (Segments()) {
            AppendSegment(db);
        } else {
            const Result update = Vxr(RunUpdate, {"update", db});
            EXPECT_TRUE(update.status == 0 || update.status == 3) << what << ": " << update.err;
            EXPECT_EQ(update.err.find("is newer"), std::string::npos) << update.err; // it is what update mends
        }
        std::vector<std::string> missing;
        for (const std::string& path : paths)
            if (struct stat info {}; ::stat(path.c_str(), &info) != 0) {
                missing.push_back(path);
                EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
                SetModified(path, timespec{0, 0}); // no time, as for a file that is not there
            }
        const std::string fresh = dir.File("fresh.vxr");
        std::remove(fresh.c_str());
        Index(fresh, paths);
        for (const std::string& path : missing)
            std::remove(path.c_str());
        if (Format() == "large") {
            // Both the merged view of base and segments and their compaction.
            EXPECT_EQ(testutil::DiffFromFresh(db, fresh), "") << what;
            EXPECT_TRUE(CompactedCopy(db) == testutil::ReadFile(fresh)) << what;
        } else {
            EXPECT_TRUE(testutil::ReadFile(db) == testutil::ReadFile(fresh)) << what;
        }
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
        // Every name kept: the old blocks around the change are reused,
        // unless the kinds and scopes of a name come or go.
        {"a name's first kind and scope", [&] { Rewrite(paths[6], "int g2_0(void) { return flag; }\n" + Globals("g2", 1)); }},
        {"a name's last kind and scope gone", [&] { Rewrite(paths[6], Globals("g2", 0)); }},
        {"lines moved, every name kept", [&] { Rewrite(paths[3], "\n\n" + Functions("d", 150)); }},
        {"one more reference, every name kept", [&] { Rewrite(paths[3], Functions("d", 150) + "int d2(void) { return count; }\n"); }},
        {"the same text again", [&] { Rewrite(paths[4], testutil::ReadFile(paths[4])); }},
        {"changed, same size", [&] { Rewrite(paths[0], "int COUNT;\nstatic int Token(void) { return COUNT + COUNT; }\n"); }},
        {"grown", [&] { Rewrite(paths[1], "/* count */ extern int count;\n#define main Token\nint more, lines;\n\n"); }},
        {"shrunk", [&] { Rewrite(paths[2], "int main(void);\n"); }},
        {"a name disappears", [&] { Rewrite(paths[1], "#define main Token\n"); }},
        {"a name first appears", [&] { Rewrite(paths[2], "int main(void) { return Brandnew(); }\n"); }},
        {"the first and the last name come", [&] { Rewrite(paths[2], "int AA, zz;\nint main(void) { return Brandnew(); }\n"); }},
        {"the first and the last name go", [&] { Rewrite(paths[2], "int main(void) { return Brandnew(); }\n"); }},
        {"every reference of names moves to a segment", [&] { Rewrite(paths[7], Globals("g3", 0) + "\n"); }},
        {"a function renamed, its callers elsewhere", [&] { Rewrite(paths[0], "int count;\nint Renamed(void) { return count; }\n"); }},
        {"a file in the middle of long streams", [&] { Rewrite(paths[3], Functions("d", 40)); }},
        {"two files at once", [&] {
             Rewrite(paths[3], Functions("d", 95));
             Rewrite(paths[4], Functions("AAA", 3));
         }},
        {"emptied", [&] { Rewrite(paths[0], ""); }},
        {"deleted, with long streams after it", [&] { ASSERT_EQ(std::remove(paths[3].c_str()), 0); }},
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
    EXPECT_EQ(update.err, "vxr update: 0 changed, 0 added, 0 gone\n");
    EXPECT_EQ(ModifiedAt(db).tv_sec, written.tv_sec - 100);
    EXPECT_TRUE(testutil::ReadFile(db) == before);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, Refresh, ::testing::Values("classic", "large", "segments"));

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
    EXPECT_EQ(testutil::DiffFromFresh(db, fresh), "");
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

// A large database built from folders lists them again on each refresh:
// files added are scanned, files removed dropped, a file named alone that is
// gone forgotten; each time, the database is what indexing the same inputs
// afresh gives.
TEST(RefreshFolders, FindsWhatWasAddedToTheFoldersAndDropsWhatWasRemoved)
{
    testutil::TempDir dir;
    const std::string tree = dir.File("tree"), other = dir.File("other"), db = dir.File("db.vxr");
    ASSERT_EQ(::mkdir(tree.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((tree + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(other.c_str(), 0755), 0);
    testutil::WriteFile(tree + "/b.c", "#include \"x.h\"\nint b(void) { return shared(); }\n");
    testutil::WriteFile(tree + "/sub/c.h", "int shared(void);\n");
    testutil::WriteFile(other + "/alone.c", "int alone(void) { return shared(); }\n");
    testutil::WriteFile(tree + "/notes.txt", "int notes;\n");
    std::vector<std::string> inputs = {tree, other + "/alone.c"};
    auto index = [&](const std::string& out) {
        std::vector<std::string> args = {"index", "-o", out, "--format", "large", "--type", "*.c", "--type", "*.h"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        ASSERT_EQ(Vxr(RunIndex, args).status, 0);
    };
    index(db);

    struct Case {
        const char* what;
        std::function<void()> change;
        const char* told; ///< what -v says, in part
    };
    const std::vector<Case> cases = {
        {"a file added", [&] { testutil::WriteFile(tree + "/a.c", "int a(void) { return shared(); }\n"); }, "added"},
        {"a header that an include now finds", [&] { testutil::WriteFile(tree + "/sub/x.h", "int x;\n"); }, "added"},
        {"a folder added", [&] {
             ASSERT_EQ(::mkdir((tree + "/new").c_str(), 0755), 0);
             testutil::WriteFile(tree + "/new/n.c", "int n(void) { return b(); }\n");
         }, "added"},
        {"a hidden folder added, left out", [&] {
             ASSERT_EQ(::mkdir((tree + "/.hidden").c_str(), 0755), 0);
             testutil::WriteFile(tree + "/.hidden/h.c", "int hidden;\n");
         }, "0 changed, 0 added, 0 gone"},
        {"a file removed", [&] { ASSERT_EQ(std::remove((tree + "/sub/c.h").c_str()), 0); }, "gone"},
        {"a file recreated", [&] { testutil::WriteFile(tree + "/sub/c.h", "int shared(int);\n"); }, "added"},
        // A file named alone that goes stays an input: RefreshOfAMissingFile.
    };
    for (const Case& c : cases) {
        c.change();
        const Result update = Vxr(RunUpdate, {"update", "-v", db});
        EXPECT_EQ(update.status, 0) << c.what << ": " << update.err;
        EXPECT_NE(update.err.find(c.told), std::string::npos) << c.what << ": " << update.err;
        const std::string fresh = dir.File("fresh.vxr");
        std::remove(fresh.c_str());
        std::erase_if(inputs, [](const std::string& path) {
            struct stat info {};
            return ::stat(path.c_str(), &info) != 0;
        });
        index(fresh);
        EXPECT_EQ(testutil::DiffFromFresh(db, fresh), "") << c.what;
    }
}

// A remembered folder that is there but cannot be listed whole stops the
// refresh: dropping its files for a passing fault would lose them.
TEST(RefreshFolders, AFolderThatCannotBeListedWritesNothing)
{
    testutil::TempDir dir;
    const std::string tree = dir.File("tree"), db = dir.File("db.vxr");
    ASSERT_EQ(::mkdir(tree.c_str(), 0755), 0);
    testutil::WriteFile(tree + "/a.c", "int a;\n");
    ASSERT_EQ(Vxr(RunIndex, {"index", "-o", db, "--format", "large", tree}).status, 0);
    const std::string before = testutil::ReadFile(db);
    // A folder below it whose path is too long to open (root reads any
    // folder whatever its mode): made a step at a time, relative to the last.
    int fd = ::open(tree.c_str(), O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const std::string step(200, 'd');
    for (int k = 0; k < 25 && fd >= 0; ++k) {
        ASSERT_EQ(::mkdirat(fd, step.c_str(), 0755), 0);
        const int next = ::openat(fd, step.c_str(), O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    ::close(fd);
    const Result update = Vxr(RunUpdate, {"update", db});
    EXPECT_EQ(update.status, 1);
    EXPECT_NE(update.err.find("cannot read the folder"), std::string::npos) << update.err;
    EXPECT_NE(update.err.find("nothing written"), std::string::npos) << update.err;
    EXPECT_TRUE(testutil::ReadFile(db) == before);
}

// Whether anything changed is told by the file table alone, and what changed
// goes to a segment: damage elsewhere in the base goes unread then, and is
// refused as soon as something must be merged (here the compaction that a
// segment of more than a tenth of the base calls for), the base untouched.
TEST(RefreshLarge, NothingChangedReadsOnlyTheFileTable)
{
    testutil::TempDir dir;
    const std::string source = dir.File("s.c"), db = dir.File("db.vxr");
    testutil::WriteFile(source, "int alpha, beta;\nint gamma(void) { return alpha; }\n");
    ASSERT_EQ(Vxr(RunIndex, {"index", "-o", db, "--format", "large", source}).status, 0);
    std::string bytes = testutil::ReadFile(db);
    bytes[bytes.find("alpha")] = 'A'; // in the name texts, whose checksum is now wrong
    testutil::WriteFile(db, bytes);
    const timespec written = ModifiedAt(db);
    EXPECT_EQ(Vxr(RunUpdate, {"update", db}).status, 0);

    testutil::WriteFile(source, "int delta;\n");
    SetModified(source, {written.tv_sec + 10, 0});
    const Result update = Vxr(RunUpdate, {"update", db});
    EXPECT_EQ(update.status, 0) << update.err;
    EXPECT_NE(update.err.find("cannot compact"), std::string::npos) << update.err;
    EXPECT_NE(update.err.find("checksum of its name texts section is wrong"), std::string::npos) << update.err;
    EXPECT_TRUE(testutil::ReadFile(db) == bytes);
    const Result compact = Vxr(RunCompact, {"compact", db});
    EXPECT_EQ(compact.status, 1);
    EXPECT_NE(compact.err.find("checksum of its name texts section is wrong"), std::string::npos) << compact.err;
    EXPECT_TRUE(testutil::ReadFile(db) == bytes);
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
    ASSERT_EQ(Vxr(RunIndex, {"index", "-o", byFolder, "--format", "classic", tree}).status, 0);
    ASSERT_EQ(Vxr(RunIndex, {"index", "-o", byName, tree + "/a.hpp", tree + "/b.c", tree + "/sub/c.h"}).status, 0);
    EXPECT_TRUE(testutil::ReadFile(byFolder) == testutil::ReadFile(byName));

    ASSERT_EQ(Vxr(RunIndex, {"index", "-o", byFolder, "--format", "classic", "--type", "*.txt", tree}).status, 0);
    ASSERT_EQ(Vxr(RunIndex, {"index", "-o", byName, tree + "/readme.txt"}).status, 0);
    EXPECT_TRUE(testutil::ReadFile(byFolder) == testutil::ReadFile(byName));
}

TEST(IndexCommandFolders, AFolderThatFitsAClassicDatabaseIsRememberedAndUpdateFollowsIt)
{
    testutil::TempDir dir;
    const std::string tree = dir.File("small"), db = dir.File("small.vxr");
    ASSERT_EQ(::mkdir(tree.c_str(), 0755), 0);
    testutil::WriteFile(tree + "/a.c", "int a;\n");
    testutil::WriteFile(tree + "/b.c", "int b;\n");
    ASSERT_EQ(Vxr(RunIndex, {"index", "-o", db, tree}).status, 0);
    testutil::WriteFile(tree + "/new.c", "int fresh;\n");
    ASSERT_EQ(std::remove((tree + "/b.c").c_str()), 0);
    for (int twice = 0; twice < 2; ++twice) {
        const Result update = Vxr(RunUpdate, {"update", db});
        EXPECT_EQ(update.status, 0) << update.err;
        EXPECT_EQ(update.err.find("Unable to open"), std::string::npos) << update.err;
    }
    const Result names = Vxr(RunTokens, {"tokens", db});
    EXPECT_EQ(names.out, "a : 1\nfresh : 1\n") << names.err;
}

// In C a header's "class" is a name; read as C++ it is a keyword. An update
// must read a changed header as the index did, or it records "class".
TEST(IndexCommandFolders, HeadersReadAsCppAreReadSoAgainByUpdate)
{
    testutil::TempDir dir;
    const std::string tree = dir.File("tree"), db = dir.File("db.vxr"), fresh = dir.File("fresh.vxr");
    ASSERT_EQ(::mkdir(tree.c_str(), 0755), 0);
    testutil::WriteFile(tree + "/w.h", "class Widget {};\n");
    testutil::WriteFile(tree + "/m.c", "int main;\n");
    ASSERT_EQ(Vxr(RunIndex, {"index", "-o", db, "--headers-cpp", tree + "/w.h", tree + "/m.c"}).status, 0);
    EXPECT_EQ(Vxr(RunTokens, {"tokens", db}).out, "Widget : 1\nmain : 1\n");

    testutil::WriteFile(tree + "/w.h", "class Gadget {};\n");
    SetModified(tree + "/w.h", {ModifiedAt(tree + "/w.h").tv_sec + 5, 0});
    const Result update = Vxr(RunUpdate, {"update", "-v", db});
    EXPECT_EQ(update.status, 0) << update.err;
    EXPECT_EQ(Vxr(RunTokens, {"tokens", db}).out, "Gadget : 1\nmain : 1\n");
    ASSERT_EQ(Vxr(RunIndex, {"index", "-o", fresh, "--headers-cpp", tree + "/w.h", tree + "/m.c"}).status, 0);
    EXPECT_EQ(testutil::DiffFromFresh(db, fresh), "");

    // Without the option the same header is C again, for index and update alike.
    ASSERT_EQ(Vxr(RunIndex, {"index", "-o", db, "--format", "large", tree + "/w.h", tree + "/m.c"}).status, 0);
    EXPECT_EQ(Vxr(RunTokens, {"tokens", db}).out, "Gadget : 1\nclass : 1\nmain : 1\n");
}

TEST(IndexCommandInputs, TyposAreSaidAndAMissingInputWritesNothing)
{
    testutil::TempDir dir;
    const std::string tree = dir.File("tree"), db = dir.File("a.vxr");
    ASSERT_EQ(::mkdir(tree.c_str(), 0755), 0);
    testutil::WriteFile(tree + "/a.c", "int a;\n");
    const Result missing = Vxr(RunIndex, {"index", "-o", db, "/nonexistent/folder"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("/nonexistent/folder: No such file or directory (nothing written)"), std::string::npos)
        << missing.err;
    EXPECT_FALSE(std::filesystem::exists(db));
    for (const char* type : {".c", "c"}) {
        const Result typo = Vxr(RunIndex, {"index", "-o", db, "--type", type, tree});
        EXPECT_EQ(typo.status, 1) << type;
        EXPECT_NE(typo.err.find("--type " + std::string(type) + " matches no file"), std::string::npos) << typo.err;
        EXPECT_NE(typo.err.find("no source files to index (nothing written)"), std::string::npos) << typo.err;
        EXPECT_FALSE(std::filesystem::exists(db)) << type;
    }
    const Result oneMatches = Vxr(RunIndex, {"index", "-o", db, "--type", "*.c", "--type", "*.cpp", tree});
    EXPECT_EQ(oneMatches.status, 0) << oneMatches.err;
    EXPECT_NE(oneMatches.err.find("--type *.cpp matches no file"), std::string::npos) << oneMatches.err;
}

} // namespace

namespace {

TEST(RefreshOfADamagedDatabase, AStreamTheOpenChecksCannotSeeIsRefusedBeforeAnythingIsMergedIntoIt)
{
    testutil::TempDir dir;
    const std::string a = dir.File("a.c"), b = dir.File("b.c"), db = dir.File("db.vxr");
    testutil::WriteFile(a, "int x;\n");
    testutil::WriteFile(b, "int y;\n");
    auto nanoseconds = [](const std::string& path) {
        const timespec t = ModifiedAt(path);
        return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
    };
    // Both files as they are, and a name whose last reference names file 7
    // of 2: nothing at open decodes the streams.
    CLargeWriter writer;
    writer.AddFile(a, 7, nanoseconds(a), nullptr, 0);
    writer.AddFile(b, 7, nanoseconds(b), nullptr, 0);
    const CRefEntry x{0, 0}, y{1, 0};
    const CRefEntry forged[] = {{0, 0}, {1, 99}}; // encoded 00 00 01 63: file 0 line 0, next file, line 99
    ASSERT_TRUE(writer.AddName("forged", forged, 2));
    ASSERT_TRUE(writer.AddName("x", &x, 1));
    ASSERT_TRUE(writer.AddName("y", &y, 1));
    std::string error;
    ASSERT_TRUE(writer.Save(db.c_str(), &error)) << error;
    std::string bytes = testutil::ReadFile(db);
    const std::string stream("\x00\x00\x01\x63", 4);
    const std::size_t at = bytes.find(stream);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(stream, at + 1), std::string::npos);
    bytes[at + 2] = 0x0D; // six files further: file 7
    ResealLargeDatabase(bytes);
    testutil::WriteFile(db, bytes);
    ASSERT_TRUE(CLargeDatabase::Open(db.c_str(), error)) << "passes the open checks: " << error;
    const std::string before = testutil::ReadFile(db);

    testutil::WriteFile(b, "int y2;\n");
    SetModified(b, timespec{ModifiedAt(b).tv_sec + 5, 0});
    // The change goes into a segment beside the database; merging it into
    // the database (a compaction) reads the old references whole first.
    Vxr(RunUpdate, {"update", db});
    EXPECT_EQ(testutil::ReadFile(db), before);
    Result r = Vxr(RunCompact, {"compact", db});
    EXPECT_NE(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("the references of the name \"forged\" cannot be read whole."), std::string::npos) << r.err;
    EXPECT_EQ(testutil::ReadFile(db), before) << "nothing written";
}

} // namespace

namespace {

TEST(RefreshOfAMissingFile, AFileNamedOneByOneStaysAnInputWhileMissingAndIsScannedWhenBack)
{
    testutil::TempDir dir;
    const std::string a = dir.File("a.c"), c = dir.File("c.c"), db = dir.File("db.vxr");
    testutil::WriteFile(a, "int alpha;\n");
    testutil::WriteFile(c, "int gamma;\n");
    ASSERT_EQ(Vxr(RunIndex, {"index", "--format", "large", "-o", db, a, c}).status, 0);

    std::remove(c.c_str()); // for a moment, as a checkout does
    Result gone = Vxr(RunUpdate, {"update", "-v", db});
    EXPECT_EQ(gone.status, 0) << gone.err;
    EXPECT_NE(gone.err.find("gone " + c), std::string::npos) << gone.err;
    std::string error;
    {
        auto opened = CLargeDatabase::Open(db.c_str(), error);
        ASSERT_TRUE(opened) << error;
        ASSERT_EQ(opened->GetSourceFileCount(), 2u) << "still an input";
        std::uint32_t at = 0;
        EXPECT_FALSE(opened->FindName("gamma", at)) << "with nothing recorded";
    }
    const std::string missing = testutil::ReadFile(db);
    Result still = Vxr(RunUpdate, {"update", db});
    EXPECT_EQ(still.status, 0) << still.err;
    EXPECT_EQ(testutil::ReadFile(db), missing) << "still missing is no change";

    testutil::WriteFile(c, "int gamma;\n");
    Result back = Vxr(RunUpdate, {"update", db});
    EXPECT_EQ(back.status, 0) << back.err;
    auto opened = CLargeDatabase::Open(db.c_str(), error);
    ASSERT_TRUE(opened) << error;
    std::uint32_t at = 0;
    EXPECT_TRUE(opened->FindName("gamma", at)) << "scanned again once back";
}

} // namespace
