#include "indexer/Refresh.h"

#include "platform/core/ParallelFor.h"
#include "indexer/ParallelIndex.h"
#include "indexer/SourceFolders.h"
#include "store/CLargeBuilder.h"
#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "store/CXRefDatabase.h"
#include "store/LargeMerge.h"
#include "store/LargeParts.h"
#include "store/LargeTemporary.h"

#include <algorithm>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

namespace {

struct CDiskStamp {
    bool present = false;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0; ///< nanoseconds since 1970
};

CDiskStamp StampOnDisk(const std::string& path)
{
    CDiskStamp stamp;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return stamp;
    stamp.present = true;
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modifiedNs = std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

/// The stamps of count files, pathOf (i) naming file i, taken on threads
/// threads in chunks of 256: on a cold or network file system each stat
/// waits on the disk, and one thread would wait for each in turn.
template <typename PathOf>
std::vector<CDiskStamp> StampsOnDisk(std::size_t count, unsigned threads, PathOf pathOf)
{
    std::vector<CDiskStamp> stamps(count);
    ParallelFor((count + 255) / 256, std::max(1u, threads), [&](std::size_t chunk) {
        const std::size_t end = std::min(count, (chunk + 1) * 256);
        for (std::size_t i = chunk * 256; i < end; ++i)
            stamps[i] = StampOnDisk(pathOf(i));
    });
    return stamps;
}

/// Seconds rounded down, as the classic file table keeps them.
std::int64_t WholeSeconds(std::int64_t ns)
{
    return ns >= 0 ? ns / 1000000000 : -((-ns + 999999999) / 1000000000);
}

std::vector<std::string> FilePaths(const CBrowsableDatabase& db)
{
    std::vector<std::string> paths;
    paths.reserve(db.GetSourceFileCount());
    for (std::uint32_t f = 0; f < db.GetSourceFileCount(); ++f)
        paths.emplace_back(db.GetFilePath(f));
    return paths;
}

/// FindChangedFiles with the recorded time of file f from recordedTime.
template <typename RecordedTime>
CRefreshResult CompareWithDisk(const CBrowsableDatabase& db, bool nanoseconds, RecordedTime recordedTime)
{
    // A window's open compares every file of the kernel: on all cores.
    const std::uint32_t count = db.GetSourceFileCount();
    const std::vector<CDiskStamp> stamps = StampsOnDisk(count, DefaultThreadCount(), [&](std::size_t f) {
        return std::string(db.GetFilePath(static_cast<std::uint32_t>(f)));
    });
    CRefreshResult result;
    for (std::uint32_t f = 0; f < count; ++f) {
        std::string path(db.GetFilePath(f));
        const std::int64_t recordedNs = recordedTime(f);
        const CDiskStamp& disk = stamps[f];
        if (!disk.present) {
            if (recordedNs != 0) // time 0: it was missing when recorded too
                result.gone.push_back(std::move(path));
            continue;
        }
        const bool same = nanoseconds
                              ? disk.modifiedNs == recordedNs && disk.size == db.GetFileSize(f)
                              : WholeSeconds(disk.modifiedNs) == WholeSeconds(recordedNs);
        if (!same)
            result.changed.push_back(std::move(path));
    }
    return result;
}

} // namespace

CRefreshResult FindChangedFiles(const CBrowsableDatabase& db, bool nanoseconds)
{
    return CompareWithDisk(db, nanoseconds, [&](std::uint32_t f) { return db.GetFileTime(f); });
}

std::unique_ptr<CXRefDatabase> RefreshClassic(const CXRefDatabase& db, unsigned threads, CRefreshResult& result)
{
    // An entry recorded without a time (the file was missing) takes the
    // file's time when the database is loaded: a file recreated since would
    // look unchanged, so it is compared as recorded, with time 0.
    const CFileTable& table = *db.GetFileTable();
    result = CompareWithDisk(db, false, [&](std::uint32_t f) {
        return table.GetFile(static_cast<std::int16_t>(f))->HadNoTimeStamp() ? 0 : db.GetFileTime(f);
    });
    if (!result.Changed())
        return nullptr;
    // Every file again, gone ones included: a file that cannot be opened
    // keeps its entry with no references, as indexing it afresh gives.
    const std::vector<std::string> paths = FilePaths(db);
    auto fresh = std::make_unique<CXRefDatabase>();
    result.unopened = IndexFilesInOrder(*fresh, paths, threads).unopened;
    return fresh;
}

namespace {

/// The files inputs stand for, in order, with the folders that are gone left
/// out (of the inputs too). False, with error, when a folder that is there
/// cannot be listed whole: its files would be dropped for a passing fault.
bool ExpandInputs(CSourceInputs& sources, std::vector<std::string>& paths, std::string& error,
                  std::vector<std::string>& notes)
{
    std::vector<CSourceInputs::Input> kept;
    for (CSourceInputs::Input& input : sources.inputs) {
        if (!input.folder) {
            paths.push_back(input.path); // kept when missing: see PlanLargeRefresh
            kept.push_back(std::move(input));
            continue;
        }
        if (!StampOnDisk(input.path).present)
            continue;
        std::string note;
        if (!ListSourceFiles(input.path, sources.types, paths, &error, NameCase::Exact, sources.gitRules, &note))
            return false;
        if (!note.empty())
            notes.push_back(std::move(note));
        kept.push_back(std::move(input));
    }
    sources.inputs = std::move(kept);
    return true;
}

} // namespace

CLargeRefreshPlan PlanLargeRefresh(const CLargeDatabase& db, unsigned threads)
{
    return PlanLargeRefresh(db, db.GetSources(), threads);
}

CLargeRefreshPlan PlanLargeRefresh(const CBrowsableDatabase& db, const CSourceInputs& sources, unsigned threads)
{
    CLargeRefreshPlan plan;
    plan.sources = sources;
    const std::uint32_t nOld = db.GetSourceFileCount();
    if (plan.sources.HasFolders()) {
        if (!ExpandInputs(plan.sources, plan.paths, plan.result.error, plan.result.notes))
            return plan;
    } else {
        plan.sources = {};
        plan.sources.headersCpp = sources.headersCpp;
        plan.paths = FilePaths(db);
    }
    // The files named one by one (not found in a folder): one that is
    // missing stays an input, recorded with no references (as indexing it
    // would record it), and is scanned again once it is back; a file gone
    // from a folder is dropped.
    std::unordered_set<std::string> byName;
    if (plan.sources.HasFolders()) {
        for (const CSourceInputs::Input& input : plan.sources.inputs)
            if (!input.folder)
                byName.insert(input.path);
    } else {
        byName.insert(plan.paths.begin(), plan.paths.end());
    }
    const std::vector<CDiskStamp> stamps
        = StampsOnDisk(plan.paths.size(), threads, [&](std::size_t p) -> const std::string& { return plan.paths[p]; });

    std::unordered_map<std::string_view, std::uint32_t> oldIndex;
    oldIndex.reserve(nOld);
    for (std::uint32_t f = 0; f < nOld; ++f)
        oldIndex.emplace(db.GetFilePath(f), f);
    std::vector<char> kept(nOld, 0);
    std::vector<std::string> paths;
    std::uint32_t lastReused = 0;
    bool anyReused = false;
    for (std::size_t p = 0; p < plan.paths.size(); ++p) {
        const CDiskStamp& disk = stamps[p];
        if (!disk.present && !byName.count(plan.paths[p]))
            continue; // gone from its folder: told below, as an old file not kept
        const auto old = oldIndex.find(plan.paths[p]);
        std::uint32_t reuse = NO_POSITION;
        if (!disk.present) {
            if (old == oldIndex.end())
                continue;
            // Missing: told as gone (below) when it had content; still
            // missing since the last time, no change.
            if (db.GetFileTime(old->second) == 0 && db.GetFileSize(old->second) == 0
                && (!anyReused || old->second > lastReused)) {
                kept[old->second] = 1;
                reuse = old->second;
            }
        } else if (old == oldIndex.end()) {
            plan.result.added.push_back(plan.paths[p]);
        } else {
            kept[old->second] = 1;
            // Kept scans must stay in their old order (a merge keeps each
            // file's references in place); one out of order is scanned anew.
            const bool inOrder = !anyReused || old->second > lastReused;
            if (db.GetFileTime(old->second) == disk.modifiedNs && db.GetFileSize(old->second) == disk.size && inOrder)
                reuse = old->second;
            else
                plan.result.changed.push_back(plan.paths[p]);
        }
        if (reuse != NO_POSITION) {
            lastReused = reuse;
            anyReused = true;
        }
        plan.reuse.push_back(reuse);
        plan.sizes.push_back(disk.size);
        plan.timesNs.push_back(disk.modifiedNs);
        paths.push_back(std::move(plan.paths[p]));
    }
    plan.paths = std::move(paths);
    for (std::uint32_t f = 0; f < nOld; ++f)
        if (!kept[f])
            plan.result.gone.emplace_back(db.GetFilePath(f));
    return plan;
}

namespace {

/// The files of plan to scan (those whose kept scan in db is not of the
/// file planned), and per path the old file kept or NO_POSITION.
std::vector<std::string> FilesToScan(const CBrowsableDatabase& db, const CLargeRefreshPlan& plan,
                                     std::vector<std::uint32_t>& reuse)
{
    // The plan may come from another opening of the file: a kept scan must
    // be of the same file as it was then, or it is scanned again.
    reuse = plan.reuse;
    std::vector<std::string> toScan;
    for (std::size_t p = 0; p < plan.paths.size(); ++p) {
        const std::uint32_t f = reuse[p];
        if (f != NO_POSITION
            && (f >= db.GetSourceFileCount() || db.GetFilePath(f) != plan.paths[p]
                || db.GetFileSize(f) != plan.sizes[p] || db.GetFileTime(f) != plan.timesNs[p]))
            reuse[p] = NO_POSITION;
        if (reuse[p] == NO_POSITION)
            toScan.push_back(plan.paths[p]);
    }
    return toScan;
}

std::vector<CMergedFile> MergedFiles(const std::vector<std::uint32_t>& reuse)
{
    std::vector<CMergedFile> files(reuse.size());
    for (std::uint32_t p = 0, next = 0; p < files.size(); ++p)
        files[p] = reuse[p] != NO_POSITION ? CMergedFile{false, reuse[p]} : CMergedFile{true, next++};
    return files;
}

void ScanInto(const std::vector<std::string>& paths, CLargeWriter& into, unsigned threads, CRefreshResult& result)
{
    CLargeBuilder builder(paths.size());
    result.unopened = IndexFilesLarge(builder, paths, threads).unopened;
    builder.Finish(into, threads);
    // A file named alone that is missing is told as gone, not as a failure.
    std::erase_if(result.unopened, [&](const std::string& path) {
        return std::find(result.gone.begin(), result.gone.end(), path) != result.gone.end();
    });
}

} // namespace

std::vector<CMergedFile> ScanLargeRefresh(const CBrowsableDatabase& files, const CLargeRefreshPlan& plan,
                                          CLargeWriter& scans, unsigned threads, CRefreshResult& result)
{
    result = plan.result;
    std::vector<std::uint32_t> reuse;
    ScanInto(FilesToScan(files, plan, reuse), scans, threads, result);
    scans.SetSources(plan.sources);
    return MergedFiles(reuse);
}

bool ApplyLargeRefresh(const CLargeDatabase& db, const CLargeRefreshPlan& plan, CLargeWriter& writer, unsigned threads,
                       CRefreshResult& result)
{
    result = plan.result;
    std::vector<std::uint32_t> reuse;
    const std::vector<std::string> toScan = FilesToScan(db, plan, reuse);
    std::unique_ptr<CLargeDatabase> scans;
    if (toScan.size() < plan.paths.size()) {
        CLargeWriter scanned;
        ScanInto(toScan, scanned, threads, result);
        scans = CLargeTemporary().Map(scanned); // the mapping outlives the temporary
    }
    if (scans) {
        // What is kept is copied, often byte for byte: a damaged stream the
        // open checks cannot see would be written on, so all is checked first.
        if (!db.CheckReferences(result.error))
            return false;
        MergeLargeDatabases(db, *scans, MergedFiles(reuse), writer, threads);
    } else {
        ScanInto(plan.paths, writer, threads, result); // nothing to keep, or no room to merge in: every file afresh
    }
    writer.SetSources(plan.sources);
    return true;
}

bool RefreshLarge(const CLargeDatabase& db, CLargeWriter& writer, unsigned threads, CRefreshResult& result)
{
    const CLargeRefreshPlan plan = PlanLargeRefresh(db, threads);
    result = plan.result;
    if (!result.error.empty() || !result.Changed())
        return false;
    return ApplyLargeRefresh(db, plan, writer, threads, result);
}

bool RefreshLargeBySegment(const std::string& path, const CFileLock& lock, unsigned threads, CRefreshResult& result,
                           std::string& error, bool* needsCompaction, const std::shared_ptr<const CLargeDatabase>& lend)
{
    error.clear();
    std::unique_ptr<CLargeParts> parts = CLargeParts::Open(path, error, CLargeDatabase::Scope::FileTable, 0, lend);
    if (!parts)
        return false;
    const CLargeFileTable files = parts->FileTable();
    const CLargeRefreshPlan plan = PlanLargeRefresh(files, files.sources, threads);
    result = plan.result;
    if (!result.error.empty()) {
        error = result.error;
        return false;
    }
    if (!result.Changed())
        return false;
    CLargeWriter scans;
    const std::vector<CMergedFile> merged = ScanLargeRefresh(files, plan, scans, threads, result);
    if (!parts->Append(scans, merged, lock, error))
        return false;
    if (needsCompaction) {
        parts = CLargeParts::Open(path, error, CLargeDatabase::Scope::FileTable);
        *needsCompaction = parts && parts->NeedsCompaction();
        error.clear(); // the segment is written: a later reader tells any damage
    }
    return true;
}
