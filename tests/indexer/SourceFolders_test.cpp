// The files of whole folders: Git's ignore rules inside a work tree (a
// repository the test makes), hidden folders outside one, the file types.
#include "indexer/SourceFolders.h"

#include "reliability/ChildProcess.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Lists the source files of folder trees that the tests build with Make, some of them turned into
// a work tree by running git init, which needs git installed. List calls ListSourceFiles and cuts
// the root off each path, so that the expected lists are relative and their order is checked too.
// Tests that look at the note or at a failure call ListSourceFiles themselves.
class SourceFolders : public ::testing::Test {
protected:
    std::string Make(const std::string& relative, const std::string& text = "int x;\n")
    {
        const std::string path = dir.File(relative);
        // WriteFile comes after the parent folders are made, so one call can place a file at any
        // depth; folders that already exist are no error.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        testutil::WriteFile(path, text);
        return path;
    }
    std::vector<std::string> List(const std::vector<std::string>& types = DefaultSourceTypes())
    {
        std::vector<std::string> files;
        std::string error;
        EXPECT_TRUE(ListSourceFiles(dir.File(""), types, files, &error)) << error;
        // Relies on each path starting with the root as dir.File("") spells it, with its closing
        // slash: what is left of a file in sub is "sub/y.cc".
        for (std::string& file : files)
            file = file.substr(dir.File("").size());
        return files;
    }
    testutil::TempDir dir;
};

TEST_F(SourceFolders, OutsideAWorkTreeHiddenFoldersAreSkipped)
{
    Make("b.c");
    Make("a.h");
    Make("notes.txt");
    Make(".hidden/skipped.c");
    Make("sub/.dotfile.c");
    Make("sub/deep/x.hpp");
    Make("sub/y.cc");
    // Below the second level, folders are walked on threads of their own.
    Make("sub/deep/deeper/z.c");
    Make("sub/deep/a/w.h");
    Make("sub/deep/.hidden/q.c");
    // A folder's own files come before those of its subfolders, each in name order, whatever order
    // they were made in: x.hpp precedes a/w.h. Only hidden folders are skipped, so the hidden file
    // .dotfile.c stays.
    EXPECT_EQ(List(), (std::vector<std::string>{"a.h", "b.c", "sub/.dotfile.c", "sub/y.cc", "sub/deep/x.hpp",
                                                "sub/deep/a/w.h", "sub/deep/deeper/z.c"}));
    EXPECT_EQ(List({"*.txt", "*.cc"}), (std::vector<std::string>{"notes.txt", "sub/y.cc"}));
}

TEST_F(SourceFolders, AWorkTreeOfAnotherUserIsWalkedWithoutItsRulesAndSaysWhy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the work tree to nobody";
    const std::string root = dir.File("");
    ASSERT_EQ(std::system(("git init -q '" + root + "'").c_str()), 0);
    Make(".gitignore", "ignored.c\n");
    Make("main.c");
    Make("ignored.c");
    std::string note;
    std::vector<std::string> files;
    ASSERT_TRUE(ListSourceFiles(root, DefaultSourceTypes(), files, nullptr, NameCase::Exact, true, &note));
    EXPECT_EQ(note, "") << "our own work tree";
    EXPECT_EQ(files.size(), 1u);

    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // The iterator gives what is inside the root but not the root itself, which is why the root
    // gets a chown of its own afterwards. lchown changes a link rather than its target.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
        ASSERT_EQ(::lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0) << entry.path();
    ASSERT_EQ(::chown(root.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // Emptied so that the count below is that of the second call alone: main.c and ignored.c.
    files.clear();
    ASSERT_TRUE(ListSourceFiles(root, DefaultSourceTypes(), files, nullptr, NameCase::Exact, true, &note));
    EXPECT_EQ(note.rfind("Git's rules (.gitignore) for " + root + " could not be read: ", 0), 0u) << note;
    EXPECT_NE(note.find("safe.directory"), std::string::npos) << "[" << note << "]";
    EXPECT_EQ(files.size(), 2u) << "as git itself, the rules of an untrusted work tree are not taken";
}

TEST_F(SourceFolders, AnIgnorePatternThatWouldTakeExponentialTimeIsToldAndTakenAsNotMatching)
{
    const std::string root = dir.File("");
    ASSERT_EQ(std::system(("git init -q '" + root + "'").c_str()), 0);
    Make(".gitignore", "*a*a*a*a*a*a*a*a*a*a*b\nbuild/\n");
    Make("sub/.gitignore", "*.gen.c\n");
    // A name of sixty a's without any b: the stars can share out the letters in a vast number of
    // ways, and a plain backtracking matcher tries them all before it fails.
    const std::string many(60, 'a');
    Make(many + ".c");
    Make("sub/" + many + ".h");
    Make("sub/x.gen.c");
    Make("build/out.c");
    Make("main.c");
    // The alarm's signal ends the process it goes off in, so the listing runs in a child: a hang
    // then fails this test alone instead of ending the whole test program.
    auto child = reliability::RunInChild([&] {
        ::alarm(20); // Git's own matcher would run for minutes here
        std::vector<std::string> files;
        std::string error, note;
        if (!ListSourceFiles(root, DefaultSourceTypes(), files, &error, NameCase::Exact, true, &note))
            return "error: " + error;
        // The note goes first and the files after it, so a single comparison covers both, and a
        // note repeated for the second long name would show.
        std::string out = note + "\n";
        for (const std::string& file : files)
            out += file.substr(root.size()) + "\n";
        return out;
    });
    ASSERT_TRUE(child.exited) << "ended by signal " << child.signal;
    const std::string told = "the ignore pattern \"*a*a*a*a*a*a*a*a*a*a*b\" of " + root
                             + ".gitignore takes too long to match (as it would in Git): it is taken as not matching";
    EXPECT_EQ(child.output, told + "\n" + many + ".c\nmain.c\nsub/" + many + ".h\n")
        << "told once; the other rules still hold";
}

TEST_F(SourceFolders, InsideAWorkTreeWhatGitIgnoresIsLeftOut)
{
    const std::string root = dir.File("");
    ASSERT_EQ(std::system(("git init -q '" + root + "'").c_str()), 0);
    // In Git the last matching pattern decides, so the exception has to follow *.gen.c:
    // src/keep.gen.c is taken and src/parser.gen.c is not.
    Make(".gitignore", "build/\n*.gen.c\n!keep.gen.c\n");
    // A pattern without a slash holds at every depth below its file, so src/gen/deep/local_x.h is
    // left out as well.
    Make("src/.gitignore", "local_*.h\n");
    Make(".git/info/exclude", "private.c\n");
    Make("main.c");
    Make("build/out.c");
    Make("src/parser.gen.c");
    Make("src/keep.gen.c");
    Make("src/local_config.h");
    Make("src/api.h");
    Make("private.c");
    Make(".config/tracked.h"); // not ignored: a hidden folder of a work tree is taken
    Make("src/gen/deep/local_x.h");
    Make("src/gen/deep/ok.c");
    EXPECT_EQ(List(), (std::vector<std::string>{"main.c", ".config/tracked.h", "src/api.h", "src/keep.gen.c",
                                                "src/gen/deep/ok.c"}));
}

TEST_F(SourceFolders, AFolderThatCannotBeReadIsAnError)
{
    std::vector<std::string> files;
    std::string error;
    // A missing folder has to give false and an error, as an empty list would look like a folder
    // without sources.
    EXPECT_FALSE(ListSourceFiles(dir.File("missing"), DefaultSourceTypes(), files, &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

} // namespace
