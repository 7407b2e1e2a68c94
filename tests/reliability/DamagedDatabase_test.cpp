// Damaged database files opened through the document: a file cut short at any
// offset, and counts above the collection limit. Each fails cleanly with one
// clear message; nothing half-read is kept.
#include "store/CVexlorDoc.h"
#include "store/CXRefDatabase.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

/// A small database of two files and three tokens, as saved by the program.
std::string SmallDatabaseBytes(const testutil::TempDir& dir)
{
    CXRefDatabase db;
    db.AddFile("/nonexistent/a.c");
    db.RecordLineStart(0, 12);
    db.AddReference("main", 0);
    db.AddReference("argc", 1);
    db.AddFile("/nonexistent/b.h");
    db.AddReference("argc", 0);
    db.AddReference("Zeta", 0);
    std::string path = dir.File("small.vxr");
    std::string error;
    EXPECT_TRUE(db.SaveToPath(path.c_str(), &error)) << error;
    return testutil::ReadFile(path);
}

struct OpenResult {
    bool opened;
    std::vector<std::string> messages;
};

OpenResult Open(const std::string& path)
{
    testutil::MessageRecorder messages;
    CVexlorDoc doc;
    bool opened = doc.OnOpenDocument(path.c_str());
    if (opened) {
        EXPECT_TRUE(doc.GetDatabase()->checkInvariants());
    }
    return {opened, messages.Texts()};
}

void PutU16(std::string& bytes, std::size_t at, std::uint16_t v)
{
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>(v >> 8);
}

} // namespace

TEST(DamagedDatabase, FileCutShortAtEveryOffsetFailsCleanly)
{
    testutil::TempDir dir;
    const std::string whole = SmallDatabaseBytes(dir);
    ASSERT_GT(whole.size(), 100u);
    const std::string path = dir.File("cut.vxr");

    testutil::WriteFile(path, whole);
    OpenResult full = Open(path);
    EXPECT_TRUE(full.opened);
    EXPECT_TRUE(full.messages.empty());

    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE("cut at " + std::to_string(size) + " of " + std::to_string(whole.size()));
        testutil::WriteFile(path, whole.substr(0, size));
        OpenResult cut = Open(path);
        EXPECT_FALSE(cut.opened);
        // Short of the header the file is not a database at all; past it, it ends early.
        const char* expected = size < 35 ? "Fail Token Collection Header!" : "The database file ends early.";
        EXPECT_EQ(cut.messages, std::vector<std::string>{expected});
    }
}

TEST(DamagedDatabase, CountAboveTheLimitIsRefused)
{
    testutil::TempDir dir;
    const std::string whole = SmallDatabaseBytes(dir);
    // Offsets in the small database: N at 54; the offset table of 3 tokens ends
    // at 68; F at 72; the path "/nonexistent/a.c", its NUL and time stamp end at
    // 95, where its M stands; one line start and the second file's entry (path,
    // time stamp, M = 0) end at 124, where the first token record begins.
    ASSERT_EQ(whole.substr(74, 17), std::string("/nonexistent/a.c", 17));
    const std::size_t firstRecord = 124;
    ASSERT_EQ(whole.substr(firstRecord, 7), std::string("\xFE" "Zeta\0\xEF", 7)); // upper case sorts first
    const struct {
        const char* what;
        std::size_t at;
        const char* message;
    } cases[] = {
        {"tokens", 54, "The database file holds more than 8000 tokens."},
        {"files", 72, "The database file holds more than 8000 files."},
        {"line starts", 95, "The database file holds more than 8000 line starts in one file."},
        {"references", firstRecord + 1 + 5 + 1, "The database file holds more than 8000 references of one token."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = whole;
        PutU16(bytes, c.at, MAX_COLLECTION + 1);
        std::string path = dir.File("count.vxr");
        testutil::WriteFile(path, bytes);
        OpenResult result = Open(path);
        EXPECT_FALSE(result.opened);
        EXPECT_EQ(result.messages, std::vector<std::string>{c.message});
    }
}
