// Lines as the viewer shows them: tab stops, the column each byte lands in,
// the word under a column; the comment state at line starts of a file; text
// search in a file; the trail of places for Back and Forward.
#include "viewer/CCommentStates.h"
#include "viewer/CPlaceTrail.h"
#include "viewer/FindInFile.h"
#include "viewer/SourceLine.h"

#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sourceline::ExpandTabs;
using sourceline::WordAt;

TEST(SourceLine, TabsGoToTheNextTabStop)
{
    struct Case {
        const char* raw;
        int tabWidth;
        const char* shown;
    } cases[] = {
        {"a\tb", 8, "a       b"},
        {"\tx", 8, "        x"},
        {"1234567\tx", 8, "1234567 x"},
        {"12345678\tx", 8, "12345678        x"},
        {"a\tb", 4, "a   b"},
        {"a\t\tb", 1, "a  b"},
        {"", 8, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandTabs(c.raw, c.tabWidth), c.shown) << c.raw << " / " << c.tabWidth;
    // Long lines are not cut.
    EXPECT_EQ(ExpandTabs(std::string(5000, 'x'), 8).size(), 5000u);
}

TEST(SourceLine, ColumnsOfEachByte)
{
    EXPECT_EQ(sourceline::ShowLine("ab\tc\td", 4).columns, (std::vector<std::uint32_t>{0, 1, 2, 4, 5, 8, 9}));
}

// A line of valid UTF-8 is shown as UTF-8, any other line byte by byte as
// Latin-1; a wide character takes two cells; tab stops count cells.
TEST(SourceLine, CharactersInCells)
{
    struct Case {
        const char* raw;
        const char* shown; ///< UTF-8
        std::vector<std::uint32_t> columns;
    } cases[] = {
        {"\xC3\x86var\tx", "\xC3\x86var    x", {0, 1, 1, 2, 3, 4, 8, 9}},         // Æ: two bytes, one cell
        {"Gr\xFC\xDF" "e\tx", "Gr\xC3\xBC\xC3\x9F" "e   x", {0, 1, 2, 3, 4, 5, 8, 9}}, // Latin-1 ü ß
        {"\xE6\x97\xA5\tx", "\xE6\x97\xA5      x", {0, 2, 2, 2, 8, 9}},              // 日: three bytes, two cells
        {"\xE6\x97\xA5\xFC", "\xC3\xA6\xC2\x97\xC2\xA5\xC3\xBC", {0, 1, 2, 3, 4}}, // not UTF-8 as a whole: Latin-1
        {"\xC0\x80", "\xC3\x80\xC2\x80", {0, 1, 2}},                                // an overlong form is not UTF-8
    };
    for (const Case& c : cases) {
        const sourceline::ShownLine line = sourceline::ShowLine(c.raw, 8);
        EXPECT_EQ(line.Utf8(), c.shown) << c.raw;
        EXPECT_EQ(line.columns, c.columns) << c.raw;
    }
    // Every cell of a character gives back its first byte; past the end: the length.
    const sourceline::ShownLine wide = sourceline::ShowLine("a\xE6\x97\xA5" "b", 8);
    const std::size_t bytes[] = {0, 1, 1, 4, 5, 5};
    for (std::int64_t col = 0; col < 6; ++col)
        EXPECT_EQ(wide.ByteAt(col), bytes[col]) << col;
    EXPECT_EQ(wide.Utf8(1, 3), "\xE6\x97\xA5");
}

TEST(SourceLine, WordUnderAColumn)
{
    const sourceline::ShownLine shown = sourceline::ShowLine("x_1 = f(123) + \xE9y;", 8);
    struct Case {
        std::int64_t col;
        const char* word;
    } cases[] = {
        {0, "x_1"}, {2, "x_1"}, {3, ""}, {6, "f"}, {8, "123"}, {11, ""}, {16, "y"}, {15, ""}, // a malformed byte ends a word, as it ends a name
        {-1, ""}, {18, ""}, {500, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordAt(shown, c.col), c.word) << c.col;
    // A valid UTF-8 sequence stands in a word, as in a name.
    EXPECT_EQ(WordAt(sourceline::ShowLine("int gr\xC3\xB6\xC3\x9F" "e;", 8), 5), "gr\xC3\xB6\xC3\x9F" "e");
    // After a wide character the columns still find the word.
    EXPECT_EQ(WordAt(sourceline::ShowLine("\xE6\x97\xA5 abc", 8), 4), "abc");
}

TEST(CommentStates, LinesThatBeginInsideABlockComment)
{
    testutil::TempDir dir;
    const std::string path = dir.File("c.c");
    testutil::WriteFile(path, "a;\n/* one\ntwo\n*/ b;\n// /* line\nc;\nd; */\n");
    CCommentStates states;
    states.Reset(path);
    // "/*" inside a line comment opens nothing.
    const bool expected[] = {false, false, true, true, false, false, false, false, false};
    // Asked deep first, then from the start: the same answers.
    EXPECT_EQ(states.BeginsInComment(6), expected[6]);
    for (std::int32_t line = 0; line < 9; ++line)
        EXPECT_EQ(states.BeginsInComment(line), expected[line]) << line;
    CCommentStates missing;
    missing.Reset(dir.File("none.c"));
    EXPECT_FALSE(missing.BeginsInComment(3));
}

TEST(FindInFile, ForwardBackwardAndRound)
{
    testutil::TempDir dir;
    const std::string path = dir.File("f.c");
    testutil::WriteFile(path, "foo bar\nbar\n\tfoo;foo\n");
    struct Case {
        TextPlace from;
        bool forward;
        TextPlace found;
    } cases[] = {
        {{0, 0}, true, {2, 1}},  // "foo" at (0, 0) is where the search starts: the next one
        {{2, 1}, true, {2, 5}},
        {{2, 5}, true, {0, 0}},  // round the end
        {{2, 5}, false, {2, 1}},
        {{1, 0}, false, {0, 0}},
        {{0, 0}, false, {2, 5}}, // round the start
    };
    for (const Case& c : cases) {
        const auto found = FindInFile(path, "foo", c.from, c.forward);
        ASSERT_TRUE(found) << c.from.line << "," << c.from.byte;
        EXPECT_EQ(*found, c.found) << c.from.line << "," << c.from.byte << (c.forward ? " forward" : " backward");
    }
    EXPECT_FALSE(FindInFile(path, "nothing", {0, 0}, true));
    EXPECT_FALSE(FindInFile(path, "", {0, 0}, true));
    EXPECT_FALSE(FindInFile(dir.File("none.c"), "foo", {0, 0}, true));
}

TEST(PlaceTrail, BackAndForwardAfterAMixOfVisits)
{
    CPlaceTrail trail;
    auto at = [](std::int32_t line) { return ViewerPlace{nullptr, line, "w", 0}; };
    EXPECT_FALSE(trail.Back());
    trail.Visit(at(1));
    trail.Visit(at(1)); // the place shown now again: nothing new
    trail.Visit(at(2));
    trail.Visit(at(3));
    EXPECT_EQ(trail.Size(), 3u);
    EXPECT_EQ(trail.Back()->line, 2);
    EXPECT_EQ(trail.Back()->line, 1);
    EXPECT_FALSE(trail.Back());
    EXPECT_EQ(trail.Forward()->line, 2);
    trail.Visit(at(7)); // a new place drops the one ahead
    EXPECT_FALSE(trail.CanGoForward());
    EXPECT_EQ(trail.Back()->line, 2);
    EXPECT_EQ(trail.Forward()->line, 7);

    CPlaceTrail full;
    for (std::int32_t line = 0; line < static_cast<std::int32_t>(CPlaceTrail::MAX_PLACES) + 5; ++line)
        full.Visit(at(line));
    EXPECT_EQ(full.Size(), CPlaceTrail::MAX_PLACES);
    while (full.CanGoBack())
        full.Back();
    EXPECT_EQ(full.Forward()->line, 6); // the oldest five went
}

} // namespace
