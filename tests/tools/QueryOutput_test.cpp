// What the query commands print when the database and the sources are
// hostile: paths with blanks and names with control bytes escaped in every
// field of the cscope line mode (so an editor splits the fields where they
// are), control bytes of source text escaped for the terminal, and the line
// mode's own input (CR LF, an empty name).
#include "testutil/TestUtil.h"
#include "tools/RunCommand.h"
#include "tools/VxrCommands.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {

class QueryOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_source = m_dir.File("my file.c");
        testutil::WriteFile(m_source, "int target; /* \x1b]0;owned\x07 \x1b[2J\rhidden */\nvoid f(void) {\n\ttarget = 1;\n}\n");
        m_db = m_dir.File("q.vxr");
        ASSERT_EQ(RunCommand(RunIndex, {"index", "--format", "large", "-o", m_db, m_source}).status, 0);
    }
    /// The line mode's answer to input.
    CommandResult Session(const std::string& input)
    {
        std::istringstream in(input);
        std::streambuf* saved = std::cin.rdbuf(in.rdbuf());
        CommandResult r = RunCommand(RunCscope, {"cscope", "-d", "-f", m_db, "-l"});
        std::cin.rdbuf(saved);
        return r;
    }
    /// The source's path as a field of the line mode: its blank escaped.
    std::string Field() const { return m_dir.File("my\\x20file.c"); }
    testutil::TempDir m_dir;
    std::string m_source, m_db;
};

TEST_F(QueryOutput, LinesKeepTheirFieldsAndActOnNoTerminal)
{
    const std::string field = Field();
    CommandResult oneShot = RunCommand(RunCscope, {"cscope", "-d", "-f", m_db, "-L", "-0", "target"});
    EXPECT_EQ(oneShot.out, field + " <global> 1 int target; /* \\x1B]0;owned\\x07 \\x1B[2J\\x0Dhidden */\n"
                               + field + " f 3 target = 1;\n")
        << oneShot.err;
    CommandResult defs = RunCommand(RunDefs, {"defs", m_db, "target"});
    EXPECT_EQ(defs.out, m_source + ":1: int target; /* \\x1B]0;owned\\x07 \\x1B[2J\\x0Dhidden */\n");
    CommandResult refs = RunCommand(RunRefs, {"refs", "--grep", m_db, "target"});
    EXPECT_NE(refs.out.find(m_source + ":3: \ttarget = 1;\n"), std::string::npos) << "a tab is kept: " << refs.out;
    for (const std::string& out : {oneShot.out, defs.out, refs.out})
        EXPECT_EQ(out.find_first_of(std::string("\r\x1b\x07", 3)), std::string::npos) << out;
}

TEST_F(QueryOutput, TheLineModeAnswersCrLfAndNothingForABlankName)
{
    const std::string field = Field();
    CommandResult r = Session("1target\r\n1\n1  \n0f\r\n");
    EXPECT_EQ(r.out, ">> cscope: 1 lines\n" + field + " target 1 int target; /* \\x1B]0;owned\\x07 \\x1B[2J\\x0Dhidden */\n"
                         ">> cscope: 0 lines\n>> cscope: 0 lines\n>> cscope: 1 lines\n" + field
                         + " f 2 void f(void) {\n>> ")
        << r.err;
}

} // namespace
