/*
 * Indexes a list of source files with several worker threads, in two ways. IndexFilesInOrder scans
 * in parallel but records on the calling thread in list order, taking scans from a ring of slots
 * guarded by one mutex and condition variable. IndexFilesLarge lets each worker scan, classify and
 * record its own files into the builder, in whatever order they finish, each under its index in
 * the list. Both hand out files through a shared counter and join the workers before the last
 * tick.
 */
#include "scanner/ParallelIndex.h"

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

// Least time between ticks in the ordered run, and longest sleep between checks in the large one.
constexpr auto TICK = std::chrono::milliseconds(100);

} // namespace

// An unreadable or refused file is listed in the result and the run goes on; a drop ends it early
// only with stopAtFirstDrop. The callbacks run on the calling thread, outside the lock.
CParallelIndexResult IndexFilesInOrder(CXRefDatabase& db, const std::vector<std::string>& paths, unsigned threads,
                                       const CIndexProgress& progress, bool stopAtFirstDrop,
                                       const CIndexTicker& ticker)
{
    threads = std::max(1u, threads);
    const std::size_t n = paths.size();
    // Scans wait here for their turn; a worker takes a file only when its
    // scan fits the window, so memory stays bounded however slow recording is.
    const std::size_t window = 4 * std::size_t{threads};
    // File f waits in slot f % window. With 2 threads the window is 8, so files 0 and 8 share slot
    // 0, and file 8 can be taken only once recorded is at least 1.
    std::vector<std::optional<CFileScan>> slots(window);
    std::mutex lock;
    std::condition_variable changed;
    std::size_t next = 0;     // the next file a worker takes
    std::size_t recorded = 0; // files recorded so far
    bool stop = false;

    auto work = [&] {
        CScanner scanner;
        for (;;) {
            std::size_t f;
            {
                std::unique_lock guard(lock);
                // The file the recorder needs next, number recorded, is always inside the window,
                // so a full ring cannot leave both sides waiting.
                changed.wait(guard, [&] { return stop || next >= n || next < recorded + window; });
                if (stop || next >= n)
                    return;
                f = next++;
            }
            CFileScan scan = ScanSourceFile(scanner, paths[f]);
            {
                std::lock_guard guard(lock);
                slots[f % window] = std::move(scan);
            }
            // Workers and recorder wait here for different conditions, so waking just one thread
            // could wake the wrong one.
            changed.notify_all();
        }
    };
    std::vector<std::jthread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back(work);

    CParallelIndexResult result;
    const CDropCounts before = db.GetDropCounts();
    std::uint64_t bytes = 0;
    auto lastTick = std::chrono::steady_clock::now();
    for (std::size_t f = 0; f < n; ++f) {
        CFileScan scan;
        {
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return slots[f % window].has_value(); });
            scan = std::move(*slots[f % window]);
            // The slot is emptied under the same lock that advances recorded, so a worker let in
            // by the new count finds it free.
            slots[f % window].reset();
            recorded = f + 1;
        }
        changed.notify_all();
        if (progress.starting)
            progress.starting(paths[f]);
        const std::uint32_t dropsBefore = db.GetDropCounts().Total();
        FileOutcome outcome = RecordFileScan(db, scan);
        if (outcome == FileOutcome::Unreadable) {
            SetStatusText("Unable to open input file " + paths[f]);
            result.unopened.push_back(paths[f]);
        } else if (outcome == FileOutcome::Refused) {
            result.refused.push_back(paths[f]);
        }
        if (progress.finished)
            progress.finished(paths[f], outcome);
        bytes += scan.size;
        if (ticker && std::chrono::steady_clock::now() - lastTick >= TICK) {
            lastTick = std::chrono::steady_clock::now();
            ticker(f + 1, n, bytes);
        }
        if (stopAtFirstDrop && db.GetDropCounts().Total() != dropsBefore) {
            result.stopped = true;
            break;
        }
    }
    {
        std::lock_guard guard(lock);
        // After an early break, workers may still be waiting for room or about to take a file. The
        // jthread's own stop request would not end them, as the lambda takes no stop token.
        stop = true;
    }
    changed.notify_all();
    workers.clear(); // joins
    result.drops = db.GetDropCounts().Since(before);
    if (ticker)
        ticker(recorded, n, bytes);
    return result;
}

// starting runs on the worker threads, possibly on several at once; ticker runs on the calling
// thread. A stop takes effect between files, so a file already taken is still recorded.
CLargeIndexResult IndexFilesLarge(CLargeBuilder& builder, const std::vector<std::string>& paths, unsigned threads,
                                  const CIndexTicker& ticker, const std::function<void(const std::string& path)>& starting,
                                  const std::atomic<bool>* stop)
{
    auto stopped = [stop] { return stop && stop->load(); };
    threads = std::max(1u, threads);
    const std::size_t n = paths.size();
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<std::uint64_t> bytes{0};
    // A char per file, as vector<bool> packs its bits and workers writing neighbouring entries
    // would race.
    std::vector<char> unreadable(n, 0);
    std::mutex lock;
    std::condition_variable finished;

    auto work = [&] {
        CScanner scanner;
        CClassifier classifier;
        CFileScan scan;
        std::vector<CLargeBuilder::Occurrence> occurrences;
        std::vector<CLargeBuilder::Include> includes;
        for (std::size_t f; !stopped() && (f = next.fetch_add(1)) < n;) {
            if (starting)
                starting(paths[f]);
            // Every occurrence is classified as it is scanned: its kind, what
            // it defines, its function; and the file's include directives.
            ScanSourceFile(scanner, paths[f], scan, classifier);
            const std::vector<Occurrence>& meaning = classifier.Occurrences();
            occurrences.clear();
            occurrences.reserve(scan.occurrences.size());
            for (std::size_t k = 0; k < scan.occurrences.size(); ++k) {
                const CScannedOccurrence& o = scan.occurrences[k];
                // Entry k of the classifier's results belongs to entry k of the scan.
                const Occurrence& m = meaning[k];
                occurrences.push_back({std::string_view(scan.Name(o), o.length), o.line, m.kind,
                                       m.call && m.kind == REF_USE ? DK_CALL_USE : m.defKind,
                                       m.function == NO_FUNCTION ? NO_POSITION : m.function});
            }
            includes.clear();
            for (const IncludeDirective& inc : classifier.Includes())
                includes.push_back({inc.line, inc.name});
            builder.RecordFile(static_cast<std::uint32_t>(f), scan.path, scan.size, scan.modifiedNs,
                               scan.lineStarts.data(), scan.lineStarts.size(), occurrences.data(),
                               occurrences.size(), includes.data(), includes.size());
            unreadable[f] = !scan.ReadWhole();
            bytes += scan.size;
            if (++done == n) {
                // Taking the lock keeps the notification from falling between the waiter's test of
                // done and its sleep.
                std::lock_guard guard(lock);
                finished.notify_all();
            }
        }
    };
    {
        std::vector<std::jthread> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back(work);
        // Declared after workers, so it is released before they are joined; the last worker needs
        // this lock to finish.
        std::unique_lock guard(lock);
        // Without a ticker or a stop, the workers' joining is the wait.
        while ((ticker || stop) && !finished.wait_for(guard, TICK, [&] { return done.load() == n || stopped(); }))
            if (ticker)
                ticker(done.load(), n, bytes.load());
    }
    CLargeIndexResult result;
    // A stop that comes once every file is done does not count as stopped.
    result.stopped = done.load() < n;
    if (ticker)
        ticker(done.load(), n, bytes.load());
    result.bytes = bytes.load();
    for (std::size_t f = 0; f < n; ++f)
        if (unreadable[f])
            result.unopened.push_back(paths[f]);
    return result;
}
