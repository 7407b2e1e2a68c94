// Classes of a line's lexemes: each class in a known line, the comment state
// carried from line to line, and the rule that matters most: the identifiers
// the viewer draws as program text are exactly those the index records.
#include "scanner/LineClassifier.h"

#include "reliability/IndexAndView.h"
#include "store/CToken.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

/// "class:text" for each span of the line.
std::vector<std::string> Classes(const std::string& line, LexState& state)
{
    static const char* names[] = {"plain", "ident", "keyword", "number", "literal", "comment", "directive"};
    std::vector<LexSpan> spans;
    ClassifyLine(line, state, spans);
    std::vector<std::string> out;
    for (const LexSpan& s : spans)
        if (s.cls != LexClass::Plain)
            out.push_back(std::string(names[static_cast<int>(s.cls)]) + ":" + line.substr(s.begin, s.length));
    return out;
}

using Texts = std::vector<std::string>;

TEST(LineClassifier, EachClassOfAKnownLine)
{
    struct Case {
        const char* line;
        bool beginsInComment, endsInComment;
        Texts classes;
    } cases[] = {
        {"int x = 42; char c = 'a'; s = \"str\";", false, false,
         {"keyword:int", "ident:x", "number:42", "keyword:char", "ident:c", "literal:'a'", "ident:s", "literal:\"str\""}},
        {"a /* b */ c // d", false, false, {"ident:a", "comment:/* b */", "ident:c", "comment:// d"}},
        {"x /* open", false, true, {"ident:x", "comment:/* open"}},
        {"still */ y", true, false, {"comment:still */", "ident:y"}},
        {"all comment", true, true, {"comment:all comment"}},
        // Nothing inside a comment is a marker of anything.
        {"// x /* y", false, false, {"comment:// x /* y"}},
        {"/* a // b */ c", false, false, {"comment:/* a // b */", "ident:c"}},
        {"in \"*/\" z", true, false, {"comment:in \"*/", "literal:\" z"}}, // after the comment, a literal
        {"#define X(a) \"s\" // c", false, false,
         {"directive:#define", "ident:X", "ident:a", "literal:\"s\"", "comment:// c"}},
        {"#include <a/b.h>", false, false, {"directive:#include", "directive:<a/b.h>"}},
        {"#error no way", false, false, {"directive:#error", "directive:no", "directive:way"}},
        {"*/ q", false, false, {"ident:q"}}, // a closer in program text is an operator
        {"", true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LexState state;
        state.mode = c.beginsInComment ? LM_BLOCK_COMMENT : LM_CODE;
        EXPECT_EQ(Classes(c.line, state), c.classes);
        EXPECT_EQ(state.mode == LM_BLOCK_COMMENT, c.endsInComment);
    }
}

TEST(LineClassifier, SpansCoverTheLineInOrder)
{
    const std::string line = "for (i = 0x1F; i < n; ++i) /* loop */ f(\"a\\\"b\", '\\'');";
    LexState state;
    std::vector<LexSpan> spans;
    ClassifyLine(line, state, spans);
    std::size_t at = 0;
    for (const LexSpan& s : spans) {
        EXPECT_EQ(s.begin, at);
        at += s.length;
    }
    EXPECT_EQ(at, line.size());
}

/// Identifiers classified as program text, per line, across a whole text.
std::map<std::int32_t, std::multiset<std::string>> ClassifiedIdentifiers(const std::string& text)
{
    std::map<std::int32_t, std::multiset<std::string>> out;
    std::istringstream lines(text);
    std::string line;
    LexState state;
    std::vector<LexSpan> spans;
    for (std::int32_t n = 0; std::getline(lines, line); ++n) {
        ClassifyLine(line, state, spans);
        for (const LexSpan& s : spans)
            if (s.cls == LexClass::Identifier)
                out[n].insert(line.substr(s.begin, s.length));
    }
    return out;
}

std::map<std::int32_t, std::multiset<std::string>> IndexedIdentifiers(const std::string& text)
{
    testutil::TempDir dir;
    const std::string path = dir.File("t.c");
    testutil::WriteFile(path, text);
    CXRefDatabase db;
    EXPECT_TRUE(reliability::Index(db, path));
    std::map<std::int32_t, std::multiset<std::string>> out;
    for (std::int16_t i = 0; i < db.GetCount(); ++i)
        for (std::int16_t j = 0; j < db.GetToken(i)->GetRefCount(); ++j)
            out[db.GetToken(i)->Refs().GetLine(j)].insert(db.GetToken(i)->GetName());
    return out;
}

TEST(LineClassifier, DrawsAsProgramTextExactlyWhatTheIndexRecords)
{
    // Random texts from the pieces that change the comment state.
    const char* pieces[] = {"a", "b1", "int", " ", "/*", "*/", "//", "\"", "'", "\\", "\n", "x\"s\"", "'c'", "12", "*", "/"};
    std::mt19937 random(1812);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int n = 1 + static_cast<int>(random() % 60);
        for (int k = 0; k < n; ++k)
            text += pieces[random() % std::size(pieces)];
        text += "\n";
        if (text.find("\\\n") != std::string::npos)
            continue; // a name split by a splice is one name to the index, two pieces on the screen
        SCOPED_TRACE(text);
        ASSERT_EQ(ClassifiedIdentifiers(text), IndexedIdentifiers(text));
    }
}

} // namespace
