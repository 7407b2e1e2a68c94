/*
 * Scans files in runs bounded by memory and merges them later. IndexInRuns hands the remaining
 * paths to IndexFilesLarge, writes the part that was scanned to a temporary database, and starts
 * the next run behind it. If the first run covers the whole list, its builder is returned
 * unwritten in whole; otherwise WriteMerged streams the runs into one output.
 */
#include "indexer/LargeIndexRuns.h"

#include "indexer/LargeIndexOutput.h"
#include "store/LargeStreamMerge.h"

#include <algorithm>
#include <unistd.h>

std::uint64_t DefaultMemoryBound()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    // With 16 GiB of memory the bound is 4 GiB; with 128 MiB the quarter, 32 MiB, is raised to 64
    // MiB. If sysconf gives no answer it is 1 GiB.
    if (pages <= 0 || pageSize <= 0)
        return std::uint64_t{1} << 30;
    return std::max<std::uint64_t>(std::uint64_t(pages) * std::uint64_t(pageSize) / 4, std::uint64_t{64} << 20);
}

bool CLargeRuns::WriteMerged(std::FILE* stream, const CSourceInputs& sources, unsigned threads,
                             std::string& why) const
{
    std::vector<const CLargeDatabase*> dbs;
    for (const auto& run : runs)
        dbs.push_back(run.get());
    return WriteMergedRuns(dbs, sources, ::fileno(stream), threads, why);
}

CLargeRuns IndexInRuns(const std::vector<std::string>& paths, const CLargeRunsJob& job)
{
    CLargeRuns out;
    const std::size_t n = paths.size();
    std::size_t start = 0;
    // An empty list still makes one pass: 0 files scanned equals n, so whole receives an empty
    // builder.
    do {
        const std::vector<std::string> slice(paths.begin() + static_cast<std::ptrdiff_t>(start), paths.end());
        auto builder = std::make_unique<CLargeBuilder>(slice.size());
        CIndexTicker ticker;
        if (job.ticker)
            ticker = [&](std::size_t done, std::size_t, std::uint64_t bytes) {
                // Shifts a run's progress to the whole list: with start at 100, 20 files done are
                // told as 120. The bytes of this run join out.result only after it ends, so none
                // count twice.
                job.ticker(start + done, n, out.result.bytes + bytes);
            };
        const CLargeIndexResult result =
            IndexFilesLarge(*builder, slice, job.threads, ticker, job.starting, job.stop, job.memory);
        out.result.bytes += result.bytes;
        out.result.unopened.insert(out.result.unopened.end(), result.unopened.begin(), result.unopened.end());
        out.result.scanned += result.scanned;
        // The flag itself is tested, not result.stopped, which is also true when the memory bound
        // ended the run early.
        if (job.stop && *job.stop) {
            out.result.stopped = true;
            return out;
        }
        if (start == 0 && result.scanned == n) { // everything in one run: written as it is
            out.whole = std::move(builder);
            return out;
        }
        // The builder was sized for all the remaining files, as nobody knows beforehand how many
        // fit; the scanned ones are its first.
        builder->KeepFirst(result.scanned);
        auto file = std::make_unique<CLargeTemporary>(job.temporaryDir);
        std::unique_ptr<CLargeDatabase> run;
        CLargeOutputSteps steps;
        steps.write = [&](const CLargeWriter& writer, std::string& error) {
            run = file->Map(writer);
            error = run ? "" : file->Error();
            return run != nullptr;
        };
        const CLargeOutput output = FinishLargeIndex(*builder, job.threads, steps);
        if (!output.written) {
            out.error = output.error;
            return out;
        }
        out.lost += output.lost;
        run->ReleasePages(); // read again only by the merge, page by page
        out.files.push_back(std::move(file));
        out.runs.push_back(std::move(run));
        // The bound is checked only after a file is recorded, so a run that was not stopped scans
        // at least one file and the loop moves on.
        start += result.scanned;
    } while (start < n);
    return out;
}
