// The lexical rules, case by case: for each, a few lines of source and the
// names (with their 0-based lines) that must be recorded; every other word
// of the source must not be. Each case runs through the classic database's
// driver, the per-file scan the large database and refresh record from
// (with the classifier riding it), and the viewer's colouring.
#include "indexer/IndexFiles.h"
#include "scanner/CClassifier.h"
#include "scanner/CScanner.h"
#include "scanner/FileScan.h"
#include "scanner/LineClassifier.h"
#include "scanner/Scanner.h"
#include "store/CXRefDatabase.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>; // "name@line"

struct RuleCase {
    const char* file;   ///< its name gives the language
    std::string source;
    Names recorded;
    bool viewer = true; ///< the viewer shows the same names line by line (not so for a name split by a splice)
};

Names Sorted(Names names)
{
    std::sort(names.begin(), names.end());
    return names;
}

Names Classic(const std::string& path)
{
    CXRefDatabase db;
    g_pScanTarget = &db;
    EXPECT_TRUE(ScanFile(path.c_str()));
    g_pScanTarget = nullptr;
    Names out;
    for (std::int16_t i = 0; i < db.GetCount(); ++i)
        for (std::int16_t j = 0; j < db.GetToken(i)->GetRefCount(); ++j)
            out.push_back(std::string(db.GetToken(i)->GetName()) + "@" + std::to_string(db.GetToken(i)->Refs().GetLine(j)));
    return Sorted(out);
}

Names PerFile(const std::string& path)
{
    CScanner scanner;
    CClassifier classifier;
    CFileScan scan;
    ScanSourceFile(scanner, path, scan, classifier);
    EXPECT_EQ(classifier.Occurrences().size(), scan.occurrences.size());
    Names out;
    for (const CScannedOccurrence& o : scan.occurrences)
        out.push_back(std::string(scan.Name(o)) + "@" + std::to_string(o.line));
    return Sorted(out);
}

Names Viewer(const std::string& path, const std::string& source)
{
    LexState state = LexState::ForFile(IsCppPath(path, g_bHeadersAreCpp));
    std::vector<LexSpan> spans;
    std::istringstream lines(source);
    std::string line;
    Names out;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ClassifyLine(line, state, spans);
        for (const LexSpan& s : spans)
            if (s.cls == LexClass::Identifier)
                out.push_back(line.substr(s.begin, s.length) + "@" + std::to_string(n));
    }
    return Sorted(out);
}

class LexRulesTest : public ::testing::Test {
protected:
    void TearDown() override { g_bHeadersAreCpp = false; }

    void Check(const std::vector<RuleCase>& cases)
    {
        for (const RuleCase& c : cases) {
            SCOPED_TRACE(testing::PrintToString(c.source));
            const std::string path = dir.File(std::to_string(++files) + c.file);
            testutil::WriteFile(path, c.source);
            const Names expected = Sorted(c.recorded);
            EXPECT_EQ(Classic(path), expected) << "classic database";
            EXPECT_EQ(PerFile(path), expected) << "per-file scan (large database, refresh)";
            if (c.viewer) {
                EXPECT_EQ(Viewer(path, c.source), expected) << "viewer";
            }
        }
    }

    testutil::TempDir dir;
    int files = 0;
};

TEST_F(LexRulesTest, Lines)
{
    Check({
        {"a.c", "a\r\nb\rc", {"a@0", "b@1", "c@1"}},
        {"a.c", "\xef\xbb\xbfmain", {"main@0"}},
        {"a.c", "int ab\\\ncd = e;", {"abcd@0", "e@1"}, false},        // a name split by a splice is one name
        {"a.c", "x \\\ny", {"x@0", "y@1"}},                           // after a splice: the next line
        {"a.c", "// c \\\nhidden\nv", {"v@2"}},                       // a line comment goes on past a splice
        {"a.c", "a\\\r\n\\\nb", {"a@0", "b@2"}},
    });
}

TEST_F(LexRulesTest, Comments)
{
    Check({
        {"a.c", "/* see https://example.org */ f();", {"f@0"}},
        {"a.c", "{ /* https://a.b */ };\nvoid kfree(void) {}", {"kfree@1"}},
        {"a.c", "/* a // b */ c", {"c@0"}},                // "//" inside a block comment is comment text
        {"a.c", "// x /* y\nz", {"z@1"}},                  // "/*" inside a line comment opens nothing
        {"a.c", "/* \" */ w", {"w@0"}},                    // a quote in a comment hides nothing
        {"a.c", "/* one\n two */ three", {"three@1"}},
        {"a.c", "x */ y / * z", {"x@0", "y@0", "z@0"}},     // a closer in program text is operators
        {"a.c", "/*/ still */ q", {"q@0"}},
    });
}

TEST_F(LexRulesTest, Literals)
{
    Check({
        {"a.c", "s = \"a\\\\\" b \"c\";", {"s@0", "b@0"}},           // a backslash takes the next character
        {"a.cpp", "vec{\"\\n\\r\\t\\\"\\\\\"} next;", {"vec@0", "next@0"}},
        {"a.c", "c = '\\x41'; d = '\\0'; e = '\\u00e9'; f = '\\'';", {"c@0", "d@0", "e@0", "f@0"}},
        {"a.c", "L\"w\" u\"x\" U\"y\" u8\"z\" L'q' u8'r' U'\\n'", {}},   // prefixes are the literal's
        {"a.cpp", "R\"d(text \" )d more)d\" after", {"after@0"}},
        {"a.cpp", "p = u8R\"(one\ntwo \" three)\" tail;", {"p@0", "tail@1"}},
        {"a.c", "R\"d(x)d\"", {"R@0"}},                                     // no raw strings in C
        {"a.cpp", "auto s = \"x\"_suf + \"y\"s + \"z\"sv + \"w\"PRId64 + 'c'_c;", {"s@0", "PRId64@0"}},
        {"a.c", "printf(\"%\"PRId64 \"\\n\", v);", {"printf@0", "PRId64@0", "v@0"}},
        {"a.c", "a = \"open\nb = 'x\nc", {"a@0", "b@1", "c@2"}},           // unterminated: ends with its line
        {"a.c", "s = \"one \\\ntwo\" t;", {"s@0", "t@1"}},                 // a splice inside a literal
    });
}

TEST_F(LexRulesTest, Numbers)
{
    Check({
        {"a.c", "x = 0x1UL + 1e-5 + 0x1.8p3 + 10ULL + .5f + 0xE+1 + 1.0E+10L;", {"x@0"}},
        {"a.cpp", "n = 1'000'000 + 0b1010'1010u;", {"n@0"}},
        {"a.cpp", "d = 12_km + 1.5_deg;", {"d@0"}},
    });
}

TEST_F(LexRulesTest, Directives)
{
    Check({
        {"a.c", "#include <stdio.h>\n#include \"local.h\"\n#include CONFIG_H\n#include_next <sys/x.h>\n#import <Y/z.h>",
         {"CONFIG_H@2"}},
        {"a.c", "#define MAX(a, b) ((a) > (b))\n#undef MAX", {"MAX@0", "a@0", "b@0", "a@0", "b@0", "MAX@1"}},
        {"a.c", "#if defined(X) && Y\n#elif Z\n#else\n#endif", {"defined@0", "X@0", "Y@0", "Z@1"}},
        {"a.c", "#error don't use this\n#warning old code here\nafter", {"after@2"}},
        {"a.c", "  #  ifdef Z\n/* c */ # pragma once\n%:define D 1", {"Z@0", "once@1", "D@2"}},
        {"a.c", "x # define y", {"x@0", "define@0", "y@0"}},                // not first on its line
        {"a.c", "#define A \\\n  B\nC", {"A@0", "B@1", "C@2"}},
        {"a.c", "#include <a//b.h> // c\nd", {"d@1"}},
    });
}

TEST_F(LexRulesTest, KeywordsByLanguage)
{
    Check({
        {"a.c", "struct entry { const volatile signed int x; inline void f(); };", {"entry@0", "x@0", "f@0"}},
        {"a.c", "_Bool b; _Static_assert(1, \"\"); restrict r;", {"b@0", "r@0"}},
        {"a.h", "int new, class, private, template;", {"new@0", "class@0", "private@0", "template@0"}},
        {"a.cpp", "class A : public B { template<typename T> void f(); bool b = true; };",
         {"A@0", "B@0", "T@0", "f@0", "b@0"}},
        {"a.cpp", "restrict and or not_eq;", {"restrict@0"}},
        {"a.c", "__attribute__((unused)) __asm__ __volatile__(\"\"); __extension__ __typeof__(x) y;",
         {"unused@0", "x@0", "y@0"}},
        {"a.hpp", "namespace n { int new_; }", {"n@0", "new_@0"}},
        {"a.C", "class X;", {"X@0"}},
    });
}

TEST_F(LexRulesTest, OperatorFunctionNames)
{
    // In C++ "operator" and what it names on its line are one name, spelt
    // as a demangler spells it (the viewer colours the source's own text);
    // elsewhere "operator" stays a keyword, and in C it is a name.
    Check({
        {"a.cpp", "bool operator == (A) const; A& operator+=(int); int operator ( ) ();",
         {"operator==@0", "A@0", "A@0", "operator+=@0", "operator()@0"}, false},
        {"a.cpp", "void* operator new [ ](size_t); void operator delete(void*);",
         {"operator new[]@0", "size_t@0", "operator delete@0"}, false},
        {"a.cpp", "operator const char*() const; operator bool(); long operator\"\"_km(long);",
         {"operator const char*@0", "operator bool@0", "operator\"\"_km@0"}},
        {"a.cpp", "x.operator<<=(y); operator /* c */ +(a); operator\n-(b);",
         {"x@0", "operator<<=@0", "y@0", "a@0", "b@1"}},
        {"a.c", "int operator; operator = 1;", {"operator@0", "operator@0"}},
    });
}

TEST_F(LexRulesTest, HeadersAreCppWhenSetSo)
{
    g_bHeadersAreCpp = true;
    Check({{"a.h", "class X { public: int new_; };", {"X@0", "new_@0"}},
           {"a.c", "int class;", {"class@0"}}});
}

TEST_F(LexRulesTest, Names)
{
    const std::string longName(600, 'n');
    std::string longUtf8;
    for (int i = 0; i < 300; ++i)
        longUtf8 += "\xc3\xa9"; // 600 bytes: 255 whole characters fit in a piece
    Check({
        {"a.c", "int gr\xc3\xb6\xc3\x9f" "e(void);", {"gr\xc3\xb6\xc3\x9f" "e@0"}},
        {"a.c", "a$b = $c;", {"a$b@0", "$c@0"}},
        {"a.c", "ab\xff" "cd \xc3(x)", {"ab@0", "cd@0", "x@0"}},               // a malformed byte ends a name
        {"a.c", longName, {std::string(511, 'n') + "@0", std::string(89, 'n') + "@0"}, false},
        {"a.c", longUtf8, {longUtf8.substr(0, 510) + "@0", longUtf8.substr(510) + "@0"}, false},
    });
}

} // namespace
