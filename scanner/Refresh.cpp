#include "scanner/Refresh.h"

#include "scanner/ParallelIndex.h"
#include "store/CLargeBuilder.h"
#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "store/CXRefDatabase.h"

#include <sys/stat.h>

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
    CRefreshResult result;
    for (std::uint32_t f = 0; f < db.GetSourceFileCount(); ++f) {
        std::string path(db.GetFilePath(f));
        const std::int64_t recordedNs = recordedTime(f);
        const CDiskStamp disk = StampOnDisk(path);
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
    fresh->MakeCurrent();
    result.unopened = IndexFilesInOrder(*fresh, paths, threads).unopened;
    return fresh;
}

bool RefreshLarge(const CLargeDatabase& db, CLargeWriter& writer, unsigned threads, CRefreshResult& result)
{
    result = FindChangedFiles(db, true);
    if (!result.Changed())
        return false;
    std::vector<std::string> paths;
    std::size_t nextGone = 0;
    for (std::string& path : FilePaths(db)) {
        if (nextGone < result.gone.size() && result.gone[nextGone] == path) {
            ++nextGone; // both lists are in file order
            continue;
        }
        paths.push_back(std::move(path));
    }
    CLargeBuilder builder(paths.size());
    result.unopened = IndexFilesLarge(builder, paths, threads).unopened;
    builder.Finish(writer, threads);
    return true;
}
