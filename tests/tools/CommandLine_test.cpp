// The one option table of vxr: parsing by it (clusters, values, errors),
// and the help and manual synopsis written from it agreeing with it.
#include "tools/CommandLine.h"
#include "tools/VxrCommands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Covers the shapes an option can have: a letter or a long name, each with and without a value.
// The last two numbers are the fewest and the most plain arguments, 1 and 3, which the missing and
// too many cases below step over by one.
const CommandSpec TEST_COMMAND = {
    "t",
    {"[-d] [-j N] [--format F] [--json] [-0 NAME] ARG..."},
    "ARG...",
    "a test",
    "A command for the parser's tests.\n",
    {{'d'}, {'j', nullptr, "N", "threads"}, {0, "format", "F", "the kind"}, {0, "json"}, {'0', nullptr, "NAME"}},
    "Exit status: 0.\n",
    1,
    3,
};

struct Parse {
    int status;
    ParsedArgs parsed;
    std::string err;
};

// Runs the parser on args as main would receive them, with the command's name put in front as
// argv[0]. Both output streams are captured so that help does not clutter the test log, but only
// standard error is kept.
Parse ParseTest(std::vector<std::string> args)
{
    args.insert(args.begin(), "t");
    Parse result{};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must not grow or be reassigned until the
    // parse is done.
    for (std::string& a : args)
        argv.push_back(a.data());
    // The closing null is in argv but not in the count passed on, which comes from args.
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    result.status = ParseCommandLine(TEST_COMMAND, static_cast<int>(args.size()), argv.data(), result.parsed);
    (void)testing::internal::GetCapturedStdout();
    result.err = testing::internal::GetCapturedStderr();
    return result;
}

TEST(CommandLine, OptionsClusterTakeValuesAndComeAnywhere)
{
    // The cluster -dj4 is -d followed by -j with the value 4, and -0name carries its value in the
    // same word. After the bare -- the word -c is an ordinary argument, although it looks like an
    // option.
    Parse p = ParseTest({"a", "-dj4", "b", "-0name", "--format=large", "--json", "--", "-c"});
    // A status of -1 means the parse succeeded and the command should go on; other values are exit
    // statuses.
    ASSERT_EQ(p.status, -1) << p.err;
    EXPECT_EQ(p.parsed.args, (std::vector<std::string>{"a", "b", "-c"}));
    EXPECT_TRUE(p.parsed.Has("-d"));
    EXPECT_TRUE(p.parsed.Has("--json"));
    EXPECT_EQ(p.parsed.Value("-j"), "4");
    EXPECT_EQ(p.parsed.Value("-0"), "name");
    EXPECT_EQ(p.parsed.Value("--format"), "large");

    // The empty word after -0 is taken as its value, not skipped. A repeated option keeps its
    // values in the order given, so -j yields 2 and then 3.
    p = ParseTest({"-0", "", "--format", "classic", "-j", "2", "-j", "3", "x"});
    ASSERT_EQ(p.status, -1) << p.err;
    EXPECT_TRUE(p.parsed.Has("-0"));
    EXPECT_EQ(p.parsed.Value("-0"), "") << "an empty value is a value";
    EXPECT_EQ(p.parsed.Values("-j"), (std::vector<std::string>{"2", "3"}));
    EXPECT_FALSE(p.parsed.Has("-d"));
}

TEST(CommandLine, BadUsageSaysWhatAndShowsTheHelp)
{
    const struct {
        std::vector<std::string> args;
        std::string first;
    } cases[] = {
        {{"a", "--frob"}, "vxr t: unknown option --frob\n"},
        {{"a", "--frob=1"}, "vxr t: unknown option --frob\n"},
        {{"-dx", "a"}, "vxr t: unknown option -x\n"},
        {{"a", "-j"}, "vxr t: missing value after -j\n"},
        {{"a", "--format"}, "vxr t: missing value after --format\n"},
        {{"a", "--json=yes"}, "vxr t: --json takes no value\n"},
        {{"-d"}, "vxr t: missing arguments\n"},
        {{"a", "b", "c", "d"}, "vxr t: too many arguments\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Parse p = ParseTest(c.args);
        EXPECT_EQ(p.status, EXIT_USAGE);
        // Splits standard error after its first newline: the complaint must be exactly that line,
        // and all the rest must be the help text.
        EXPECT_EQ(p.err.substr(0, p.err.find('\n') + 1), c.first);
        EXPECT_EQ(p.err.substr(p.err.find('\n') + 1), HelpText(TEST_COMMAND));
    }
}

const CommandSpec* const ALL[] = {&INDEX_COMMAND,   &DUMP_COMMAND,    &TOKENS_COMMAND,    &REFS_COMMAND,
                                  &CONVERT_COMMAND, &UPDATE_COMMAND,  &DEFS_COMMAND,      &CALLERS_COMMAND,
                                  &CALLEES_COMMAND, &INCLUDERS_COMMAND, &CSCOPE_COMMAND, &LSP_COMMAND};

TEST(CommandLine, EveryOptionIsDescribedAndTheManualNamesWhatTheSynopsisNames)
{
    for (const CommandSpec* spec : ALL) {
        SCOPED_TRACE(spec->name);
        const std::string help = HelpText(*spec);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(help.rfind(std::string("usage: vxr ") + spec->name + " ", 0), 0u);
        EXPECT_NE(help.find("Exit status"), std::string::npos);
        std::istringstream lines(help);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 80u) << line;
        const std::string man = ManSynopsis(*spec);
        for (const OptionSpec& option : spec->options) {
            const std::string written = option.Written();
            EXPECT_NE(help.find(written), std::string::npos) << written << " is nowhere in the help";
            bool inSynopsis = false;
            for (const char* synopsis : spec->synopsis)
                inSynopsis = inSynopsis || std::string_view(synopsis).find(written) != std::string_view::npos;
            // In the manual each hyphen is written as a backslash and a hyphen, so --json has to
            // be looked for as \-\-json.
            std::string troff;
            for (char c : written)
                troff += c == '-' ? std::string("\\-") : std::string(1, c);
            // An option that no synopsis line spells out has to appear in the help only.
            if (inSynopsis) {
                EXPECT_NE(man.find(troff), std::string::npos) << written << " is not in the manual's synopsis";
            }
        }
    }
}

} // namespace
