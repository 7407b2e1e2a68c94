// Bringing a database up to date with its files: every file whose size or
// modification time differs from what was recorded is scanned again, and
// what was recorded for a file that is gone is dropped. The rule: after a
// refresh, the database is what indexing its files afresh, in the same
// order, gives (time stamps aside). In a classic database a file that is
// gone keeps its entry with no references (file positions are part of the
// format); in a large one it is removed. When anything changed, every file
// is scanned again (on every core). vxr update is its front end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBrowsableDatabase;
class CLargeDatabase;
class CLargeWriter;
class CXRefDatabase;

/// What a refresh found, each list in file order.
struct CRefreshResult {
    std::vector<std::string> changed;  ///< there, but size or time differ (recreated files included)
    std::vector<std::string> gone;     ///< recorded as there, now missing
    std::vector<std::string> unopened; ///< could not be opened or read in the rescan

    bool Changed() const { return !changed.empty() || !gone.empty(); }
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

/// The large database db refreshed into writer (to be saved by the caller):
/// false when nothing changed, otherwise true with the files that are still
/// there indexed afresh on threads threads.
bool RefreshLarge(const CLargeDatabase& db, CLargeWriter& writer, unsigned threads, CRefreshResult& result);
