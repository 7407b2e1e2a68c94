// The start-up command line and the shell's open protocol between instances.
#include "shell/CommandLine.h"
#include "platform/core/DdeCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// One row of the table for ParseCommandLine. args leaves out the program name, so an empty list is
// a start with no arguments. The result keeps one path or a list depending on kind, and paths
// holds both shapes.
struct CommandLineCase {
    std::vector<std::string> args;
    CCommandLineInfo::Kind kind;
    std::vector<std::string> paths; ///< the one path of ShellOpen, or the paths of FileOpen
};

TEST(CommandLine, UsageNamesEveryForm)
{
    const std::string usage = UsageText();
    for (const char* form : {"tessaly [DATABASE.vxr ...]", "tessaly -e PATH", "--help", "--version", "tessaly(1)"})
        EXPECT_NE(usage.find(form), std::string::npos) << form;
}

TEST(CommandLine, Cases)
{
    using Info = CCommandLineInfo;
    // A word that is no known switch is a path, even with a leading dash or slash, so -x and /x
    // open as files. ShellOpen joins the words after the switch with one space: /E /a b.vxr gives
    // the single path "/a b.vxr". FileOpen keeps a.vxr and b.vxr apart, and -Embedding drops the
    // words after it.
    const std::vector<CommandLineCase> cases = {
        {{}, Info::FileNew, {}},
        {{"-e"}, Info::FileNothing, {}},
        {{"/e"}, Info::FileNothing, {}},
        {{"-E"}, Info::FileNothing, {}},
        {{"/E"}, Info::FileNothing, {}},
        {{"-embedding"}, Info::FileNothing, {}},
        {{"-Embedding", "more", "words"}, Info::FileNothing, {}},
        // -e keeps its single-path form for the desktop entry.
        {{"-e", "/home/u/my db.vxr"}, Info::ShellOpen, {"/home/u/my db.vxr"}},
        {{"/E", "/a", "b.vxr"}, Info::ShellOpen, {"/a b.vxr"}},
        {{"-x"}, Info::FileOpen, {"-x"}},
        {{"demo.vxr"}, Info::FileOpen, {"demo.vxr"}},
        // The shell split the line already: each argument is a document.
        {{"/x", "y"}, Info::FileOpen, {"/x", "y"}},
        {{"a.vxr", "b.vxr"}, Info::FileOpen, {"a.vxr", "b.vxr"}},
        {{"/home/u/My Projects/demo.vxr", "b.vxr"}, Info::FileOpen, {"/home/u/My Projects/demo.vxr", "b.vxr"}},
        {{"e"}, Info::FileOpen, {"e"}},
        {{"-"}, Info::FileOpen, {"-"}},
        {{"--help"}, Info::PrintHelp, {}},
        {{"-h"}, Info::PrintHelp, {}},
        {{"--version"}, Info::PrintVersion, {}},
        {{"./--help"}, Info::FileOpen, {"./--help"}},
    };
    for (const CommandLineCase& c : cases) {
        // The brackets keep the borders between arguments visible in a failure: [a b] is one
        // argument, [a][b] are two.
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "]";
        const CCommandLineInfo info = ParseCommandLine(c.args);
        EXPECT_EQ(info.kind, c.kind) << shown;
        // ShellOpen leaves its result in info.path, the other kinds in info.paths. For kinds that
        // carry no path the expected list is empty, so the same check proves that none slipped in.
        if (c.kind == Info::ShellOpen)
            EXPECT_EQ(std::vector<std::string>{info.path}, c.paths) << shown;
        else
            EXPECT_EQ(info.paths, c.paths) << shown;
    }
}

TEST(DdeCommand, OpenRoundTrip)
{
    // The space and the square brackets also occur in the message's own framing. They travel
    // unescaped because the quotes bound the path.
    const std::string path = "/home/u/My Projects/demo [1].vxr";
    std::optional<std::string> message = FormatDdeOpen(path);
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "system\n[open(\"/home/u/My Projects/demo [1].vxr\")]\n");
    EXPECT_TRUE(IsDdeMessageComplete(*message));
    // Without its last byte the message has only the line feed after the topic, so a reader must
    // go on waiting for the second one.
    EXPECT_FALSE(IsDdeMessageComplete(message->substr(0, message->size() - 1)));
    std::optional<std::string> parsed = ParseDdeOpen(*message);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, path);
}

TEST(DdeCommand, EveryByteOfAPathArrives)
{
    // Quotes, backslashes, control bytes (a line feed too) and bytes that are not UTF-8.
    const std::vector<std::string> paths = {
        "/a \"quoted\" name.vxr", "/back\\slash\\", "/line\nfeed\r\t.vxr", "/\x01\x1f\x7f",
        "/\xff\xfe latin-1 \xe9.vxr", "/ends with a quote\"", "/\\x41 not an escape",
    };
    for (const std::string& path : paths) {
        std::optional<std::string> message = FormatDdeOpen(path);
        ASSERT_TRUE(message) << path;
        // Line feeds frame the message, one after the topic and one after the command. A line feed
        // inside the path must therefore go out as an escape, or the message would seem to end
        // early.
        EXPECT_EQ(std::count(message->begin(), message->end(), '\n'), 2) << "two lines whatever the path";
        std::optional<std::string> parsed = ParseDdeOpen(*message);
        ASSERT_TRUE(parsed) << *message;
        EXPECT_EQ(*parsed, path);
    }
    // A quote and a backslash each get a backslash in front, while a control byte becomes \x and
    // two lower-case hex digits.
    EXPECT_EQ(*FormatDdeOpen("/a\"b\\c\n"), "system\n[open(\"/a\\\"b\\\\c\\x0a\")]\n");
    EXPECT_EQ(*ParseDdeOpen("system\n[open(\"/\\x4A\\x4b\")]\n"), "/JK") << "either case of hex digit";
    // The slash and the line feeds make exactly DDE_MAX_PATH bytes. Each line feed grows to four
    // bytes when written, so the limit counts the path before escaping.
    EXPECT_TRUE(FormatDdeOpen("/" + std::string(DDE_MAX_PATH - 1, '\n'))) << "the longest path, all escaped";
}

TEST(DdeCommand, RefusesEverythingElse)
{
    // The parser takes one exact wording, and each row departs from it. In the last row the slash
    // comes on top of DDE_MAX_PATH letters, which makes the path one byte longer than allowed.
    const std::vector<std::string> refused = {
        "",
        "system\n",
        "system\n[open(\"/a.vxr\")]",               // no final line feed
        "System\n[open(\"/a.vxr\")]\n",             // another topic
        "other\n[open(\"/a.vxr\")]\n",
        "system\n[close(\"/a.vxr\")]\n",            // another command
        "system\n[open(/a.vxr)]\n",
        "system\n[open(\"/a.vxr\")][open(\"/b\")]\n", // a raw quote inside the path
        "system\n[open(\"/a\\q.vxr\")]\n",          // an escape the writer never makes
        "system\n[open(\"/a\\x4.vxr\")]\n",         // one hex digit
        "system\n[open(\"/a\\x00.vxr\")]\n",        // a NUL
        "system\n[open(\"/a\\\")]\n",              // a lone backslash before the end
        "system\n[open(\"relative.vxr\")]\n",       // not absolute
        "system\n[open(\"\")]\n",
        "system\n[open(\"/a\tb.vxr\")]\n",          // control character
        "system\n[open(\"/a.vxr\")]\nextra\n",      // a third line
        "system\r\n[open(\"/a.vxr\")]\r\n",
        "system\n[open(\"/" + std::string(DDE_MAX_MESSAGE, 'a') + "\")]\n",
        "system\n[open(\"/" + std::string(DDE_MAX_PATH, 'a') + "\")]\n", // one byte too long
    };
    for (const std::string& message : refused)
        EXPECT_FALSE(ParseDdeOpen(message)) << message;

    EXPECT_FALSE(FormatDdeOpen("relative.vxr"));
    // The length 9 is given because the constructor would otherwise stop at the NUL and test
    // "/nul", which is a different case.
    EXPECT_FALSE(FormatDdeOpen(std::string("/nul\0.vxr", 9)));
    EXPECT_FALSE(FormatDdeOpen("/" + std::string(DDE_MAX_PATH, 'a')));
    // There is no line feed here, yet the message counts as complete. A reader that waits for
    // completeness thus stops collecting once the limit is passed.
    EXPECT_TRUE(IsDdeMessageComplete(std::string(DDE_MAX_MESSAGE + 1, 'x'))) << "too long: decided at once";
}

} // namespace
