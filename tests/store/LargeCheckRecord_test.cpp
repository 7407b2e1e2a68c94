// The records of large databases found sound: a record spares the hashing of
// the file it was made of while that file is unchanged, and nothing else: a
// damage made after it is refused, a record that is not exactly ours is
// ignored, and the bounds of what is read are checked whatever it says.
#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "store/LargeCheckRecord.h"
#include "store/LargeFormat.h"
#include "store/LargeReseal.h"

#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace large_format;
using DB = CLargeDatabase;
using testutil::ReadFile;
using testutil::WriteFile;

/// Flips a byte of the file in place (its inode and size stay).
void FlipInPlace(const std::string& path, std::uint64_t offset)
{
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    unsigned char c = 0;
    ASSERT_EQ(::pread(fd, &c, 1, static_cast<off_t>(offset)), 1);
    c ^= 0x40;
    ASSERT_EQ(::pwrite(fd, &c, 1, static_cast<off_t>(offset)), 1);
    ::close(fd);
}

std::uint64_t SectionOffset(const std::string& bytes, std::uint32_t id)
{
    auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::uint32_t s = 0; s < GetU32(p + 20); ++s)
        if (GetU32(p + HEADER_SIZE + SECTION_ENTRY_SIZE * s) == id)
            return GetU64(p + HEADER_SIZE + SECTION_ENTRY_SIZE * s + 8);
    ADD_FAILURE() << "no section " << id;
    return 0;
}

/// The file's identity now, as a database opened now sees it.
CCheckedFile Identity(const std::string& path, const std::string& bytes)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return CCheckedFile::Of(st, GetU64(reinterpret_cast<const unsigned char*>(bytes.data()) + 32));
}

std::string TouchError(const std::string& path, unsigned parts)
{
    std::string error;
    std::unique_ptr<DB> db = DB::Open(path.c_str(), error, DB::Scope::Touched);
    if (db && db->Touch(parts, error))
        return "(sound)";
    return error;
}

class LargeCheckRecord : public ::testing::Test {
protected:
    LargeCheckRecord()
    {
        CLargeWriter writer;
        const std::uint32_t starts[] = {10, 25, 40};
        writer.AddFile("/src/a.c", 50, 1'700'000'000'123'456'789, starts, 3);
        writer.AddFile("/src/b.h", 30, 5, starts, 2);
        std::vector<CRefEntry> refs;
        for (std::uint32_t k = 0; k < 100; ++k) { // more than a block
            CRefEntry r;
            r.file = k / 50;
            r.line = k;
            refs.push_back(r);
        }
        EXPECT_TRUE(writer.AddName("alpha", refs.data(), 1));
        EXPECT_TRUE(writer.AddName("beta", refs.data(), refs.size()));
        EXPECT_TRUE(writer.AddName("gamma", refs.data() + 60, 2));
        EXPECT_TRUE(writer.Save(m_path.c_str()));
        m_good = ReadFile(m_path);
    }
    /// Writes bytes as the database (a change of the file) and records it
    /// sound as it is now, as a check of it would have.
    void WriteRecorded(const std::string& bytes)
    {
        WriteFile(m_path, bytes);
        testutil::WaitPastChangeTime(m_path);
        RecordSoundParts(m_path, Identity(m_path, bytes), DB::PART_ALL);
        ASSERT_TRUE(std::filesystem::exists(CheckRecordPath(m_path)));
    }

    testutil::TempDir m_dir;
    const std::string m_path = m_dir.File("db.vxr");
    std::string m_good;
};

// What the section table test shows for a file never recorded holds for one
// whose sound state was recorded before the damage.
TEST_F(LargeCheckRecord, ADamageMadeAfterTheWholeCheckWasRecordedIsRefusedWhenTouched)
{
    struct Case {
        std::uint32_t section;
        unsigned part;
        const char* name;
    };
    for (const Case& c : {Case{SECTION_FILES, DB::PART_FILES, "files"}, Case{SECTION_PATHS, DB::PART_FILES, "paths"},
                          Case{SECTION_LINES, DB::PART_LINES, "line starts"},
                          Case{SECTION_NAMES, DB::PART_NAMES, "names"}, Case{SECTION_TEXTS, DB::PART_NAMES, "name texts"},
                          Case{SECTION_REFS, DB::PART_REFS, "references"}}) {
        WriteFile(m_path, m_good);
        testutil::WaitPastChangeTime(m_path);
        std::string error;
        ASSERT_TRUE(DB::Open(m_path.c_str(), error)) << error; // checked whole: recorded
        ASSERT_TRUE(std::filesystem::exists(CheckRecordPath(m_path)));
        EXPECT_EQ(TouchError(m_path, DB::PART_ALL), "(sound)");

        FlipInPlace(m_path, SectionOffset(m_good, c.section));
        const std::string told = "The database file is damaged: the checksum of its " + std::string(c.name)
                                 + " section is wrong.";
        EXPECT_EQ(TouchError(m_path, c.part), told) << c.name;
        EXPECT_FALSE(DB::Open(m_path.c_str(), error)) << c.name;
        EXPECT_EQ(error, told);
    }
}

TEST_F(LargeCheckRecord, OnlyARecordSignedForThisVeryFileSparesItsHashing)
{
    // Bytes changed under a record without the file's times changing (what
    // a disk's own damage does): the record's word is taken, but vxr
    // check's whole check reads every checksum.
    std::string damaged = m_good;
    damaged[SectionOffset(damaged, SECTION_TEXTS)] ^= 0x40;
    const std::string told = "The database file is damaged: the checksum of its name texts section is wrong.";
    const std::string record = CheckRecordPath(m_path);
    const std::string key = record.substr(0, record.rfind('/')) + "/key";

    struct Case {
        const char* what;
        std::function<void()> tamper;
        bool trusted;
    };
    const std::vector<Case> cases = {
        {"the record as made", [] {}, true},
        {"an edited record", [&] {
             std::string r = ReadFile(record);
             r[20] ^= 1;
             WriteFile(record, r);
         }, false},
        {"a record under another key", [&] {
             std::string k = ReadFile(key);
             k[0] ^= 1;
             WriteFile(key, k);
         }, false},
        {"a record that others may write", [&] { ::chmod(record.c_str(), 0622); }, false},
        {"a link to a record", [&] {
             std::filesystem::rename(record, record + ".real");
             std::filesystem::create_symlink(record + ".real", record);
         }, false},
        {"the record of the file before", [&] {
             const std::string before = ReadFile(record);
             WriteFile(m_path, damaged); // a change: new times
             WriteFile(record, before);
         }, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(key);
        std::filesystem::remove(record + ".real");
        WriteRecorded(damaged);
        c.tamper();
        EXPECT_EQ(TouchError(m_path, DB::PART_ALL), c.trusted ? "(sound)" : told) << c.what;
        std::string error;
        std::unique_ptr<DB> db = DB::Open(m_path.c_str(), error, DB::Scope::Touched);
        ASSERT_TRUE(db) << error;
        EXPECT_FALSE(db->CheckWhole(error)) << c.what;
        EXPECT_EQ(error, told);
        std::filesystem::remove(record);
    }
}

// A hostile file with right checksums and a record signed for it (a key
// that got out): what is read of it is still checked, record by record.
TEST_F(LargeCheckRecord, WhatARecordVouchesForIsStillCheckedAsItIsRead)
{
    auto p = [](std::string& b) { return reinterpret_cast<unsigned char*>(b.data()); };
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        std::function<void(const DB&)> read;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a name outside its texts",
         [&](std::string& b) { PutU32(p(b) + SectionOffset(b, SECTION_NAMES) + NAME_RECORD_SIZE, 1u << 20); },
         [](const DB& db) { EXPECT_EQ(db.GetNameAt(1), ""); },
         "A name of the database file lies outside its name texts section."},
        {"a reference count that lies",
         [&](std::string& b) { PutU32(p(b) + SectionOffset(b, SECTION_NAMES) + NAME_RECORD_SIZE + 8, 100000); },
         [](const DB& db) {
             EXPECT_EQ(db.GetNameAt(0), "alpha"); // its neighbour reads
             EXPECT_EQ(db.GetNameRefCount(1), 0u);
         },
         "A name's reference count in the database file does not match its references."},
        {"a block table pointing past its stream",
         [&](std::string& b) {
             const std::uint32_t stream = GetU32(p(b) + SectionOffset(b, SECTION_NAMES) + NAME_RECORD_SIZE + 4);
             PutU32(p(b) + SectionOffset(b, SECTION_REFS) + stream, 1u << 20); // beta's second block
         },
         [](const DB& db) {
             // The record reads (a search passes it); its references do not.
             EXPECT_EQ(db.LowerBound("beta"), 1u);
             EXPECT_EQ(db.GetNameRefCount(1), 100u);
             std::string error;
             EXPECT_TRUE(db.Touch(0, error)) << error;
             EXPECT_EQ(db.GetRef(1, 70).line, 0u);
         },
         "A name's reference blocks lie outside its references in the database file."},
        {"a path length that lies",
         [&](std::string& b) { PutU32(p(b) + SectionOffset(b, SECTION_FILES) + FILE_RECORD_SIZE + 8, 1000); },
         [](const DB& db) {
             EXPECT_EQ(db.GetFilePath(0), "/src/a.c");
             EXPECT_EQ(db.GetFilePath(1), "");
         },
         "A file entry of the database file names a path outside its paths section."},
        {"the next file's line starts past the section",
         [&](std::string& b) { PutU64(p(b) + SectionOffset(b, SECTION_FILES) + FILE_RECORD_SIZE + 16, 1u << 30); },
         [](const DB& db) {
             EXPECT_EQ(db.GetLineStartCount(0), 0u); // its starts would run up to there
             EXPECT_EQ(db.GetLineStart(0, 2), 0u);
         },
         "A file entry of the database file counts more line starts than the file holds."},
        {"a line-start count that lies",
         [&](std::string& b) { PutU32(p(b) + SectionOffset(b, SECTION_FILES) + FILE_RECORD_SIZE + 12, 1000); },
         [](const DB& db) {
             EXPECT_EQ(db.GetLineStartCount(0), 3u);
             EXPECT_EQ(db.GetLineStartCount(1), 0u);
             EXPECT_EQ(db.GetLineStart(1, 999), 0u);
         },
         "A file entry of the database file counts more line starts than the file holds."},
    };
    for (const Case& c : cases) {
        std::string bytes = m_good;
        c.damage(bytes);
        ResealLargeDatabase(bytes);
        WriteRecorded(bytes);
        std::string error;
        std::unique_ptr<DB> db = DB::Open(m_path.c_str(), error, DB::Scope::Touched);
        ASSERT_TRUE(db) << error;
        ASSERT_TRUE(db->Touch(DB::PART_ALL, error)) << c.what << ": " << error; // on the record's word
        c.read(*db);
        EXPECT_FALSE(db->Touch(0, error)) << c.what;
        EXPECT_EQ(error, c.message);
        EXPECT_FALSE(DB::Open(m_path.c_str(), error)) << c.what << ": opened whole, checked whole";
        EXPECT_EQ(error, c.message);
    }
}

} // namespace
