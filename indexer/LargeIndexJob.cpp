/*
 * Turns a list of paths into a mapped large database, asking the monitor between phases whether to
 * go on. IndexInRuns does the scanning and gives back either one builder with everything, finished
 * through FinishLargeIndex, or several runs, merged straight into the file. Both ways end in
 * file.Map, whose result becomes outcome.database.
 */
#include "indexer/LargeIndexJob.h"

#include "platform/core/ParallelFor.h"
#include "indexer/LargeIndexRuns.h"
#include "indexer/ParallelIndex.h"
#include "indexer/LargeIndexOutput.h"
#include "store/CLargeBuilder.h"
#include "store/LargeTemporary.h"

#include <atomic>

CLargeIndexOutcome IndexIntoLargeDatabase(const CLargeIndexJob& job)
{
    CLargeIndexOutcome outcome;
    const unsigned threads = job.threads ? job.threads : DefaultThreadCount();
    const std::size_t files = job.paths.size();
    // Once the job is cancelled the monitor is not called again, and each later report answers
    // false.
    auto report = [&](CLargeIndexStatus::Phase phase, std::size_t done) {
        if (!outcome.cancelled && job.monitor && !job.monitor({phase, done, files}))
            outcome.cancelled = true;
        return !outcome.cancelled;
    };

    // The place to write is checked first: a full or missing folder fails
    // before minutes of scanning, not after.
    CLargeTemporary file(job.temporaryDir);
    if (!file.IsReady()) {
        outcome.error = file.Error();
        return outcome;
    }

    // Atomic because the scanning threads read it, while outcome.cancelled is touched on the
    // calling thread alone. The ticker returns nothing, so a refusal reaches the scan through this
    // flag.
    std::atomic<bool> stop{false};
    CLargeRunsJob runsJob;
    runsJob.threads = threads;
    runsJob.memory = job.memory ? job.memory : DefaultMemoryBound();
    runsJob.temporaryDir = job.temporaryDir;
    runsJob.stop = &stop;
    runsJob.ticker = [&](std::size_t done, std::size_t, std::uint64_t) {
        if (!report(CLargeIndexStatus::Scanning, done))
            stop = true;
    };
    CLargeRuns runs = IndexInRuns(job.paths, runsJob);
    // A refusal at the very last tick is caught here too, since report stays false after it.
    if (runs.result.stopped || !report(CLargeIndexStatus::Merging, files)) {
        outcome.cancelled = true;
        return outcome;
    }
    // Taken before the error check, so a job that fails to write a run still names its unreadable
    // files.
    outcome.unopened = std::move(runs.result.unopened);
    if (!runs.error.empty()) {
        outcome.error = runs.error;
        return outcome;
    }
    if (!runs.whole) { // runs: merged straight into the file
        if (!report(CLargeIndexStatus::Writing, files)) {
            outcome.cancelled = true;
            return outcome;
        }
        outcome.database = file.Map([&](std::FILE* stream, std::string& why) {
            return runs.WriteMerged(stream, CSourceInputs(), threads, why);
        });
        if (!outcome.database)
            outcome.error = file.Error();
        outcome.lost = runs.lost;
        return outcome;
    }

    CLargeOutputSteps steps;
    // Merging was already reported before the two ways parted, so it passes without a second call.
    // A refused Writing sets outcome.cancelled inside report, which is why output.stopped is not
    // looked at below.
    steps.beginning = [&](CLargeOutputSteps::Step step) {
        return step == CLargeOutputSteps::Merging || report(CLargeIndexStatus::Writing, files);
    };
    steps.write = [&](const CLargeWriter& writer, std::string& error) {
        outcome.database = file.Map(writer);
        if (!outcome.database)
            error = file.Error();
        return outcome.database != nullptr;
    };
    const CLargeOutput output = FinishLargeIndex(*runs.whole, threads, steps);
    outcome.lost = output.lost;
    outcome.error = output.error;
    return outcome;
}
