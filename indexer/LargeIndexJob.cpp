#include "indexer/LargeIndexJob.h"

#include "platform/core/ParallelFor.h"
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

    CLargeBuilder builder(files);
    std::atomic<bool> stop{false};
    const CIndexTicker ticker = [&](std::size_t done, std::size_t, std::uint64_t) {
        if (!report(CLargeIndexStatus::Scanning, done))
            stop = true;
    };
    CLargeIndexResult scanned = IndexFilesLarge(builder, job.paths, threads, ticker, {}, &stop);
    if (scanned.stopped || !report(CLargeIndexStatus::Merging, files)) {
        outcome.cancelled = true;
        return outcome;
    }
    outcome.unopened = std::move(scanned.unopened);

    CLargeOutputSteps steps;
    steps.beginning = [&](CLargeOutputSteps::Step step) {
        return step == CLargeOutputSteps::Merging || report(CLargeIndexStatus::Writing, files);
    };
    steps.write = [&](const CLargeWriter& writer, std::string& error) {
        outcome.database = file.Map(writer);
        if (!outcome.database)
            error = file.Error();
        return outcome.database != nullptr;
    };
    const CLargeOutput output = FinishLargeIndex(builder, threads, steps);
    outcome.lost = output.lost;
    outcome.error = output.error;
    return outcome;
}
