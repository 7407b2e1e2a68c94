// The scan driver: which identifiers are recorded with which lines, the line
// starts, and files that cannot be scanned.
#include "indexer/IndexFiles.h"
#include "scanner/ScanDriver.h"

#include "scanner/CScanner.h"
#include "scanner/Scanner.h"
#include "store/CXRefDatabase.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

/// Every token as "name:REFS", REFS the 0-based lines of its references, each
/// prefixed "FILE." when the database has more than one file.
std::string Recorded(const CXRefDatabase& db)
{
    std::string out;
    for (std::int16_t i = 0; i < db.GetCount(); ++i) {
        const CToken* token = db.GetToken(i);
        out += out.empty() ? "" : " ";
        out += token->GetName();
        for (std::int16_t j = 0; j < token->GetRefCount(); ++j) {
            out += j ? "," : ":";
            if (db.GetFileCount() > 1)
                out += std::to_string(token->Refs().GetFileIndex(j)) + ".";
            out += std::to_string(token->Refs().GetLine(j));
        }
    }
    return out;
}

std::vector<std::uint32_t> LineStarts(const CXRefDatabase& db, std::int16_t file)
{
    const CValueList& starts = db.GetFileTable()->GetFile(file)->GetLineStarts();
    std::vector<std::uint32_t> v;
    for (std::int16_t i = 0; i < starts.GetCount(); ++i)
        v.push_back(starts.Value(i));
    return v;
}

class ScanDriverTest : public ::testing::Test {
protected:
    void SetUp() override { NewDatabase(); }
    void TearDown() override { g_pScanTarget = nullptr; }

    /// Starts over with an empty database as the scan target.
    void NewDatabase()
    {
        db = std::make_unique<CXRefDatabase>();
        g_pScanTarget = db.get();
    }
    std::string Write(std::string_view bytes)
    {
        std::string path = dir.File("src" + std::to_string(++files) + ".c");
        testutil::WriteFile(path, bytes);
        return path;
    }
    bool Index(std::string_view bytes) { return ScanFile(Write(bytes).c_str()); }

    std::unique_ptr<CXRefDatabase> db;
    testutil::TempDir dir;
    int files = 0;
};

TEST_F(ScanDriverTest, RecordsIdentifiersOfTheProgramTextOnly)
{
    struct Case {
        const char* source;
        const char* recorded;
    } cases[] = {
        {"int count; /* count */ count++;", "count:0,0"},
        {"class Foo : public Bar", "Bar:0 Foo:0 class:0 public:0"}, // C: C++ keywords are names
        {"const volatile x", "x:0"},
        {"s = \"abc def\";", "s:0"},
        {"#include <stdio.h>", ""},
        {"#include \"local.h\"", ""},
        {"x = 1; // y z\nw", "w:1 x:0"},
        {"/* a // b\nc */ d", "d:1"},
        {"// old /*\nint y;\n*/ z", "y:1 z:2"},
        {"/* a // b */ c\nd", "c:0 d:1"},
        {"/* /* */ x", "x:0"},
        {"*/ x", "x:0"},
        {"/* say \"hi */ int x; \"\ny */ z", "x:0 y:1 z:1"},
        {"c = 'ab';", "c:0"},
        {"e = '\\'' + f;", "e:0 f:0"},
        {"a\r\n\r\nb // c\r\nd", "a:0 b:2 d:3"},
        {"a // b", "a:0"},
    };
    for (const Case& c : cases) {
        NewDatabase();
        EXPECT_TRUE(Index(c.source));
        EXPECT_EQ(Recorded(*db), c.recorded) << "source: " << testing::PrintToString(c.source);
        EXPECT_TRUE(db->checkInvariants());
    }

    // A literal longer than one match attempt may hold still hides its words.
    std::string lorem = "s = \"";
    for (int i = 0; i < 50; ++i)
        lorem += "lorem ipsum ";
    NewDatabase();
    EXPECT_TRUE(Index(lorem + "\"; foo(); t = \"x\";"));
    EXPECT_EQ(Recorded(*db), "foo:0 s:0 t:0");
}

// C's keywords are never recorded; words that only look like them are: a
// prefix, a longer word, another case, a digit or underscore after one.
TEST_F(ScanDriverTest, KeywordsAreNotRecordedButTheirNearMissesAre)
{
    const char* keywords =
        "auto break case char continue default do double else enum extern float for goto if int "
        "long register return short sizeof static struct switch typedef union unsigned void while";
    EXPECT_TRUE(Index(keywords));
    EXPECT_EQ(Recorded(*db), "");

    NewDatabase();
    EXPECT_TRUE(Index("aut breaks Case do_ doubl double2 entr entrys i iff inte int_ INT longer "
                      "regist returns shorts sizeo statics structs switc typedefs unio unsigne voids whil"));
    EXPECT_EQ(Recorded(*db),
              "Case:0 INT:0 aut:0 breaks:0 do_:0 doubl:0 double2:0 entr:0 entrys:0 i:0 iff:0 int_:0 inte:0 "
              "longer:0 regist:0 returns:0 shorts:0 sizeo:0 statics:0 structs:0 switc:0 typedefs:0 unio:0 "
              "unsigne:0 voids:0 whil:0");
}

// The entry's time stamp is the file's modification time, whether the file
// could be read (taken from the open file) or not (a directory here).
TEST_F(ScanDriverTest, EntriesCarryTheFilesModificationTime)
{
    const std::string source = Write("int x;\n");
    const std::string directory = dir.File("a-directory.c");
    std::filesystem::create_directory(directory);
    const struct timeval times[2] = {{1000000000, 0}, {1234567890, 0}};
    ASSERT_EQ(::utimes(source.c_str(), times), 0);
    ASSERT_EQ(::utimes(directory.c_str(), times), 0);

    EXPECT_TRUE(ScanFile(source.c_str()));
    EXPECT_FALSE(ScanFile(directory.c_str()));
    ASSERT_EQ(db->GetFileCount(), 2);
    EXPECT_EQ(db->GetFileTable()->GetFile(0)->GetTimeStamp(), 1234567890);
    EXPECT_EQ(db->GetFileTable()->GetFile(1)->GetTimeStamp(), 1234567890);
}

TEST_F(ScanDriverTest, LineStartsAreRawOffsetsAfterEachLineFeed)
{
    struct Case {
        std::string source;
        std::vector<std::uint32_t> starts;
    } cases[] = {
        {"a\nb\nc\n", {2, 4, 6}},
        {"a\nb\nc", {2, 4}},
        {"a\r\nb\r\nc\r\n", {3, 6, 9}},
        {"a\r\nb\r\nc", {3, 6}},
        {"\"x\ny\"\n", {3, 6}},  // a literal left open does not count its newline twice
        {"/* \n */\n", {4, 8}},
        {"a\rb\n", {4}},         // a lone CR is no line end
        {"", {}},
        {std::string("a\nb\0c\nd", 7), {2}},
        {"a\nb\x1a" "c\nd", {2}},
    };
    for (const Case& c : cases) {
        NewDatabase();
        EXPECT_TRUE(Index(c.source));
        EXPECT_EQ(LineStarts(*db, 0), c.starts) << "source: " << testing::PrintToString(c.source);
    }
}

TEST_F(ScanDriverTest, CrLfAcrossTheInputBlockCountsOnce)
{
    std::string source(CTextInput::BUFFER - 1, ' ');
    source += "\r\nx\n";
    EXPECT_TRUE(Index(source));
    std::uint32_t afterCrLf = static_cast<std::uint32_t>(CTextInput::BUFFER) + 1;
    EXPECT_EQ(LineStarts(*db, 0), (std::vector<std::uint32_t>{afterCrLf, afterCrLf + 2}));
    EXPECT_EQ(Recorded(*db), "x:1");
}

TEST_F(ScanDriverTest, TheEndOfTextStopsRecording)
{
    EXPECT_TRUE(Index(std::string("a\nb\0c\nd", 7)));
    EXPECT_TRUE(Index("e\x1a" "f"));
    EXPECT_EQ(Recorded(*db), "a:0.0 b:0.1 e:1.0");
}

TEST_F(ScanDriverTest, NothingOfOneFileCarriesIntoTheNext)
{
    EXPECT_TRUE(Index("a /* open\nhidden"));
    EXPECT_TRUE(Index("b // to the end"));
    EXPECT_TRUE(Index("c\n\n\nd"));
    EXPECT_TRUE(Index("e"));
    EXPECT_EQ(Recorded(*db), "a:0.0 b:1.0 c:2.0 d:2.3 e:3.0");
}

TEST_F(ScanDriverTest, EmptyFileGetsAnEntryAndNothingElse)
{
    EXPECT_TRUE(Index(""));
    ASSERT_EQ(db->GetFileCount(), 1);
    EXPECT_EQ(db->GetFileTable()->GetFile(0)->GetLineCount(), 1);
    EXPECT_EQ(db->GetCount(), 0);
}

TEST_F(ScanDriverTest, FileThatCannotBeOpenedKeepsItsEntry)
{
    testutil::StatusRecorder status;
    std::string missing = dir.File("missing.c");
    EXPECT_FALSE(ScanFile(missing.c_str()));
    EXPECT_FALSE(ScanFile(dir.Path().c_str())); // a directory cannot be read as a text
    EXPECT_TRUE(Index("next"));
    EXPECT_EQ(status.Texts(), (std::vector<std::string>{"Unable to open input file " + missing,
                                                         "Unable to open input file " + dir.Path().string()}));
    ASSERT_EQ(db->GetFileCount(), 3);
    EXPECT_STREQ(db->GetFileTable()->GetFile(0)->GetPath(), missing.c_str());
    EXPECT_EQ(db->GetFileTable()->GetFile(0)->GetLineStarts().GetCount(), 0);
    EXPECT_EQ(Recorded(*db), "next:2.0");
}

TEST_F(ScanDriverTest, FileRefusedByAFullTableIsNotScanned)
{
    testutil::StatusRecorder status;
    std::string missing = dir.File("none");
    for (int i = 0; i < MAX_COLLECTION; ++i)
        ASSERT_TRUE(db->AddFile(missing.c_str()));
    EXPECT_FALSE(Index("x"));
    EXPECT_EQ(db->GetFileCount(), MAX_COLLECTION);
    EXPECT_EQ(db->GetCount(), 0);
    EXPECT_EQ(db->GetDropCounts().files, 1u);
    EXPECT_TRUE(status.Texts().empty());
}

TEST_F(ScanDriverTest, LinesAreCountedBeyond16Bits)
{
    // An identifier on line 65535 fits a reference; on 65536 it is dropped
    // and counted, not wrapped to line 0.
    std::string source(65535, '\n');
    source += "last\nbeyond";
    EXPECT_TRUE(Index(source));
    EXPECT_EQ(Recorded(*db), "last:65535");
    EXPECT_EQ(db->GetDropCounts().lines, 1u);
}

// ScanTokens skips work that changes nothing (runs of other characters,
// plain names). Recording every identifier NextToken finds is the
// definition: both must record the same and leave the same lexer state.
class TokenLoopTest : public ScanDriverTest {
protected:
    /// Indexes path into target the defining way, lexeme by lexeme.
    static void IndexByLexemes(CXRefDatabase& target, const std::string& path)
    {
        g_pScanTarget = &target;
        ASSERT_TRUE(target.AddFile(path.c_str()));
        ASSERT_TRUE(g_scanInput.Open(path.c_str()));
        g_scanner.BeginFile(path);
        for (std::uint64_t line = g_scanLine; int kind = NextToken(); line = g_scanLine)
            if (kind == TK_IDENTIFIER)
                target.AddReference(g_scanText, static_cast<std::size_t>(g_scanLength), line);
        g_scanInput.Close();
    }

    /// Indexes source both ways, as file f of db and of expected, and
    /// compares the line starts and the driver state left.
    void ExpectTheSame(CXRefDatabase& expected, std::int16_t f, const std::string& source)
    {
        std::string path = Write(source);
        IndexByLexemes(expected, path);
        const LexState state = g_scanner.m_lexer.state;
        g_pScanTarget = db.get();
        ASSERT_TRUE(ScanFile(path.c_str()));
        ASSERT_TRUE(g_scanner.m_lexer.state == state) << "source: " << testing::PrintToString(source.substr(0, 80));
        ASSERT_EQ(LineStarts(*db, f), LineStarts(expected, f));
    }
};

TEST_F(TokenLoopTest, RecordsWhatClassifyingEveryLexemeRecords)
{
    // Random texts, also across the input's blocks and from one file to the
    // next. The long runs without a newline, quote, '/' or '*' make the loop
    // skip comment text up to the end of a block; a literal may be longer
    // than a block.
    const std::string pieces[] = {"/*", "*/", "//", "/", "*", "\"", "'", "\\", "\n", "\r\n", "\r", " ",
                                  "\t", "a", "x1", "int", "do", "0x", ".", "9", "(", ");", "\xe9", "$",
                                  "''''", "'*'", "\"/*\"", std::string(300, 'q'), std::string(200, ' '),
                                  "#", "include", "error", "<", ">", "L", "u8", "R\"x(", ")x\"", "\\\n",
                                  "1'0", "\xc3\xa9", "\xe2\x82", "\xef\xbb\xbf", "_s", "%:",
                                  std::string(3000, 'c'), "\"" + std::string(70000, 'l') + "\""};
    std::mt19937 random(20240612);
    for (int round = 0; round < 60; ++round) {
        NewDatabase();
        CXRefDatabase expected;
        for (std::int16_t f = 0; f < 4; ++f) {
            std::string source;
            std::size_t size = round % 10 == 0 ? 3 * CTextInput::BUFFER : 600;
            while (source.size() < size)
                source += pieces[random() % std::size(pieces)];
            ExpectTheSame(expected, f, source);
        }
        ASSERT_EQ(Recorded(*db), Recorded(expected));
        ASSERT_TRUE(db->checkInvariants());
    }
}

TEST_F(TokenLoopTest, CommentMarksAtTheEndOfTheInputsBlock)
{
    // A comment closer whose '/' is the first byte of the second block.
    const std::size_t edge = CTextInput::BUFFER;
    EXPECT_TRUE(Index("/*" + std::string(edge - 3, 'a') + "*" + "/ x\n"));
    EXPECT_EQ(Recorded(*db), "x:0");

    // Every mark, and the first character of each alone, beginning at every
    // offset around the end of the first block, in a block comment, in a
    // line comment and in program text, after a long run of comment text.
    const std::string openers[] = {"/*", "//", ""};
    const std::string marks[] = {"*/", "/*", "//", "*", "/", "\"", "'", "\n", "\r\n"};
    for (const std::string& opener : openers) {
        for (const std::string& mark : marks) {
            NewDatabase();
            CXRefDatabase expected;
            std::int16_t f = 0;
            for (std::size_t at = edge - 4; at <= edge + 2; ++at) {
                std::string source = opener + std::string(at - opener.size(), ' ') + mark + "x \" y\nz */ w\n";
                ExpectTheSame(expected, f++, source);
            }
            ASSERT_EQ(Recorded(*db), Recorded(expected)) << "opener " << opener << ", mark " << mark;
        }
    }
}

} // namespace
