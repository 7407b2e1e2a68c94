// The .vxr file: exact bytes written, contents read back, every kind of
// damage refused with its message, saves that fail keeping the old file.
#include "store/CXRefDatabase.h"

#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testutil::MessageRecorder;
using testutil::ReadFile;
using testutil::StatusRecorder;
using testutil::TempDir;
using testutil::WriteFile;

// 35 bytes of text, then a zero byte and 0x1A, 37 in all. The zero is appended as a character
// because a string built from a literal stops at the first one.
const std::string HEADER = std::string("C XReference Data File Version 1.0 ") + '\0' + '\x1A';
// Fills the space after the header up to offset 50, where the token table signature starts.
const std::string GAP(13, '\0');

// Low byte first, whatever the machine's own byte order, so the expected files do not depend on
// the host.
std::string U16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string U32(std::uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
// Names are stored with a closing zero byte and no length, so the reader has to limit them itself.
std::string Name(const std::string& s) { return s + '\0'; }

// Its four bytes all differ, so a swapped byte order would show. It is also positive as a signed
// 32-bit time.
const std::uint32_t T = 0x12345678;

/// The 94-byte database of one file X.H (time stamp T, one line start at 8)
/// and one token x on lines 0 and 1.
const std::string EXAMPLE = HEADER + GAP + "\xEF\xEF\xAA\x55" + U16(1) + U32(80) //
                            + "\xFE\xFE\x55\xAA" + U16(1) + Name("X.H") + U32(T) + U16(1) + U32(8)
                            + "\xFE" + Name("x") + "\xEF" + U16(2) + U32(0) + U32(1);

// With no tokens the offset table between the count and the file section has no entries, and the
// file section follows at offset 56.
const std::string EMPTY = HEADER + GAP + "\xEF\xEF\xAA\x55" + U16(0) + "\xFE\xFE\x55\xAA" + U16(0);

/// Runs inside a fresh temporary directory, so relative paths such as X.H
/// name files of the test; the old working directory comes back afterwards.
class DatabaseFileTest : public ::testing::Test {
protected:
    // m_dir is declared first, so the directory exists before the body changes into it, and the
    // old one has been noted by then.
    DatabaseFileTest() : m_oldDir(std::filesystem::current_path()) { std::filesystem::current_path(m_dir.Path()); }
    // Runs before the members are destroyed, so the process has already left the temporary
    // directory when m_dir goes.
    ~DatabaseFileTest() override { std::filesystem::current_path(m_oldDir); }

    std::string Path(const char* name) const { return m_dir.File(name); }

    /// A source file whose modification time is seconds.
    void MakeSource(const std::string& path, time_t seconds)
    {
        // Written first, because writing would itself change the modification time set below.
        WriteFile(path, "int x;\nint y;\n");
        struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimes(path.c_str(), times), 0);
    }

    // Saves to one fixed name each time, so a second call in a test replaces an existing file. A
    // failure prints the reason given by SaveToPath.
    std::string SaveBytes(CXRefDatabase& db)
    {
        std::string error;
        std::string path = Path("saved.vxr");
        EXPECT_TRUE(db.SaveToPath(path.c_str(), &error)) << error;
        return ReadFile(path);
    }

    /// Loads bytes into db; the messages shown go to messages.
    bool LoadBytes(CXRefDatabase& db, const std::string& bytes, MessageRecorder& messages)
    {
        std::string path = Path("load.vxr");
        WriteFile(path, bytes);
        // Load reads from a stream that its caller opens and closes, so a real file is needed
        // here.
        std::FILE* stream = std::fopen(path.c_str(), "rb");
        if (!stream)
            return false;
        bool ok = db.Load(stream);
        std::fclose(stream);
        // A failed load that shows nothing would leave the user without an answer, so every test
        // using this helper checks for a message too.
        EXPECT_FALSE(messages.Requests().empty() && !ok) << "a failed load must say why";
        return ok;
    }

    TempDir m_dir;
    std::filesystem::path m_oldDir;
};

// A copy of what the file is meant to preserve, compared member by member. The history is left out
// because it is not stored.
struct Snapshot {
    std::vector<std::string> tokens;
    std::vector<std::vector<std::uint32_t>> refs;
    std::vector<std::string> paths;
    std::vector<std::int32_t> stamps;
    std::vector<std::vector<std::uint32_t>> lineStarts;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const CXRefDatabase& db)
{
    Snapshot s;
    for (std::int16_t i = 0; i < db.GetCount(); ++i) {
        const CToken* token = db.GetToken(i);
        s.tokens.emplace_back(token->GetName());
        // Starts an empty list for each token before filling it, so refs and tokens keep matching
        // indexes.
        s.refs.emplace_back();
        for (std::int16_t j = 0; j < token->GetRefCount(); ++j)
            s.refs.back().push_back(token->Refs().Value(j));
    }
    for (std::int16_t f = 0; f < db.GetFileTable()->GetCount(); ++f) {
        const CSourceFile* file = db.GetFileTable()->GetFile(f);
        s.paths.emplace_back(file->GetPath());
        s.stamps.push_back(file->GetTimeStamp());
        s.lineStarts.emplace_back();
        for (std::int16_t i = 0; i < file->GetLineStarts().GetCount(); ++i)
            s.lineStarts.back().push_back(file->GetLineStarts().Value(i));
    }
    return s;
}

TEST_F(DatabaseFileTest, WritesTheExampleByteForByteAndReadsItBack)
{
    // Must come before AddFile, which takes the time stamp from the disk. The relative path works
    // because the fixture runs inside the temporary directory.
    MakeSource("X.H", T);
    CXRefDatabase db;
    ASSERT_TRUE(db.AddFile("X.H"));
    db.AddReference("x", 0);
    // References and line starts are given by hand to match the example; the text of X.H is not
    // scanned.
    db.RecordLineStart(0, 8);
    db.AddReference("x", 1);
    std::string bytes = SaveBytes(db);
    // 60 bytes up to the end of the file section signature, 20 for the file count and file record,
    // 14 for the token record.
    ASSERT_EQ(bytes.size(), 94u);
    EXPECT_EQ(bytes, EXAMPLE);

    MessageRecorder messages;
    CXRefDatabase loaded;
    ASSERT_TRUE(LoadBytes(loaded, EXAMPLE, messages));
    // The file on disk has exactly the stored time, which does not count as newer, so there is no
    // warning.
    EXPECT_TRUE(messages.Requests().empty());
    EXPECT_EQ(Take(loaded), Take(db));
    EXPECT_EQ(loaded.GetFileCount(), 1);
    EXPECT_EQ(loaded.GetHistory().GetCount(), 0);
    EXPECT_TRUE(loaded.checkInvariants());
    // Saving what was loaded gives the same bytes, so repeated load and save does not change a
    // file.
    EXPECT_EQ(SaveBytes(loaded), EXAMPLE);
}

TEST_F(DatabaseFileTest, EmptyDatabaseIs62Bytes)
{
    CXRefDatabase db;
    EXPECT_EQ(SaveBytes(db), EMPTY);
    EXPECT_EQ(EMPTY.size(), 62u);

    MessageRecorder messages;
    CXRefDatabase loaded;
    ASSERT_TRUE(LoadBytes(loaded, EMPTY, messages));
    EXPECT_EQ(loaded.GetCount(), 0);
    EXPECT_EQ(loaded.GetFileCount(), 0);
    EXPECT_TRUE(loaded.checkInvariants());
}

TEST_F(DatabaseFileTest, SaveReturnsTheOffsetOfTheTokenTable)
{
    CXRefDatabase db;
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    // 37 + 13 + 4 + 2: the offset table starts right after the token count, even if it has no
    // entries. A failed save gives -1 instead.
    EXPECT_EQ(db.Save(stream), 56);
    std::fclose(stream);
}

TEST_F(DatabaseFileTest, RoundTripKeepsEverythingButTheHistory)
{
    MakeSource(Path("one.c"), 1'000'000);
    MakeSource(Path("two.h"), 2'000'000);
    CXRefDatabase db;
    db.AddFile(Path("one.c").c_str());
    std::string longName(300, 'L');                   // longer than the old 99-byte reader kept
    // The longest name the loader accepts; one byte more is refused when loading.
    std::string longest(MAX_STORED_NAME, 'M');
    for (std::uint32_t line = 0; line < 40; ++line) {
        db.RecordLineStart(line, line * 17 + 3);
        db.AddReference(line % 3 ? "alpha" : "Beta", line);
        db.AddReference(longName.c_str(), line);
    }
    db.AddFile(Path("two.h").c_str());
    // 65535 is the highest line a reference can hold, so it must not spill into the file index
    // beside it.
    db.AddReference("alpha", 65535);
    db.AddReference(longest.c_str(), 7);
    // Bytes above 0x7F test the order: the loader refuses names that do not increase, so it has to
    // compare them the same way as the table does.
    db.AddReference("\xC3\xA9t\xC3\xA9", 2);
    db.GetHistory().AddEntry(0, 0, "Beta : 14");

    std::string bytes = SaveBytes(db);
    MessageRecorder messages;
    CXRefDatabase loaded;
    ASSERT_TRUE(LoadBytes(loaded, bytes, messages));
    EXPECT_TRUE(messages.Requests().empty());
    EXPECT_EQ(Take(loaded), Take(db));
    EXPECT_EQ(loaded.GetFileCount(), 2);
    EXPECT_EQ(loaded.GetHistory().GetCount(), 0);
    EXPECT_TRUE(loaded.checkInvariants());

    // A loaded database is extended like a new one: new files follow the loaded ones.
    loaded.AddFile("three.c");
    loaded.AddReference("alpha", 0);
    std::int16_t i = 0;
    ASSERT_TRUE(loaded.Search("alpha", i));
    const CRefList& refs = loaded.GetToken(i)->Refs();
    // Two files were loaded with indexes 0 and 1, so the next one is 2. An index starting again at
    // 0 would mix its references with those of the first file.
    EXPECT_EQ(refs.GetFileIndex(static_cast<std::int16_t>(refs.GetCount() - 1)), 2);
}

TEST_F(DatabaseFileTest, ProgressCountsTokensInBothDirections)
{
    CXRefDatabase db;
    db.AddFile("a.c");
    for (const char* t : {"a", "b", "c", "d"})
        db.AddReference(t, 0);
    // The text is shown before each token: 0, 1, 2 and 3 of 4 done give 0, 25, 50 and 75 percent.
    // 100 is not shown.
    const std::vector<std::string> saving = {"Saving... 0% completed!", "Saving... 25% completed!",
                                             "Saving... 50% completed!", "Saving... 75% completed!"};
    const std::vector<std::string> retrieving = {"Retrieving... 0% completed!", "Retrieving... 25% completed!",
                                                 "Retrieving... 50% completed!", "Retrieving... 75% completed!"};
    std::string bytes;
    {
        // The scope ends the first recorder before the second starts, so saving and retrieving
        // texts are not mixed.
        StatusRecorder status;
        bytes = SaveBytes(db);
        EXPECT_EQ(status.Texts(), saving);
    }
    StatusRecorder status;
    MessageRecorder messages;
    CXRefDatabase loaded;
    ASSERT_TRUE(LoadBytes(loaded, bytes, messages));
    EXPECT_EQ(status.Texts(), retrieving);
}

TEST_F(DatabaseFileTest, GapAndOffsetTableAreNeverRead)
{
    std::string bytes = EXAMPLE;
    // Offsets 35 to 49 are the two closing header bytes and the 13 gap bytes. The header
    // comparison stops after the 35 bytes of text.
    for (std::size_t i = 35; i < 50; ++i)
        bytes[i] = '\x7F';
    bytes.replace(56, 4, "    "); // the writer's placeholder bytes
    MessageRecorder messages;
    CXRefDatabase loaded;
    // Token records are read one after another, so wrong offsets do no harm. A reader that jumped
    // to them would fail here.
    ASSERT_TRUE(LoadBytes(loaded, bytes, messages));
    EXPECT_EQ(loaded.GetCount(), 1);
}

TEST_F(DatabaseFileTest, NewerSourceFileIsReportedAndLoadingGoesOn)
{
    // 100 seconds later than the time in the example, so the source looks edited since the
    // database was saved.
    MakeSource("X.H", T + 100);
    MessageRecorder messages;
    CXRefDatabase loaded;
    ASSERT_TRUE(LoadBytes(loaded, EXAMPLE, messages));
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0],
              "\x03The disk file \"X.H\" is newer.\n\x03You might want to rebuild this XRef DataBase.");
    // The stored time is kept. Taking the newer one would hide at the next save that the
    // references are out of date.
    EXPECT_EQ(loaded.GetFileTable()->GetFile(0)->GetTimeStamp(), static_cast<std::int32_t>(T));
    EXPECT_EQ(loaded.GetCount(), 1);
}

TEST_F(DatabaseFileTest, StoredTimeStampZeroTakesTheCurrentOne)
{
    MakeSource("X.H", T + 100);
    std::string bytes = EXAMPLE;
    // The time stamp is at offset 70, after the 4-byte file count section end at 66 and the four
    // bytes of the name X.H with its zero.
    bytes.replace(70, 4, U32(0));
    MessageRecorder messages;
    CXRefDatabase loaded;
    ASSERT_TRUE(LoadBytes(loaded, bytes, messages));
    // The stamp now equals the file's own time, so the check for a newer file finds nothing to
    // report.
    EXPECT_TRUE(messages.Requests().empty());
    EXPECT_EQ(loaded.GetFileTable()->GetFile(0)->GetTimeStamp(), static_cast<std::int32_t>(T + 100));
}

TEST_F(DatabaseFileTest, DamageIsRefusedWithItsMessage)
{
    // Token record of "y" with one reference to file 0, placed after the example's.
    const std::string tokenY = "\xFE" + Name("y") + "\xEF" + U16(1) + U32(0);
    // Rebuilds the example around n tokens: the start up to offset 54, the new count, n zero
    // offsets, the file section from 60 to 79, then the records. Zeros do for the offsets because
    // they are not read.
    auto withTokens = [](unsigned n, const std::string& records) {
        std::string b = EXAMPLE.substr(0, 54) + U16(n);
        for (unsigned i = 0; i < n; ++i)
            b += U32(0);
        return b + EXAMPLE.substr(60, 20) + records;
    };
    const std::string tokenX = EXAMPLE.substr(80);
    // Each case changes one field of the example. Offset 54 is the token count, 64 the file count,
    // 74 the line start count, 84 the reference count and 90 the second reference. The counts of
    // 8001 get their own message instead of "ends early", so a count is checked before its entries
    // are read.
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"version text differs", std::string(EXAMPLE).replace(31, 3, "2.0"), "Fail Token Collection Header!"},
        {"not a database", "#include <stdio.h>\n", "Fail Token Collection Header!"},
        {"empty file", "", "Fail Token Collection Header!"},
        {"token table signature", std::string(EXAMPLE).replace(53, 1, "\x56"), "Fail Token Collection Signature!"},
        {"file section signature", std::string(EXAMPLE).replace(60, 1, "\xFF"), "Fail FileName Signature!"},
        {"token signature", std::string(EXAMPLE).replace(80, 1, "\xFD"), "Fail Token Signature!"},
        {"reference list signature", std::string(EXAMPLE).replace(83, 1, "\xEE"), "Fail Token Signature!"},
        {"too many tokens", std::string(EXAMPLE).replace(54, 2, U16(8001)),
         "The database file holds more than 8000 tokens."},
        {"too many files", std::string(EXAMPLE).replace(64, 2, U16(8001)),
         "The database file holds more than 8000 files."},
        {"too many line starts", std::string(EXAMPLE).replace(74, 2, U16(0xFFFF)),
         "The database file holds more than 8000 line starts in one file."},
        {"too many references", std::string(EXAMPLE).replace(84, 2, U16(8001)),
         "The database file holds more than 8000 references of one token."},
        {"reference to a missing file", std::string(EXAMPLE).replace(90, 4, U32(CRefList::MakeRef(1, 1))),
         "A reference in the database file names a file that is not in it."},
        {"tokens out of order", withTokens(2, tokenY + tokenX),
         "The tokens in the database file are not in increasing order."},
        {"token repeated", withTokens(2, tokenX + tokenX),
         "The tokens in the database file are not in increasing order."},
        {"name too long", std::string(EXAMPLE).replace(81, 1, std::string(MAX_STORED_NAME + 1, 'x')),
         "A name in the database file is longer than 4095 bytes."},
        {"more tokens than records", withTokens(3, tokenX + tokenY), "The database file ends early."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MessageRecorder messages;
        CXRefDatabase loaded;
        EXPECT_FALSE(LoadBytes(loaded, k.bytes, messages));
        // Exactly one message: the load stops at the first fault and does not go on to report what
        // follows from it.
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{k.message});
    }
    // The two valid neighbours of those cases load.
    MessageRecorder messages;
    CXRefDatabase loaded;
    // The same two records in rising order, which shows that the order caused the refusal above
    // and not the way the bytes were put together.
    EXPECT_TRUE(LoadBytes(loaded, withTokens(2, tokenX + tokenY), messages)) << ::testing::PrintToString(messages.Texts());
    // Exactly at the limit, where the refused case was one byte over it.
    std::string longest = std::string(EXAMPLE).replace(81, 1, std::string(MAX_STORED_NAME, 'x'));
    CXRefDatabase loadedLong;
    EXPECT_TRUE(LoadBytes(loadedLong, longest, messages));
}

TEST_F(DatabaseFileTest, EveryTruncationIsRefused)
{
    // Two tokens, one with two references, and a line start, so that the cuts fall inside every
    // kind of record.
    CXRefDatabase db;
    db.AddFile("X.H");
    db.RecordLineStart(0, 8);
    db.AddReference("x", 0);
    db.AddReference("yy", 1);
    db.AddReference("x", 1);
    const std::string bytes = SaveBytes(db);
    // Stops one short of the full size, which is a valid file.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        MessageRecorder messages;
        CXRefDatabase loaded;
        EXPECT_FALSE(LoadBytes(loaded, bytes.substr(0, length), messages));
        // Below 35 bytes the header text itself is incomplete. From 35 on it matches, and the next
        // read finds the end of the file.
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{length < 35 ? "Fail Token Collection Header!"
                                                                         : "The database file ends early."});
    }
}

TEST_F(DatabaseFileTest, ReadErrorIsReportedAsSuch)
{
    // On Linux a directory can be opened for reading but each read fails with EISDIR. The loader
    // has to tell this from a plain end of file.
    std::FILE* stream = std::fopen(m_dir.Path().c_str(), "rb"); // a directory: every read fails
    ASSERT_NE(stream, nullptr);
    MessageRecorder messages;
    CXRefDatabase loaded;
    EXPECT_FALSE(loaded.Load(stream));
    std::fclose(stream);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"The database file cannot be read: Is a directory."});
}

TEST_F(DatabaseFileTest, SaveToAFullDeviceFails)
{
    // Writes to this Linux device fail as if the disk had no space left.
    std::FILE* stream = std::fopen("/dev/full", "wb");
    ASSERT_NE(stream, nullptr);
    // Without a buffer the error comes at the write itself; otherwise so few bytes could wait in
    // memory until the stream is flushed.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    CXRefDatabase db;
    EXPECT_EQ(db.Save(stream), -1);
    std::fclose(stream);
}

TEST_F(DatabaseFileTest, SaveIntoAMissingDirectoryFailsWithAClearMessage)
{
    CXRefDatabase db;
    std::string path = Path("no/such/dir/db.vxr");
    std::string error;
    EXPECT_FALSE(db.SaveToPath(path.c_str(), &error));
    // The message names the full path and the system's reason, so it can be shown to the user
    // unchanged.
    EXPECT_EQ(error, "Cannot save \"" + path + "\": No such file or directory");
}

TEST_F(DatabaseFileTest, SaveIntoAReadOnlyDirectoryKeepsTheOldFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root; the file-size test covers this path";
    std::filesystem::create_directory(Path("ro"));
    std::string path = Path("ro/db.vxr");
    WriteFile(path, "old contents");
    // The old file is itself still writable; only creating entries in its directory is forbidden.
    // The save fails because it writes a new file beside the old one first.
    ASSERT_EQ(chmod(Path("ro").c_str(), 0555), 0);
    CXRefDatabase db;
    std::string error;
    EXPECT_FALSE(db.SaveToPath(path.c_str(), &error));
    // Restored before the checks, so that the directory can be cleaned up whatever they find.
    chmod(Path("ro").c_str(), 0755);
    EXPECT_EQ(error, "Cannot save \"" + path + "\": Permission denied");
    EXPECT_EQ(ReadFile(path), "old contents");
}

TEST_F(DatabaseFileTest, SavePastTheFileSizeLimitKeepsTheOldFileAndLeavesNoTemporary)
{
    std::string path = Path("db.vxr");
    WriteFile(path, "old contents");
    // Carries the error text from the child to this process, which does the checking.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // The lowered limit cannot be raised again without privileges, so it is set in a child process
    // and the other tests keep theirs.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child saves under a 4 KB limit: writes beyond it fail with EFBIG.
        close(pipeFds[0]);
        // The signal's default action ends the process. Ignored, it lets the write return an error
        // that the save can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        CXRefDatabase db;
        db.AddFile("a.c");
        char name[16];
        // Each token takes at least 22 bytes, 18 for its record and 4 for its offset, so 2000 make
        // about 44000, far beyond the limit.
        for (int i = 0; i < 2000; ++i) {
            std::snprintf(name, sizeof name, "token%04d", i);
            db.AddReference(name, static_cast<std::uint32_t>(i));
        }
        std::string error;
        bool saved = db.SaveToPath(path.c_str(), &error);
        ssize_t ignored = write(pipeFds[1], error.data(), error.size());
        (void)ignored;
        // Leaves without running destructors or the rest of the test program, so the fixture's
        // directory is not cleaned up twice. Code 3 means that the save reported its failure.
        _exit(saved ? 0 : 3);
    }
    // While this process holds a write end open, the loop below would not see the end of the data
    // and would wait forever.
    close(pipeFds[1]);
    std::string error;
    char buf[256];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;)
        error.append(buf, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    // Waits only after the pipe has been read to its end, so the child cannot be stuck writing
    // while its parent waits for it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the save must report failure";
    EXPECT_EQ(error, "Cannot save \"" + path + "\": File too large");
    EXPECT_EQ(ReadFile(path), "old contents");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
        left.push_back(entry.path().filename().string());
    // The old file is the only entry left, so the partly written one was removed.
    EXPECT_EQ(left, std::vector<std::string>{"db.vxr"});
}

TEST_F(DatabaseFileTest, SaveKeepsTheOldFilesPermissions)
{
    std::string path = Path("db.vxr");
    WriteFile(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    CXRefDatabase db;
    ASSERT_TRUE(db.SaveToPath(path.c_str()));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The contents are new while the mode is the old one, so the permissions were carried over to
    // the replacement.
    EXPECT_EQ(ReadFile(path), EMPTY);

    // The umask belongs to the whole process, so the old value is kept and put back. 027 takes
    // away group write and all rights of others.
    mode_t old = umask(027);
    std::string fresh = Path("fresh.vxr");
    ASSERT_TRUE(db.SaveToPath(fresh.c_str()));
    umask(old);
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u); // 0644 without what the umask takes away
}

TEST_F(DatabaseFileTest, SaveRefusesAFifoAndWritesThroughASymbolicLink)
{
    CXRefDatabase db;
    std::string fifo = Path("pipe.vxr");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string error;
    // Opening a FIFO for writing normally waits for a reader, so the kind of file has to be found
    // out before any such open, or the program would hang.
    EXPECT_FALSE(db.SaveToPath(fifo.c_str(), &error));
    EXPECT_EQ(error, "Cannot save \"" + fifo + "\": it is a FIFO, not a regular file");
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    // The FIFO is still there: the refusal came before anything was put in its place.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    std::string target = Path("target.vxr");
    WriteFile(target, "old");
    // The link's target is relative and counts from the directory that holds the link.
    ASSERT_EQ(symlink("target.vxr", Path("link.vxr").c_str()), 0);
    ASSERT_TRUE(db.SaveToPath(Path("link.vxr").c_str(), &error)) << error;
    ASSERT_EQ(lstat(Path("link.vxr").c_str(), &st), 0);
    // lstat looks at the link itself. A save that renamed its new file over the link's name would
    // turn the link into a regular file and leave the target old.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(target), EMPTY);
}

TEST_F(DatabaseFileTest, SaveWithARelativePathWritesBesideIt)
{
    CXRefDatabase db;
    // The path has no directory part, so the place for the new file has to be the current
    // directory, here the fixture's temporary one.
    ASSERT_TRUE(db.SaveToPath("relative.vxr"));
    EXPECT_EQ(ReadFile(Path("relative.vxr")), EMPTY);
}

} // namespace
