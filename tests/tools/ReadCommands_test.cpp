// vxr dump, tokens and refs run in-process: their exact output, and the exit
// status for success (0), a damaged or unreadable database (1), bad usage (2).
#include "store/CXRefDatabase.h"
#include "tools/VxrCommands.h"

#include "reliability/ChildProcess.h"
#include "testutil/TestUtil.h"
#include "tools/RunCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

// Each test starts from one small saved database over two source files, then calls the command
// functions directly through RunCommand, which hands back status, output and error text. SetUp
// stores zero-based line numbers and a fixed time stamp, so the expected texts can be written out
// in full. Tests that need other input cut, forge or index a database of their own in the same
// temporary folder. The two that might hang or must redirect standard output run the command in a
// child process and compare the string it returns.
class VxrReadCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_a = m_dir.File("lexer.h");
        m_b = m_dir.File("main.c");
        for (const std::string& path : {m_a, m_b}) {
            testutil::WriteFile(path, "x\n");
            // The times must be set after the write, which stamps the file with the present, and
            // before AddFile, since the dump expects 86400 as the stored stamp.
            struct timeval times[2] = {{86400, 0}, {86400, 0}}; // 1970-01-02, so a load shows no newer-file note
            ASSERT_EQ(utimes(path.c_str(), times), 0);
        }
        CXRefDatabase db;
        db.AddFile(m_a.c_str());
        db.RecordLineStart(0, 2);
        // A reference belongs to the file added last, so the order of these calls matters. Lines
        // count from 0 here and from 1 in the output: 11 in main.c below is shown as 12.
        db.AddReference("count", 0);
        db.AddReference("Token", 1);
        db.AddFile(m_b.c_str());
        db.AddReference("count", 11);
        db.AddReference("main", 0);
        m_db = m_dir.File("db.vxr");
        std::string error;
        ASSERT_TRUE(db.SaveToPath(m_db.c_str(), &error)) << error;
    }

    testutil::TempDir m_dir;
    std::string m_a, m_b, m_db;
};

TEST_F(VxrReadCommands, DumpShowsFilesTokensAndOneBasedReferences)
{
    CommandResult r = RunCommand(RunDump, {"dump", m_db});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Tokens come in byte order, capitals first, so Token precedes count although count was added
    // first.
    EXPECT_EQ(r.out, "database " + m_db + ": header and signatures correct\n"
                     "files: 2\n"
                     "file 0: " + m_a + "\n  time stamp 86400 (1970-01-02 00:00:00 UTC)\n  line starts 1\n"
                     "file 1: " + m_b + "\n  time stamp 86400 (1970-01-02 00:00:00 UTC)\n  line starts 0\n"
                     "tokens: 3\n"
                     "token Token : 1\n  " + m_a + ":2\n"
                     "token count : 2\n  " + m_a + ":1\n  " + m_b + ":12\n"
                     "token main : 1\n  " + m_b + ":1\n");
}

TEST_F(VxrReadCommands, TokensListThoseThatBeginWithThePrefix)
{
    // An empty prefix lists the same as none, and a whole name counts as its own prefix. The
    // prefix d would sort between count and main and zz after the last token; both give empty
    // output with status 0, not an error.
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"tokens", m_db}, "Token : 1\ncount : 2\nmain : 1\n"},
        {{"tokens", m_db, ""}, "Token : 1\ncount : 2\nmain : 1\n"},
        {{"tokens", m_db, "co"}, "count : 2\n"},
        {{"tokens", m_db, "count"}, "count : 2\n"},
        {{"tokens", m_db, "T"}, "Token : 1\n"},
        {{"tokens", m_db, "d"}, ""},
        {{"tokens", m_db, "zz"}, ""},
    };
    for (const Case& k : cases) {
        CommandResult r = RunCommand(RunTokens, k.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, k.out) << k.args.back();
    }
}

TEST_F(VxrReadCommands, RefsShowReferenceLinesAndFullPaths)
{
    CommandResult r = RunCommand(RunRefs, {"refs", m_db, "count"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The line number and its padding take eleven characters together: 1 is followed by ten
    // blanks, 12 by nine. The paths therefore start in different columns when the file names
    // differ in length.
    EXPECT_EQ(r.out, "lexer.h : 1          " + m_a + "\n"
                     "main.c : 12         " + m_b + "\n");

    // Names match by case, and an unknown name gives status 1 even though the database itself is
    // sound.
    CommandResult missing = RunCommand(RunRefs, {"refs", m_db, "Count"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "vxr refs: " + m_db + ": no token Count\n");
}

TEST_F(VxrReadCommands, ExitStatusSaysWhatWentWrong)
{
    std::string damaged = m_dir.File("damaged.vxr");
    // Seventy bytes are enough to pass the header check, so this case reports an early end, while
    // the plain text file below fails at the header.
    testutil::WriteFile(damaged, testutil::ReadFile(m_db).substr(0, 70));
    std::string missing = m_dir.File("missing.vxr");
    std::string text = m_dir.File("passwd");
    testutil::WriteFile(text, "root:x:0:0:root:/root:/bin/bash\n");
    struct Case {
        int (*command)(int, char**);
        std::vector<std::string> args;
        int status;
        std::string errStart; ///< the first line on standard error
    } cases[] = {
        {RunDump, {"dump", damaged}, 1, "vxr dump: " + damaged + ": The database file ends early.\n"},
        {RunTokens, {"tokens", missing}, 1, "vxr tokens: cannot open " + missing + ": No such file or directory\n"},
        {RunTokens, {"tokens", text}, 1,
         "vxr tokens: " + text + ": not a cross-reference database (Fail Token Collection Header!)\n"},
        {RunDump, {"dump", "/dev/zero"}, 1,
         "vxr dump: cannot open /dev/zero: it is a character device, not a regular file\n"},
        {RunDump, {"dump"}, 2, "vxr dump: missing arguments\n"},
        {RunDump, {"dump", m_db, "extra"}, 2, "vxr dump: too many arguments\n"},
        {RunTokens, {"tokens", m_db, "a", "b"}, 2, "vxr tokens: too many arguments\n"},
        {RunRefs, {"refs", m_db}, 2, "vxr refs: missing arguments\n"},
        {RunRefs, {"refs", "--bogus", m_db, "x"}, 2, "vxr refs: unknown option --bogus\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args[0] + " " + std::to_string(k.args.size()));
        CommandResult r = RunCommand(k.command, k.args);
        EXPECT_EQ(r.status, k.status);
        EXPECT_EQ(r.out, "");
        // Only the first line is compared, so text after it is free to change. With no line feed
        // at all, npos + 1 wraps to 0 and the empty result fails the comparison.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), k.errStart);
    }
}

TEST_F(VxrReadCommands, HelpGoesToStandardOutput)
{
    for (auto command : {RunDump, RunTokens, RunRefs}) {
        CommandResult r = RunCommand(command, {"cmd", "--help"});
        EXPECT_EQ(r.status, 0);
        // rfind with position 0 can match only at the start, so this tests a prefix.
        EXPECT_EQ(r.out.rfind("usage: vxr ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("Exit status"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(VxrReadCommands, NewerSourceFilesAreNotedOnceEachAfterASoundLoadOnly)
{
    // One day past the stored 86400, so both files now count as newer than the database.
    struct timeval times[2] = {{172800, 0}, {172800, 0}};
    ASSERT_EQ(utimes(m_a.c_str(), times), 0);
    ASSERT_EQ(utimes(m_b.c_str(), times), 0);
    // The query concerns main alone, which only main.c refers to, yet both files are noted: the
    // notes follow the file table, not the answer.
    CommandResult r = RunCommand(RunTokens, {"tokens", m_db, "main"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "main : 1\n");
    const std::string note = "\" is newer. You might want to rebuild this XRef DataBase.\n";
    EXPECT_EQ(r.err, "vxr tokens: " + m_db + ": The disk file \"" + m_a + note + "vxr tokens: " + m_db
                         + ": The disk file \"" + m_b + note);

    // A damaged database says what is wrong, and nothing of newer files.
    std::string bytes = testutil::ReadFile(m_db);
    // The files are still newer at this point, so a note issued before the load had finished would
    // show up in the error text.
    testutil::WriteFile(m_db, bytes.substr(0, bytes.size() - 3));
    CommandResult damaged = RunCommand(RunTokens, {"tokens", m_db});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.err, "vxr tokens: " + m_db + ": The database file ends early.\n");
}

TEST_F(VxrReadCommands, ControlBytesFromTheDatabaseArePrintedEscaped)
{
    CXRefDatabase db;
    // Printed raw, the line feed would start a false "file 1:" line and the escape sequence would
    // clear a terminal. The last two bytes are U+009B in UTF-8, a control character too.
    std::string forged = m_a + "\nfile 1: /etc/passwd\x1b[2J\\\xc2\x9b";
    db.AddFile(forged.c_str(), 86400);
    db.AddReference("bad\rname", 0);
    std::string path = m_dir.File("forged.vxr");
    ASSERT_TRUE(db.SaveToPath(path.c_str()));
    // A backslash is doubled, so an escape in the output can't be confused with the same
    // characters in a real name.
    const std::string shown = m_a + "\\x0Afile 1: /etc/passwd\\x1B[2J\\\\\\u009B";

    CommandResult dump = RunCommand(RunDump, {"dump", path});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.out.find("file 0: " + shown + "\n"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("token bad\\x0Dname : 1\n  " + shown + ":1\n"), std::string::npos) << dump.out;
    CommandResult tokens = RunCommand(RunTokens, {"tokens", path});
    EXPECT_EQ(tokens.out, "bad\\x0Dname : 1\n");
    // The name is given with its raw carriage return, as stored; escaping applies to output only.
    CommandResult refs = RunCommand(RunRefs, {"refs", path, "bad\rname"});
    EXPECT_NE(refs.out.find(" " + shown + "\n"), std::string::npos) << refs.out;
    // Line feed isn't searched for, because the output ends its own lines with it.
    for (const std::string& out : {dump.out, tokens.out, refs.out})
        EXPECT_EQ(out.find_first_of(std::string("\r\x1b\x9b", 3)), std::string::npos);

    // The queries print the paths the same way (a file may have a line feed in its name).
    std::string source = m_dir.File("x\ny.c");
    testutil::WriteFile(source, "int forged;\n");
    std::string indexed = m_dir.File("query.vxr");
    ASSERT_EQ(RunCommand(RunIndex, {"index", "-o", indexed, source}).status, 0);
    CommandResult defs = RunCommand(RunDefs, {"defs", indexed, "forged"});
    EXPECT_EQ(defs.out, m_dir.File("x\\x0Ay.c") + ":1: int forged;\n") << defs.err;
}

TEST_F(VxrReadCommands, AFifoNamedLikeADatabaseIsRefusedWithoutWaiting)
{
    std::string fifo = m_dir.File("pipe.vxr");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    auto child = reliability::RunInChild([&] {
        alarm(10); // a blocking open would hang here: the alarm ends the child instead
        CommandResult r = RunCommand(RunDump, {"dump", fifo});
        return std::to_string(r.status) + " " + r.err;
    });
    ASSERT_TRUE(child.exited) << "ended by signal " << child.signal;
    EXPECT_EQ(child.output, "1 vxr dump: cannot open " + fifo + ": it is a FIFO, not a regular file\n");
}

TEST_F(VxrReadCommands, AFailedWriteOfStandardOutputFailsTheCommand)
{
    auto child = reliability::RunInChild([&]() -> std::string {
        int full = open("/dev/full", O_WRONLY);
        // The redirection is done in the child, so the test program keeps its own standard output.
        if (full < 0 || dup2(full, STDOUT_FILENO) < 0)
            return "SKIP no /dev/full";
        std::string args[] = {"vxr", "dump", m_db};
        char* argv[] = {args[0].data(), args[1].data(), args[2].data(), nullptr};
        // RunCommand would capture standard output as well and so undo the redirection to
        // /dev/full; only standard error is captured here.
        testing::internal::CaptureStderr();
        int status = RunVxr(3, argv);
        return std::to_string(status) + " " + testing::internal::GetCapturedStderr();
    });
    // Where /dev/full can't be used, the child's SKIP text becomes a skipped test instead of a
    // failure.
    if (std::string why = child.SkipReason(); !why.empty())
        GTEST_SKIP() << why;
    EXPECT_EQ(child.output, "1 vxr dump: cannot write standard output: No space left on device\n");
}

TEST_F(VxrReadCommands, HelpListsEveryExitStatusAndVersionPrintsTheVersion)
{
    CommandResult help = RunCommand(RunVxr, {"vxr", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("3 (index) written, but"), std::string::npos) << help.out;
    CommandResult version = RunCommand(RunVxr, {"vxr", "--version"});
    EXPECT_EQ(version.status, 0);
    // Only the start is compared, so a new version number doesn't break the test.
    EXPECT_EQ(version.out.rfind("vxr (Tessaly) ", 0), 0u) << version.out;
}

} // namespace
