// A large database as a base and a short list of segments. The base is the
// .vxr file the user named, as indexing writes it; the segments live in the
// folder NAME.vxr.d beside it, listed by its manifest. A segment holds the
// complete new content of the files a refresh scanned (a large database of
// them) and the map from the files before it to the files after it, which
// says what it replaces, removes and adds. Readers merge the base and the
// segments into one database; a compaction writes that database as the new
// base and removes the folder. The layouts are described where they are
// parsed, in LargeParts.cpp, with what holds after a crash.
#pragma once

#include "store/CBrowsableDatabase.h"
#include "store/CLargeDatabase.h"
#include "store/CSourceInputs.h"
#include "store/LargeMerge.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFileLock;
class CLargeWriter;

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
    static std::unique_ptr<CLargeParts> Open(const std::string& path, std::string& error,
                                             CLargeDatabase::Scope scope = CLargeDatabase::Scope::Whole);

    const CLargeDatabase& Base() const { return *m_pBase; }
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

    /// The database after the last segment made from shown, the database
    /// before it (as a reader merged it), with one merge: what a window that
    /// showed the state before reads after its refresh, without merging
    /// the base and every segment again. Null when shown is not the state
    /// before the last segment (its files differ), or with error.
    std::unique_ptr<CLargeDatabase> MergeLastOnto(const CLargeDatabase& shown, unsigned threads,
                                                  std::string& error) const;
    /// Writes base and segments merged to fd (an empty file) in one
    /// streaming pass, as TakeMerged would make them, without holding the
    /// database in memory: what a compaction writes. False with error.
    bool WriteMerged(int fd, unsigned threads, std::string& error) const;

    /// Adds a segment: scans, the files scanned (and the state's sources),
    /// and files, the files after it (CMergedFile: scanned, or the position
    /// among the files before it). Under lock (of the database's path).
    /// False with error; the database is then as it was.
    bool Append(const CLargeWriter& scans, const std::vector<CMergedFile>& files, const CFileLock& lock,
                std::string& error);

    class CSegment;

private:
    /// Where a file of the merged database comes from: part 0 the base,
    /// part j segment j's scans; index, its position there.
    struct CPartFile {
        std::uint32_t part;
        std::uint32_t index;
    };

    CLargeParts() = default;
    /// The files after the first segments segments (all: the merged files), in order.
    std::vector<CPartFile> PartFiles(std::size_t segments = static_cast<std::size_t>(-1)) const;
    const CLargeDatabase& Part(std::uint32_t part) const;
    /// Whether the segments' maps name files that are there, each once.
    bool CheckMaps(std::string& error) const;
    std::string m_path;
    std::unique_ptr<CLargeDatabase> m_pBase;
    std::uint64_t m_baseSize = 0, m_baseHash = 0; ///< what the manifest names the base by
    std::vector<std::unique_ptr<CSegment>> m_segments;
    std::vector<std::uint64_t> m_numbers; ///< each segment's number (its file's name)
    CDiskSnapshot m_onDisk; ///< the base and the manifest as they were read: what a merged view shows
};

/// The database at path, its segments merged (the one way a large database
/// is opened for reading). Null with error. Opened Touched, a database
/// without segments is checked part by part as it is touched; one with
/// segments is merged, which reads (and so checks) the whole base.
std::unique_ptr<CLargeDatabase> OpenLargeDatabase(const std::string& path, std::string& error,
                                                  CLargeDatabase::Scope scope = CLargeDatabase::Scope::Whole);

/// The base at path and its list of segments as they are now: what a
/// database opened from path now would show (CLargeDatabase::OnDisk).
CDiskSnapshot LargeDatabaseOnDisk(const std::string& path);

/// Writes the database at path, its segments merged, as its new base (by
/// rename) and removes the segments. Under lock. True also when there was
/// nothing to compact.
bool CompactLargeDatabase(const std::string& path, const CFileLock& lock, unsigned threads, std::string& error);

/// Removes the segments folder of path, after a new base was written there
/// (whatever it held belongs to the base replaced). Under the writers' lock.
void RemoveLargeParts(const std::string& path);

/// For tests: hook (null: none) is called with 1, 2, ... at each point of
/// writing a segment or compacting after which a kill leaves a state of its
/// own, so that a test may kill the process there.
void SetLargePartsStepHook(void (*hook)(int step));
