// The line searches of cscope's queries 4 to 6 and 9: a text or an egrep
// pattern over files, line by line; whether a line assigns to a name.
#include "query/Assignments.h"
#include "query/TextSearch.h"

#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

TEST(Assignments, TheLeftSideOfEveryAssignmentOperatorAndIncrements)
{
    const struct {
        const char* line;
        bool assigns;
    } cases[] = {
        {"g = x;", true},
        {"\tg += 2;", true},
        {"g <<= 1; ", true},
        {"g >>= 1;", true},
        {"g |= F; g &= ~F; g ^= 1; g %= 3; g /= 2; g *= 2; g -= 1;", true},
        {"g++;", true},
        {"x--; --g;", true},
        {"return ++g;", true},
        {"if (g == 3) h = 4;", false},
        {"if (g != 3 && g <= 4 && g >= 1) return;", false},
        {"if (g == 3) g = 4;", true}, // the second g
        {"a[g] = 1;", false},        // g is the subscript
        {"g[i + 1][j] = 1;", true},   // g's element
        {"s.g = 2;", true},
        {"p->g += 2;", true},
        {"g.count = 0;", true},
        {"g->next = 0;", false}, // what g points to
        {"*g = 0; x = *g;", false},
        {"int *g = 0;", true},
        {"struct node *g = make(1);", true},
        {"x = y * g;", false},
        {"x = g;", false},
        {"f(g);", false},
        {"x = y++ + g;", false},      // y's increment
        {"x = g + ++y;", false},
        {"/* g = 1 */ x = 2;", false}, // in a comment
        {"puts(\"g = 1\");", false},    // in a literal
        {"int gg = 1; g2 = 2;", false}, // other names
        {"int g = 1;", true},           // an initialisation is an assignment's left side too
    };
    for (const auto& c : cases)
        EXPECT_EQ(AssignsTo(c.line, "g"), c.assigns) << c.line;
}

std::vector<std::string> Lines(const std::vector<TextMatch>& matches)
{
    std::vector<std::string> lines;
    for (const TextMatch& m : matches)
        lines.push_back(std::to_string(m.file) + ":" + std::to_string(m.line + 1) + ":" + m.text);
    return lines;
}

TEST(TextSearch, TextAndPatternLineByLineInFileThenLineOrderOnEveryThread)
{
    testutil::TempDir dir;
    std::vector<std::string> paths;
    for (int f = 0; f < 40; ++f) {
        paths.push_back(dir.File("f" + std::to_string(f) + ".c"));
        std::string text;
        for (int line = 0; line < 50; ++line)
            text += line % 7 == f % 7 ? "\tmutex_lock(&m);\r\n" : "mutex_unlock(&m); a\n";
        testutil::WriteFile(paths.back(), text + "b mutex_lock"); // a last line without its line end
    }
    paths.push_back(dir.File("absent.c"));
    std::string error;
    std::unique_ptr<CLineMatcher> pattern = CLineMatcher::Pattern("mutex_(un)?lock\\(", error);
    ASSERT_TRUE(pattern) << error;

    std::vector<std::string> unreadable;
    const std::vector<TextMatch> all = SearchLines(paths, *pattern, 8, &unreadable);
    EXPECT_EQ(all.size(), 40u * 50u);
    EXPECT_EQ(unreadable, std::vector<std::string>{paths.back()});
    EXPECT_EQ(Lines(SearchLines(paths, *pattern, 1)), Lines(all)) << "one thread and eight agree";
    for (std::size_t i = 1; i < all.size(); ++i)
        ASSERT_LT(std::tie(all[i - 1].file, all[i - 1].line), std::tie(all[i].file, all[i].line));
    EXPECT_EQ(all.front().text, "\tmutex_lock(&m);") << "the CR of a CR LF line end is not the line's";

    const std::vector<TextMatch> texts = SearchLines(paths, CLineMatcher::Text("b mutex_lock"), 4);
    ASSERT_EQ(texts.size(), 40u);
    EXPECT_EQ(texts[3].file, 3u);
    EXPECT_EQ(texts[3].line, 50u);

    // a pattern never spans a line end, not even through [^x]
    pattern = CLineMatcher::Pattern("a[^x]*b", error);
    ASSERT_TRUE(pattern) << error;
    EXPECT_EQ(SearchLines(paths, *pattern, 2).size(), 0u);
    pattern = CLineMatcher::Pattern("^mutex_unlock.*a$", error);
    ASSERT_TRUE(pattern) << error;
    EXPECT_EQ(SearchLines({paths[0]}, *pattern, 1).size(), 50u - 8u) << "^ and $ at each line's ends";
    // a pattern that matches nothing but an empty string: every line, and none past the last
    pattern = CLineMatcher::Pattern("x*", error);
    ASSERT_TRUE(pattern) << error;
    const std::string ended = dir.File("ended.c");
    testutil::WriteFile(ended, "a\n\nb\n");
    EXPECT_EQ(Lines(SearchLines({ended}, *pattern, 1)), (std::vector<std::string>{"0:1:a", "0:2:", "0:3:b"}));
}

TEST(TextSearch, LinesAcrossTheBlocksAFileIsReadInAreFoundWholeAndNumbered)
{
    testutil::TempDir dir;
    const std::string path = dir.File("big.c");
    std::string text;
    std::vector<std::string> expected;
    for (int line = 0; text.size() < 3u * (1u << 20); ++line) {
        // lines of many lengths, so that the block ends fall at every offset in a line
        std::string row = std::string(static_cast<std::size_t>(line * 37 % 301), 'x') + (line % 5 ? "" : " hit") + "\n";
        if (line % 5 == 0)
            expected.push_back("0:" + std::to_string(line + 1) + ":" + row.substr(0, row.size() - 1));
        text += row;
    }
    testutil::WriteFile(path, text);
    std::string error;
    std::unique_ptr<CLineMatcher> pattern = CLineMatcher::Pattern("x* hit$", error);
    ASSERT_TRUE(pattern) << error;
    EXPECT_EQ(Lines(SearchLines({path}, *pattern, 1)), expected);
    EXPECT_EQ(Lines(SearchLines({path}, CLineMatcher::Text(" hit"), 1)), expected);
}

TEST(TextSearch, ABadPatternSaysWhy)
{
    std::string error;
    EXPECT_EQ(CLineMatcher::Pattern("mutex_(lock", error), nullptr);
    EXPECT_NE(error.find("missing )"), std::string::npos) << error;
}

} // namespace
