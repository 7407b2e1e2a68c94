// The start-up command line and the shell's open protocol between instances.
#include "shell/CommandLine.h"
#include "shell/DdeCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CommandLineCase {
    std::vector<std::string> args;
    CCommandLineInfo::Kind kind;
    std::string path;
};

TEST(CommandLine, Cases)
{
    const std::vector<CommandLineCase> cases = {
        {{}, CCommandLineInfo::FileNew, ""},
        {{"-e"}, CCommandLineInfo::FileNothing, ""},
        {{"/e"}, CCommandLineInfo::FileNothing, ""},
        {{"-E"}, CCommandLineInfo::FileNothing, ""},
        {{"/E"}, CCommandLineInfo::FileNothing, ""},
        {{"-embedding"}, CCommandLineInfo::FileNothing, ""},
        {{"-Embedding", "more", "words"}, CCommandLineInfo::FileNothing, ""},
        {{"-e", "/home/u/my db.vxr"}, CCommandLineInfo::ShellOpen, "/home/u/my db.vxr"},
        {{"/E", "/a", "b.vxr"}, CCommandLineInfo::ShellOpen, "/a b.vxr"},
        {{"-x"}, CCommandLineInfo::FileOpen, "-x"},
        {{"/x", "y"}, CCommandLineInfo::FileOpen, "/x y"},
        {{"demo.vxr"}, CCommandLineInfo::FileOpen, "demo.vxr"},
        {{"/home/u/My", "Projects/demo.vxr"}, CCommandLineInfo::FileOpen, "/home/u/My Projects/demo.vxr"},
        {{"e"}, CCommandLineInfo::FileOpen, "e"},
        {{"-"}, CCommandLineInfo::FileOpen, "-"},
    };
    for (const CommandLineCase& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "]";
        const CCommandLineInfo info = ParseCommandLine(c.args);
        EXPECT_EQ(info.kind, c.kind) << shown;
        EXPECT_EQ(info.path, c.path) << shown;
    }
}

TEST(DdeCommand, OpenRoundTrip)
{
    const std::string path = "/home/u/My Projects/demo [1].vxr";
    std::optional<std::string> message = FormatDdeOpen(path);
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "system\n[open(\"/home/u/My Projects/demo [1].vxr\")]\n");
    EXPECT_TRUE(IsDdeMessageComplete(*message));
    EXPECT_FALSE(IsDdeMessageComplete(message->substr(0, message->size() - 1)));
    std::optional<std::string> parsed = ParseDdeOpen(*message);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, path);
}

TEST(DdeCommand, RefusesEverythingElse)
{
    const std::vector<std::string> refused = {
        "",
        "system\n",
        "system\n[open(\"/a.vxr\")]",               // no final line feed
        "System\n[open(\"/a.vxr\")]\n",             // another topic
        "other\n[open(\"/a.vxr\")]\n",
        "system\n[close(\"/a.vxr\")]\n",            // another command
        "system\n[open(/a.vxr)]\n",
        "system\n[open(\"/a.vxr\")][open(\"/b\")]\n", // a quote inside the path
        "system\n[open(\"relative.vxr\")]\n",       // not absolute
        "system\n[open(\"\")]\n",
        "system\n[open(\"/a\tb.vxr\")]\n",          // control character
        "system\n[open(\"/a.vxr\")]\nextra\n",      // a third line
        "system\r\n[open(\"/a.vxr\")]\r\n",
        "system\n[open(\"/" + std::string(DDE_MAX_MESSAGE, 'a') + "\")]\n",
    };
    for (const std::string& message : refused)
        EXPECT_FALSE(ParseDdeOpen(message)) << message;

    EXPECT_FALSE(FormatDdeOpen("relative.vxr"));
    EXPECT_FALSE(FormatDdeOpen("/with \"quote\".vxr"));
    EXPECT_FALSE(FormatDdeOpen("/line\nfeed.vxr"));
    EXPECT_TRUE(IsDdeMessageComplete(std::string(DDE_MAX_MESSAGE + 1, 'x'))) << "too long: decided at once";
}

} // namespace
