// The safe save: what it refuses, what it keeps (links, owner, permissions),
// long names, the writers' lock, and what a killed save leaves (nothing).
#include "platform/core/FileLock.h"
#include "platform/core/SafeSave.h"
#include "reliability/ChildProcess.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testutil::ReadFile;
using testutil::WriteFile;

/// Runs every test once with unnamed temporary files and once with named ones.
class SafeSaveTest : public ::testing::TestWithParam<bool> {
protected:
    // The setting belongs to the class and not to one save, so it is made before each test and put
    // back to true in TearDown for whatever runs next in the process.
    void SetUp() override { CSafeSave::UseUnnamedTemporaries(GetParam()); }
    void TearDown() override { CSafeSave::UseUnnamedTemporaries(true); }

    std::string Path(const std::string& name) const { return m_dir.File(name); }

    static bool Save(const std::string& path, const std::string& bytes, std::string* error = nullptr)
    {
        // With an item size of 1, fwrite returns the number of bytes written; a short count makes
        // the callback return false, and the save fails.
        return SaveFileSafely(
            path, [&](std::FILE* f) { return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); },
            error);
    }

    std::vector<std::string> Entries() const { return Entries(m_dir.Path()); }
    static std::vector<std::string> Entries(const std::filesystem::path& dir)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        // directory_iterator gives no fixed order, and the tests compare whole lists. Dot files
        // are included, so a leftover temporary file shows up.
        std::sort(names.begin(), names.end());
        return names;
    }

    testutil::TempDir m_dir;
};

struct stat Lstat(const std::string& path)
{
    // Does not follow links, so callers can check that a link is still a link. If lstat fails, the
    // failure is recorded and a zeroed struct comes back.
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

TEST_P(SafeSaveTest, RefusesWhatIsNotARegularFileAndLeavesItAsItWas)
{
    std::string fifo = Path("f.vxr");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::string dir = Path("d.vxr");
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    struct Case {
        std::string path;
        const char* kind;
        mode_t type;
    };
    const Case cases[] = {
        {fifo, "a FIFO", S_IFIFO},
        {dir, "a directory", S_IFDIR},
        {"/dev/null", "a character device", S_IFCHR},
        {"/dev/full", "a character device", S_IFCHR},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Save(c.path, "new", &error)) << c.path;
        EXPECT_EQ(error, "Cannot save \"" + c.path + "\": it is " + c.kind + ", not a regular file");
        EXPECT_EQ(Lstat(c.path).st_mode & S_IFMT, c.type) << c.path;
    }
    // Neither the directory around the refused paths nor the refused directory itself may have
    // gained a temporary file.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"d.vxr", "f.vxr"}));
    EXPECT_TRUE(Entries(dir).empty());
}

TEST_P(SafeSaveTest, ThroughASymbolicLinkWritesItsTargetAndKeepsTheLink)
{
    std::filesystem::create_directory(Path("real"));
    std::string target = Path("real/db.vxr");
    WriteFile(target, "old");
    // Set on the target so that the check after the save can show that the new content took over
    // the old file's mode.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // A relative link to a relative link: each resolves from its own directory.
    ASSERT_EQ(::symlink("real/db.vxr", Path("inner").c_str()), 0);
    ASSERT_EQ(::symlink("inner", Path("outer").c_str()), 0);
    // The target does not exist yet: the save has to create real/new.vxr and leave the link
    // pointing at it.
    ASSERT_EQ(::symlink("real/new.vxr", Path("dangling").c_str()), 0);

    ASSERT_TRUE(Save(Path("outer"), "new"));
    ASSERT_TRUE(Save(Path("dangling"), "fresh"));

    EXPECT_TRUE(S_ISLNK(Lstat(Path("outer")).st_mode));
    EXPECT_TRUE(S_ISLNK(Lstat(Path("inner")).st_mode));
    EXPECT_TRUE(S_ISLNK(Lstat(Path("dangling")).st_mode));
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(Lstat(target).st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(Path("real/new.vxr")), "fresh");
    // Exact lists for both directories, so a temporary file left beside a link or beside its
    // target would be noticed.
    EXPECT_EQ(Entries(Path("real")), (std::vector<std::string>{"db.vxr", "new.vxr"}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"dangling", "inner", "outer", "real"}));
}

TEST_P(SafeSaveTest, LinksThatLeadNowhereOrToALoopFail)
{
    ASSERT_EQ(::symlink("loop", Path("loop").c_str()), 0);
    // The refusal depends on what the link leads to, but the message names the path the caller
    // gave.
    ASSERT_EQ(::symlink("/dev/null", Path("device").c_str()), 0);
    std::string error;
    EXPECT_FALSE(Save(Path("loop"), "x", &error));
    EXPECT_EQ(error, "Cannot save \"" + Path("loop") + "\": " + std::strerror(ELOOP));
    EXPECT_FALSE(Save(Path("device"), "x", &error));
    EXPECT_EQ(error, "Cannot save \"" + Path("device") + "\": it is a character device, not a regular file");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"device", "loop"}));
}

// Renaming a new file over one name would leave the other name with the old content. The save
// therefore writes into the existing file, which the unchanged inode number and the link count of
// 2 confirm.
TEST_P(SafeSaveTest, AHardLinkedFileIsWrittenInPlaceSoEveryNameSeesTheNewContent)
{
    std::string path = Path("db.vxr");
    // Longer than the new content on purpose: without shortening the file, the result would be
    // "new old content, longer than the new".
    WriteFile(path, "the old content, longer than the new");
    ASSERT_EQ(::link(path.c_str(), Path("other.vxr").c_str()), 0);
    struct stat before = Lstat(path);

    // Uses the class directly to ask WritesInPlace between the steps: Begin, then writing to
    // Descriptor, then Commit.
    CSafeSave save(path);
    ASSERT_TRUE(save.Begin()) << save.Error();
    EXPECT_TRUE(save.WritesInPlace());
    ASSERT_EQ(::write(save.Descriptor(), "new", 3), 3);
    ASSERT_TRUE(save.Commit()) << save.Error();

    struct stat after = Lstat(path);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(ReadFile(Path("other.vxr")), "new");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"db.vxr", "other.vxr"}));
}

TEST_P(SafeSaveTest, AFailedWriteLeavesTheOldFileAndNothingElse)
{
    std::string path = Path("db.vxr");
    WriteFile(path, "old");
    std::string error;
    // The callback writes nothing, sets errno through the comma expression and returns false; that
    // errno supplies the reason in the message.
    EXPECT_FALSE(SaveFileSafely(
        path, [](std::FILE*) { return errno = ENOSPC, false; }, &error));
    EXPECT_EQ(error, "Cannot save \"" + path + "\": " + std::strerror(ENOSPC));
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"db.vxr"});
}

TEST_P(SafeSaveTest, NamesUpToTheFileSystemsLimitSave)
{
    // A temporary name such as ".db.vxr.tessaly-Abc123" is 16 bytes longer than the file's own.
    // For 248 bytes that would make 264, above the limit of 255, so the name has to be cut.
    for (std::size_t length : {248u, 250u, 255u}) {
        std::string path = Path(std::string(length - 4, 'n') + ".vxr");
        ASSERT_TRUE(Save(path, "first")) << length;
        std::string error;
        // The first save creates the file and this one replaces it, so both ways are tried at each
        // length.
        ASSERT_TRUE(Save(path, "second", &error)) << length << ": " << error;
        EXPECT_EQ(ReadFile(path), "second");
        EXPECT_EQ(Entries().size(), 1u);
        std::filesystem::remove(path);
    }
    // A long name of multi-byte characters is cut between characters.
    std::string wide;
    // Each character takes two bytes, so the loop stops at 254 bytes, or 127 characters; one more
    // would make 256.
    while (wide.size() + 2 <= 255)
        wide += "\xc3\xa9"; // é
    ASSERT_TRUE(Save(Path(wide), "x"));
    EXPECT_EQ(ReadFile(Path(wide)), "x");
}

TEST_P(SafeSaveTest, ReplacingAnotherUsersFileKeepsItsOwnerGroupAndMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of another user";
    std::string path = Path("db.vxr");
    WriteFile(path, "old");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    // A mode that a usual umask does not produce, so finding it after the save shows that it was
    // carried over.
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    ASSERT_TRUE(Save(path, "new"));
    struct stat st = Lstat(path);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadFile(path), "new");
}

TEST_P(SafeSaveTest, AFileWhoseOwnerTheNewFileCannotTakeIsWrittenInPlace)
{
    // As "nobody", into root's world-writable file in a world-writable directory.
    std::filesystem::permissions(m_dir.Path(), std::filesystem::perms(0777));
    std::string path = Path("db.vxr");
    WriteFile(path, "root's old content");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    struct stat before = Lstat(path);
    // Privileges are dropped in a child so that the test process keeps its own. The outcome
    // returns as text: "saved", a reason to skip, or what went wrong.
    auto child = reliability::RunInChild([&]() -> std::string {
        std::string dropped = reliability::DropRootPrivileges();
        if (!dropped.empty())
            return "SKIP " + dropped;
        // If the child still owns the file, a replacement would have the right owner and the case
        // under test would not arise.
        if (::geteuid() == before.st_uid)
            return "SKIP the file is our own";
        CSafeSave save(path);
        if (!save.Begin())
            return save.Error();
        if (!save.WritesInPlace())
            return "would replace the file";
        // Commit is reached only after all three bytes are written.
        if (::write(save.Descriptor(), "new", 3) != 3 || !save.Commit())
            return save.Error();
        return "saved";
    });
    if (std::string why = child.SkipReason(); !why.empty())
        GTEST_SKIP() << why;
    EXPECT_EQ(child.output, "saved");
    struct stat after = Lstat(path);
    // A replacement would be a new file owned by the child's user; the same inode number and owner
    // show that the old file was written.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(Entries(), std::vector<std::string>{"db.vxr"});
}

// Kills a saving child after varying delays and checks that the path holds one of the two whole
// contents each time. What a kill may leave beside it is checked after the last round, by mode.
TEST_P(SafeSaveTest, KilledSavesLeaveNothingThatTheNextSaveDoesNotRemove)
{
    std::string path = Path("db.vxr");
    // 4 << 20 is 4,194,304 bytes, exactly 1024 blocks of 4096, so the child's loop never reads
    // past the end of the string.
    const std::string big(4 << 20, 'x');
    const std::string small = "whole";
    ASSERT_TRUE(Save(path, small));
    // The delay before the kill runs from 2,000 microseconds, when round % 7 is 0, to 20,000, when
    // it is 6, and then starts over, so kills hit different stages.
    for (int round = 0; round < 20; ++round) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child never leaves this branch: it saves without end until the signal comes, and so
        // never reaches the checks below.
        if (pid == 0) {
            // Slow writes, so that the kill lands in the middle of one.
            for (;;)
                SaveFileSafely(path, [&](std::FILE* f) {
                    for (std::size_t at = 0; at < big.size(); at += 4096)
                        if (std::fwrite(big.data() + at, 1, 4096, f) != 4096)
                            return false;
                    return true;
                });
        }
        ::usleep(static_cast<useconds_t>(2000 + 3000 * (round % 7)));
        ::kill(pid, SIGKILL);
        int status = 0;
        // Waits until the child is gone, so the file is not read while a save is still running.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        std::string content = ReadFile(path);
        EXPECT_TRUE(content == small || content == big) << "a torn file of " << content.size() << " bytes";
    }
    // Unnamed temporary files vanish with the process (a kill between their
    // naming and the rename is too rare to hit here); named ones are removed
    // by the next save.
    if (GetParam()) {
        EXPECT_EQ(Entries(), std::vector<std::string>{"db.vxr"});
    }
    ASSERT_TRUE(Save(path, small));
    EXPECT_EQ(Entries(), std::vector<std::string>{"db.vxr"});
}

TEST_P(SafeSaveTest, ATemporaryFileThatALiveProcessHoldsIsNotRemoved)
{
    std::string path = Path("db.vxr");
    // Has the shape of a named temporary file for db.vxr: a dot, the file name, ".tessaly-" and
    // six characters. The foreign name ends in eight.
    std::string held = Path(".db.vxr.tessaly-Abc123");
    std::string stale = Path(".db.vxr.tessaly-Zzz999");
    std::string foreign = Path(".db.vxr.tessaly-toolong1"); // not of our pattern
    WriteFile(held, "in use");
    WriteFile(stale, "left by a killed save");
    WriteFile(foreign, "someone else's");
    int fd = ::open(held.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The lock marks the file as in use. flock locks belong to the open file description, so
    // another open of the file conflicts even within one process, and no second process is needed.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    ASSERT_TRUE(Save(path, "new"));
    // Only the stale file is gone: it fitted the pattern and nobody held its lock.
    EXPECT_EQ(Entries(), (std::vector<std::string>{".db.vxr.tessaly-Abc123", ".db.vxr.tessaly-toolong1", "db.vxr"}));
    ::close(fd);
    // Closing the descriptor released the lock, so this save removes the file that the one before
    // had to leave.
    ASSERT_TRUE(Save(path, "newer"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{".db.vxr.tessaly-toolong1", "db.vxr"}));
}

// Without this the TEST_P bodies would not run. The flag becomes the suffix Unnamed or Named,
// which shows in a failed test's name which kind was in use.
INSTANTIATE_TEST_SUITE_P(Temporaries, SafeSaveTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

TEST(FileLock, ASecondWriterWaitsAndThenLocksTheFileThatReplacedTheOld)
{
    testutil::TempDir dir;
    std::string path = dir.File("db.vxr");
    CFileLock first;
    ASSERT_TRUE(first.Acquire(path)); // no file yet: its directory stands in
    CFileLock probe;
    // A second lock object in the same thread is refused too, so the lock works between objects
    // and not just between processes.
    EXPECT_FALSE(probe.TryAcquire(path));

    // Written by the threads and read here only after join, so it needs no mutex.
    std::string seen;
    // Whether the thread starts early and waits or starts only after the release, it gets the lock
    // once the first save is complete, so the result does not depend on timing.
    std::thread second([&] {
        CFileLock lock;
        if (lock.Acquire(path))
            seen = ReadFile(path); // what the first writer saved, whole
    });
    // Passes the lock already held to the save, so that it works under the caller's lock.
    ASSERT_TRUE(SaveFileSafely(path, [](std::FILE* f) { return std::fputs("first", f) >= 0; }, nullptr, &first));
    first.Release();
    second.join();
    EXPECT_EQ(seen, "first");

    // With the file there, the lock is the file's: a save under it replaces
    // the file, and a waiting writer then locks the new one.
    ASSERT_TRUE(first.Acquire(path));
    EXPECT_FALSE(probe.TryAcquire(path));
    std::thread third([&] {
        CFileLock lock;
        if (lock.Acquire(path))
            seen = ReadFile(path);
    });
    ASSERT_TRUE(SaveFileSafely(path, [](std::FILE* f) { return std::fputs("second", f) >= 0; }, nullptr, &first));
    first.Release();
    third.join();
    EXPECT_EQ(seen, "second");
}

TEST(FileLock, ABoundedWaitGivesUpWithAMessage)
{
    testutil::TempDir dir;
    std::string path = dir.File("db.vxr");
    WriteFile(path, "held");
    CFileLock holder;
    ASSERT_TRUE(holder.Acquire(path));
    CFileLock waiter;
    std::string error;
    EXPECT_FALSE(waiter.AcquireWithin(path, 100, &error));
    EXPECT_EQ(error, "Cannot save \"" + path + "\": another program is writing it; try again when it is done");
    holder.Release();
    // The same object and the same limit succeed once the holder lets go: the refusal came from
    // the lock, and a wait that gave up leaves the object usable.
    EXPECT_TRUE(waiter.AcquireWithin(path, 100, &error)) << error;
}

TEST(FileLock, RefusesAFifo)
{
    testutil::TempDir dir;
    std::string fifo = dir.File("pipe.vxr");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    CFileLock lock;
    std::string error;
    // An ordinary open of a FIFO for reading waits for a writer; there is none here, so returning
    // at all is part of what is tested.
    EXPECT_FALSE(lock.Acquire(fifo, &error));
    EXPECT_EQ(error, "Cannot save \"" + fifo + "\": it is a FIFO, not a regular file");
}

} // namespace
