// Positions in UTF-16 code units or bytes over lines that may hold any bytes,
// the word at a position, and file URIs both ways.
#include "lsp/LspText.h"

#include <gtest/gtest.h>

namespace {

TEST(LspText, ColumnsCountCharactersInTheChosenUnits)
{
    // In a UTF-8 line "é" is 2 bytes and one UTF-16 unit, "😀" 4 bytes and
    // two units; in a line that is not UTF-8 (Latin-1 "é" is E9) every byte
    // is one character.
    const std::string utf8 = "a\xC3\xA9" "b\xF0\x9F\x98\x80" "c";
    const std::string latin1 = "a\xE9" "b\xC3\xA9";
    const struct {
        const std::string& line;
        std::size_t offset;
        std::uint32_t utf16, utf8;
    } cases[] = {{utf8, 0, 0, 0},   {utf8, 1, 1, 1},   {utf8, 3, 2, 3},   {utf8, 4, 3, 4},  {utf8, 8, 5, 8},
                 {utf8, 9, 6, 9},   {latin1, 2, 2, 2}, {latin1, 3, 3, 3}, {latin1, 5, 5, 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(LspColumn(c.line, c.offset, LspEncoding::Utf16), c.utf16) << c.offset;
        EXPECT_EQ(LspColumn(c.line, c.offset, LspEncoding::Utf8), c.utf8) << c.offset;
        EXPECT_EQ(LspByteOffset(c.line, c.utf16, LspEncoding::Utf16), c.offset) << c.utf16;
    }
    EXPECT_EQ(LspByteOffset(utf8, 7, LspEncoding::Utf16), std::string_view::npos);
    EXPECT_EQ(LspByteOffset(utf8, 10, LspEncoding::Utf8), std::string_view::npos);
}

TEST(LspText, TheWordAtAPositionAndWholeWordMatches)
{
    const std::string line = "x = twice(v2) + 12;";
    std::size_t start = 99;
    EXPECT_EQ(LspWordAt(line, 4, start), "twice");
    EXPECT_EQ(start, 4u);
    EXPECT_EQ(LspWordAt(line, 9, start), "twice"); // just after it
    EXPECT_EQ(LspWordAt(line, 11, start), "v2");
    EXPECT_EQ(LspWordAt(line, 16, start), "");     // a number
    EXPECT_EQ(LspWordAt(line, 2, start), "");
    EXPECT_EQ(LspWordAt(line, 100, start), "");
    EXPECT_EQ(LspWordOffsets("twice(twice2, twice) _twice", "twice"), (std::vector<std::size_t>{0, 14}));
}

TEST(LspText, FileUrisBothWays)
{
    EXPECT_EQ(LspUriOfPath("/src/a b/ü#1.c"), "file:///src/a%20b/%C3%BC%231.c");
    EXPECT_EQ(LspPathOfUri("file:///src/a%20b/%C3%BC%231.c"), "/src/a b/ü#1.c");
    EXPECT_EQ(LspPathOfUri("file://localhost/x.c"), "/x.c");
    EXPECT_EQ(LspPathOfUri("file://host/x.c"), "");
    EXPECT_EQ(LspPathOfUri("http://x/y.c"), "");
    EXPECT_EQ(LspPathOfUri("file:///a%00b"), ""); // no path holds a NUL
}

} // namespace
