// A large database of segments under faults: a writer killed at every step
// of adding a segment or compacting leaves the old state or the new one, and
// the next writer leaves nothing of it behind; a reader keeps what it mapped
// while segments come and the base is replaced; a hostile list of segments
// or segment is refused with its message.
#include "reliability/ChildProcess.h"
#include "reliability/LargeSegments.h"
#include "store/LargeFormat.h"
#include "testutil/TestUtil.h"
#include "tools/RunCommand.h"
#include "tools/VxrCommands.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <utility>
#include <set>
#include <stop_token>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testutil::AppendSegment;
using testutil::MergedView;

int g_killAt = 0;

void KillAtStep(int step)
{
    if (step == g_killAt)
        std::raise(SIGKILL);
}

class LargeSegments : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"a.c", "b.c", "c.c"}) {
            paths.push_back(dir.File(name));
            testutil::WriteFile(paths.back(), std::string("int ") + name[0] + "_var;\nint use(void) { return shared; }\n");
        }
        Index(db);
    }
    void Index(const std::string& out)
    {
        std::vector<std::string> args = {"index", "-o", out, "--format", "large", "-j", "2"};
        args.insert(args.end(), paths.begin(), paths.end());
        const CommandResult index = RunCommand(RunIndex, args);
        ASSERT_EQ(index.status, 0) << index.err;
    }
    /// A fresh index of the files as they are now.
    std::string Fresh()
    {
        const std::string fresh = dir.File("fresh.vxr");
        std::remove(fresh.c_str());
        Index(fresh);
        return testutil::ReadFile(fresh);
    }
    /// A fresh index of the files as they are now, read as MergedView reads.
    std::string FreshView()
    {
        Fresh();
        return MergedView(dir.File("fresh.vxr"));
    }
    /// path's contents changed, later than before to the nanosecond.
    void Change(const std::string& path, const std::string& text)
    {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        testutil::WriteFile(path, text);
        const timespec when[2] = {{info.st_mtim.tv_sec + 10, 0}, {info.st_mtim.tv_sec + 10, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), when, 0), 0);
    }
    /// The names in db's folder, which must be only what its manifest lists.
    std::set<std::string> FolderNames() const
    {
        std::set<std::string> names;
        if (fs::exists(LargePartsFolder(db)))
            for (const fs::directory_entry& entry : fs::directory_iterator(LargePartsFolder(db)))
                names.insert(entry.path().filename());
        return names;
    }
    std::size_t SegmentCount() const
    {
        std::string error;
        const std::unique_ptr<CLargeParts> parts = CLargeParts::Open(db, error, CLargeDatabase::Scope::FileTable);
        EXPECT_TRUE(parts) << error;
        return parts ? parts->GetSegmentCount() : 0;
    }
    /// Keeps a copy of db and its folder, to start each kill from.
    void Keep(const std::string& copy) const
    {
        fs::remove_all(copy);
        fs::create_directory(copy);
        fs::copy_file(db, copy + "/db.vxr");
        if (fs::exists(LargePartsFolder(db)))
            fs::copy(LargePartsFolder(db), copy + "/db.vxr.d", fs::copy_options::recursive);
    }
    void Restore(const std::string& copy) const
    {
        fs::remove_all(LargePartsFolder(db));
        fs::copy_file(copy + "/db.vxr", db, fs::copy_options::overwrite_existing);
        if (fs::exists(copy + "/db.vxr.d"))
            fs::copy(copy + "/db.vxr.d", LargePartsFolder(db), fs::copy_options::recursive);
    }

    /// Runs write in a child killed at step 1, 2, ... of it, each time from
    /// the database as it is now, and calls check (step) after each kill,
    /// until write ends by itself: then its text is returned with the
    /// steps it had, the database being what write made.
    std::pair<std::string, int> KillAtEachStep(const std::function<std::string()>& write,
                                               const std::function<void(int)>& check)
    {
        const std::string kept = dir.File("kept");
        Keep(kept);
        for (int step = 1;; ++step) {
            Restore(kept);
            g_killAt = step;
            const reliability::ChildResult child = reliability::RunInChild([&] {
                SetLargePartsStepHook(KillAtStep);
                return write();
            });
            if (child.exited)
                return {child.output, step - 1};
            EXPECT_EQ(child.signal, SIGKILL) << "step " << step;
            if (child.signal != SIGKILL)
                return {"", step};
            check(step);
        }
    }

    /// b.c changed and refreshed: the path of the one segment that holds it.
    std::string SegmentOfB()
    {
        Change(paths[1], "int b_changed;\n");
        AppendSegment(db);
        return LargePartsFolder(db) + "/0000000000000001.seg";
    }

    testutil::TempDir dir;
    std::vector<std::string> paths;
    std::string db = dir.File("db.vxr");
};

// Each step of adding a segment (the folder made, leftovers removed, the
// segment written, the manifest written) killed in turn: the database is the
// old state or the new, and the next refresh brings it to the new with only
// what the manifest lists in the folder.
TEST_F(LargeSegments, AKillAtAnyStepOfAddingASegmentLeavesTheOldOrTheNew)
{
    Change(paths[0], "int a_var, a_more;\n");
    AppendSegment(db); // one segment already: the next is added beside it
    const std::string before = MergedView(db);
    Change(paths[1], "int b_changed;\n");
    const std::string after = FreshView();
    const auto [output, steps] = KillAtEachStep(
        [&] {
            AppendSegment(db);
            return std::string("done");
        },
        [&](int step) {
            const std::string seen = MergedView(db);
            EXPECT_TRUE(seen == before || seen == after) << "step " << step;
            AppendSegment(db);
            EXPECT_TRUE(MergedView(db) == after) << "step " << step;
            EXPECT_EQ(FolderNames().size(), SegmentCount() + 1) << "step " << step; // the manifest and its segments
        });
    EXPECT_EQ(output, "done");
    EXPECT_EQ(steps, 3); // the folder, the segment, the manifest
    EXPECT_TRUE(MergedView(db) == after);
}

// The same for a compaction (the merge, the new base renamed in, each file of
// the folder removed): the database reads the same throughout, and the next
// compaction leaves the base a fresh index gives and no folder.
TEST_F(LargeSegments, AKillAtAnyStepOfACompactionLeavesTheOldOrTheNew)
{
    for (int k = 0; k < 3; ++k) {
        Change(paths[k], "int changed_" + std::to_string(k) + ";\n");
        AppendSegment(db);
    }
    const std::string after = Fresh();
    const std::string afterView = FreshView();
    ASSERT_TRUE(MergedView(db) == afterView);
    const auto [output, steps] = KillAtEachStep(
        [&] {
            CFileLock lock;
            std::string error;
            if (!lock.Acquire(db, &error) || !CompactLargeDatabase(db, lock, 2, error))
                return "failed: " + error;
            return std::string("done");
        },
        [&](int step) {
            EXPECT_TRUE(MergedView(db) == afterView) << "step " << step;
            const CommandResult compact = RunCommand(RunCompact, {"compact", db});
            EXPECT_EQ(compact.status, 0) << compact.err;
            EXPECT_TRUE(testutil::ReadFile(db) == after) << "step " << step;
            EXPECT_FALSE(fs::exists(LargePartsFolder(db))) << "step " << step;
        });
    EXPECT_EQ(output, "done");
    EXPECT_EQ(steps, 6); // the merge, the rename, the removal of the manifest and of each segment
    EXPECT_TRUE(testutil::ReadFile(db) == after);
    EXPECT_FALSE(fs::exists(LargePartsFolder(db)));
}

// A compaction whose write fails (the file may not grow past a limit, as a
// full disk stops it) says why and leaves the base and its segments as they
// were; the next one succeeds.
TEST_F(LargeSegments, ACompactionThatCannotWriteKeepsTheBaseAndItsSegments)
{
    Change(paths[1], "int changed;\n");
    AppendSegment(db);
    const std::string base = testutil::ReadFile(db);
    const std::set<std::string> folder = FolderNames();
    const auto child = reliability::RunInChild([&] {
        std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
        const struct rlimit limit = {512, 512};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CFileLock lock;
        std::string error;
        if (!lock.Acquire(db, &error))
            return "no lock: " + error;
        return CompactLargeDatabase(db, lock, 2, error) ? std::string("compacted") : error;
    });
    ASSERT_TRUE(child.exited) << child.signal;
    EXPECT_EQ(child.output, "Cannot save \"" + db + "\": " + std::strerror(EFBIG));
    EXPECT_TRUE(testutil::ReadFile(db) == base);
    EXPECT_EQ(FolderNames(), folder);
    const std::string after = Fresh();
    EXPECT_TRUE(MergedView(db) == FreshView());
    ASSERT_EQ(RunCommand(RunCompact, {"compact", db}).status, 0);
    EXPECT_TRUE(testutil::ReadFile(db) == after);
}

// A compaction asked to stop before its new base is renamed in gives up,
// leaving the base, its segments and nothing else; asked once the base is
// in, it finishes. The write itself stops between batches of names.
std::stop_source g_stopAtStep;
int g_stopStep = 0;

TEST_F(LargeSegments, ACompactionAskedToStopKeepsTheBaseAndItsSegmentsUntilItsBaseIsIn)
{
    Change(paths[1], "int changed;\n");
    AppendSegment(db);
    const std::string base = testutil::ReadFile(db);
    const std::set<std::string> folder = FolderNames();
    const std::set<std::string> beside = {"a.c", "b.c", "c.c", "db.vxr", "db.vxr.d"};
    const auto besideDb = [&] {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(db).parent_path()))
            names.insert(entry.path().filename());
        return names;
    };
    ASSERT_EQ(besideDb(), beside);
    for (const int step : {0, 1}) { // before the merge is read, after it was checked
        g_stopAtStep = {};
        g_stopStep = step;
        if (step == 0)
            g_stopAtStep.request_stop();
        SetLargePartsStepHook([](int at) {
            if (at == g_stopStep)
                g_stopAtStep.request_stop();
        });
        CFileLock lock;
        std::string error;
        ASSERT_TRUE(lock.Acquire(db, &error)) << error;
        EXPECT_FALSE(CompactLargeDatabase(db, lock, 2, error, g_stopAtStep.get_token())) << "step " << step;
        SetLargePartsStepHook(nullptr);
        EXPECT_EQ(error, "cancelled") << "step " << step;
        EXPECT_TRUE(testutil::ReadFile(db) == base) << "step " << step;
        EXPECT_EQ(FolderNames(), folder) << "step " << step;
        EXPECT_EQ(besideDb(), beside) << "step " << step << ": nothing of the write is left";
    }

    std::string error;
    const std::unique_ptr<CLargeParts> parts = CLargeParts::Open(db, error);
    ASSERT_TRUE(parts) << error;
    std::stop_source stopped;
    stopped.request_stop();
    const std::string out = dir.File("out.vxr");
    const int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    errno = 0;
    EXPECT_FALSE(parts->WriteMerged(fd, 2, error, stopped.get_token()));
    EXPECT_EQ(errno, ECANCELED);
    ::close(fd);
    std::remove(out.c_str());

    g_stopAtStep = {};
    SetLargePartsStepHook([](int at) {
        if (at == 2) // the new base is renamed in
            g_stopAtStep.request_stop();
    });
    CFileLock lock;
    ASSERT_TRUE(lock.Acquire(db, &error)) << error;
    EXPECT_TRUE(CompactLargeDatabase(db, lock, 2, error, g_stopAtStep.get_token())) << error;
    SetLargePartsStepHook(nullptr);
    EXPECT_TRUE(testutil::ReadFile(db) == Fresh());
    EXPECT_FALSE(fs::exists(LargePartsFolder(db)));
}

// A reader keeps the database it opened, whole, while segments are added and
// while the database is compacted under it; one that opens afterwards reads
// the new state.
TEST_F(LargeSegments, AReaderKeepsWhatItOpenedWhileSegmentsComeAndGo)
{
    std::string error;
    const std::unique_ptr<CLargeDatabase> base = CLargeDatabase::Open(db.c_str(), error);
    ASSERT_TRUE(base) << error;
    const std::string baseBytes(reinterpret_cast<const char*>(base->GetBytes()), base->GetByteCount());
    Change(paths[0], "int a_first;\n");
    AppendSegment(db);
    const std::unique_ptr<CLargeReader> merged = OpenLargeDatabase(db, error);
    ASSERT_TRUE(merged) << error;
    const std::string mergedView = reliability::DescribeLarge(*merged);
    Change(paths[1], "int b_second;\n");
    AppendSegment(db);
    ASSERT_EQ(RunCommand(RunCompact, {"compact", db}).status, 0);
    EXPECT_TRUE(testutil::ReadFile(db) == Fresh());

    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(base->GetBytes()), base->GetByteCount()) == baseBytes);
    EXPECT_TRUE(reliability::DescribeLarge(*merged) == mergedView) << "its segments read as they were, removed";
    std::uint32_t at = 0;
    EXPECT_TRUE(merged->FindName("a_first", at));
    EXPECT_FALSE(merged->FindName("b_second", at));
    EXPECT_FALSE(base->FindName("a_first", at));
}

/// The manifest's and its segments' checksums made right again after bytes
/// were changed, as a hostile folder would.
void ResealParts(const std::string& folder)
{
    using namespace large_format;
    std::string manifest = testutil::ReadFile(folder + "/parts");
    auto* m = reinterpret_cast<unsigned char*>(manifest.data());
    for (std::uint32_t s = 0; s < GetU32(m + 20); ++s) {
        unsigned char* e = m + 64 + 32 * s;
        char name[32];
        std::snprintf(name, sizeof name, "%016llx.seg", static_cast<unsigned long long>(GetU64(e)));
        const std::string segment = testutil::ReadFile(folder + "/" + name);
        PutU64(e + 8, segment.size());
        PutU64(e + 16, XXH3_64bits(segment.data(), segment.size()));
    }
    PutU64(m + 40, 0);
    PutU64(m + 40, XXH3_64bits(m, manifest.size()));
    testutil::WriteFile(folder + "/parts", manifest);
}

// Damage and hostile content in the folder: each refused with its message
// by every reader and by vxr update, the files as they were.
TEST_F(LargeSegments, AHostileFolderIsRefusedWithItsMessage)
{
    using namespace large_format;
    const std::string segmentPath = SegmentOfB();
    const std::string folder = LargePartsFolder(db);
    const std::string manifest = testutil::ReadFile(folder + "/parts");
    const std::string segment = testutil::ReadFile(segmentPath);
    // The segment's map: a, the scan of b, c (positions 0, scan 0, 2).
    auto mapEntry = [](std::string& bytes, int k, std::uint32_t v) {
        PutU32(reinterpret_cast<unsigned char*>(bytes.data()) + 64 + 4 * k, v);
    };
    struct Case {
        const char* what;
        std::function<void(std::string& manifest, std::string& segment)> damage;
        bool reseal;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a changed byte of the manifest", [](std::string& m, std::string&) { m[70] ^= 1; }, false,
         "list of segments is damaged"},
        {"a later version of the manifest", [](std::string& m, std::string&) { m[16] = 2; }, true, "has version 2"},
        {"a changed byte of a segment", [](std::string&, std::string& s) { s[s.size() - 1] ^= 1; }, false,
         "checksum is wrong"},
        {"a file kept twice", [&](std::string&, std::string& s) { mapEntry(s, 2, 0); }, true, "names a file that is not there"},
        {"a file that does not exist", [&](std::string&, std::string& s) { mapEntry(s, 2, 7); }, true,
         "names a file that is not there"},
        {"a scan used twice", [&](std::string&, std::string& s) { mapEntry(s, 2, 0x80000000u); }, true,
         "segment of the database is damaged"},
        {"a file kept and scanned: one path twice", [&](std::string&, std::string& s) { mapEntry(s, 0, 1); }, true,
         "names a file twice"},
        {"a map longer than the segment", [&](std::string&, std::string& s) { PutU32(reinterpret_cast<unsigned char*>(s.data()) + 20, 1u << 30); }, true,
         "segment of the database is damaged"},
    };
    for (const Case& c : cases) {
        std::string m = manifest, s = segment;
        c.damage(m, s);
        testutil::WriteFile(folder + "/parts", m);
        testutil::WriteFile(segmentPath, s);
        if (c.reseal && std::string(c.what).find("manifest") == std::string::npos)
            ResealParts(folder);
        else if (c.reseal) {
            auto* p = reinterpret_cast<unsigned char*>(m.data());
            PutU64(p + 40, 0);
            PutU64(p + 40, XXH3_64bits(p, m.size()));
            testutil::WriteFile(folder + "/parts", m);
        }
        std::string error;
        EXPECT_FALSE(OpenLargeDatabase(db, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        const CommandResult update = RunCommand(RunUpdate, {"update", db});
        EXPECT_EQ(update.status, 1) << c.what;
        EXPECT_NE(update.err.find(c.message), std::string::npos) << c.what << ": " << update.err;
        const CommandResult refs = RunCommand(RunRefs, {"refs", db, "shared"});
        EXPECT_EQ(refs.status, 1) << c.what;
    }
}

// A segment's table of the base's dropped references, hostile: every reader
// refuses it with its message. (A compaction counts in the base itself, and
// so mends it.)
TEST_F(LargeSegments, AHostileTableOfDroppedReferencesIsRefused)
{
    using namespace large_format;
    const std::string segmentPath = SegmentOfB();
    const std::string folder = LargePartsFolder(db);
    const std::string segment = testutil::ReadFile(segmentPath);
    const auto* head = reinterpret_cast<const unsigned char*>(segment.data());
    ASSERT_EQ(GetU16(head + 16), 2);
    const std::uint64_t table = GetU64(head + 40);
    ASSERT_GE(GetU32(head + 48), 2u) << "b.c's b_var, shared and use lose a reference each";
    auto entry = [&](std::string& bytes, int k, int field) {
        return reinterpret_cast<unsigned char*>(bytes.data()) + table + 8 * k + 4 * field;
    };
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a count larger than the name has", [&](std::string& s) { PutU32(entry(s, 0, 1), 1000); },
         "drops references the base does not have"},
        {"a name out of range", [&](std::string& s) { PutU32(entry(s, GetU32(head + 48) - 1, 0), 1u << 30); },
         "drops references the base does not have"},
        {"out of order", [&](std::string& s) { PutU32(entry(s, 1, 0), GetU32(entry(s, 0, 0))); },
         "segment of the database is damaged"},
        {"a count of nothing", [&](std::string& s) { PutU32(entry(s, 0, 1), 0); }, "segment of the database is damaged"},
        {"longer than the space before the scans",
         [&](std::string& s) { PutU32(reinterpret_cast<unsigned char*>(s.data()) + 48, 1u << 20); },
         "segment of the database is damaged"},
    };
    for (const Case& c : cases) {
        std::string s = segment;
        c.damage(s);
        testutil::WriteFile(segmentPath, s);
        ResealParts(folder);
        std::string error;
        EXPECT_FALSE(OpenLargeDatabase(db, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        const CommandResult refs = RunCommand(RunRefs, {"refs", db, "shared"});
        EXPECT_EQ(refs.status, 1) << c.what;
        EXPECT_NE(refs.err.find(c.message), std::string::npos) << c.what << ": " << refs.err;
    }
}

// A segment of version 1 has no table of dropped references: the reader
// counts them in the base, and reads what a fresh index gives.
TEST_F(LargeSegments, ASegmentOfVersionOneIsRead)
{
    using namespace large_format;
    const std::string segmentPath = SegmentOfB();
    const std::string folder = LargePartsFolder(db);
    std::string segment = testutil::ReadFile(segmentPath);
    auto* head = reinterpret_cast<unsigned char*>(segment.data());
    PutU16(head + 16, 1);
    PutU64(head + 40, 0);
    PutU32(head + 48, 0);
    testutil::WriteFile(segmentPath, segment);
    ResealParts(folder);
    EXPECT_TRUE(MergedView(db) == FreshView());
    Change(paths[2], "int c_changed;\n");
    AppendSegment(db); // one of version 2 after it
    EXPECT_TRUE(MergedView(db) == FreshView());
}

// A manifest of another base (one replaced while its folder stayed) is not
// applied, and the next writer removes it.
TEST_F(LargeSegments, SegmentsOfAReplacedBaseAreNotApplied)
{
    Change(paths[1], "int b_changed;\n");
    AppendSegment(db);
    const std::string folder = LargePartsFolder(db);
    const std::string saved = dir.File("kept");
    Keep(saved);
    Change(paths[2], "int c_changed;\n");
    Index(db); // a fresh base, its folder removed
    EXPECT_FALSE(fs::exists(folder));
    Restore(saved);
    Index(dir.File("other.vxr"));
    fs::copy_file(dir.File("other.vxr"), db, fs::copy_options::overwrite_existing); // the old folder stays beside it
    EXPECT_TRUE(MergedView(db) == MergedView(dir.File("other.vxr")));
    Change(paths[0], "int a_changed;\n");
    AppendSegment(db);
    EXPECT_TRUE(MergedView(db) == FreshView());
    EXPECT_EQ(FolderNames(), (std::set<std::string>{"parts", "0000000000000001.seg"}));
}

} // namespace

namespace {

// vxr update keeps its segments while they are few and small against the
// base, and compacts at the 16th: the base then is what a fresh index gives
// and the folder is gone.
TEST_F(LargeSegments, UpdateCompactsAtTheSixteenthSegment)
{
    std::string big;
    for (int k = 0; k < 4000; ++k)
        big += "int big_" + std::to_string(k) + " = shared + " + std::to_string(k) + ";\n";
    paths.push_back(dir.File("big.c"));
    testutil::WriteFile(paths.back(), big);
    Index(db);
    const std::string base = testutil::ReadFile(db);
    for (std::size_t k = 1; k <= CLargeParts::COMPACT_SEGMENTS; ++k) {
        Change(paths[k % 3], "int changed_" + std::to_string(k) + ";\n");
        const CommandResult update = RunCommand(RunUpdate, {"update", db});
        ASSERT_EQ(update.status, 0) << update.err;
        EXPECT_TRUE(MergedView(db) == FreshView()) << k;
        if (k < CLargeParts::COMPACT_SEGMENTS) {
            EXPECT_EQ(SegmentCount(), k);
            EXPECT_TRUE(testutil::ReadFile(db) == base) << "the base is never rewritten by a refresh";
        }
    }
    EXPECT_FALSE(fs::exists(LargePartsFolder(db)));
    EXPECT_TRUE(testutil::ReadFile(db) == Fresh());
}

} // namespace
