// Indexing into a new large database held open: the same database as the
// command line's large path saves, nothing dropped past the classic limits, cancelled at each
// phase, failing cleanly where the temporary file cannot be made, and no
// file left behind in any case.
#include "indexer/LargeIndexJob.h"

#include "indexer/ParallelIndex.h"
#include "store/CLargeBuilder.h"
#include "store/BrowseSnapshot.h"
#include "store/CLargeWriter.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs IndexIntoLargeDatabase on small sources kept in one temporary folder, while the job's own
// temporary files go to a "tmp" folder inside another, so that anything left behind shows as that
// folder not being empty. Source writes an input and returns its path, Job wraps paths in a job
// ready to run, and the tests then set its monitor, memory bound or folder. The results are
// compared with a database built through CLargeBuilder and CLargeWriter, or with that of an
// unbounded job.
class LargeIndexJobTest : public ::testing::Test {
protected:
    // The folder must exist before a job runs, and TemporaryDirIsEmpty needs it too: is_empty
    // throws for a missing path.
    LargeIndexJobTest() { std::filesystem::create_directory(temporary.Path() / "tmp"); }

    std::string Source(const std::string& name, const std::string& text)
    {
        const std::string path = dir.File(name);
        testutil::WriteFile(path, text);
        return path;
    }
    CLargeIndexJob Job(std::vector<std::string> paths)
    {
        CLargeIndexJob job;
        job.paths = std::move(paths);
        // More than one thread, while the reference in the first test is indexed with one, so a
        // result that depended on thread timing would show as a difference.
        job.threads = 3;
        job.temporaryDir = TemporaryDir();
        return job;
    }
    std::string TemporaryDir() const { return (temporary.Path() / "tmp").string(); }
    bool TemporaryDirIsEmpty() const { return std::filesystem::is_empty(TemporaryDir()); }

    testutil::TempDir dir;
    testutil::TempDir temporary;
};

TEST_F(LargeIndexJobTest, GivesTheDatabaseTheCommandLineSaves)
{
    std::string many; // past the classic token table, on one line
    for (int i = 0; i < 8001; ++i)
        many += "n" + std::to_string(i) + " ";
    // helper stands in both files, so its two references have to meet under one name, although
    // many.c brings 8001 other names before it.
    const std::vector<std::string> paths = {Source("a.c", "int main(void) { return helper(); }\n"),
                                            Source("many.c", many + "\nhelper\n")};
    std::vector<CLargeIndexStatus::Phase> phases;
    CLargeIndexJob job = Job(paths);
    // Returning true lets the job go on. Repeated reports of one phase are folded into a single
    // entry, so phases holds the transitions: going back to an earlier phase would add a fourth
    // entry and fail the comparison below.
    job.monitor = [&](const CLargeIndexStatus& status) {
        EXPECT_EQ(status.files, 2u);
        EXPECT_LE(status.filesDone, 2u);
        if (phases.empty() || phases.back() != status.phase)
            phases.push_back(status.phase);
        return true;
    };
    CLargeIndexOutcome outcome = IndexIntoLargeDatabase(job);
    ASSERT_TRUE(outcome.database) << outcome.error;
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_TRUE(outcome.unopened.empty());
    EXPECT_EQ(outcome.lost, 0u);
    EXPECT_EQ(phases, (std::vector<CLargeIndexStatus::Phase>{CLargeIndexStatus::Scanning, CLargeIndexStatus::Merging,
                                                              CLargeIndexStatus::Writing}));
    // outcome still holds the database here, so the folder is empty while the data is in use, not
    // merely after its release.
    EXPECT_TRUE(TemporaryDirIsEmpty()) << "the temporary file has no name";

    const CLargeDatabase& db = *outcome.database;
    EXPECT_EQ(db.GetNameCount(), 8001u + 2u); // n0..n8000, helper, main (keywords are not names)
    std::uint32_t helper = 0;
    ASSERT_TRUE(db.FindName("helper", helper));
    EXPECT_EQ(db.GetNameRefCount(helper), 2u);

    // What the command line's large path saves.
    CLargeBuilder builder(paths.size());
    IndexFilesLarge(builder, paths, 1);
    CLargeWriter writer;
    builder.Finish(writer, 1);
    const std::string saved = dir.File("saved.vxr");
    ASSERT_TRUE(writer.Save(saved.c_str()));
    std::string error;
    std::unique_ptr<CLargeDatabase> reference = CLargeDatabase::Open(saved.c_str(), error);
    ASSERT_TRUE(reference) << error;
    EXPECT_TRUE(BrowseSnapshot::Of(db) == BrowseSnapshot::Of(*reference));
}

/// The bytes of a database as mapped.
std::string Bytes(const CLargeDatabase& db)
{
    // The length is passed explicitly, so zero bytes inside the database are copied and compared
    // too.
    return {reinterpret_cast<const char*>(db.GetBytes()), db.GetByteCount()};
}

// Past the memory bound the files are indexed in runs and merged: the same
// database, with the runs' files gone.
TEST_F(LargeIndexJobTest, ABoundedJobGivesTheDatabaseOfAnUnboundedOne)
{
    std::vector<std::string> paths;
    // Every file declares shared, and file i calls f(i / 2): f11.c calls f5, which is defined in
    // f5.c. Once the files are cut into runs, names therefore have references on both sides of a
    // cut.
    for (int i = 0; i < 12; ++i)
        paths.push_back(Source("f" + std::to_string(i) + ".c", "int shared;\nint f" + std::to_string(i)
                                                                   + "(void) { return shared + f" + std::to_string(i / 2)
                                                                   + "(); }\n"));
    // The missing file sits between f4.c and f5.c, so f5.c and those after it move up by one. A
    // merge that lost its entry would number them differently from the whole index.
    paths.insert(paths.begin() + 5, dir.File("gone.c"));
    const CLargeIndexOutcome whole = IndexIntoLargeDatabase(Job(paths));
    ASSERT_TRUE(whole.database) << whole.error;
    // A bound of 1 is reached as soon as anything is held; 4096 is a looser one. Where the runs
    // are cut must not show in the result.
    for (std::uint64_t bound : {std::uint64_t{1}, std::uint64_t{4096}}) {
        CLargeIndexJob job = Job(paths);
        job.memory = bound;
        const CLargeIndexOutcome outcome = IndexIntoLargeDatabase(job);
        ASSERT_TRUE(outcome.database) << outcome.error;
        EXPECT_EQ(outcome.unopened, std::vector<std::string>{dir.File("gone.c")});
        // Equal bytes ask for more than equal content: the order of names and files and the layout
        // have to agree as well.
        EXPECT_EQ(Bytes(*outcome.database), Bytes(*whole.database)) << bound;
        EXPECT_TRUE(TemporaryDirIsEmpty()) << bound;
    }
}

TEST_F(LargeIndexJobTest, FilesThatCannotBeReadAreNamedAndKept)
{
    const std::string kept = Source("kept.c", "kept\n");
    // The missing file is put first, so that index 0 would be kept.c if its entry were dropped.
    const std::string gone = dir.File("gone.c");
    CLargeIndexOutcome outcome = IndexIntoLargeDatabase(Job({gone, kept}));
    ASSERT_TRUE(outcome.database) << outcome.error;
    EXPECT_EQ(outcome.unopened, std::vector<std::string>{gone});
    ASSERT_EQ(outcome.database->GetSourceFileCount(), 2u) << "its entry stays, as a classic scan keeps it";
    EXPECT_EQ(outcome.database->GetFilePath(0), gone);
}

TEST_F(LargeIndexJobTest, CancelledInAnyPhaseGivesNothingAndLeavesNothing)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 50; ++i)
        paths.push_back(Source("f" + std::to_string(i) + ".c", "int f" + std::to_string(i) + ";\n"));
    for (std::uint64_t bound : {std::uint64_t{0}, std::uint64_t{1}}) { // the default bound, and runs of a few files
        for (CLargeIndexStatus::Phase phase :
             {CLargeIndexStatus::Scanning, CLargeIndexStatus::Merging, CLargeIndexStatus::Writing}) {
            CLargeIndexJob job = Job(paths);
            job.memory = bound;
            int callsAfter = 0;
            bool cancelled = false;
            // The count is raised before the flag is set, so the call that cancels adds 0 and any
            // call after it adds 1. The flag stays set, so a later call would be answered with
            // false again.
            job.monitor = [&](const CLargeIndexStatus& status) {
                callsAfter += cancelled;
                cancelled = cancelled || status.phase == phase;
                return !cancelled;
            };
            CLargeIndexOutcome outcome = IndexIntoLargeDatabase(job);
            // A cancelled job is told from a failed one by its flag and its empty error; the
            // database is null in both.
            EXPECT_TRUE(outcome.cancelled) << phase;
            EXPECT_FALSE(outcome.database) << phase;
            EXPECT_TRUE(outcome.error.empty()) << outcome.error;
            EXPECT_EQ(callsAfter, 0) << "nothing more is reported once cancelled";
            EXPECT_TRUE(TemporaryDirIsEmpty()) << phase;
        }
    }
}

TEST_F(LargeIndexJobTest, ATemporaryFolderThatCannotBeWrittenFailsBeforeScanning)
{
    CLargeIndexJob job = Job({Source("a.c", "a\n")});
    job.temporaryDir = dir.File("missing");
    bool scanned = false;
    // The assignment is also the return value: a call is recorded and answered with true, so the
    // monitor itself can never be what stops the job.
    job.monitor = [&](const CLargeIndexStatus&) { return scanned = true; };
    CLargeIndexOutcome outcome = IndexIntoLargeDatabase(job);
    EXPECT_FALSE(outcome.database);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_FALSE(scanned);
    // The message has to name the folder as well as the system's reason, since the reason alone
    // would not tell which path to mend.
    EXPECT_NE(outcome.error.find(dir.File("missing")), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find("No such file or directory"), std::string::npos) << outcome.error;
}

} // namespace
