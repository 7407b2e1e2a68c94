// The token table, file table, references, line starts, history and the two
// process-wide pointers of the store.
#include "store/CXRefDatabase.h"

#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/time.h>
#include <vector>

namespace {

// Reads the names by table position, so comparing the result with a literal list checks the order
// of the table as well as its contents.
std::vector<std::string> TokenNames(const CXRefDatabase& db)
{
    std::vector<std::string> names;
    for (std::int16_t i = 0; i < db.GetCount(); ++i)
        names.emplace_back(db.GetToken(i)->GetName());
    return names;
}

// Gives the packed values, file index and line in one number, in list order. Tests build the
// expected ones with CRefList::MakeRef.
std::vector<std::uint32_t> Refs(const CToken* token)
{
    std::vector<std::uint32_t> refs;
    for (std::int16_t j = 0; j < token->GetRefCount(); ++j)
        refs.push_back(token->Refs().Value(j));
    return refs;
}

// Search reports the position through its second argument. The result is null when the text has no
// token, so a caller that dereferences it directly relies on the token being there.
const CToken* Find(CXRefDatabase& db, const char* text)
{
    std::int16_t i = 0;
    return db.Search(text, i) ? db.GetToken(i) : nullptr;
}

// Sets whole seconds, so a time stamp can be compared exactly. A failed assertion here returns
// from this helper only; the calling test runs on, marked as failed.
void SetMTime(const std::string& path, time_t seconds)
{
    struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

TEST(CXRefDatabase, KeepsTokensInByteOrderWithCaseKept)
{
    CXRefDatabase db;
    db.AddFile("a.c");
    for (const char* t : {"foo", "Foo", "_x", "fo", "Zed", "foo"})
        db.AddReference(t, 0);
    // In byte order the capitals come before the underscore, which comes before the small letters,
    // and a prefix such as "fo" precedes "foo". The second "foo" adds a reference, not a token.
    EXPECT_EQ(TokenNames(db), (std::vector<std::string>{"Foo", "Zed", "_x", "fo", "foo"}));
    EXPECT_TRUE(db.checkInvariants());
}

TEST(CXRefDatabase, ReferencesCountOccurrencesInRecordingOrder)
{
    CXRefDatabase db;
    db.AddFile("a.c");
    db.AddReference("x", 3);
    // The pointer is kept across the later calls, which add references to this token and a file
    // but insert no other token.
    const CToken* x = Find(db, "x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(Refs(x), std::vector<std::uint32_t>{3}); // the first occurrence: exactly one reference
    db.AddReference("x", 3); // twice on one line: two equal references
    db.AddFile("b.c");
    db.AddReference("x", 0);
    EXPECT_EQ(Refs(x), (std::vector<std::uint32_t>{3, 3, CRefList::MakeRef(1, 0)}));
    EXPECT_EQ(x->GetRefCount(), 3);
    EXPECT_EQ(x->Refs().GetFileIndex(2), 1);
    EXPECT_EQ(x->Refs().GetLine(0), 3);
    EXPECT_TRUE(db.checkInvariants());
}

TEST(CXRefDatabase, AFileAddedTwiceGetsTwoIndexes)
{
    CXRefDatabase db;
    db.AddFile("/src/x.h");
    db.AddReference("a", 0);
    db.AddFile("/src/x.h");
    db.AddReference("a", 0);
    // Paths are not merged: the same path added again takes the next index, and later references
    // belong to that index.
    ASSERT_EQ(db.GetFileCount(), 2);
    EXPECT_EQ(db.GetFileTable()->GetCount(), 2);
    EXPECT_EQ(Refs(Find(db, "a")), (std::vector<std::uint32_t>{0, CRefList::MakeRef(1, 0)}));
    EXPECT_TRUE(db.checkInvariants());
}

TEST(CXRefDatabase, LineStartsAreRecordedOnceAndInOrder)
{
    CXRefDatabase db;
    db.AddFile("a.c");
    const CSourceFile* file = db.GetFileTable()->GetFile(0);
    EXPECT_EQ(file->GetLineCount(), 1); // no line feed yet: one line
    db.RecordLineStart(0, 10);
    db.RecordLineStart(0, 10); // a line feed read again after a push-back
    db.RecordLineStart(5, 99); // not the next line: ignored
    db.RecordLineStart(1, 25);
    ASSERT_EQ(file->GetLineStarts().GetCount(), 2);
    EXPECT_EQ(file->GetLineStarts().Value(0), 10u);
    EXPECT_EQ(file->GetLineStarts().Value(1), 25u);
    // The line count is one more than the recorded starts: two starts make three lines.
    EXPECT_EQ(file->GetLineCount(), 3);
    // Repeated and out-of-turn line starts are passed over without being counted as drops.
    EXPECT_EQ(db.GetDropCounts().Total(), 0u);
}

// Backslash, slash and colon all separate, but not at index 0: "/lexer.h" stays whole, while
// "src/" leaves an empty name.
TEST(CSourceFile, BaseNameStopsAtEverySeparatorButTheFirstCharacter)
{
    struct Case {
        const char* path;
        const char* base;
    } cases[] = {
        {"D:\\SRC\\LEXER.H", "LEXER.H"},
        {"A:X.H", "X.H"},
        {"LEXER.H", "LEXER.H"},
        {"\\LEXER.H", "\\LEXER.H"},
        {"D:\\SRC\\", ""},
        {"/home/me/src/lexer.h", "lexer.h"},
        {"src/", ""},
        {"/lexer.h", "/lexer.h"},
        {"", ""},
    };
    for (const Case& k : cases) {
        EXPECT_STREQ(CSourceFile::BaseName(k.path), k.base) << k.path;
        // A nonzero time stamp is taken as given; 0 would ask the disk about a path that need not
        // exist.
        CSourceFile file(k.path, 1);
        EXPECT_STREQ(file.GetBaseName(), k.base) << k.path;
    }
}

TEST(CSourceFile, TimeStampComesFromTheFileUnlessGiven)
{
    testutil::TempDir dir;
    std::string path = dir.File("x.h");
    testutil::WriteFile(path, "int x;\n");
    SetMTime(path, 1'000'000);

    EXPECT_EQ(CSourceFile(path.c_str(), 0).GetTimeStamp(), 1'000'000);
    EXPECT_EQ(CSourceFile(path.c_str(), 5).GetTimeStamp(), 5);
    // The comparison is strict: one second older counts as newer on disk, an equal time does not.
    EXPECT_TRUE(CSourceFile(path.c_str(), 999'999).IsNewerOnDisk());
    EXPECT_FALSE(CSourceFile(path.c_str(), 1'000'000).IsNewerOnDisk());

    // A file that cannot be examined: time stamp 0, and never newer.
    std::string missing = dir.File("missing.h");
    EXPECT_EQ(CSourceFile::ModificationTime(missing.c_str()), 0);
    EXPECT_EQ(CSourceFile(missing.c_str(), 0).GetTimeStamp(), 0);
    // A missing file reports time 0, which is greater than -5, so comparing the two numbers alone
    // would call it newer.
    EXPECT_FALSE(CSourceFile(missing.c_str(), -5).IsNewerOnDisk());
}

TEST(CXRefDatabase, FormatsTokenAndReferenceLines)
{
    CXRefDatabase db;
    db.AddFile("D:\\SRC\\LEXER.H");
    for (std::uint32_t line = 0; line < 12; ++line)
        db.AddReference("count", line);
    // This name sorts before "count", so it becomes token 0 and "count" moves to position 1.
    db.AddReference("averyveryverylongidentifier", 65534);
    char buf[200];

    db.FormatTokenLine(1, buf, 79);
    EXPECT_STREQ(buf, "count : 12");
    // The limit cuts the name only; the separator and the count still follow, so the buffer must
    // hold more than the limit.
    db.FormatTokenLine(0, buf, 5);
    EXPECT_STREQ(buf, "avery : 1");
    db.FormatTokenLine(1, buf, -3); // a negative limit copies no name
    EXPECT_STREQ(buf, " : 12");

    db.FormatRefLine(db.GetRef(1, 0), buf, 80);
    // Stored lines start at 0 and are shown from 1. The number is padded with spaces to ten
    // characters: "1" takes nine, "65535" five and "12" eight.
    EXPECT_EQ(std::string(buf), "LEXER.H : 1" + std::string(9, ' '));
    db.FormatTokenRefLine(0, buf, 0, 3);
    EXPECT_EQ(std::string(buf), "LEX : 65535     ");
    db.FormatRefLine(db.GetRef(1, 11), buf, -1);
    EXPECT_EQ(std::string(buf), " : 12        ");
}

TEST(CXRefDatabase, ReferencesResolveAgainstTheirOwnDatabase)
{
    CXRefDatabase first;
    first.AddFile("/a/one.c");
    first.AddReference("x", 0);
    // Both databases have a file 0, so a lookup that went to the newer one would give "/b/two.c".
    CXRefDatabase second;
    second.AddFile("/b/two.c");
    EXPECT_EQ(first.GetFilePath(first.GetRef(0, 0).file), std::string_view("/a/one.c"));
}

TEST(CXRefDatabase, DestructionClearsOnlyItsOwnScanTarget)
{
    CXRefDatabase keep;
    {
        CXRefDatabase gone;
        g_pScanTarget = &gone;
    }
    EXPECT_EQ(g_pScanTarget, nullptr);

    g_pScanTarget = &keep;
    { CXRefDatabase other; }
    EXPECT_EQ(g_pScanTarget, &keep);
    g_pScanTarget = nullptr;
}

TEST(CXRefDatabase, HistoryEntriesFollowTheirTokenWhenTokensAreInserted)
{
    CXRefDatabase db;
    db.AddFile("a.c");
    db.AddReference("m", 0);
    db.AddReference("m", 1);
    db.AddReference("t", 2);
    CHistoryList& history = db.GetHistory();
    // Entries are given as token position and reference position, both counted from 0.
    ASSERT_TRUE(history.AddEntry(0, 1, "m : 2")); // m, its second reference
    ASSERT_TRUE(history.AddEntry(1, 0, "t : 3"));

    db.AddFile("b.c"); // more files, new tokens before and between the recorded ones
    db.AddReference("a", 0);
    db.AddReference("p", 0);
    db.AddReference("z", 0);
    db.AddReference("m", 9); // an existing token moves nothing
    // The table is now a, m, p, t, z: the entry for m has moved from position 0 to 1 and the one
    // for t from 1 to 3.
    EXPECT_TRUE(db.checkInvariants());

    std::int16_t tokenPos = 0, refPos = 0;
    history.GetEntry(0, tokenPos, refPos);
    EXPECT_STREQ(db.GetToken(tokenPos)->GetName(), "m");
    // New references go to the end of a token's list, so the recorded reference position stays
    // right.
    EXPECT_EQ(refPos, 1);
    history.GetEntry(1, tokenPos, refPos);
    EXPECT_STREQ(db.GetToken(tokenPos)->GetName(), "t");
    EXPECT_EQ(history.GetText(1), "t : 3");

    history.RemoveAt(0);
    ASSERT_EQ(history.GetCount(), 1);
    EXPECT_EQ(history.GetText(0), "t : 3");
    history.RemoveEntry(7); // out of range: nothing happens
    EXPECT_EQ(history.GetCount(), 1);
    EXPECT_TRUE(db.checkInvariants());
}

TEST(CXRefDatabase, CountsOccurrencesItCannotRecord)
{
    CXRefDatabase db;
    db.AddFile("a.c");
    db.AddReference("x", 0x10000); // the reference value cannot hold the line
    for (int i = 0; i < MAX_COLLECTION + 5; ++i)
        db.AddReference("r", 1);   // a reference list fills at 8000
    for (std::uint32_t line = 0; line < MAX_COLLECTION + 3; ++line)
        db.RecordLineStart(line, line * 10 + 1);

    CDropCounts drops = db.GetDropCounts();
    EXPECT_EQ(drops.lines, 1u);
    EXPECT_EQ(drops.references, 5u);
    EXPECT_EQ(drops.lineStarts, 3u);
    EXPECT_EQ(db.GetToken(0)->GetRefCount(), MAX_COLLECTION);
    EXPECT_TRUE(db.GetFileTable()->GetFile(0)->IsLineListFull());
    EXPECT_EQ(Find(db, "x"), nullptr);
    EXPECT_TRUE(db.checkInvariants());
}

TEST(CXRefDatabase, TokenTableFullDropsNewIdentifiersButKeepsReferencingOldOnes)
{
    CXRefDatabase db;
    db.AddFile("a.c");
    char name[16];
    for (int i = 0; i < MAX_COLLECTION; ++i) {
        // Zero padding makes byte order equal numeric order, so each new name goes to the end of
        // the table.
        std::snprintf(name, sizeof name, "t%05d", i);
        db.AddReference(name, 0);
    }
    db.AddReference("new", 1);
    db.AddReference("new", 2);
    db.AddReference("t00000", 3);
    EXPECT_EQ(db.GetCount(), MAX_COLLECTION);
    // Drops are counted per occurrence, not per distinct name: "new" was seen twice.
    EXPECT_EQ(db.GetDropCounts().tokens, 2u);
    EXPECT_EQ(Find(db, "t00000")->GetRefCount(), 2);
    EXPECT_TRUE(db.checkInvariants());
}

TEST(CXRefDatabase, ARefusedFileTakesNoReferencesUntilTheNextFile)
{
    CXRefDatabase db;
    db.AddFile("a.c");
    std::string tooLong(MAX_STORED_NAME + 1, 'p'); // the loader would refuse it
    EXPECT_FALSE(db.AddFile(tooLong.c_str()));
    // The file accepted last is still a.c, and this occurrence must not be charged to it.
    db.AddReference("lost", 0);
    db.RecordLineStart(0, 4);
    EXPECT_EQ(db.GetCount(), 0);
    EXPECT_EQ(db.GetFileTable()->GetFile(0)->GetLineStarts().GetCount(), 0);
    EXPECT_TRUE(db.AddFile("b.c"));
    db.AddReference("kept", 0);
    // The refused file used up no index, so b.c is file 1.
    EXPECT_EQ(Refs(Find(db, "kept")), std::vector<std::uint32_t>{CRefList::MakeRef(1, 0)});
    EXPECT_EQ(db.GetDropCounts().files, 1u);
    EXPECT_TRUE(db.checkInvariants());
}

TEST(CXRefDatabase, FileTableFullRefusesTheFile)
{
    CXRefDatabase db;
    // One path serves for all entries because duplicates are kept apart, and a file that does not
    // exist can still be added.
    for (int i = 0; i < MAX_COLLECTION; ++i)
        ASSERT_TRUE(db.AddFile("/nonexistent/f.c"));
    EXPECT_FALSE(db.AddFile("/nonexistent/g.c"));
    // A full table acts like a refused name: recording stops instead of going on under the last
    // accepted file.
    db.AddReference("x", 0);
    EXPECT_EQ(db.GetFileCount(), MAX_COLLECTION);
    EXPECT_EQ(db.GetCount(), 0);
    EXPECT_EQ(db.GetDropCounts().files, 1u);
    EXPECT_TRUE(db.checkInvariants());
}

TEST(CXRefDatabase, NothingIsRecordedBeforeTheFirstFile)
{
    CXRefDatabase db;
    // With no file added there is no index to record against, so the occurrence leaves no token
    // behind.
    db.AddReference("x", 0);
    db.RecordLineStart(0, 1);
    EXPECT_EQ(db.GetCount(), 0);
    EXPECT_TRUE(db.checkInvariants());
}

} // namespace
