#include "indexer/ParallelIndex.h"

#include "platform/core/StatusText.h"
#include "scanner/CClassifier.h"
#include "scanner/CScanner.h"
#include "scanner/FileScan.h"
#include "store/CXRefDatabase.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr auto TICK = std::chrono::milliseconds(100);

/// What one run records into, and what it calls on the way.
struct Pass {
    CXRefDatabase* db = nullptr;            ///< recorded in file order; null: no classic recording
    bool classicUntilFirstLoss = false;     ///< give the classic recording up at its first loss
    CLargeBuilder* builder = nullptr;       ///< recorded as each scan ends; null: none (nor a classifier)
    const CIndexProgress* progress = nullptr; ///< the classic callbacks, in file order
    const std::function<void(const std::string&)>* starting = nullptr; ///< on the scanning thread
    const CIndexTicker* ticker = nullptr;
    const std::atomic<bool>* stop = nullptr; ///< once set, no further file is begun (no classic recording then)
};

struct PassResult {
    bool classicWhole = false; ///< every file was recorded into db
    CIndexResult classic;
    CLargeIndexResult large;
};

/// One thread's buffers for handing a classified scan to the builder.
struct LargeRecorder {
    std::vector<CLargeBuilder::Occurrence> occurrences;
    std::vector<CLargeBuilder::Include> includes;

    void Record(CLargeBuilder& builder, std::uint32_t f, const CFileScan& scan, const CClassifier& classifier)
    {
        // Every occurrence was classified as it was scanned: its kind, what
        // it defines, its function; and the file's include directives.
        const std::vector<Occurrence>& meaning = classifier.Occurrences();
        occurrences.clear();
        occurrences.reserve(scan.occurrences.size());
        for (std::size_t k = 0; k < scan.occurrences.size(); ++k) {
            const CScannedOccurrence& o = scan.occurrences[k];
            const Occurrence& m = meaning[k];
            occurrences.push_back({std::string_view(scan.Name(o), o.length), o.line, m.kind,
                                   m.call && m.kind == REF_USE ? DK_CALL_USE : m.defKind,
                                   m.function == NO_FUNCTION ? NO_POSITION : m.function});
        }
        includes.clear();
        for (const IncludeDirective& inc : classifier.Includes())
            includes.push_back({inc.line, inc.name});
        builder.RecordFile(f, scan.path, scan.size, scan.modifiedNs, scan.lineStarts.data(), scan.lineStarts.size(),
                           occurrences.data(), occurrences.size(), includes.data(), includes.size());
    }
};

// Workers take the files in order and scan each once; the calling thread
// records the scans into the classic database in file order. While it does,
// a worker takes a file only when its scan fits the window, so memory stays
// bounded however slow recording is; without a classic recording (none
// asked for, or given up) the workers run freely.
PassResult RunPass(const std::vector<std::string>& paths, unsigned threads, const Pass& pass)
{
    threads = std::max(1u, threads);
    const std::size_t n = paths.size();
    const std::size_t window = 4 * std::size_t{threads};
    std::vector<std::optional<CFileScan>> slots(window);
    std::vector<char> unreadable(n, 0);
    std::mutex lock;
    // Two conditions, so that a change wakes only who waits for it: the
    // recording thread waits for scans (filled), the workers for room in the
    // window (freed).
    std::condition_variable filled, freed;
    std::size_t next = 0;     // the next file a worker takes
    std::size_t recorded = 0; // files recorded into the classic database so far
    std::size_t scanned = 0;  // files scanned
    std::uint64_t bytes = 0;  // bytes scanned
    bool classic = pass.db != nullptr; // scans are still wanted in the slots

    auto work = [&] {
        CScanner scanner;
        std::optional<CClassifier> classifier;
        if (pass.builder)
            classifier.emplace();
        LargeRecorder recorder;
        CFileScan scan;
        for (;;) {
            std::size_t f;
            {
                std::unique_lock guard(lock);
                freed.wait(guard, [&] { return next >= n || !classic || next < recorded + window; });
                if (next >= n || (pass.stop && pass.stop->load()))
                    return;
                f = next++;
            }
            if (pass.starting && *pass.starting)
                (*pass.starting)(paths[f]);
            if (pass.builder) {
                ScanSourceFile(scanner, paths[f], scan, *classifier);
                recorder.Record(*pass.builder, static_cast<std::uint32_t>(f), scan, *classifier);
                unreadable[f] = !scan.ReadWhole();
            } else {
                ScanSourceFile(scanner, paths[f], scan);
            }
            {
                std::lock_guard guard(lock);
                bytes += scan.size;
                ++scanned;
                if (classic)
                    slots[f % window] = std::move(scan);
            }
            filled.notify_one(); // only the recording thread waits for it
        }
    };
    std::vector<std::jthread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back(work);

    PassResult result;
    auto lastTick = std::chrono::steady_clock::now();
    auto tick = [&](bool always) {
        if (!pass.ticker || !*pass.ticker || (!always && std::chrono::steady_clock::now() - lastTick < TICK))
            return;
        lastTick = std::chrono::steady_clock::now();
        std::size_t files;
        std::uint64_t done;
        {
            std::lock_guard guard(lock);
            files = scanned;
            done = bytes;
        }
        (*pass.ticker)(files, n, done);
    };

    if (pass.db) {
        CXRefDatabase& db = *pass.db;
        const CDropCounts before = db.GetDropCounts();
        const CIndexProgress noProgress;
        const CIndexProgress& progress = pass.progress ? *pass.progress : noProgress;
        std::size_t f = 0;
        for (; f < n; ++f) {
            CFileScan scan;
            {
                std::unique_lock guard(lock);
                filled.wait(guard, [&] { return slots[f % window].has_value(); });
                scan = std::move(*slots[f % window]);
                slots[f % window].reset();
                recorded = f + 1;
            }
            freed.notify_one(); // room for one more file
            if (progress.starting)
                progress.starting(paths[f]);
            const std::uint32_t dropsBefore = db.GetDropCounts().Total();
            FileOutcome outcome = RecordFileScan(db, scan);
            if (outcome == FileOutcome::Unreadable) {
                SetStatusText("Unable to open input file " + paths[f]);
                result.classic.unopened.push_back(paths[f]);
            } else if (outcome == FileOutcome::Refused) {
                result.classic.refused.push_back(paths[f]);
            }
            if (progress.finished)
                progress.finished(paths[f], outcome);
            tick(false);
            if (pass.classicUntilFirstLoss && db.GetDropCounts().Total() != dropsBefore) {
                ++f;
                break;
            }
        }
        result.classicWhole = f == n && (!pass.classicUntilFirstLoss || db.GetDropCounts().Total() == before.Total());
        result.classic.drops = db.GetDropCounts().Since(before);
        {
            std::lock_guard guard(lock);
            classic = false; // the workers go on for the builder alone
            for (auto& slot : slots)
                slot.reset();
        }
        freed.notify_all();
    }
    {
        std::unique_lock guard(lock);
        // Stopped, the run ends when the workers have left (the joining below).
        while (!(pass.stop && pass.stop->load()) && !filled.wait_for(guard, TICK, [&] { return scanned == n; })) {
            guard.unlock();
            tick(true);
            guard.lock();
        }
    }
    workers.clear(); // joins
    tick(true);
    result.large.stopped = scanned < n;
    result.large.bytes = bytes;
    if (pass.builder)
        for (std::size_t f = 0; f < n; ++f)
            if (unreadable[f])
                result.large.unopened.push_back(paths[f]);
    return result;
}

} // namespace

CIndexResult IndexFilesInOrder(CXRefDatabase& db, const std::vector<std::string>& paths, unsigned threads,
                               const CIndexProgress& progress, const CIndexTicker& ticker)
{
    Pass pass;
    pass.db = &db;
    pass.progress = &progress;
    pass.ticker = &ticker;
    return RunPass(paths, threads, pass).classic;
}

CLargeIndexResult IndexFilesLarge(CLargeBuilder& builder, const std::vector<std::string>& paths, unsigned threads,
                                  const CIndexTicker& ticker, const std::function<void(const std::string& path)>& starting,
                                  const std::atomic<bool>* stop)
{
    Pass pass;
    pass.builder = &builder;
    pass.starting = &starting;
    pass.ticker = &ticker;
    pass.stop = stop;
    return RunPass(paths, threads, pass).large;
}

CEitherIndexResult IndexFilesEither(CXRefDatabase& db, CLargeBuilder& builder, const std::vector<std::string>& paths,
                                    unsigned threads, const CIndexTicker& ticker,
                                    const std::function<void(const std::string& path)>& starting)
{
    Pass pass;
    pass.db = &db;
    pass.classicUntilFirstLoss = true;
    pass.builder = &builder;
    pass.starting = &starting;
    pass.ticker = &ticker;
    PassResult run = RunPass(paths, threads, pass);
    return {run.classicWhole, std::move(run.classic), std::move(run.large)};
}
