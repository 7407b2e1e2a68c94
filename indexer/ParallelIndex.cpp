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
    std::uint64_t memoryBound = 0; ///< once builder's memory reaches it, no further file is begun; 0: none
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

// The workers: they take the files in order and scan each once, record it
// into the builder when there is one, and, while scans are wanted in order,
// leave each in a window of slots for the ordered recorder. A worker takes a
// file only when its scan fits the window, so memory stays bounded however
// slow recording is; once no scans are wanted (none asked for, or given up)
// the workers run freely.
class ScanPool {
public:
    ScanPool(const std::vector<std::string>& paths, unsigned threads, const Pass& pass)
        : m_paths(paths), m_pass(pass), m_window(4 * std::size_t{threads}), m_slots(m_window),
          m_unreadable(paths.size(), 0), m_keep(pass.db != nullptr)
    {
        for (unsigned t = 0; t < threads; ++t)
            m_workers.emplace_back([this] { Work(); });
    }
    ~ScanPool() { Join(); }

    std::size_t FileCount() const { return m_paths.size(); }
    /// The scan of file f, once it is there; files are taken in order, each once.
    CFileScan TakeInOrder(std::size_t f)
    {
        CFileScan scan;
        {
            std::unique_lock guard(m_lock);
            m_filled.wait(guard, [&] { return m_slots[f % m_window].has_value(); });
            scan = std::move(*m_slots[f % m_window]);
            m_slots[f % m_window].reset();
            m_recorded = f + 1;
        }
        m_freed.notify_one(); // room for one more file
        return scan;
    }
    /// No more scans are kept for TakeInOrder: the workers go on for the builder alone.
    void StopKeeping()
    {
        {
            std::lock_guard guard(m_lock);
            m_keep = false;
            for (auto& slot : m_slots)
                slot.reset();
        }
        m_freed.notify_all();
    }
    /// Files scanned and their bytes so far.
    std::pair<std::size_t, std::uint64_t> Progress()
    {
        std::lock_guard guard(m_lock);
        return {m_scanned, m_bytes};
    }
    /// Waits until every file is scanned, or the run is stopped or full, calling
    /// tick about every TICK; then joins the workers.
    template <class Tick>
    void Finish(Tick&& tick)
    {
        {
            std::unique_lock guard(m_lock);
            // Stopped, the run ends when the workers have left (the joining below).
            while (!(m_pass.stop && m_pass.stop->load())
                   && !m_filled.wait_for(guard, TICK, [&] { return m_scanned == m_paths.size() || m_full; })) {
                guard.unlock();
                tick();
                guard.lock();
            }
        }
        Join();
    }
    /// After Finish: the builder's part of the result.
    CLargeIndexResult LargeResult() const
    {
        CLargeIndexResult large;
        large.stopped = m_scanned < m_paths.size();
        large.scanned = m_scanned;
        large.bytes = m_bytes;
        if (m_pass.builder)
            for (std::size_t f = 0; f < m_paths.size(); ++f)
                if (m_unreadable[f])
                    large.unopened.push_back(m_paths[f]);
        return large;
    }

private:
    void Join() { m_workers.clear(); }
    void Work()
    {
        CScanner scanner;
        std::optional<CClassifier> classifier;
        if (m_pass.builder)
            classifier.emplace();
        LargeRecorder recorder;
        CFileScan scan;
        for (;;) {
            std::size_t first, end;
            {
                std::unique_lock guard(m_lock);
                m_freed.wait(guard, [&] { return m_next >= m_paths.size() || !m_keep || m_next < m_recorded + m_window; });
                if (m_next >= m_paths.size() || (m_pass.stop && m_pass.stop->load()) || m_full)
                    return;
                first = m_next;
                end = std::min(m_paths.size(), first + (TakesRuns() ? RUN : 1));
                m_next = end;
            }
            for (std::size_t f = first; f < end; ++f)
                ScanOne(f, scanner, classifier, recorder, scan);
        }
    }
    void ScanOne(std::size_t f, CScanner& scanner, std::optional<CClassifier>& classifier, LargeRecorder& recorder,
                 CFileScan& scan)
    {
        if (m_pass.starting && *m_pass.starting)
            (*m_pass.starting)(m_paths[f]);
        if (m_pass.builder) {
            ScanSourceFile(scanner, m_paths[f], scan, *classifier);
            recorder.Record(*m_pass.builder, static_cast<std::uint32_t>(f), scan, *classifier);
            m_unreadable[f] = !scan.ReadWhole();
            if (m_pass.memoryBound && m_pass.builder->MemoryUse() >= m_pass.memoryBound)
                m_full = true; // the runs under way still end: the run is always files 0 .. m_next - 1
        } else {
            ScanSourceFile(scanner, m_paths[f], scan);
        }
        bool wanted; // by the recording thread: a scan it waits for, or the end
        {
            std::lock_guard guard(m_lock);
            m_bytes += scan.size;
            ++m_scanned;
            if (m_keep)
                m_slots[f % m_window] = std::move(scan);
            wanted = m_keep || m_scanned == m_paths.size() || m_full;
        }
        if (wanted) // otherwise it looks again at its next tick: no wake-up a file
            m_filled.notify_one();
    }
    /// Files a worker takes at once when no scans are kept: neighbours in
    /// the list (a folder's files) share most of their names, so a run on
    /// one thread finds more of them in its cache of names. Near the memory
    /// bound (past half of it) files are taken one by one again, so that
    /// the run still ends with the file that reaches it.
    static constexpr std::size_t RUN = 32;
    bool TakesRuns() const
    {
        return !m_keep && (!m_pass.memoryBound || m_pass.builder->MemoryUse() < m_pass.memoryBound / 2);
    }

    const std::vector<std::string>& m_paths;
    const Pass& m_pass;
    const std::size_t m_window;
    std::vector<std::optional<CFileScan>> m_slots;
    std::vector<char> m_unreadable;
    std::mutex m_lock;
    // Two conditions, so that a change wakes only who waits for it: the
    // recording thread waits for scans (filled), the workers for room in the
    // window (freed).
    std::condition_variable m_filled, m_freed;
    std::size_t m_next = 0;     ///< the next file a worker takes
    std::size_t m_recorded = 0; ///< files taken in order so far
    std::size_t m_scanned = 0;
    std::uint64_t m_bytes = 0;  ///< bytes scanned
    bool m_keep;                ///< scans are still wanted in the slots
    std::atomic<bool> m_full{false}; ///< the builder reached the memory bound
    std::vector<std::jthread> m_workers; // last: they go first
};

/// The ticker's calls, at most one every TICK unless forced.
class Ticks {
public:
    Ticks(ScanPool& pool, const CIndexTicker* ticker) : m_pool(pool), m_ticker(ticker) {}
    void operator()(bool always)
    {
        if (!m_ticker || !*m_ticker || (!always && std::chrono::steady_clock::now() - m_last < TICK))
            return;
        m_last = std::chrono::steady_clock::now();
        const auto [files, done] = m_pool.Progress();
        (*m_ticker)(files, m_pool.FileCount(), done);
    }

private:
    ScanPool& m_pool;
    const CIndexTicker* m_ticker;
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

// The ordered recorder: the scans into the classic database in file order,
// on the calling thread, until the end (or the first loss, when asked).
void RecordInOrder(ScanPool& pool, const std::vector<std::string>& paths, const Pass& pass, Ticks& tick,
                   PassResult& result)
{
    CXRefDatabase& db = *pass.db;
    const CDropCounts before = db.GetDropCounts();
    const CIndexProgress noProgress;
    const CIndexProgress& progress = pass.progress ? *pass.progress : noProgress;
    const std::size_t n = paths.size();
    std::size_t f = 0;
    for (; f < n; ++f) {
        CFileScan scan = pool.TakeInOrder(f);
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
    pool.StopKeeping();
}

PassResult RunPass(const std::vector<std::string>& paths, unsigned threads, const Pass& pass)
{
    ScanPool pool(paths, std::max(1u, threads), pass);
    Ticks tick(pool, pass.ticker);
    PassResult result;
    if (pass.db)
        RecordInOrder(pool, paths, pass, tick, result);
    pool.Finish([&] { tick(true); });
    tick(true);
    result.large = pool.LargeResult();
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
                                  const std::atomic<bool>* stop, std::uint64_t memoryBound)
{
    Pass pass;
    pass.builder = &builder;
    pass.memoryBound = memoryBound;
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
