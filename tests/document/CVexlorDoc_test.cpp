// The database document through its states: new, loaded, indexed (modified),
// saved; and the failures of opening and saving.
#include "document/CVexlorDoc.h"

#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"

#include "platform/core/WaitCursor.h"
#include "indexer/IndexFiles.h"
#include "scanner/ScanDriver.h"
#include "store/CXRefDatabase.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using testutil::MessageRecorder;
using testutil::StatusRecorder;
using testutil::TempDir;

/// Counts wait-cursor calls and checks that they pair up.
class WaitCursorRecorder {
public:
    // The sink captures this, so the recorder must stay where it was built. The sink it replaces
    // is kept for the destructor.
    WaitCursorRecorder()
        : m_previous(SetWaitCursorSink([this](bool busy) { busy ? ++m_nBegin : ++m_nEnd; }))
    {
    }
    // Puts the earlier sink back, since the installed one would otherwise count into a destroyed
    // object.
    ~WaitCursorRecorder() { SetWaitCursorSink(std::move(m_previous)); }
    int Begins() const { return m_nBegin; }
    int Ends() const { return m_nEnd; }

private:
    int m_nBegin = 0;
    int m_nEnd = 0;
    // Declared after the counters: members are initialised in this order, so both are zero before
    // the sink that counts into them is installed.
    WaitCursorSink m_previous;
};

/// "Adds" a file the way Add Files does: scan target, scan, then the flags.
void AddFile(CVexlorDoc& doc, const std::string& path)
{
    // ScanFile is given only a path and finds its database through the global scan target, so the
    // target must be set first.
    doc.MakeScanTarget();
    // A failed ASSERT leaves only this helper: the flags below stay unset and the calling test
    // goes on.
    ASSERT_TRUE(ScanFile(path.c_str()));
    doc.SetEmpty(false);
    doc.SetModifiedFlag(true);
}

TEST(CVexlorDoc, NewDocumentIsEmptyAndUnmodified)
{
    CVexlorDoc doc;
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_TRUE(doc.IsEmpty());
    EXPECT_FALSE(doc.IsModified());
    // A new document already has a classic database, just one without names.
    EXPECT_EQ(doc.GetDatabase()->GetCount(), 0);
}

TEST(CVexlorDoc, EmptyDatabaseSavedAndOpenedAgain)
{
    TempDir dir;
    const std::string path = dir.File("empty.vxr");
    StatusRecorder status;
    // Made before either document, so it sees the wait cursor of the save and of the open.
    WaitCursorRecorder cursor;
    {
        CVexlorDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
        EXPECT_FALSE(doc.IsModified());
        EXPECT_TRUE(doc.IsEmpty()) << "saving does not change m_bEmpty";
    }
    // Pins the exact size of a database without names, so a change in what is written shows up
    // here.
    EXPECT_EQ(std::filesystem::file_size(path), 62u);

    CVexlorDoc loaded;
    ASSERT_TRUE(loaded.OnOpenDocument(path.c_str()));
    // The empty flag tells the state of the document, not its content: the opened database has no
    // names, yet the document no longer counts as empty.
    EXPECT_FALSE(loaded.IsEmpty());
    EXPECT_FALSE(loaded.IsModified());
    EXPECT_EQ(loaded.GetDatabase()->GetCount(), 0);
    EXPECT_EQ(loaded.GetPathName(), path);
    EXPECT_EQ(loaded.GetTitle(), "empty.vxr");
    EXPECT_EQ(status.Texts().back(), "Ready");
    EXPECT_EQ(cursor.Begins(), 2);
    // Equal counts mean that each wait cursor begun was also ended.
    EXPECT_EQ(cursor.Ends(), 2);
}

TEST(CVexlorDoc, IndexedDocumentIsModifiedUntilSaved)
{
    TempDir dir;
    const std::string source = dir.File("a.c");
    testutil::WriteFile(source, "int alpha;\nint beta;\n");
    const std::string path = dir.File("a.vxr");
    {
        CVexlorDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        AddFile(doc, source);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_FALSE(doc.IsEmpty());
        std::int16_t at = -1;
        EXPECT_TRUE(doc.GetDatabase()->Search("alpha", at));

        ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
        EXPECT_FALSE(doc.IsModified());
        EXPECT_FALSE(doc.IsEmpty());
    }
    // A second document, so that the name and the file count can only come from what was saved.
    CVexlorDoc loaded;
    ASSERT_TRUE(loaded.OnOpenDocument(path.c_str()));
    std::int16_t at = -1;
    EXPECT_TRUE(loaded.GetDatabase()->Search("beta", at));
    EXPECT_EQ(loaded.GetDatabase()->GetFileCount(), 1);

    // Files added to a loaded document: it keeps its path for File Save.
    const std::string more = dir.File("b.c");
    testutil::WriteFile(more, "int gamma;\n");
    AddFile(loaded, more);
    EXPECT_TRUE(loaded.IsModified());
    EXPECT_EQ(loaded.GetPathName(), path);
}

TEST(CVexlorDoc, MissingFileFailsWithTheReasonForTheFramework)
{
    TempDir dir;
    MessageRecorder messages;
    StatusRecorder status;
    CVexlorDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(dir.File("nowhere.vxr").c_str()));
    EXPECT_TRUE(messages.Requests().empty()) << "the document itself shows nothing";
    EXPECT_NE(doc.GetErrorText().find("nowhere.vxr"), std::string::npos) << doc.GetErrorText();
    EXPECT_TRUE(status.Texts().empty()) << "the file was never opened";
    EXPECT_TRUE(doc.GetPathName().empty());
}

TEST(CVexlorDoc, FileThatIsNotADatabaseFailsWithTheLoadersMessage)
{
    TempDir dir;
    const std::string path = dir.File("notes.vxr");
    testutil::WriteFile(path, "these are not the bytes of a database at all, not even close\n");
    MessageRecorder messages;
    StatusRecorder status;
    CVexlorDoc doc;
    // Unlike a missing file, this one opens and fails while being read. Without the large format's
    // signature it is taken for a classic database, so the classic loader's text is expected,
    // exactly once, and the status returns to Ready.
    EXPECT_FALSE(doc.OnOpenDocument(path.c_str()));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Fail Token Collection Header!"});
    EXPECT_EQ(status.Texts().back(), "Ready");
    EXPECT_TRUE(doc.IsEmpty());
}

/// A large database of one file and the names "alpha" (two references) and "beta".
std::string WriteLargeDatabase(const TempDir& dir)
{
    const std::string path = dir.File("large.vxr");
    CLargeWriter writer;
    const std::uint32_t starts[] = {10, 20};
    writer.AddFile("/src/a.c", 30, 0, starts, 2);
    const CRefEntry alpha[] = {{0, 0}, {0, 2}};
    const CRefEntry beta[] = {{0, 1}};
    // The tests rely on the order of the names: alpha is at position 0 and beta at 1. EXPECT is
    // used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(writer.AddName("alpha", alpha, 2));
    EXPECT_TRUE(writer.AddName("beta", beta, 1));
    EXPECT_TRUE(writer.Save(path.c_str()));
    return path;
}

TEST(CVexlorDoc, ALargeDatabaseOpensReadOnlyBehindTheBrowsingInterface)
{
    TempDir dir;
    const std::string path = WriteLargeDatabase(dir);
    MessageRecorder messages;
    CVexlorDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_TRUE(doc.IsLarge());
    EXPECT_FALSE(doc.IsEmpty());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetDatabase(), nullptr); // nothing classic to scan into
    // With no classic database to offer, the call must leave the scan target null.
    doc.MakeScanTarget();
    EXPECT_EQ(g_pScanTarget, nullptr);

    const CBrowsableDatabase& db = *doc.GetBrowsable();
    ASSERT_EQ(db.GetNameCount(), 2u);
    EXPECT_EQ(db.GetNameAt(0), "alpha");
    EXPECT_EQ(db.GetNameRefCount(0), 2u);
    EXPECT_EQ(db.GetFilePath(0), "/src/a.c");
    EXPECT_NE(db.GetContentStamp(), 0u);
    // The history is the document's while no classic database holds one.
    EXPECT_TRUE(doc.GetHistory().AddEntry(1, 0, "beta : 1 : a.c : 2"));
    EXPECT_EQ(doc.GetHistory().GetCount(), 1);
}

TEST(CVexlorDoc, ADamagedLargeDatabaseIsRefusedWithItsMessage)
{
    TempDir dir;
    const std::string path = WriteLargeDatabase(dir);
    // Only the tail is cut, so the file is still recognised as the large format and refused by its
    // own reader, not by the classic loader.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 3);
    std::string expected;
    // Opened directly first to get the reader's reason, so the test checks how the document passes
    // it on and not its wording.
    ASSERT_FALSE(CLargeDatabase::Open(path.c_str(), expected));
    MessageRecorder messages;
    CVexlorDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(path.c_str()));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"\"" + path + "\" cannot be opened: " + expected});
    EXPECT_TRUE(doc.IsEmpty());
    EXPECT_FALSE(doc.IsLarge());
}

TEST(CVexlorDoc, SavingALargeDatabaseWritesItsBytesSafely)
{
    TempDir dir;
    const std::string path = WriteLargeDatabase(dir);
    // Read before any save, because the second save below replaces the file at this path.
    const std::string bytes = testutil::ReadFile(path);
    CVexlorDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));

    const std::string copy = dir.File("copy.vxr");
    ASSERT_TRUE(doc.OnSaveDocument(copy.c_str())) << doc.GetErrorText();
    EXPECT_EQ(testutil::ReadFile(copy), bytes);
    // Over the very file it maps: the mapping keeps the old file, the new one is whole.
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str())) << doc.GetErrorText();
    EXPECT_EQ(testutil::ReadFile(path), bytes);
    // The names must still be readable after the file they were mapped from has been replaced.
    EXPECT_EQ(doc.GetBrowsable()->GetNameAt(1), "beta");

    // A save that cannot be written keeps the old file and says why.
    const std::string blocked = dir.File("no such directory/a.vxr");
    EXPECT_FALSE(doc.OnSaveDocument(blocked.c_str()));
    EXPECT_FALSE(doc.GetErrorText().empty());
    EXPECT_FALSE(std::filesystem::exists(blocked));
}

TEST(CVexlorDoc, FailedSaveReportsWhyAndStaysModified)
{
    TempDir dir;
    const std::string source = dir.File("a.c");
    testutil::WriteFile(source, "int alpha;\n");
    CVexlorDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    AddFile(doc, source);

    const std::string path = dir.File("no such directory/a.vxr");
    // The parent folder does not exist, so the file cannot be created.
    EXPECT_FALSE(doc.OnSaveDocument(path.c_str()));
    // The scanned names are still unsaved, so the flag must survive the failure.
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(doc.GetErrorText().empty());
    EXPECT_FALSE(std::filesystem::exists(path));

    // A later save that works clears the reason.
    ASSERT_TRUE(doc.OnSaveDocument(dir.File("a.vxr").c_str()));
    EXPECT_TRUE(doc.GetErrorText().empty());
}

TEST(CVexlorDoc, DestroyedDocumentLeavesNoDanglingStoreState)
{
    {
        CVexlorDoc doc;
        doc.MakeScanTarget();
        // Shows that the target was really set; without this the null check after the scope could
        // pass with nothing having been cleared.
        ASSERT_EQ(g_pScanTarget, doc.GetDatabase());
    }
    // The document owned the target's database, so its destruction must also reset the global
    // pointer.
    EXPECT_EQ(g_pScanTarget, nullptr);
}

} // namespace
