// A large database changed under its readers: Tessaly's own saves replace
// the file (a hard link is broken with a warning, never rewritten under a
// mapping), a file cut short under a mapping ends the reader with a message
// instead of a signal, and the line mode opens a replaced file again before
// its next answer.
#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "tools/VxrCommands.h"

#include "reliability/ChildProcess.h"
#include "reliability/LargeSegments.h"
#include "testutil/TestUtil.h"
#include "tools/RunCommand.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

/// A large database of names prefix0 .. prefix(count-1), none referenced.
void WriteNames(const std::string& path, const std::string& prefix, int count)
{
    CLargeWriter writer;
    // Adding 100000 gives every number six digits for counts up to 900000, so the names arrive in
    // byte order: name100000, name100001 and so on.
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(writer.AddName(prefix + std::to_string(100000 + i), nullptr, 0));
    std::string error;
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(writer.Save(path.c_str(), &error)) << error;
}

// Both names lead to one file at first. Indexing again into one of them must give that name a new
// file and leave the other as it was.
TEST(ChangedDatabase, AHardLinkedDatabaseIsReplacedAndTheOtherLinkKeepsTheOldContent)
{
    testutil::TempDir dir;
    const std::string source = dir.File("a.c"), db = dir.File("db.vxr"), link = dir.File("db-link.vxr");
    testutil::WriteFile(source, "int first;\n");
    ASSERT_EQ(RunCommand(RunIndex, {"index", "--format", "large", "-o", db, source}).status, 0);
    std::filesystem::create_hard_link(db, link);
    // The old state is held twice, as bytes and as an open mapping, since a rewrite in place would
    // disturb both.
    const std::string before = testutil::ReadFile(db);
    std::string error;
    auto mapped = CLargeDatabase::Open(db.c_str(), error);
    ASSERT_TRUE(mapped) << error;

    testutil::WriteFile(source, "int second; int third;\n");
    CommandResult r = RunCommand(RunIndex, {"index", "--format", "large", "-o", link, source});
    ASSERT_EQ(r.status, 0) << r.err;
    // The count leaves out the name being written: two links give "1 other".
    EXPECT_NE(r.err.find("\"" + link + "\" had 1 other hard link(s): it was replaced"), std::string::npos) << r.err;
    EXPECT_EQ(testutil::ReadFile(db), before) << "the other link, and its readers, keep the old file";
    EXPECT_NE(testutil::ReadFile(link), before);
    EXPECT_EQ(mapped->GetNameAt(0), "first");
    EXPECT_EQ(std::filesystem::hard_link_count(link), 1u);
}

// Run in a child because the reader is expected to end its whole process, here with exit code 1
// and a line on standard error.
TEST(ChangedDatabase, AFileCutShortUnderAMappingEndsTheReaderWithAMessage)
{
    testutil::TempDir dir;
    const std::string db = dir.File("db.vxr"), err = dir.File("stderr.txt");
    WriteNames(db, "name", 20000); // several pages
    auto child = reliability::RunInChild([&] {
        // Only the body's text comes back from the child, and here the body never gets to return
        // it, so standard error goes to a file the parent can read.
        int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, STDERR_FILENO);
        std::string error;
        auto mapped = CLargeDatabase::Open(db.c_str(), error);
        if (!mapped)
            return "not opened: " + error;
        if (::truncate(db.c_str(), 0) != 0) // as another program's write without rename would
            return std::string("SKIP truncate failed");
        // The mapping keeps its old length while the file has none. Walking all names touches
        // pages beyond the file's end, which the system answers with SIGBUS.
        std::size_t total = 0;
        for (std::uint32_t i = 0; i < mapped->GetNameCount(); ++i)
            total += mapped->GetNameAt(i).size();
        // Reached only if no read failed; the text then explains the wrong exit code in the
        // parent.
        return "read " + std::to_string(total) + " bytes of names from a file of none";
    });
    EXPECT_TRUE(child.exited) << "ended by signal " << child.signal;
    EXPECT_EQ(child.exitCode, 1) << child.output;
    EXPECT_NE(testutil::ReadFile(err).find(": the database file \"" + db + "\" was changed or cut short by another program"),
              std::string::npos)
        << testutil::ReadFile(err);
}

/// Standard input that hands out one line at a time and runs a step before the second.
class SteppedInput : public std::streambuf {
public:
    // The step usually captures the test's variables by reference, so they must outlive this
    // buffer.
    SteppedInput(std::vector<std::string> lines, std::function<void()> step)
        : m_lines(std::move(lines)), m_step(std::move(step))
    {
    }

protected:
    // The stream calls this when its current line is used up. As each line ends in a line feed, a
    // reader taking whole lines comes back for the second only after it has dealt with the first.
    int_type underflow() override
    {
        if (m_next == m_lines.size())
            return traits_type::eof();
        // m_next counts the lines handed out and moves on below, so the step runs once, between
        // the first answer and the second query.
        if (m_next == 1)
            m_step();
        // The stream reads straight from m_current, which therefore has to stay unchanged until
        // the next call. A line must not be empty, as its first character is returned.
        m_current = m_lines[m_next++];
        setg(m_current.data(), m_current.data(), m_current.data() + m_current.size());
        return traits_type::to_int_type(m_current[0]);
    }

private:
    std::vector<std::string> m_lines;
    std::function<void()> m_step;
    std::size_t m_next = 0;
    std::string m_current;
};

TEST(ChangedDatabase, TheLineModeOpensAReplacedDatabaseAgainBeforeItsNextAnswer)
{
    testutil::TempDir dir;
    const std::string source = dir.File("a.c"), db = dir.File("db.vxr");
    testutil::WriteFile(source, "int kept;\n");
    ASSERT_EQ(RunCommand(RunIndex, {"index", "--format", "large", "-o", db, source}).status, 0);
    SteppedInput input({"1kept\n", "1kept\n"}, [&] {
        // As another vxr index would: a new file renamed over the old one.
        testutil::WriteFile(source, "\n\nint kept;\n");
        CLargeWriter writer;
        const std::uint32_t starts[] = {1, 2};
        writer.AddFile(source, 12, 0, starts, 2);
        CRefEntry definition;
        // Counted from 0, so the answer prints it as 3.
        definition.line = 2;
        definition.kind = REF_DEFINITION;
        EXPECT_TRUE(writer.AddName("kept", &definition, 1));
        EXPECT_TRUE(writer.Save(db.c_str()));
    });
    std::streambuf* saved = std::cin.rdbuf(&input);
    CommandResult r = RunCommand(RunCscope, {"cscope", "-d", "-f", db, "-l"});
    // Put back before input goes out of scope, or std::cin would keep a pointer to a destroyed
    // buffer.
    std::cin.rdbuf(saved);
    EXPECT_EQ(r.out, ">> cscope: 1 lines\n" + source + " kept 1 int kept;\n>> cscope: 1 lines\n" + source
                         + " kept 3 int kept;\n>> ")
        << r.err;
    EXPECT_NE(r.err.find("changed on disk: opening it again"), std::string::npos) << r.err;
}

// Here the base file stays the same, so the line mode cannot learn of the change from that file's
// identity alone.
TEST(ChangedDatabase, TheLineModeReadsASegmentWrittenSinceItOpened)
{
    testutil::TempDir dir;
    const std::string source = dir.File("a.c"), db = dir.File("db.vxr");
    testutil::WriteFile(source, "int kept;\n");
    ASSERT_EQ(RunCommand(RunIndex, {"index", "--format", "large", "-o", db, source}).status, 0);
    const FileIdentity base = FileIdentity::Of(db);
    SteppedInput input({"1added\n", "1added\n"}, [&] {
        // As vxr update does: a segment and a new manifest, the base untouched.
        testutil::WriteFile(source, "int kept;\nint added;\n");
        testutil::AppendSegment(db);
        EXPECT_EQ(FileIdentity::Of(db), base);
    });
    std::streambuf* saved = std::cin.rdbuf(&input);
    CommandResult r = RunCommand(RunCscope, {"cscope", "-d", "-f", db, "-l"});
    std::cin.rdbuf(saved);
    EXPECT_EQ(r.out, ">> cscope: 0 lines\n>> cscope: 1 lines\n" + source + " added 2 int added;\n>> ") << r.err;
    EXPECT_NE(r.err.find("changed on disk: opening it again"), std::string::npos) << r.err;
}

TEST(ChangedDatabase, ATextSearchReadsTheFilesASegmentAdded)
{
    testutil::TempDir dir;
    const std::string folder = dir.File("src"), db = dir.File("db.vxr");
    std::filesystem::create_directory(folder);
    testutil::WriteFile(folder + "/a.c", "int kept;\n");
    ASSERT_EQ(RunCommand(RunIndex, {"index", "--format", "large", "-o", db, folder}).status, 0);
    testutil::WriteFile(folder + "/b.c", "int needle;\n");
    testutil::AppendSegment(db);
    CommandResult r = RunCommand(RunCscope, {"cscope", "-d", "-f", db, "-L", "-6", "needle"});
    EXPECT_EQ(r.out, folder + "/b.c <unknown> 1 int needle;\n") << r.err;
}

} // namespace
