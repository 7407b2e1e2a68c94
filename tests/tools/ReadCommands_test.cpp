// vxr dump, tokens and refs run in-process: their exact output, and the exit
// status for success (0), a damaged or unreadable database (1), bad usage (2).
#include "store/CXRefDatabase.h"
#include "tools/VxrCommands.h"

#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/time.h>
#include <vector>

namespace {

struct CommandResult {
    int status;
    std::string out;
    std::string err;
};

CommandResult RunCommand(int (*command)(int, char**), std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = command(static_cast<int>(args.size()), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    return {status, out, err};
}

class VxrReadCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_a = m_dir.File("lexer.h");
        m_b = m_dir.File("main.c");
        for (const std::string& path : {m_a, m_b}) {
            testutil::WriteFile(path, "x\n");
            struct timeval times[2] = {{86400, 0}, {86400, 0}}; // 1970-01-02, so a load shows no newer-file note
            ASSERT_EQ(utimes(path.c_str(), times), 0);
        }
        CXRefDatabase db;
        db.AddFile(m_a.c_str());
        db.RecordLineStart(0, 2);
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
    EXPECT_EQ(r.out, "database " + m_db + ": header and signatures correct\n"
                     "files: 2\n"
                     "file 0: " + m_a + "\n  time stamp 86400 (1970-01-02 00:00:00 UTC)\n  line starts 1\n"
                     "file 1: " + m_b + "\n  time stamp 86400 (1970-01-02 00:00:00 UTC)\n  line starts 0\n"
                     "tokens: 3\n"
                     "token Token : 1\n  " + m_a + ":2\n"
                     "token count : 2\n  " + m_a + ":1\n  " + m_b + ":12\n"
                     "token main : 1\n  " + m_b + ":1\n");
}

TEST_F(VxrReadCommands, TokensListFromTheFirstNotLessThanThePrefix)
{
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"tokens", m_db}, "Token : 1\ncount : 2\nmain : 1\n"},
        {{"tokens", m_db, "co"}, "count : 2\nmain : 1\n"},
        {{"tokens", m_db, "d"}, "main : 1\n"},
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
    EXPECT_EQ(r.out, "lexer.h : 1          " + m_a + "\n"
                     "main.c : 12         " + m_b + "\n");

    CommandResult missing = RunCommand(RunRefs, {"refs", m_db, "Count"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "vxr refs: " + m_db + ": no token Count\n");
}

TEST_F(VxrReadCommands, ExitStatusSaysWhatWentWrong)
{
    std::string damaged = m_dir.File("damaged.vxr");
    testutil::WriteFile(damaged, testutil::ReadFile(m_db).substr(0, 70));
    std::string missing = m_dir.File("missing.vxr");
    struct Case {
        int (*command)(int, char**);
        std::vector<std::string> args;
        int status;
        std::string errStart; ///< the first line on standard error
    } cases[] = {
        {RunDump, {"dump", damaged}, 1, "vxr dump: " + damaged + ": The database file ends early.\n"},
        {RunTokens, {"tokens", missing}, 1, "vxr tokens: cannot open " + missing + ": No such file or directory\n"},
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
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), k.errStart);
    }
}

TEST_F(VxrReadCommands, HelpGoesToStandardOutput)
{
    for (auto command : {RunDump, RunTokens, RunRefs}) {
        CommandResult r = RunCommand(command, {"cmd", "--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("usage: vxr ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("Exit status"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(VxrReadCommands, NewerSourceFileIsNotedButTheCommandSucceeds)
{
    struct timeval times[2] = {{172800, 0}, {172800, 0}};
    ASSERT_EQ(utimes(m_b.c_str(), times), 0);
    CommandResult r = RunCommand(RunTokens, {"tokens", m_db, "main"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "main : 1\n");
    EXPECT_EQ(r.err, "vxr tokens: " + m_db + ": The disk file \"" + m_b
                         + "\" is newer. You might want to rebuild this XRef DataBase.\n");
}

} // namespace
