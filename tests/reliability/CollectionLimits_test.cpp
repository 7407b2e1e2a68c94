// Every collection of the database at its limit of 8000 items, and the item
// that no longer fits: it is dropped and counted, nothing else changes, and
// the database still saves to a file that loads to the same content.
#include "reliability/DatabaseDiff.h"
#include "store/CXRefDatabase.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

// Fills a database's collections up to MAX_COLLECTION and then one item beyond, using made-up
// tokens, paths and line numbers. One test brings tokens, references, line starts and files to the
// limit together and expects no drops. The other walks a table whose rows fill one collection, add
// the item too many, and name the drop counter that must rise. Both send the database through a
// save and a load and compare the copy with it. A file is added before references or line starts
// are recorded.
std::string TokenText(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "t%04d", i);
    return text;
}

std::string FilePath(int i)
{
    return "/nonexistent/src/f" + std::to_string(i) + ".c";
}

/// Saves db into dir and loads it back into a fresh database.
std::unique_ptr<CXRefDatabase> SaveAndLoad(CXRefDatabase& db, const testutil::TempDir& dir)
{
    // The name is fixed, so each call in the same folder replaces the file of the call before.
    std::string path = dir.File("limits.vxr");
    std::string error;
    EXPECT_TRUE(db.SaveToPath(path.c_str(), &error)) << error;
    auto loaded = std::make_unique<CXRefDatabase>();
    std::FILE* in = std::fopen(path.c_str(), "rb");
    // ASSERT cannot be used in a function that returns a value, hence the test for null below. The
    // result is never null, but after a failure it may be empty, which the caller's comparison
    // then shows.
    EXPECT_NE(in, nullptr);
    if (in) {
        EXPECT_TRUE(loaded->Load(in));
        std::fclose(in);
    }
    return loaded;
}

} // namespace

// All limits are reached in one database, so the saved file has to carry every full collection at
// once.
TEST(CollectionLimits, DatabaseAtEveryLimitSavesAndLoads)
{
    testutil::TempDir dir;
    testutil::MessageRecorder messages;
    CXRefDatabase db;
    ASSERT_TRUE(db.AddFile("/nonexistent/src/big.c"));
    // The offsets rise from 10 to 80000, so the later ones do not fit in 16 bits.
    for (std::uint32_t line = 0; line < MAX_COLLECTION; ++line)
        db.RecordLineStart(line, 10 * (line + 1));
    for (int i = 0; i < MAX_COLLECTION; ++i)
        db.AddReference(TokenText(i).c_str(), static_cast<std::uint32_t>(i));
    // Starts at 1 because the loop above already gave t0000 a reference: 1 + 7999 makes 8000. All
    // of these name the same line, the highest allowed, and each still counts.
    for (int i = 1; i < MAX_COLLECTION; ++i)
        db.AddReference(TokenText(0).c_str(), 65535);
    // big.c is file 0, which leaves room for 7999 more. They come last, so that everything
    // recorded above belongs to big.c.
    for (int i = 1; i < MAX_COLLECTION; ++i)
        ASSERT_TRUE(db.AddFile(FilePath(i).c_str())) << i;

    EXPECT_EQ(db.GetCount(), MAX_COLLECTION);
    EXPECT_EQ(db.GetToken(0)->GetRefCount(), MAX_COLLECTION);
    EXPECT_EQ(db.GetFileCount(), MAX_COLLECTION);
    EXPECT_EQ(db.GetFileTable()->GetFile(0)->GetLineStarts().GetCount(), MAX_COLLECTION);
    EXPECT_EQ(db.GetDropCounts().Total(), 0u);
    ASSERT_TRUE(db.checkInvariants());

    auto loaded = SaveAndLoad(db, dir);
    EXPECT_TRUE(loaded->checkInvariants());
    EXPECT_EQ(reliability::DatabaseDiff(db, *loaded), "");
    EXPECT_TRUE(messages.Texts().empty());
}

namespace {

// One row of the table. The three functions run in order on the same database: fill must cause no
// drop, oneMore exactly one, and check looks at what is left.
struct OverflowCase {
    const char* name;
    std::function<void(CXRefDatabase&)> fill;      ///< brings one collection to its limit
    std::function<void(CXRefDatabase&)> oneMore;   ///< the item that does not fit
    std::uint32_t CDropCounts::*counter;           ///< where it must be counted
    std::function<void(CXRefDatabase&)> check; ///< what must still hold
};

void OneFile(CXRefDatabase& db)
{
    ASSERT_TRUE(db.AddFile("/nonexistent/src/a.c"));
}

const OverflowCase kOverflowCases[] = {
    {"token",
     [](CXRefDatabase& db) {
         OneFile(db);
         for (int i = 0; i < MAX_COLLECTION; ++i)
             db.AddReference(TokenText(i).c_str(), 0);
     },
     [](CXRefDatabase& db) {
         db.AddReference("a_new_one", 3);
         db.AddReference(TokenText(5).c_str(), 4); // a known token still records
     },
     &CDropCounts::tokens,
     [](CXRefDatabase& db) {
         EXPECT_EQ(db.GetCount(), MAX_COLLECTION);
         std::int16_t i = 0;
         EXPECT_FALSE(db.Search("a_new_one", i));
         ASSERT_TRUE(db.Search(TokenText(5).c_str(), i));
         EXPECT_EQ(db.GetToken(i)->GetRefCount(), 2);
     }},
    {"reference",
     [](CXRefDatabase& db) {
         OneFile(db);
         for (int i = 0; i < MAX_COLLECTION; ++i)
             db.AddReference("x", static_cast<std::uint32_t>(i));
     },
     [](CXRefDatabase& db) { db.AddReference("x", 9000); },
     &CDropCounts::references,
     [](CXRefDatabase& db) {
         ASSERT_EQ(db.GetCount(), 1);
         const CRefList& refs = db.GetToken(0)->Refs();
         ASSERT_EQ(refs.GetCount(), MAX_COLLECTION);
         EXPECT_EQ(refs.GetLine(MAX_COLLECTION - 1), MAX_COLLECTION - 1);
     }},
    {"line start",
     [](CXRefDatabase& db) {
         OneFile(db);
         for (std::uint32_t line = 0; line < MAX_COLLECTION; ++line)
             db.RecordLineStart(line, line + 1);
     },
     [](CXRefDatabase& db) { db.RecordLineStart(MAX_COLLECTION, MAX_COLLECTION + 1); },
     &CDropCounts::lineStarts,
     [](CXRefDatabase& db) {
         const CSourceFile* file = db.GetFileTable()->GetFile(0);
         EXPECT_EQ(file->GetLineStarts().GetCount(), MAX_COLLECTION);
         EXPECT_TRUE(file->IsLineListFull());
     }},
    {"file",
     [](CXRefDatabase& db) {
         for (int i = 0; i < MAX_COLLECTION; ++i)
             ASSERT_TRUE(db.AddFile(FilePath(i).c_str()));
     },
     [](CXRefDatabase& db) {
         EXPECT_FALSE(db.AddFile("/nonexistent/src/one-more.c"));
         // What the scanner finds in the refused file must not land in the last one.
         db.AddReference("y", 1);
         // Neither this nor the reference above may raise a counter of its own, since the total
         // has to stay at 1 for the refused file.
         db.RecordLineStart(0, 5);
     },
     &CDropCounts::files,
     [](CXRefDatabase& db) {
         EXPECT_EQ(db.GetFileCount(), MAX_COLLECTION);
         EXPECT_EQ(db.GetCount(), 0);
         EXPECT_EQ(db.GetFileTable()->GetFile(MAX_COLLECTION - 1)->GetLineStarts().GetCount(), 0);
     }},
    {"line above 65535",
     [](CXRefDatabase& db) {
         OneFile(db);
         // 65535 is the last line number that is kept; the next one, cut to 16 bits, would become
         // 0.
         db.AddReference("x", 65535);
     },
     [](CXRefDatabase& db) { db.AddReference("x", 65536); },
     &CDropCounts::lines,
     [](CXRefDatabase& db) {
         ASSERT_EQ(db.GetCount(), 1);
         ASSERT_EQ(db.GetToken(0)->GetRefCount(), 1);
         EXPECT_EQ(db.GetToken(0)->Refs().GetLine(0), 65535); // nothing wrapped to line 0
     }},
};

} // namespace

// Each row gets a fresh database, while the folder and the message recorder serve all rows.
TEST(CollectionLimits, ItemBeyondTheLimitIsDroppedAndCounted)
{
    testutil::TempDir dir;
    testutil::MessageRecorder messages;
    for (const OverflowCase& c : kOverflowCases) {
        SCOPED_TRACE(c.name);
        CXRefDatabase db;
        c.fill(db);
        // Without this check, a drop during the fill could pass for the one expected below.
        ASSERT_EQ(db.GetDropCounts().Total(), 0u);
        c.oneMore(db);
        EXPECT_EQ(db.GetDropCounts().*c.counter, 1u);
        // With the row's counter at 1, a total of 1 proves that no other counter moved.
        EXPECT_EQ(db.GetDropCounts().Total(), 1u);
        c.check(db);
        EXPECT_TRUE(db.checkInvariants());

        // The dropped item must leave no trace in the file, and the full collection has to load
        // back unchanged.
        auto loaded = SaveAndLoad(db, dir);
        EXPECT_EQ(reliability::DatabaseDiff(db, *loaded), "");
    }
    // Checked once for all rows: drops are counted without putting up a message.
    EXPECT_TRUE(messages.Texts().empty());
}
