// The segments of a large database: the folder NAME.vxr.d beside the base
// NAME.vxr, holding a manifest "parts" and the segment files it lists.
// All integers are little-endian.
//
// The manifest, "parts" (version 1):
//
//   OFFSET  SIZE   DESCRIPTION
//   0       16     SIGNATURE "Tessaly List" CR LF 0x1A LF
//   16      2      version (1); a reader refuses any other
//   18      2      zero
//   20      4      S, number of segments (at most 4096)
//   24      8      the base's size in bytes
//   32      8      the base's header checksum (its bytes 32 .. 39): the
//                  segments apply to that base only; a manifest naming
//                  another is left over from a base replaced since, and
//                  is not applied
//   40      8      XXH3-64 of the whole manifest, this field taken as zero
//   48      16     zero
//   64      32*S   the segments, oldest first, each:
//                    0   8  its number: the file is the number in 16 lower-
//                           case hex digits and ".seg"; numbers increase
//                    8   8  the file's size in bytes
//                    16  8  XXH3-64 of the file's bytes
//                    24  8  zero
//
// A segment file, "NNNNNNNNNNNNNNNN.seg" (version 2; version 1 is read too):
//
//   0       16     SIGNATURE "Tessaly Segm" CR LF 0x1A LF
//   16      2      version (2)
//   18      2      zero
//   20      4      F, number of files of the database after the segment
//   24      8      offset of the scans (a multiple of 8, at least 64 + 4 F,
//                  and past the table of dropped references)
//   32      8      size of the scans in bytes; they end the file
//   40      8      version 2: offset T of the table of dropped references (a
//                  multiple of 8, at least 64 + 4 F); version 1: zero
//   48      4      version 2: D, its number of entries; version 1: zero
//   52      12     zero
//   64      4*F    the files after the segment, in file-table order, each:
//                  bit 31 set, the file of the scans at the low 31 bits;
//                  clear, the file at that position among the files before
//                  the segment (the base with the segments before it
//                  applied). Positions before increase strictly; the scans'
//                  files come each once, in their order. A file before that
//                  is not named is removed (or replaced by a scan of it).
//   T       8*D    the table of dropped references: for each name of the
//                  base that has references in the files of the base this
//                  segment removes or replaces, in increasing order of
//                  name, its position in the base (4) and how many of its
//                  references lie in those files (4, at least 1): what a
//                  reader needs to know which base names are left, without
//                  reading the base's references. A writer that cannot read
//                  the base's names or references (damage) writes version 1,
//                  whose reader counts them in the base.
//   ...            zero to the offset of the scans
//   scans          a large database (CLargeDatabase.cpp) of the files
//                  scanned, with the sources of the database after it
//
// What holds:
//  - A refresh writes a new segment file and then a new manifest, each by
//    rename after a sync (SaveFileSafely); the base and the older segments
//    are never written again. Killed at any moment, the manifest lists the
//    old segments or the new ones: a reader sees the old state or the new.
//  - A compaction writes the merged database as a new base by rename, then
//    removes the folder. Killed between, the manifest names the old base
//    and is not applied: the new base alone is the new state.
//  - What a killed writer left (a segment file not listed, a manifest of an
//    old base, the save's temporary files) is removed by the next writer,
//    under the writers' lock of the base, before it writes.
//  - Readers map what they read: a segment is never changed once listed,
//    and a base or a folder replaced or removed stays readable to a reader
//    that has it mapped. A reader that finds the base replaced between
//    opening it and reading the manifest reads again.
#include "store/LargeParts.h"

#include "platform/core/FileLock.h"
#include "platform/core/ParallelFor.h"
#include "platform/core/RegularFile.h"
#include "platform/core/SafeSave.h"
#include "store/CLargeWriter.h"
#include "store/CMergedLargeDatabase.h"
#include "store/LargeFormat.h"
#include "store/LargeStreamMerge.h"
#include "store/LargeTemporary.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

using namespace large_format;

namespace {

constexpr std::string_view MANIFEST_SIGNATURE{"Tessaly List\r\n\x1A\n", 16};
constexpr std::string_view SEGMENT_SIGNATURE{"Tessaly Segm\r\n\x1A\n", 16};
constexpr std::uint16_t PARTS_VERSION = 1; ///< of the manifest
constexpr std::uint16_t SEGMENT_VERSION = 2; ///< of a segment written now; version 1 is read too
constexpr std::size_t DROPPED_ENTRY_SIZE = 8;
constexpr std::size_t PARTS_HEADER_SIZE = 64;
constexpr std::size_t MANIFEST_ENTRY_SIZE = 32;
constexpr std::uint32_t MAX_SEGMENTS = 4096;
constexpr std::uint32_t SCANNED_FILE = 0x80000000u;
constexpr char MANIFEST_NAME[] = "parts";

void (*g_stepHook)(int) = nullptr;
int g_step = 0;

/// A point at which a kill leaves a state of its own (see SetLargePartsStepHook).
void Step()
{
    if (g_stepHook)
        g_stepHook(++g_step);
}

std::string SegmentName(std::uint64_t number)
{
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.seg", static_cast<unsigned long long>(number));
    return name;
}

/// Whether a name in the folder is one of ours: the manifest, a segment, or
/// a temporary file of a save of either.
bool IsPartName(std::string_view name)
{
    auto endsWith = [&](std::string_view tail) { return name.size() > tail.size() && name.ends_with(tail); };
    return name == MANIFEST_NAME || (name.size() == 20 && endsWith(".seg"))
           || (name.starts_with('.') && name.find(".tessaly-") != std::string_view::npos);
}

/// A file mapped read-only, whole.
struct CMapping {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    CMapping() = default;
    CMapping(const CMapping&) = delete;
    CMapping& operator=(const CMapping&) = delete;
    ~CMapping()
    {
        if (data && size)
            ::munmap(const_cast<unsigned char*>(data), size);
    }
    /// False with errno set (ENOENT: not there).
    bool Map(const std::string& path, std::string& reason)
    {
        const int fd = OpenRegularFile(path.c_str(), &reason);
        if (fd < 0)
            return false;
        struct stat st;
        bool ok = ::fstat(fd, &st) == 0;
        if (ok && st.st_size > 0) {
            void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            ok = map != MAP_FAILED;
            if (ok) {
                data = static_cast<const unsigned char*>(map);
                size = static_cast<std::size_t>(st.st_size);
            }
        }
        if (!ok)
            reason = std::strerror(errno);
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return ok;
    }
};

/// The database written by writer, in memory: nothing goes to the disk
/// (a memory file where the system has them, else an unnamed temporary file).
std::unique_ptr<CLargeDatabase> MapInMemory(const CLargeWriter& writer, std::string& error)
{
    const int fd = ::memfd_create("tessaly-database", MFD_CLOEXEC);
    if (fd < 0) {
        CLargeTemporary file;
        std::unique_ptr<CLargeDatabase> db = file.IsReady() ? file.Map(writer) : nullptr;
        if (!db)
            error = file.Error();
        return db;
    }
    const int copy = ::dup(fd);
    std::FILE* stream = copy >= 0 ? ::fdopen(copy, "wb") : nullptr;
    if (!stream && copy >= 0)
        ::close(copy);
    std::string why;
    bool written = stream && writer.Write(stream, &why) && std::fflush(stream) == 0;
    if (stream)
        written = std::fclose(stream) == 0 && written;
    std::unique_ptr<CLargeDatabase> db;
    if (!written)
        error = "The merged database cannot be held in memory: " + (why.empty() ? std::string(std::strerror(errno)) : why) + ".";
    else if ((db = CLargeDatabase::Open(("/proc/self/fd/" + std::to_string(fd)).c_str(), error)))
        db->ForgetFile(); // memory: no file on disk to look at
    ::close(fd); // the mapping keeps the memory
    return db;
}

/// The base's size and header checksum, read from its first bytes: what a
/// manifest names it by. False when it cannot be read.
bool BaseIdentity(const std::string& path, std::uint64_t& size, std::uint64_t& hash)
{
    const int fd = OpenRegularFile(path.c_str());
    if (fd < 0)
        return false;
    unsigned char head[40];
    struct stat st;
    const bool ok = ::fstat(fd, &st) == 0 && ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
    ::close(fd);
    if (!ok)
        return false;
    size = static_cast<std::uint64_t>(st.st_size);
    hash = GetU64(head + 32);
    return true;
}

struct CManifest {
    bool present = false;
    std::uint64_t baseSize = 0, baseHash = 0;
    struct Entry {
        std::uint64_t number, size, hash;
    };
    std::vector<Entry> entries;
};

/// Reads folder's manifest; false with error when it is damaged (a missing
/// one is no manifest).
bool ReadManifest(const std::string& folder, CManifest& manifest, std::string& error)
{
    manifest = {};
    CMapping file;
    std::string reason;
    if (!file.Map(folder + "/" + MANIFEST_NAME, reason)) {
        if (errno == ENOENT)
            return true;
        error = "The database's list of segments cannot be read: " + reason + ".";
        return false;
    }
    auto damaged = [&] {
        error = "The database's list of segments is damaged.";
        return false;
    };
    if (file.size < PARTS_HEADER_SIZE || std::memcmp(file.data, MANIFEST_SIGNATURE.data(), 16) != 0)
        return damaged();
    if (GetU16(file.data + 16) != PARTS_VERSION) {
        error = "The database's list of segments has version " + std::to_string(GetU16(file.data + 16))
                + "; this Tessaly reads version " + std::to_string(PARTS_VERSION) + ".";
        return false;
    }
    const std::uint32_t count = GetU32(file.data + 20);
    if (count > MAX_SEGMENTS || file.size != PARTS_HEADER_SIZE + MANIFEST_ENTRY_SIZE * std::size_t{count})
        return damaged();
    std::vector<unsigned char> copy(file.data, file.data + file.size);
    std::memset(copy.data() + 40, 0, 8);
    if (XXH3_64bits(copy.data(), copy.size()) != GetU64(file.data + 40))
        return damaged();
    manifest.present = true;
    manifest.baseSize = GetU64(file.data + 24);
    manifest.baseHash = GetU64(file.data + 32);
    for (std::uint32_t s = 0; s < count; ++s) {
        const unsigned char* e = file.data + PARTS_HEADER_SIZE + MANIFEST_ENTRY_SIZE * s;
        manifest.entries.push_back({GetU64(e), GetU64(e + 8), GetU64(e + 16)});
        if (s > 0 && manifest.entries[s].number <= manifest.entries[s - 1].number)
            return damaged();
    }
    return true;
}

std::vector<unsigned char> ManifestBytes(std::uint64_t baseSize, std::uint64_t baseHash,
                                         const std::vector<CManifest::Entry>& entries)
{
    std::vector<unsigned char> out(PARTS_HEADER_SIZE + MANIFEST_ENTRY_SIZE * entries.size(), 0);
    std::memcpy(out.data(), MANIFEST_SIGNATURE.data(), 16);
    PutU16(out.data() + 16, PARTS_VERSION);
    PutU32(out.data() + 20, static_cast<std::uint32_t>(entries.size()));
    PutU64(out.data() + 24, baseSize);
    PutU64(out.data() + 32, baseHash);
    for (std::size_t s = 0; s < entries.size(); ++s) {
        unsigned char* e = out.data() + PARTS_HEADER_SIZE + MANIFEST_ENTRY_SIZE * s;
        PutU64(e, entries[s].number);
        PutU64(e + 8, entries[s].size);
        PutU64(e + 16, entries[s].hash);
    }
    PutU64(out.data() + 40, XXH3_64bits(out.data(), out.size()));
    return out;
}

bool SaveBytes(const std::string& path, const unsigned char* data, std::size_t size, std::string& error)
{
    return SaveFileSafely(
        path, [&](std::FILE* stream) { return std::fwrite(data, 1, size, stream) == size; }, &error);
}

/// Removes from folder every file of ours that keep does not name.
void RemoveLeftovers(const std::string& folder, const std::unordered_set<std::string>& keep)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> doomed;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (IsPartName(name) && !keep.count(name))
            doomed.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : doomed) {
        ::unlink((folder + "/" + name).c_str());
        Step();
    }
}

std::string ManifestPath(const std::string& path)
{
    return LargePartsFolder(path) + "/" + MANIFEST_NAME;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool NamesAFileTwice(std::string& error)
{
    error = "A segment of the database names a file twice.";
    return false;
}

} // namespace

void SetLargePartsStepHook(void (*hook)(int step))
{
    g_stepHook = hook;
    g_step = 0;
}

class CLargeParts::CSegment {
public:
    CMapping file;
    std::unique_ptr<CLargeDatabase> scans;
    std::uint32_t fileCount = 0; ///< files after the segment
    std::uint16_t version = 0;
    std::vector<CDroppedRefs> dropped; ///< version 2's table of dropped references

    /// File k (< fileCount) after the segment: where it comes from.
    CMergedFile File(std::uint32_t k) const
    {
        const std::uint32_t v = GetU32(file.data + PARTS_HEADER_SIZE + 4 * std::size_t{k});
        return {(v & SCANNED_FILE) != 0, v & ~SCANNED_FILE};
    }

    /// Parses the mapped file; false with error.
    bool Parse(std::string& error)
    {
        auto damaged = [&] {
            error = "A segment of the database is damaged.";
            return false;
        };
        const unsigned char* p = file.data;
        if (file.size < PARTS_HEADER_SIZE || std::memcmp(p, SEGMENT_SIGNATURE.data(), 16) != 0)
            return damaged();
        version = GetU16(p + 16);
        if (version != 1 && version != SEGMENT_VERSION) {
            error = "A segment of the database has version " + std::to_string(version)
                    + "; this Tessaly reads versions 1 to " + std::to_string(SEGMENT_VERSION) + ".";
            return false;
        }
        const std::uint64_t count = GetU32(p + 20);
        const std::uint64_t offset = GetU64(p + 24);
        const std::uint64_t size = GetU64(p + 32);
        if (offset % 8 != 0 || offset < PARTS_HEADER_SIZE + 4 * count || offset > file.size || size != file.size - offset)
            return damaged();
        if (version >= 2) {
            const std::uint64_t table = GetU64(p + 40);
            const std::uint64_t entries = GetU32(p + 48);
            if (table % 8 != 0 || table < PARTS_HEADER_SIZE + 4 * count || table > offset
                || entries > (offset - table) / DROPPED_ENTRY_SIZE)
                return damaged();
            dropped.resize(entries);
            for (std::uint64_t k = 0; k < entries; ++k) {
                const unsigned char* e = p + table + DROPPED_ENTRY_SIZE * k;
                dropped[k] = {GetU32(e), GetU32(e + 4)};
                // In order of name, each once, and only names that lose a reference.
                if (dropped[k].count == 0 || (k > 0 && dropped[k].name <= dropped[k - 1].name))
                    return damaged();
            }
        }
        std::string why;
        scans = CLargeDatabase::FromMemory(p + offset, static_cast<std::size_t>(size), why);
        if (!scans) {
            error = "A segment of the database is damaged: " + why;
            return false;
        }
        fileCount = static_cast<std::uint32_t>(count);
        std::uint32_t nextScan = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            const CMergedFile f = File(k);
            // Each scanned file once, in order: a scan named twice or never
            // would give a database no index gives.
            if (f.scanned && f.index != nextScan++)
                return damaged();
        }
        if (nextScan != scans->GetSourceFileCount())
            return damaged();
        return true;
    }
};

CLargeParts::~CLargeParts() = default;

std::string LargePartsFolder(const std::string& path)
{
    return path + ".d";
}

std::unique_ptr<CLargeParts> CLargeParts::Open(const std::string& path, std::string& error,
                                               CLargeDatabase::Scope scope, unsigned touch,
                                               const std::shared_ptr<const CLargeDatabase>& lend)
{
    const std::string folder = LargePartsFolder(path);
    // A compaction may replace the base and remove the folder while this
    // reads: then the base read is not the one at path, and it reads again.
    for (int attempt = 0;; ++attempt) {
        struct stat before, after;
        const bool statted = ::stat(path.c_str(), &before) == 0;
        std::unique_ptr<CLargeParts> parts(new CLargeParts);
        parts->m_path = path;
        // A base lent by a reader of an earlier state is the one at path
        // when it has the same size and header checksum (a base is replaced,
        // never written in place): it is not mapped and checked again.
        std::uint64_t size = 0, hash = 0;
        if (lend && BaseIdentity(path, size, hash) && size == lend->GetByteCount() && hash == GetU64(lend->GetBytes() + 32)) {
            parts->m_pLent = lend;
            parts->m_onDisk.Add(path, statted ? FileIdentity::Of(before) : FileIdentity{});
            if (!lend->Touch(CLargeDatabase::PART_FILES, error)) // what every scope reads (checked once)
                return nullptr;
        } else {
            parts->m_pBase = CLargeDatabase::Open(path.c_str(), error, scope);
            if (!parts->m_pBase)
                return nullptr;
            // Seen before it is read: a manifest written in between reads
            // as a change later, and the reader opens the database again.
            parts->m_onDisk = parts->m_pBase->OnDisk();
        }
        parts->m_baseSize = parts->Base().GetByteCount();
        parts->m_baseHash = GetU64(parts->Base().GetBytes() + 32);
        parts->m_onDisk.Add(ManifestPath(path), FileIdentity::Of(ManifestPath(path)));
        CManifest manifest;
        std::string failure;
        bool read = ReadManifest(folder, manifest, failure);
        if (read && manifest.present && manifest.baseSize == parts->m_baseSize && manifest.baseHash == parts->m_baseHash) {
            for (const CManifest::Entry& entry : manifest.entries) {
                auto segment = std::make_unique<CSegment>();
                std::string reason;
                if (!segment->file.Map(folder + "/" + SegmentName(entry.number), reason)) {
                    failure = "A segment of the database cannot be read: " + reason + ".";
                    read = false;
                    break;
                }
                if (segment->file.size != entry.size || XXH3_64bits(segment->file.data, segment->file.size) != entry.hash) {
                    failure = "A segment of the database is damaged (its checksum is wrong).";
                    read = false;
                    break;
                }
                if (!segment->Parse(failure)) {
                    read = false;
                    break;
                }
                parts->m_segments.push_back(std::move(segment));
                parts->m_numbers.push_back(entry.number);
            }
        }
        const bool same = statted && ::stat(path.c_str(), &after) == 0 && SameFile(before, after);
        if (!same && attempt < 8)
            continue;
        if (!read) {
            error = failure;
            return nullptr;
        }
        // A reader of the segments merged on the fly reads the base's names,
        // checked with what it asked for at the same time. The paths are
        // checked against the segments' once the base's files are (opened
        // Touched without them, when they are touched: CheckPaths).
        const bool touched = scope == CLargeDatabase::Scope::Touched;
        if (touched) {
            if (touch & (CLargeDatabase::PART_LINES | CLargeDatabase::PART_INCLUDES))
                touch |= CLargeDatabase::PART_FILES;
            if (!parts->m_segments.empty() && !parts->Base().Touch(CLargeDatabase::PART_NAMES | touch, error))
                return nullptr;
        }
        if (!parts->CheckMaps(error))
            return nullptr;
        parts->m_files = parts->PartFiles(parts->m_segments.size());
        if ((!touched || (touch & CLargeDatabase::PART_FILES)) && !parts->CheckPaths(error))
            return nullptr;
        return parts;
    }
}

bool CLargeParts::CheckMaps(std::string& error) const
{
    // Positions before increase strictly and lie among the files before: a
    // file is kept once at most, and only one that is there.
    std::uint32_t before = Base().GetSourceFileCount();
    for (const std::unique_ptr<CSegment>& segment : m_segments) {
        std::uint64_t next = 0;
        for (std::uint32_t k = 0; k < segment->fileCount; ++k) {
            const CMergedFile f = segment->File(k);
            if (f.scanned)
                continue;
            if (f.index < next || f.index >= before) {
                error = "A segment of the database names a file that is not there.";
                return false;
            }
            next = std::uint64_t{f.index} + 1;
        }
        before = segment->fileCount;
    }
    return true;
}

bool CLargeParts::CheckPaths(std::string& error) const
{
    std::call_once(m_pathsChecked, [&] { FindPathTwice(m_pathDamage); });
    if (!m_pathDamage.empty())
        error = m_pathDamage;
    return m_pathDamage.empty();
}

bool CLargeParts::FindPathTwice(std::string& error) const
{
    // No path twice: a scan of a file kept as well, or scanned twice.
    // The base's own paths are each once (indexing makes them so): only the
    // few scanned files are looked for among the others, and only the paths
    // of a length some scan has are hashed.
    const std::vector<CPartFile>& files = m_files;
    std::unordered_set<std::string_view> scanned;
    std::vector<bool> lengths;
    for (const CPartFile& f : files)
        if (f.part > 0) {
            const std::string_view path = Part(f.part).GetFilePath(f.index);
            if (!scanned.insert(path).second)
                return NamesAFileTwice(error);
            if (lengths.size() <= path.size())
                lengths.resize(path.size() + 1);
            lengths[path.size()] = true;
        }
    for (const CPartFile& f : files)
        if (f.part == 0) {
            const std::string_view path = Base().GetFilePath(f.index);
            if (path.size() < lengths.size() && lengths[path.size()] && scanned.count(path))
                return NamesAFileTwice(error);
        }
    return true;
}

std::vector<CLargeParts::CPartFile> CLargeParts::PartFiles(std::size_t segments) const
{
    std::vector<CPartFile> files(Base().GetSourceFileCount());
    for (std::uint32_t f = 0; f < files.size(); ++f)
        files[f] = {0, f};
    std::vector<CPartFile> after;
    for (std::uint32_t j = 0; j < m_segments.size() && j < segments; ++j) {
        const CSegment& segment = *m_segments[j];
        after.resize(segment.fileCount);
        for (std::uint32_t k = 0; k < segment.fileCount; ++k) {
            const CMergedFile f = segment.File(k);
            after[k] = f.scanned ? CPartFile{j + 1, f.index} : files[f.index];
        }
        files.swap(after);
    }
    return files;
}

const CLargeDatabase& CLargeParts::Part(std::uint32_t part) const
{
    return part == 0 ? Base() : *m_segments[part - 1]->scans;
}

CLargeFileTable CLargeParts::FileTable() const
{
    CLargeFileTable table;
    for (const CPartFile& f : m_files) {
        const CLargeDatabase& db = Part(f.part);
        table.files.push_back({db.GetFilePath(f.index), db.GetFileSize(f.index), db.GetFileTime(f.index)});
    }
    table.sources = m_segments.empty() ? Base().GetSources() : m_segments.back()->scans->GetSources();
    return table;
}

std::uint64_t CLargeParts::GetSegmentBytes() const
{
    std::uint64_t bytes = 0;
    for (const std::unique_ptr<CSegment>& segment : m_segments)
        bytes += segment->file.size;
    return bytes;
}

bool CLargeParts::NeedsCompaction() const
{
    return m_segments.size() >= COMPACT_SEGMENTS || GetSegmentBytes() * COMPACT_SHARE > m_baseSize;
}

std::unique_ptr<CLargeDatabase> CLargeParts::TakeMerged(unsigned threads, std::string& error)
{
    if (m_segments.empty() && m_pBase) {
        m_pBase->SetOnDisk(m_onDisk);
        return std::move(m_pBase);
    }
    std::unique_ptr<CLargeDatabase> merged = Merged(threads, error);
    m_segments.clear();
    m_pBase.reset();
    m_pLent.reset();
    return merged;
}

std::shared_ptr<const CLargeDatabase> CLargeParts::ShareBase()
{
    if (m_pBase)
        m_pLent = std::move(m_pBase);
    return m_pLent;
}

std::unique_ptr<CLargeDatabase> CLargeParts::Merged(unsigned threads, std::string& error) const
{
    // First the segments' scans alone, applied one after another as the
    // segments were written (they are small): combined holds, in order, the
    // files of the state so far that come from a segment. Then that with the
    // base, in one pass over the base.
    std::vector<CPartFile> state(Base().GetSourceFileCount());
    for (std::uint32_t f = 0; f < state.size(); ++f)
        state[f] = {0, f};
    auto positionsInCombined = [&] {
        std::vector<std::uint32_t> at(state.size(), NO_POSITION);
        for (std::uint32_t p = 0, next = 0; p < state.size(); ++p)
            if (state[p].part > 0)
                at[p] = next++;
        return at;
    };
    std::unique_ptr<CLargeDatabase> combined = MapInMemory(CLargeWriter(), error);
    for (std::uint32_t j = 1; combined && j <= m_segments.size(); ++j) {
        const std::vector<std::uint32_t> at = positionsInCombined();
        std::vector<CPartFile> next;
        std::vector<CMergedFile> map;
        for (std::uint32_t k = 0; k < m_segments[j - 1]->fileCount; ++k) {
            const CMergedFile f = m_segments[j - 1]->File(k);
            next.push_back(f.scanned ? CPartFile{j, f.index} : state[f.index]);
            if (f.scanned)
                map.push_back(f);
            else if (state[f.index].part > 0)
                map.push_back({false, at[f.index]});
        }
        CLargeWriter writer;
        MergeLargeDatabases(*combined, *m_segments[j - 1]->scans, map, writer, threads);
        combined = MapInMemory(writer, error);
        state = std::move(next);
    }
    if (!combined)
        return nullptr;
    const std::vector<std::uint32_t> at = positionsInCombined();
    std::vector<CMergedFile> map(state.size());
    for (std::size_t p = 0; p < state.size(); ++p)
        map[p] = state[p].part == 0 ? CMergedFile{false, state[p].index} : CMergedFile{true, at[p]};
    CLargeWriter writer;
    MergeLargeDatabases(Base(), *combined, map, writer, threads);
    writer.SetSources(m_segments.back()->scans->GetSources());
    std::unique_ptr<CLargeDatabase> merged = MapInMemory(writer, error);
    if (merged)
        merged->SetOnDisk(m_onDisk);
    return merged;
}

bool CLargeParts::WriteMerged(int fd, unsigned threads, std::string& error, std::stop_token stop) const
{
    std::vector<const CLargeDatabase*> parts;
    for (std::uint32_t part = 0; part <= m_segments.size(); ++part)
        parts.push_back(&Part(part));
    std::vector<CFileInPart> files;
    for (const CPartFile& f : m_files)
        files.push_back({f.part, f.index});
    const CSourceInputs& sources = m_segments.empty() ? Base().GetSources() : m_segments.back()->scans->GetSources();
    return WriteMergedParts(parts, files, sources, fd, threads, error, std::move(stop));
}

bool CLargeParts::Append(const CLargeWriter& scans, const std::vector<CMergedFile>& files, const CFileLock& lock,
                         std::string& error)
{
    (void)lock; // held by the caller: no other writer comes between the read and this
    const std::string folder = LargePartsFolder(m_path);
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "Cannot make the folder of the database's segments \"" + folder + "\": " + std::strerror(errno) + ".";
        return false;
    }
    Step();
    std::unordered_set<std::string> keep{MANIFEST_NAME};
    for (std::uint64_t number : m_numbers)
        keep.insert(SegmentName(number));
    RemoveLeftovers(folder, keep);

    // A base whose names or references are damaged gets a segment of
    // version 1, without the table: the change is kept all the same, and a
    // reader tells the damage.
    std::vector<CDroppedRefs> dropped;
    std::string damage;
    const bool counted = CountDropped(files, dropped, damage);

    // The segment, whole in memory (it holds the changed files only), so
    // that the manifest can name its checksum.
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = ::open_memstream(&buffer, &size);
    if (!stream) {
        error = std::string("Cannot make the segment: ") + std::strerror(errno) + ".";
        return false;
    }
    const std::size_t mapBytes = 4 * files.size();
    const std::size_t table = (PARTS_HEADER_SIZE + mapBytes + 7) & ~std::size_t{7};
    const std::size_t offset = table + DROPPED_ENTRY_SIZE * dropped.size();
    std::vector<unsigned char> head(offset, 0);
    std::memcpy(head.data(), SEGMENT_SIGNATURE.data(), 16);
    PutU16(head.data() + 16, counted ? SEGMENT_VERSION : 1);
    PutU32(head.data() + 20, static_cast<std::uint32_t>(files.size()));
    PutU64(head.data() + 24, offset);
    if (counted) {
        PutU64(head.data() + 40, table);
        PutU32(head.data() + 48, static_cast<std::uint32_t>(dropped.size()));
    }
    for (std::size_t k = 0; k < files.size(); ++k)
        PutU32(head.data() + PARTS_HEADER_SIZE + 4 * k, files[k].index | (files[k].scanned ? SCANNED_FILE : 0));
    for (std::size_t k = 0; k < dropped.size(); ++k) {
        PutU32(head.data() + table + DROPPED_ENTRY_SIZE * k, dropped[k].name);
        PutU32(head.data() + table + DROPPED_ENTRY_SIZE * k + 4, dropped[k].count);
    }
    std::string why;
    bool written = std::fwrite(head.data(), 1, head.size(), stream) == head.size() && scans.Write(stream, &why);
    written = std::fclose(stream) == 0 && written;
    std::unique_ptr<char, decltype(&std::free)> owned(buffer, &std::free);
    if (!written) {
        error = "Cannot make the segment: " + (why.empty() ? std::string(std::strerror(errno)) : why) + ".";
        return false;
    }
    unsigned char* bytes = reinterpret_cast<unsigned char*>(buffer);
    PutU64(bytes + 32, size - offset);

    const std::uint64_t number = m_numbers.empty() ? 1 : m_numbers.back() + 1;
    if (!SaveBytes(folder + "/" + SegmentName(number), bytes, size, error))
        return false;
    Step();
    std::vector<CManifest::Entry> entries;
    for (std::size_t s = 0; s < m_segments.size(); ++s)
        entries.push_back({m_numbers[s], m_segments[s]->file.size, XXH3_64bits(m_segments[s]->file.data, m_segments[s]->file.size)});
    entries.push_back({number, size, XXH3_64bits(bytes, size)});
    const std::vector<unsigned char> manifest = ManifestBytes(m_baseSize, m_baseHash, entries);
    if (!SaveBytes(folder + "/" + MANIFEST_NAME, manifest.data(), manifest.size(), error)) {
        ::unlink((folder + "/" + SegmentName(number)).c_str()); // not listed: the database is as it was
        return false;
    }
    Step();
    return true;
}

bool CLargeParts::CountDropped(const std::vector<CMergedFile>& files, std::vector<CDroppedRefs>& dropped,
                               std::string& error) const
{
    // The files of the base before the segment that it does not keep.
    const std::vector<CPartFile>& before = m_files;
    std::vector<char> kept(before.size(), 0);
    for (const CMergedFile& f : files)
        if (!f.scanned && f.index < kept.size())
            kept[f.index] = 1;
    std::vector<char> gone(Base().GetSourceFileCount(), 0);
    bool any = false;
    for (std::size_t p = 0; p < before.size(); ++p)
        if (before[p].part == 0 && !kept[p]) {
            gone[before[p].index] = 1;
            any = true;
        }
    if (!any)
        return true;
    // Its references are needed, which a base opened for its files only does
    // not keep: the base is read again (the same one: the lock is held),
    // unless a reader lent it whole.
    std::unique_ptr<CLargeDatabase> reread;
    if (!m_pLent) {
        reread = CLargeDatabase::Open(m_path.c_str(), error, CLargeDatabase::Scope::Touched);
        if (!reread)
            return false;
        if (reread->GetByteCount() != m_baseSize || GetU64(reread->GetBytes() + 32) != m_baseHash) {
            error = "The database was replaced while its segment was written.";
            return false;
        }
    }
    const CLargeDatabase& base = m_pLent ? *m_pLent : *reread;
    if (!base.Touch(CLargeDatabase::PART_NAMES | CLargeDatabase::PART_REFS, error))
        return false;
    const std::vector<std::uint32_t> counts = CountReferencesIn(base, gone, DefaultThreadCount());
    for (std::uint32_t i = 0; i < counts.size(); ++i)
        if (counts[i] > 0)
            dropped.push_back({i, counts[i]});
    return true;
}

bool CLargeParts::HasDroppedRefs() const
{
    for (const std::unique_ptr<CSegment>& segment : m_segments)
        if (segment->version < 2)
            return false;
    return true;
}

const std::vector<CDroppedRefs>& CLargeParts::DroppedRefs(std::size_t segment) const
{
    return m_segments[segment]->dropped;
}

CDiskSnapshot LargeDatabaseOnDisk(const std::string& path)
{
    CDiskSnapshot files;
    files.Add(path, FileIdentity::Of(path));
    files.Add(ManifestPath(path), FileIdentity::Of(ManifestPath(path)));
    return files;
}

std::unique_ptr<CLargeReader> OpenLargeDatabase(const std::string& path, std::string& error,
                                                CLargeDatabase::Scope scope, unsigned touch,
                                                const std::shared_ptr<const CLargeDatabase>& lend)
{
    std::unique_ptr<CLargeParts> parts = CLargeParts::Open(path, error, scope, touch, lend);
    if (parts && parts->GetSegmentCount() == 0 && lend)
        parts = CLargeParts::Open(path, error, scope, touch); // a base alone is its own, mapped afresh
    if (!parts)
        return nullptr;
    if (parts->GetSegmentCount() == 0)
        return parts->TakeMerged(DefaultThreadCount(), error);
    return CMergedLargeDatabase::Open(std::move(parts), DefaultThreadCount(), error);
}

bool CLargeParts::CheckReferences(std::string& error) const
{
    for (std::uint32_t part = 0; part <= m_segments.size(); ++part)
        if (!Part(part).CheckReferences(error))
            return false;
    return true;
}

bool CompactLargeDatabase(const std::string& path, const CFileLock& lock, unsigned threads, std::string& error,
                          std::stop_token stop)
{
    const auto stopped = [&] {
        if (stop.stop_requested())
            error = "cancelled";
        return stop.stop_requested();
    };
    std::unique_ptr<CLargeParts> parts = CLargeParts::Open(path, error);
    if (!parts || stopped())
        return false;
    if (parts->GetSegmentCount() > 0) {
        // Every reference is decoded and written again: a damaged stream
        // the open checks cannot see would be written on.
        if (!parts->CheckReferences(error))
            return false;
        Step();
        if (stopped())
            return false;
        // Written as it is merged, never held whole. Readers map the file:
        // it is replaced, never rewritten under them. A write stopped part
        // way fails the save, which removes its temporary file.
        std::string why;
        CSafeSave save(path, 0644, CSafeSave::InPlace::NEVER);
        const bool saved = SaveFileSafely(
            save, [&](std::FILE* stream) { return parts->WriteMerged(::fileno(stream), threads, why, stop); },
            &error, &lock);
        if (!saved && stop.stop_requested())
            error = "cancelled";
        else if (!saved && !why.empty())
            error = "Cannot save \"" + path + "\": " + why;
        if (!saved)
            return false;
        Step();
    }
    RemoveLargeParts(path);
    return true;
}

void RemoveLargeParts(const std::string& path)
{
    const std::string folder = LargePartsFolder(path);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    // A manifest of the base now at path stays (another writer may have
    // appended to it since); any other is of a base replaced.
    CManifest manifest;
    std::string error;
    std::uint64_t size = 0, hash = 0;
    if (ReadManifest(folder, manifest, error) && manifest.present && BaseIdentity(path, size, hash)
        && manifest.baseSize == size && manifest.baseHash == hash)
        return;
    RemoveLeftovers(folder, {});
    ::rmdir(folder.c_str()); // stays if the user keeps files of theirs there
}
