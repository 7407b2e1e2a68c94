// The token rules: which lexemes, rule numbers and lines the scanner reports.
#include "scanner/Scanner.h"

#include "store/CXRefDatabase.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// One lexeme as "text/rule", control and high bytes escaped, so a failure
// shows expected and got in full.
std::string Show(const char* text, int rule)
{
    std::string s;
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n')
            s += "\\n";
        else if (c < 32 || c >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            s += hex;
        } else
            s += static_cast<char>(c);
    }
    return s + "/" + std::to_string(rule);
}

class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override { g_pScanTarget = nullptr; } // the scanner alone

    /// Scans bytes as one file; every lexeme as "text/rule", blank-separated,
    /// with "@line" added when withLines.
    std::string Scan(std::string_view bytes, bool withLines = false)
    {
        std::string path = dir.File("src" + std::to_string(++files));
        testutil::WriteFile(path, bytes);
        EXPECT_TRUE(g_scanInput.Open(path.c_str()));
        g_scanLine = 0;
        std::string out;
        while (int rule = NextToken()) {
            EXPECT_EQ(g_scanLength, static_cast<std::int16_t>(std::strlen(g_scanText)));
            if (!out.empty())
                out += ' ';
            out += Show(g_scanText, rule);
            if (withLines)
                out += "@" + std::to_string(g_scanLine);
        }
        EXPECT_EQ(NextToken(), 0) << "the end is reported again";
        g_scanInput.Close();
        return out;
    }

    testutil::TempDir dir;
    int files = 0;
};

struct Case {
    const char* input;
    const char* lexemes;
};

TEST_F(ScannerTest, KeywordsAndIdentifiers)
{
    const Case cases[] = {
        {"int", "int/1"},
        {"integer INT Int do_it int2", "integer/4  /10 INT/4  /10 Int/4  /10 do_it/4  /10 int2/4"},
        {"entry class const", "entry/1  /10 class/4  /10 const/4"},
        {"_a1 __b", "_a1/4  /10 __b/4"},
        {"a$b", "a/4 $/10 b/4"},
        {"caf\xc3\xa9", "caf/4 \\xc3/10 \\xa9/10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scan(c.input), c.lexemes) << "input: " << c.input;

    const char* keywords[] = {"auto", "break", "case", "char", "continue", "default", "do",
                              "double", "else", "entry", "enum", "extern", "float", "for",
                              "goto", "if", "int", "long", "register", "return", "short",
                              "sizeof", "static", "struct", "switch", "typedef", "union",
                              "unsigned", "void", "while"};
    for (const char* word : keywords) {
        EXPECT_EQ(Scan(word), std::string(word) + "/1");
        EXPECT_EQ(Scan(std::string(word) + "_"), std::string(word) + "_/4");
    }
    EXPECT_EQ(Scan("volatile signed public private virtual new delete this operator template"),
              "volatile/4  /10 signed/4  /10 public/4  /10 private/4  /10 virtual/4  /10 "
              "new/4  /10 delete/4  /10 this/4  /10 operator/4  /10 template/4");
}

TEST_F(ScannerTest, Numbers)
{
    const Case cases[] = {
        {"12UL", "12/5 UL/4"},
        {"0xFFu", "0xFF/5 u/4"},
        {"1e+5", "1e/5 +/10 5/5"},
        {"1.5e10 0777 0x1F 10L 1.2.3", "1.5e10/5  /10 0777/5  /10 0x1F/5  /10 10L/5  /10 1.2.3/5"},
        {".5", ".5/5"},
        {".x", "./10 x/4"},
        {"1-2", "1/5 -/10 2/5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scan(c.input), c.lexemes) << "input: " << c.input;
}

TEST_F(ScannerTest, CharacterConstants)
{
    const Case cases[] = {
        {"'a'", "'a'/2"},
        {"' '", "' '/2"},
        {"'\\n' '\\t' '\\l'", "'\\n'/2  /10 '\\t'/2  /10 '\\l'/2"},
        {"'\\\\'", "'\\\\'/2"},
        {"'\\''", "'\\''/2"},
        {"'\\'", "'\\'/2"},
        {"''''", "''''/2"},
        {"'\\0'", "'/10 \\/10 0/5 '/10"},
        {"'\\x41'", "'/10 \\/10 x41/4 '/10"},
        {"'ab'", "'/10 ab/4 '/10"},
        {"'\xe9'", "'\\xe9'/2"},
        {"'\r'", "'\\x0d'/2"},      // a lone CR is an ordinary character
        {"'\r\n'", "'/10 \\n/9 '/10"}, // CR LF is a newline
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scan(c.input), c.lexemes) << "input: " << c.input;
}

TEST_F(ScannerTest, StringLiterals)
{
    const Case cases[] = {
        {"\"\"", "\"\"/3"},
        {"\"a\\\"b\"", "\"a\\\"b\"/3"},
        {"\"ab\"\"cd\"", "\"ab\"\"cd\"/3"},
        {"\"\\\"", "\"\\\"/3"},
        {"\"a\\\\\" b \"c\";", "\"a\\\\\" b \"/3 c/4 \"/10 ;/10"},
        {"\"ab cd", "\"/10 ab/4  /10 cd/4"},          // no closing quote on the line
        {"\"ab\ncd\"", "\"/10 ab/4 \\n/9 cd/4 \"/10"}, // never across a newline
        {"\"ab\r\ncd\"", "\"/10 ab/4 \\n/9 cd/4 \"/10"},
        {"\"a\rb\"", "\"a\\x0db\"/3"},
        {"\"caf\xc3\xa9 au lait\"", "\"caf\\xc3\\xa9 au lait\"/3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scan(c.input), c.lexemes) << "input: " << testing::PrintToString(c.input);
    EXPECT_EQ(Scan(std::string("\"x\0y\"", 5)), "\"/10 x/4");
}

TEST_F(ScannerTest, CommentMarksAndOtherCharacters)
{
    const Case cases[] = {
        {"x/**/y", "x/4 /*/6 *//7 y/4"},
        {"/*/", "/*/6 //10"},
        {"//*x", "///8 */10 x/4"},
        {"a*/b", "a/4 *//7 b/4"},
        {"\t\r", "\\x09/10 \\x0d/10"},
        {"a\r\nb\r\r\n", "a/4 \\n/9 b/4 \\x0d/10 \\n/9"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scan(c.input), c.lexemes) << "input: " << testing::PrintToString(c.input);
}

TEST_F(ScannerTest, NulAndCtrlZEndTheText)
{
    EXPECT_EQ(Scan(std::string("x\0y\nz", 5)), "x/4");
    EXPECT_EQ(Scan("x\x1ay\nz"), "x/4");
    EXPECT_EQ(Scan(std::string("\0x", 2)), "");
    EXPECT_EQ(Scan("a\r\x1a\n"), "a/4 \\x0d/10");
}

TEST_F(ScannerTest, LinesAreCountedAtTheEndOfEachLexeme)
{
    EXPECT_EQ(Scan("a\nb\r\nc\n\nd", true), "a/4@0 \\n/9@1 b/4@1 \\n/9@2 c/4@2 \\n/9@3 \\n/9@4 d/4@4");
    // A failed literal looked at the newline but did not count it.
    EXPECT_EQ(Scan("\"a\nb", true), "\"/10@0 a/4@0 \\n/9@1 b/4@1");
}

TEST_F(ScannerTest, AttemptsHoldAtMost511Characters)
{
    const std::string x600(600, 'x');
    EXPECT_EQ(Scan(x600), std::string(511, 'x') + "/4 " + std::string(89, 'x') + "/4");
    EXPECT_EQ(Scan(std::string(511, 'y') + " "), std::string(511, 'y') + "/4  /10");
    EXPECT_EQ(Scan("9" + std::string(520, '0')), "9" + std::string(510, '0') + "/5 " + std::string(10, '0') + "/5");

    // A string literal is one lexeme however long; its text keeps the first
    // 511 characters.
    const std::string lit511 = "\"" + std::string(509, 's') + "\"";
    EXPECT_EQ(Scan(lit511 + ";"), lit511 + "/3 ;/10");
    const std::string lit512 = "\"" + std::string(510, 's') + "\"";
    EXPECT_EQ(Scan(lit512 + ";"), lit512.substr(0, 511) + "/3 ;/10");
    std::string lorem = "s = \"";
    for (int i = 0; i < 50; ++i)
        lorem += "lorem ipsum ";
    lorem += "\"";
    EXPECT_EQ(Scan(lorem + "; foo(); t = \"x\";"), "s/4  /10 =/10  /10 " + lorem.substr(4, 511) +
                                                      "/3 ;/10  /10 foo/4 (/10 )/10 ;/10  /10 t/4  /10 =/10  /10 \"x\"/3 ;/10");

    // An unclosed literal on a long line: the attempt gives up at the limit.
    const std::string open = "\"" + std::string(700, ' ') + "z\n";
    std::string got = Scan(open);
    EXPECT_EQ(got.substr(0, 5), "\"/10 ");
    EXPECT_EQ(got.substr(got.size() - 9), " z/4 \\n/9");
}

TEST_F(ScannerTest, LongLexemesAcrossTheInputBlocks)
{
    // Lexemes and a CR LF pair that straddle the input's block boundary.
    std::string bytes(CTextInput::BUFFER - 300, ' ');
    bytes += std::string(400, 'k') + "\r\n" + "\"" + std::string(300, 'q') + "\"";
    std::string got = Scan(bytes, true);
    std::string tail = std::string(400, 'k') + "/4@0 \\n/9@1 \"" + std::string(300, 'q') + "\"/3@1";
    ASSERT_GE(got.size(), tail.size());
    EXPECT_EQ(got.substr(got.size() - tail.size()), tail);
}

// The rules as the definition states them, over the text as text mode
// delivers it (CR LF as LF, the text ending at Ctrl+Z, the end at NUL): at
// pos, the longest match (of at most MAX_LEXEME characters but for a string
// literal), the lowest rule on a tie. Slow and plain, for comparing with the
// generated automaton.
std::pair<int, std::size_t> ReferenceMatch(const std::string& t, std::size_t pos)
{
    auto at = [&](std::size_t i) -> unsigned char { return i < t.size() ? t[i] : 0; };
    const std::size_t limit = std::min(t.size(), pos + MAX_LEXEME);
    if (at(pos) == 0)
        return {0, 0};
    auto isAlpha = [](unsigned char c) { return c < 128 && std::isalpha(c); };
    auto isDigit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    std::size_t len[11] = {};
    static const char* keywords[] = {"auto", "break", "case", "char", "continue", "default", "do",
                                     "double", "else", "entry", "enum", "extern", "float", "for",
                                     "goto", "if", "int", "long", "register", "return", "short",
                                     "sizeof", "static", "struct", "switch", "typedef", "union",
                                     "unsigned", "void", "while"};
    for (const char* k : keywords)
        if (t.compare(pos, std::strlen(k), k) == 0)
            len[1] = std::max(len[1], std::strlen(k));
    unsigned char c0 = at(pos), c1 = at(pos + 1), c2 = at(pos + 2), c3 = at(pos + 3);
    if (c0 == '\'' && c1 && c1 != '\'' && c1 != '\n' && c2 == '\'')
        len[2] = 3;
    if (c0 == '\'' && c1 == '\\' && c2 && std::strchr("\\'bfnrtl", c2) && c3 == '\'')
        len[2] = 4;
    if (c0 == '\'' && c1 == '\'' && c2 == '\'' && c3 == '\'')
        len[2] = 4;
    if (c0 == '"') { // the literal's items, as the positions they can reach, without a limit
        std::vector<bool> inside(t.size() - pos + 3);
        inside[1] = true;
        std::size_t reach = 1; // the furthest position reached
        for (std::size_t i = 1; pos + i < t.size() && i <= reach; ++i) {
            if (!inside[i])
                continue;
            reach = std::max(reach, i + 2);
            unsigned char c = at(pos + i), d = at(pos + i + 1);
            if (c && c != '"' && c != '\n')
                inside[i + 1] = true;
            if ((c == '\\' || c == '"') && d == '"')
                inside[i + 2] = true;
            if (c == '"')
                len[3] = i + 1;
        }
    }
    if (isAlpha(c0) || c0 == '_') {
        std::size_t i = pos + 1;
        while (i < limit && (isAlpha(at(i)) || isDigit(at(i)) || at(i) == '_'))
            ++i;
        len[4] = i - pos;
    }
    std::size_t digit = pos + (c0 == '.');
    if (isDigit(at(digit))) {
        std::size_t i = digit + 1;
        while (i < limit && at(i) && std::strchr("0123456789.ABCDEFabcdefLlXx", at(i)))
            ++i;
        len[5] = i - pos;
    }
    len[6] = (c0 == '/' && c1 == '*') ? 2 : 0;
    len[7] = (c0 == '*' && c1 == '/') ? 2 : 0;
    len[8] = (c0 == '/' && c1 == '/') ? 2 : 0;
    len[9] = c0 == '\n';
    len[10] = c0 != '\n';
    // A string literal is one lexeme however long; every other attempt
    // holds at most MAX_LEXEME characters.
    auto held = [&](int r) { return r == 3 ? len[r] : std::min(len[r], MAX_LEXEME); };
    int best = 1;
    for (int r = 2; r <= 10; ++r)
        if (held(r) > held(best))
            best = r;
    return {best, held(best)};
}

/// What the scanner must report for raw, by ReferenceMatch, as Scan shows it
/// with lines.
std::string Expected(const std::string& raw)
{
    // The text as text mode delivers it.
    std::string text;
    for (std::size_t i = 0; i < raw.size() && raw[i] != '\x1a'; ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            text += raw[i];
    std::string expected;
    std::uint32_t line = 0;
    for (std::size_t pos = 0;;) {
        auto [rule, length] = ReferenceMatch(text, pos);
        if (rule == 0)
            break;
        line += rule == 9;
        expected += (expected.empty() ? "" : " ") + Show(text.substr(pos, std::min(length, MAX_LEXEME)).c_str(), rule) +
                    "@" + std::to_string(line);
        pos += length;
    }
    return expected;
}

TEST_F(ScannerTest, MatchesTheRulesOnRandomText)
{
    // Pieces that make the rules meet: quotes, escapes, comment marks, line
    // ends of both kinds, high bytes, long runs that reach the limit.
    const std::string pieces[] = {"\"", "'", "\\", "/", "*", "\n", "\r\n", "\r", " ", "a", "x1",
                                  "int", "do", "0x", ".", "9", "e", "\xe9", "\t", "$", "''''",
                                  std::string(300, 'q'), std::string(200, ' ')};
    std::mt19937 random(20240611);
    for (int round = 0; round < 400; ++round) {
        std::string raw;
        int n = static_cast<int>(random() % 60);
        for (int i = 0; i < n; ++i)
            raw += pieces[random() % std::size(pieces)];
        if (random() % 8 == 0)
            raw.insert(random() % (raw.size() + 1), 1, random() % 2 ? '\x1a' : '\0');

        ASSERT_EQ(Scan(raw, true), Expected(raw)) << "text: " << testing::PrintToString(raw);
    }
}

TEST_F(ScannerTest, StringLiteralsLongerThanTheInputsBuffer)
{
    // Lines of several buffers in which literals run on, with every way the
    // items "" and \" can meet the end of a chunk the scanner reads.
    const std::string pieces[] = {std::string(3000, 'p'), "p", "\\", "\"", "\"\"", "\\\"", " ", "\r",
                                  std::string(40000, '"'), std::string(9000, '\\')};
    std::mt19937 random(20261221);
    for (int round = 0; round < 24; ++round) {
        std::string raw = std::string(random() % 700, ' ') + "a \"";
        while (raw.size() < 3 * CTextInput::BUFFER)
            raw += pieces[random() % std::size(pieces)];
        raw += round % 2 ? " b\n c \"d\" e" : "\" b\nc";
        ASSERT_EQ(Scan(raw, true), Expected(raw)) << "round " << round;
    }
}

} // namespace
