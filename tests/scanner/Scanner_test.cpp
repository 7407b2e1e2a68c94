// The scanner's step: which lexemes, kinds and lines NextToken reports, and
// that the lexemes read back are the text itself whatever the input blocks.
#include "scanner/Scanner.h"

#include "scanner/CScanner.h"
#include "store/CXRefDatabase.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override { g_pScanTarget = nullptr; } // the scanner alone

    /// Scans bytes as file name; every lexeme but blanks as "text/kind",
    /// blank-separated; into whole, the lexemes' texts one after another.
    std::string Scan(std::string_view bytes, const std::string& name = "a.c", std::string* whole = nullptr)
    {
        std::string path = dir.File(std::to_string(++files) + name);
        testutil::WriteFile(path, bytes);
        EXPECT_TRUE(g_scanInput.Open(path.c_str()));
        g_scanner.BeginFile(path);
        std::string out;
        while (int kind = NextToken()) {
            EXPECT_EQ(g_scanLength, static_cast<std::int16_t>(std::strlen(g_scanText)));
            if (whole)
                *whole += g_scanText;
            if (kind == TK_BLANKS)
                continue;
            out += out.empty() ? "" : " ";
            out += (kind == TK_NEWLINE || kind == TK_INNER_NEWLINE ? std::string("NL") : std::string(g_scanText)) + "/"
                   + std::to_string(kind);
        }
        EXPECT_EQ(NextToken(), 0) << "the end is reported again";
        g_scanInput.Close();
        return out;
    }

    testutil::TempDir dir;
    int files = 0;
};

TEST_F(ScannerTest, KindsOfLexemes)
{
    struct Case {
        const char* input;
        const char* name;
        const char* lexemes;
    } cases[] = {
        {"int x1", "a.c", "int/5 x1/6"},
        {"class c", "a.c", "class/6 c/6"},
        {"class c", "a.cc", "class/5 c/6"},
        {"0x1UL+1e-5", "a.c", "0x1UL/12 +/15 1e-5/12"},
        {"L\"a\" 'b' u8\"c\"_x", "a.cpp", "L\"a\"/2 'b'/2 u8\"c\"_x/2"},
        {"/* a */ // b", "a.c", "/*/13  a /18 *//14 ///17  b/18"},
        {"#include <a.h>\n#error e", "a.c", "#/21 include/22 <a.h>/23 NL/16 #/21 error/22 e/24"},
        {"\"a\\\nb\"", "a.c", "\"a/2 NL/20 b\"/19"},
        {"a\\\nb", "a.c", "ab/6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Scan(c.input, c.name), c.lexemes) << c.input;
}

TEST_F(ScannerTest, NulAndCtrlZEndTheText)
{
    EXPECT_EQ(Scan(std::string("a\0b", 3)), "a/6");
    EXPECT_EQ(Scan("a /* b\x1a */ c"), "a/6 /*/13  b/18");
}

TEST_F(ScannerTest, LexemesReadBackAreTheTextAcrossTheInputBlocks)
{
    // Random pieces, some longer than a lexeme, some literals and comments
    // longer than the input's block: nothing lost, nothing taken twice.
    const std::string pieces[] = {"/*", "*/", "//", "\"", "'", "\n", "\r\n", " ", "a", "x1", "int", "0x", ".", "9",
                                  "R\"(", ")\"", "#", "<", ">", "\xc3\xa9", "\xff", std::string(700, 'q'),
                                  std::string(CTextInput::BUFFER, 'l'), std::string(600, ' ')};
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        std::string source;
        while (source.size() < 2 * CTextInput::BUFFER)
            source += pieces[random() % std::size(pieces)];
        std::string whole;
        Scan(source, round % 2 ? "a.cpp" : "a.c", &whole);
        std::string expected = source;
        for (std::size_t at; (at = expected.find("\r\n")) != std::string::npos;)
            expected.erase(at, 1);
        for (std::size_t at; (at = whole.find("\r\n")) != std::string::npos;)
            whole.erase(at, 1);
        ASSERT_EQ(whole, expected);
    }
}

} // namespace
