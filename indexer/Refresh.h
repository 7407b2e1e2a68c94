// Bringing a database up to date with its files: every file whose size or
// modification time differs from what was recorded is scanned again, and
// what was recorded for a file that is gone is dropped. The rule: after a
// refresh, the database is what indexing its files afresh, in the same
// order, gives (time stamps aside). In a classic database a file that is
// gone keeps its entry with no references (file positions are part of the
// format); in a large one it is removed. A large database that remembers
// folders lists them again: files added to them are scanned, files removed
// from them dropped.
//
// A classic database is scanned whole again once anything changed (on every
// core): what its limits drop depends on every file before. A large one
// rescans only the files that changed and takes everything else from the
// old database (store/LargeMerge.h); a saved one gets what was scanned as
// one more segment beside its file (store/LargeParts.h), which readers
// merge. vxr update and the window are the front ends.
#pragma once

#include "store/CSourceInputs.h"
#include "store/LargeMerge.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBrowsableDatabase;
class CFileLock;
class CLargeDatabase;
class CLargeWriter;
class CXRefDatabase;

/// What a refresh found, each list in file order.
struct CRefreshResult {
    std::vector<std::string> changed;  ///< there, but size or time differ (recreated files included)
    std::vector<std::string> gone;     ///< recorded as there, now missing (or no longer in its folder)
    std::vector<std::string> added;    ///< new in a folder the database remembers
    std::vector<std::string> unopened; ///< could not be opened or read in the rescan
    std::vector<std::string> notes;    ///< what the user should know (Git's rules not read, and why)
    /// Why nothing could be refreshed (a remembered folder that cannot be
    /// listed); empty otherwise. The lists are then empty.
    std::string error;

    bool Changed() const { return !changed.empty() || !gone.empty() || !added.empty(); }
};

/// Which files of db differ from the disk. A classic database keeps whole
/// seconds and no size, so with nanoseconds false only the seconds are
/// compared; a large one compares the size and the time to the nanosecond.
/// A file that could not be examined when it was recorded (time 0) and
/// still cannot is not a change.
CRefreshResult FindChangedFiles(const CBrowsableDatabase& db, bool nanoseconds);

/// The classic database db refreshed: null when nothing changed (result
/// says so), otherwise a new database of db's files indexed afresh on
/// threads threads. The new database is made current.
std::unique_ptr<CXRefDatabase> RefreshClassic(const CXRefDatabase& db, unsigned threads, CRefreshResult& result);

/// What refreshing a large database will do, found from its file table and
/// the folders it remembers alone: db may be opened with
/// CLargeDatabase::Scope::FileTable, which reads a fraction of the file.
struct CLargeRefreshPlan {
    CRefreshResult result;            ///< what changed, or the error that stops the refresh
    std::vector<std::string> paths;   ///< the refreshed database's files, in order
    std::vector<std::uint32_t> reuse; ///< per path, the old file whose scan is kept, or NO_POSITION
    std::vector<std::uint64_t> sizes; ///< per path, its size and time when planned
    std::vector<std::int64_t> timesNs;
    CSourceInputs sources; ///< what the refreshed database is built from
};
CLargeRefreshPlan PlanLargeRefresh(const CLargeDatabase& db, unsigned threads);
/// The same from any table of files (a database with its segments applied)
/// and what it was built from.
CLargeRefreshPlan PlanLargeRefresh(const CBrowsableDatabase& files, const CSourceInputs& sources, unsigned threads);

/// The scanning half of a refresh, for a segment: the files of plan that
/// must be scanned (those of files, its file table, not kept) are scanned
/// on threads threads into scans, with the plan's sources. Returns the
/// refreshed database's files, each kept from files or scanned. result is
/// the plan's, with the files that could not be read.
std::vector<CMergedFile> ScanLargeRefresh(const CBrowsableDatabase& files, const CLargeRefreshPlan& plan,
                                          CLargeWriter& scans, unsigned threads, CRefreshResult& result);

/// Carries out plan (made from db's file table) on db, which must have been
/// opened whole: the files to scan are scanned on threads threads, the rest
/// taken from db, into writer (to be saved by the caller). result is the
/// plan's, with the files that could not be read. writer borrows from db:
/// keep db open until writer is saved. False, with result.error saying why
/// and nothing to save, when what would be kept of db is damaged.
bool ApplyLargeRefresh(const CLargeDatabase& db, const CLargeRefreshPlan& plan, CLargeWriter& writer, unsigned threads,
                       CRefreshResult& result);

/// The large database at path (with its segments) brought up to date by one
/// more segment of what changed, under lock: only the file tables are read,
/// nothing is rewritten. False when nothing was written: nothing changed
/// (error empty) or it failed (error says why; the database is as it was).
/// needsCompaction tells, when a segment was written, that the segments
/// are past the share that calls for a compaction. lend: the base a reader
/// of the database already holds, read in place of mapping it again when it
/// is still the one at path (CLargeParts::Open).
bool RefreshLargeBySegment(const std::string& path, const CFileLock& lock, unsigned threads, CRefreshResult& result,
                           std::string& error, bool* needsCompaction = nullptr,
                           const std::shared_ptr<const CLargeDatabase>& lend = nullptr);

/// Both in one, for a database opened whole: false when nothing changed or
/// nothing could be refreshed (result says which), otherwise true with the refreshed database in writer
/// (which borrows from db: keep db open until writer is saved).
bool RefreshLarge(const CLargeDatabase& db, CLargeWriter& writer, unsigned threads, CRefreshResult& result);
