// vxr on large databases: convert both ways, and dump, tokens and refs
// showing a large database as they show the classic one of the same files.
#include "store/CLargeDatabase.h"
#include "tools/VxrCommands.h"

#include "testutil/TestUtil.h"
#include "tools/RunCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Result = CommandResult;
constexpr auto Vxr = &RunCommand;

// Gives each test its own directory for sources and databases, so the commands can pass results to
// each other through files.
class LargeDatabaseCommands : public ::testing::Test {
protected:
    std::string Source(const std::string& name, const std::string& text)
    {
        const std::string path = dir.File(name);
        testutil::WriteFile(path, text);
        return path;
    }
    testutil::TempDir dir;
};

TEST_F(LargeDatabaseCommands, ConvertedBothWaysTheCommandsShowTheSame)
{
    const std::string a = Source("a.c", "int count;\nstatic int Token(void) { return count + count; }\n");
    const std::string b = Source("b.h", "/* count */ extern int count;\n#define main Token\n");
    const std::string classic = dir.File("c.vxr"), large = dir.File("l.vxr"), back = dir.File("b.vxr");
    // No format is named, and these few names fit, so the result is classic. It serves as the
    // reference for the file converted to large and back, which must equal it byte for byte.
    ASSERT_EQ(Vxr(RunIndex, {"index", "-o", classic, a, b}).status, 0);
    ASSERT_EQ(Vxr(RunConvert, {"convert", classic, large, "--format", "large"}).status, 0);
    EXPECT_TRUE(CLargeDatabase::IsLargeDatabaseFile(large.c_str()));
    ASSERT_EQ(Vxr(RunConvert, {"convert", large, back, "--format", "classic"}).status, 0);
    EXPECT_EQ(testutil::ReadFile(back), testutil::ReadFile(classic));

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"tokens"}, {"tokens", "co"}, {"refs", "count"}, {"refs", "Token"}}) {
        // The database path goes between the command and its other arguments: {"refs", "count"}
        // becomes refs, c.vxr, count for one run and refs, l.vxr, count for the other.
        std::vector<std::string> onClassic = {args[0], classic}, onLarge = {args[0], large};
        onClassic.insert(onClassic.end(), args.begin() + 1, args.end());
        onLarge.insert(onLarge.end(), args.begin() + 1, args.end());
        auto command = args[0] == "tokens" ? RunTokens : RunRefs;
        const Result c = Vxr(command, onClassic);
        const Result l = Vxr(command, onLarge);
        // Success and some output are required of the classic run, so that two equal failures
        // cannot pass for agreement.
        EXPECT_EQ(c.status, 0);
        EXPECT_FALSE(c.out.empty());
        EXPECT_EQ(l.out, c.out) << args[0];
        EXPECT_EQ(l.status, c.status);
    }
    const Result dump = Vxr(RunDump, {"dump", large});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.out.find("large format, header and section checksums correct"), std::string::npos);
    EXPECT_NE(dump.out.find("token count : 4\n  " + a + ":1\n  " + a + ":2\n  " + a + ":2\n  " + b + ":1\n"),
              std::string::npos) << dump.out;
    // The beginning of a name is not enough for refs: "cou" matches no whole name and gives status
    // 1.
    EXPECT_EQ(Vxr(RunRefs, {"refs", large, "cou"}).status, 1);
}

TEST_F(LargeDatabaseCommands, ConvertingToClassicTellsWhatDidNotFit)
{
    std::string text;
    // One name to a line makes 8003 names, three more than a classic database takes. Indexing
    // therefore switches to large with status 0, and converting to classic must report exactly
    // those 3 and return 3.
    for (int k = 0; k < 8003; ++k)
        text += "n" + std::to_string(k) + "\n";
    const std::string large = dir.File("l.vxr"), classic = dir.File("c.vxr");
    const Result index = Vxr(RunIndex, {"index", "-o", large, Source("many.c", text)});
    EXPECT_EQ(index.status, 0) << index.err;
    EXPECT_NE(index.err.find("(more than 8000 names): writing a large database"), std::string::npos) << index.err;
    const Result convert = Vxr(RunConvert, {"convert", large, classic, "--format", "classic"});
    EXPECT_EQ(convert.status, 3);
    EXPECT_NE(convert.err.find("vxr convert: not recorded: 3 occurrences of new identifiers"), std::string::npos)
        << convert.err;
}

TEST_F(LargeDatabaseCommands, ConvertRefusesBadUsageAndDamage)
{
    // The length 16 takes the text up to its last newline without the terminating null. With
    // "rest" the file has 20 bytes, which the last case expects to be reported as ending inside
    // the header.
    const std::string junk = Source("junk.vxr", std::string("Tessaly XRef\r\n\x1A\n", 16) + "rest");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{"convert", junk}, 2, "missing arguments"},
        {{"convert", junk, dir.File("o.vxr")}, 2, "no --format given"},
        {{"convert", junk, dir.File("o.vxr"), "--format", "tiny"}, 2, "--format takes classic or large, not tiny"},
        {{"convert", junk, junk, "--format", "large"}, 2, "the output is the input"},
        {{"convert", junk, dir.File("o.vxr"), "--format", "classic"}, 1,
         "junk.vxr: The database file ends early, inside its header."},
    };
    // The first four cases give status 2 although the input is damaged too: mistakes in the
    // arguments are reported ahead of the state of the file.
    for (const Case& c : cases) {
        const Result r = Vxr(RunConvert, c.args);
        EXPECT_EQ(r.status, c.status) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

} // namespace
