// A large database as a base and a short list of segments. The base is the
// .vxr file the user named, as indexing writes it; the segments live in the
// folder NAME.vxr.d beside it, listed by its manifest. A segment holds the
// complete new content of the files a refresh scanned (a large database of
// them) and the map from the files before it to the files after it, which
// says what it replaces, removes and adds, with how many references each
// base name loses. Readers read the base and the segments merged on the fly
// (CMergedLargeDatabase); a compaction merges them into one database,
// writes it as the new base and removes the folder. The layouts are
// described where they are parsed, in LargeParts.cpp, with what holds after
// a crash.
#pragma once

#include "store/CBrowsableDatabase.h"
#include "store/CLargeDatabase.h"
#include "store/CSourceInputs.h"
#include "store/LargeMerge.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

class CFileLock;
class CLargeWriter;

/// Of a segment: how many references a name of the base has in the base's
/// files that the segment removes or replaces.
struct CDroppedRefs {
    std::uint32_t name;  ///< its position in the base
    std::uint32_t count; ///< at least 1
};

/// The folder of path's segments: path + ".d".
std::string LargePartsFolder(const std::string& path);

/// The files of a large database with its segments applied (paths, sizes,
/// times, and what it is built from): all that a refresh plans from. It has
/// no names.
class CLargeFileTable final : public CBrowsableDatabase {
public:
    struct CFile {
        std::string_view path; ///< into the part that holds the file
        std::uint64_t size = 0;
        std::int64_t timeNs = 0;
    };
    std::vector<CFile> files;
    CSourceInputs sources;

    std::uint32_t GetNameCount() const override { return 0; }
    std::string_view GetNameAt(std::uint32_t) const override { return {}; }
    std::uint32_t GetNameRefCount(std::uint32_t) const override { return 0; }
    std::uint32_t LowerBound(std::string_view) const override { return 0; }
    CRefEntry GetRef(std::uint32_t, std::uint32_t) const override { return {}; }
    std::uint32_t GetSourceFileCount() const override { return static_cast<std::uint32_t>(files.size()); }
    std::string_view GetFilePath(std::uint32_t f) const override { return files[f].path; }
    std::int64_t GetFileTime(std::uint32_t f) const override { return files[f].timeNs; }
    std::uint64_t GetFileSize(std::uint32_t f) const override { return files[f].size; }
    std::uint32_t GetLineStartCount(std::uint32_t) const override { return 0; }
    std::uint32_t GetLineStart(std::uint32_t, std::uint32_t) const override { return 0; }
};

class CLargeParts {
public:
    /// Past this many segments, or segments of more than a tenth of the
    /// base's bytes, a refresh compacts.
    static constexpr std::size_t COMPACT_SEGMENTS = 16;
    static constexpr std::uint64_t COMPACT_SHARE = 10; ///< one part in COMPACT_SHARE of the base

    ~CLargeParts();
    CLargeParts(const CLargeParts&) = delete;
    CLargeParts& operator=(const CLargeParts&) = delete;

    /// The base at path (opened with scope) and the segments its manifest
    /// lists for it. A manifest left by an older base (a compaction or an
    /// index that was interrupted before it removed the folder) is not
    /// applied. Null with error when the base or a segment is damaged.
    /// Opened Touched with segments, the base's names are checked at once
    /// (what a view of the segments is made against), with the parts touch
    /// asks for beside them (a Part mask), all at the same time; the paths
    /// are checked against the segments' when the files are (CheckPaths).
    /// lend, when not null, is a base an earlier reader read (its checks
    /// done): when it is still the base at path it is read again in place
    /// of mapping and checking the file.
    static std::unique_ptr<CLargeParts> Open(const std::string& path, std::string& error,
                                             CLargeDatabase::Scope scope = CLargeDatabase::Scope::Whole,
                                             unsigned touch = 0,
                                             const std::shared_ptr<const CLargeDatabase>& lend = nullptr);

    const CLargeDatabase& Base() const { return m_pLent ? *m_pLent : *m_pBase; }
    /// The base, held from now on in shared ownership so that a reader of a
    /// later state may read it as well (Open's lend).
    std::shared_ptr<const CLargeDatabase> ShareBase();
    /// Decodes every reference of the base and of each segment (which
    /// opening does not): false, with error, at the first damage. What is
    /// done before they are merged into a file that replaces the base.
    bool CheckReferences(std::string& error) const;
    std::size_t GetSegmentCount() const { return m_segments.size(); }
    /// The bytes of all segments' files.
    std::uint64_t GetSegmentBytes() const;
    /// Whether the segments are past the share or count that asks for a compaction.
    bool NeedsCompaction() const;

    /// The files after the last segment.
    CLargeFileTable FileTable() const;
    /// Base and segments merged into one database (in memory, nothing
    /// written to disk): byte for byte what indexing its files afresh
    /// gives. Without segments, the base itself. Once only: the parts are
    /// given up. Null with error when memory cannot be had. Its
    /// ChangedOnDisk looks at the base and at the manifest as they were
    /// read: a segment written since reads as a change.
    std::unique_ptr<CLargeDatabase> TakeMerged(unsigned threads, std::string& error);
    /// The same, the parts kept.
    std::unique_ptr<CLargeDatabase> Merged(unsigned threads, std::string& error) const;
    /// Writes base and segments merged to fd (an empty file) in one
    /// streaming pass, as TakeMerged would make them, without holding the
    /// database in memory: what a compaction writes. False with error,
    /// also when stop was requested (WriteMergedParts).
    bool WriteMerged(int fd, unsigned threads, std::string& error, std::stop_token stop = {}) const;

    /// Adds a segment: scans, the files scanned (and the state's sources),
    /// and files, the files after it (CMergedFile: scanned, or the position
    /// among the files before it). Under lock (of the database's path).
    /// False with error; the database is then as it was.
    bool Append(const CLargeWriter& scans, const std::vector<CMergedFile>& files, const CFileLock& lock,
                std::string& error);

    class CSegment;

    /// Where a file of the merged database comes from: part 0 the base,
    /// part j segment j's scans; index, its position there.
    struct CPartFile {
        std::uint32_t part;
        std::uint32_t index;
    };
    /// The files after the first segments segments, in order.
    std::vector<CPartFile> PartFiles(std::size_t segments) const;
    /// The files after the last segment (the merged files), in order.
    const std::vector<CPartFile>& Files() const { return m_files; }
    /// Part 0 the base, part j (1 .. GetSegmentCount) segment j's scans.
    const CLargeDatabase& Part(std::uint32_t part) const;
    /// Whether every segment records its dropped references (version 2 on);
    /// else a reader counts them in the base.
    bool HasDroppedRefs() const;
    /// Segment j's (0-based) dropped references, in increasing order of
    /// name; checked against the base by the reader.
    const std::vector<CDroppedRefs>& DroppedRefs(std::size_t segment) const;
    /// Whether the files after the last segment have each their own path
    /// (a segment's scan of a file it also keeps would give a database no
    /// index gives); false with error. Reads the base's paths: only once
    /// its files are touched. Open checks it unless opened Touched without
    /// the files. Checked once; thread-safe.
    bool CheckPaths(std::string& error) const;
    /// The base and the manifest as they were read.
    const CDiskSnapshot& ReadOnDisk() const { return m_onDisk; }

private:
    CLargeParts() = default;
    /// What the segment of files (CMergedFile: among the files before it)
    /// drops of the base's references; false with error.
    bool CountDropped(const std::vector<CMergedFile>& files, std::vector<CDroppedRefs>& dropped, std::string& error) const;
    /// Whether the segments' maps name files that are there, each once.
    bool CheckMaps(std::string& error) const;
    /// CheckPaths, done: false with error at a path named twice.
    bool FindPathTwice(std::string& error) const;
    std::string m_path;
    std::unique_ptr<CLargeDatabase> m_pBase;
    std::shared_ptr<const CLargeDatabase> m_pLent; ///< the base when shared (then m_pBase is null)
    std::uint64_t m_baseSize = 0, m_baseHash = 0; ///< what the manifest names the base by
    std::vector<std::unique_ptr<CSegment>> m_segments;
    std::vector<std::uint64_t> m_numbers; ///< each segment's number (its file's name)
    std::vector<CPartFile> m_files;       ///< see Files
    mutable std::once_flag m_pathsChecked;
    mutable std::string m_pathDamage; ///< what CheckPaths found
    CDiskSnapshot m_onDisk; ///< the base and the manifest as they were read: what a merged view shows
};

/// The database at path, its segments merged on the fly (the one way a
/// large database is opened for reading): the base itself when it has no
/// segments, else a CMergedLargeDatabase over them. Null with error. Opened
/// Touched, the base is checked part by part as it is touched (a view of
/// segments touches its names at once, with the parts touch asks for: a
/// reader that knows what it reads has them checked side by side).
/// lend: as CLargeParts::Open's, for a reader that shows an earlier state
/// (CLargeReader::LendBase).
std::unique_ptr<CLargeReader> OpenLargeDatabase(const std::string& path, std::string& error,
                                                CLargeDatabase::Scope scope = CLargeDatabase::Scope::Whole,
                                                unsigned touch = 0,
                                                const std::shared_ptr<const CLargeDatabase>& lend = nullptr);

/// The base at path and its list of segments as they are now: what a
/// database opened from path now would show (CLargeDatabase::OnDisk).
CDiskSnapshot LargeDatabaseOnDisk(const std::string& path);

/// Writes the database at path, its segments merged, as its new base (by
/// rename) and removes the segments. Under lock. True also when there was
/// nothing to compact. When stop is requested before the new base replaces
/// the old one, false with error "cancelled": what was written so far is
/// removed, the base and its segments left whole; once it has replaced it,
/// the compaction finishes (removing the segments takes little).
bool CompactLargeDatabase(const std::string& path, const CFileLock& lock, unsigned threads, std::string& error,
                          std::stop_token stop = {});

/// Removes the segments folder of path, after a new base was written there
/// (whatever it held belongs to the base replaced). Under the writers' lock.
void RemoveLargeParts(const std::string& path);

/// For tests: hook (null: none) is called with 1, 2, ... at each point of
/// writing a segment or compacting after which a kill leaves a state of its
/// own, so that a test may kill the process there.
void SetLargePartsStepHook(void (*hook)(int step));
