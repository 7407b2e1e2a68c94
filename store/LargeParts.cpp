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
// A segment file, "NNNNNNNNNNNNNNNN.seg" (version 1):
//
//   0       16     SIGNATURE "Tessaly Segm" CR LF 0x1A LF
//   16      2      version (1)
//   18      2      zero
//   20      4      F, number of files of the database after the segment
//   24      8      offset of the scans (a multiple of 8, at least 64 + 4 F)
//   32      8      size of the scans in bytes; they end the file
//   40      24     zero
//   64      4*F    the files after the segment, in file-table order, each:
//                  bit 31 set, the file of the scans at the low 31 bits;
//                  clear, the file at that position among the files before
//                  the segment (the base with the segments before it
//                  applied). Positions before increase strictly; the scans'
//                  files come each once, in their order. A file before that
//                  is not named is removed (or replaced by a scan of it).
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
constexpr std::uint16_t PARTS_VERSION = 1;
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
    std::vector<CMergedFile> files;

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
        if (GetU16(p + 16) != PARTS_VERSION) {
            error = "A segment of the database has version " + std::to_string(GetU16(p + 16)) + "; this Tessaly reads version "
                    + std::to_string(PARTS_VERSION) + ".";
            return false;
        }
        const std::uint64_t count = GetU32(p + 20);
        const std::uint64_t offset = GetU64(p + 24);
        const std::uint64_t size = GetU64(p + 32);
        if (offset % 8 != 0 || offset < PARTS_HEADER_SIZE + 4 * count || offset > file.size || size != file.size - offset)
            return damaged();
        std::string why;
        scans = CLargeDatabase::FromMemory(p + offset, static_cast<std::size_t>(size), why);
        if (!scans) {
            error = "A segment of the database is damaged: " + why;
            return false;
        }
        files.resize(count);
        std::uint32_t nextScan = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t v = GetU32(p + PARTS_HEADER_SIZE + 4 * k);
            const bool scanned = v & SCANNED_FILE;
            files[k] = {scanned, v & ~SCANNED_FILE};
            // Each scanned file once, in order: a scan named twice or never
            // would give a database no index gives.
            if (scanned && files[k].index != nextScan++)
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
                                               CLargeDatabase::Scope scope)
{
    const std::string folder = LargePartsFolder(path);
    // A compaction may replace the base and remove the folder while this
    // reads: then the base read is not the one at path, and it reads again.
    for (int attempt = 0;; ++attempt) {
        struct stat before, after;
        const bool statted = ::stat(path.c_str(), &before) == 0;
        std::unique_ptr<CLargeParts> parts(new CLargeParts);
        parts->m_path = path;
        parts->m_pBase = CLargeDatabase::Open(path.c_str(), error, scope);
        if (!parts->m_pBase)
            return nullptr;
        parts->m_baseSize = parts->m_pBase->GetByteCount();
        parts->m_baseHash = GetU64(parts->m_pBase->GetBytes() + 32);
        // Seen before it is read: a manifest written in between reads as a
        // change later, and the reader opens the database again.
        parts->m_onDisk = parts->m_pBase->OnDisk();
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
        if (!parts->CheckMaps(error))
            return nullptr;
        return parts;
    }
}

bool CLargeParts::CheckMaps(std::string& error) const
{
    // Positions before increase strictly and lie among the files before: a
    // file is kept once at most, and only one that is there.
    std::uint32_t before = m_pBase->GetSourceFileCount();
    for (const std::unique_ptr<CSegment>& segment : m_segments) {
        std::uint64_t next = 0;
        for (const CMergedFile& f : segment->files) {
            if (f.scanned)
                continue;
            if (f.index < next || f.index >= before) {
                error = "A segment of the database names a file that is not there.";
                return false;
            }
            next = std::uint64_t{f.index} + 1;
        }
        before = static_cast<std::uint32_t>(segment->files.size());
    }
    // And no path twice: a scan of a file kept as well (a base alone has
    // none of its own).
    if (m_segments.empty())
        return true;
    const CLargeFileTable table = FileTable();
    std::unordered_set<std::string_view> paths;
    paths.reserve(table.files.size());
    for (const CLargeFileTable::CFile& f : table.files)
        if (!paths.insert(f.path).second) {
            error = "A segment of the database names a file twice.";
            return false;
        }
    return true;
}

std::vector<CLargeParts::CPartFile> CLargeParts::PartFiles(std::size_t segments) const
{
    std::vector<CPartFile> files(m_pBase->GetSourceFileCount());
    for (std::uint32_t f = 0; f < files.size(); ++f)
        files[f] = {0, f};
    for (std::uint32_t j = 0; j < m_segments.size() && j < segments; ++j) {
        std::vector<CPartFile> after;
        after.reserve(m_segments[j]->files.size());
        for (const CMergedFile& f : m_segments[j]->files)
            after.push_back(f.scanned ? CPartFile{j + 1, f.index} : files[f.index]);
        files = std::move(after);
    }
    return files;
}

const CLargeDatabase& CLargeParts::Part(std::uint32_t part) const
{
    return part == 0 ? *m_pBase : *m_segments[part - 1]->scans;
}

CLargeFileTable CLargeParts::FileTable() const
{
    CLargeFileTable table;
    for (const CPartFile& f : PartFiles()) {
        const CLargeDatabase& db = Part(f.part);
        table.files.push_back({db.GetFilePath(f.index), db.GetFileSize(f.index), db.GetFileTime(f.index)});
    }
    table.sources = m_segments.empty() ? m_pBase->GetSources() : m_segments.back()->scans->GetSources();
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
    if (m_segments.empty()) {
        m_pBase->SetOnDisk(m_onDisk);
        return std::move(m_pBase);
    }
    // First the segments' scans alone, applied one after another as the
    // segments were written (they are small): combined holds, in order, the
    // files of the state so far that come from a segment. Then that with the
    // base, in one pass over the base.
    std::vector<CPartFile> state(m_pBase->GetSourceFileCount());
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
        for (const CMergedFile& f : m_segments[j - 1]->files) {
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
    MergeLargeDatabases(*m_pBase, *combined, map, writer, threads);
    writer.SetSources(m_segments.back()->scans->GetSources());
    std::unique_ptr<CLargeDatabase> merged = MapInMemory(writer, error);
    if (merged)
        merged->SetOnDisk(m_onDisk);
    m_segments.clear();
    m_pBase.reset();
    return merged;
}

std::unique_ptr<CLargeDatabase> CLargeParts::MergeLastOnto(const CLargeDatabase& shown, unsigned threads,
                                                           std::string& error) const
{
    if (m_segments.empty())
        return nullptr;
    const std::vector<CPartFile> before = PartFiles(m_segments.size() - 1);
    if (before.size() != shown.GetSourceFileCount())
        return nullptr;
    for (std::uint32_t f = 0; f < before.size(); ++f) {
        const CLargeDatabase& part = Part(before[f].part);
        const std::uint32_t i = before[f].index;
        if (part.GetFilePath(i) != shown.GetFilePath(f) || part.GetFileSize(i) != shown.GetFileSize(f)
            || part.GetFileTime(i) != shown.GetFileTime(f))
            return nullptr;
    }
    const CSegment& last = *m_segments.back();
    CLargeWriter writer;
    MergeLargeDatabases(shown, *last.scans, last.files, writer, threads);
    writer.SetSources(last.scans->GetSources());
    std::unique_ptr<CLargeDatabase> merged = MapInMemory(writer, error);
    if (merged)
        merged->SetOnDisk(m_onDisk);
    return merged;
}

bool CLargeParts::WriteMerged(int fd, unsigned threads, std::string& error) const
{
    std::vector<const CLargeDatabase*> parts;
    for (std::uint32_t part = 0; part <= m_segments.size(); ++part)
        parts.push_back(&Part(part));
    std::vector<CFileInPart> files;
    for (const CPartFile& f : PartFiles())
        files.push_back({f.part, f.index});
    const CSourceInputs& sources = m_segments.empty() ? m_pBase->GetSources() : m_segments.back()->scans->GetSources();
    return WriteMergedParts(parts, files, sources, fd, threads, error);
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
    const std::size_t offset = (PARTS_HEADER_SIZE + mapBytes + 7) & ~std::size_t{7};
    std::vector<unsigned char> head(offset, 0);
    std::memcpy(head.data(), SEGMENT_SIGNATURE.data(), 16);
    PutU16(head.data() + 16, PARTS_VERSION);
    PutU32(head.data() + 20, static_cast<std::uint32_t>(files.size()));
    PutU64(head.data() + 24, offset);
    for (std::size_t k = 0; k < files.size(); ++k)
        PutU32(head.data() + PARTS_HEADER_SIZE + 4 * k, files[k].index | (files[k].scanned ? SCANNED_FILE : 0));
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

CDiskSnapshot LargeDatabaseOnDisk(const std::string& path)
{
    CDiskSnapshot files;
    files.Add(path, FileIdentity::Of(path));
    files.Add(ManifestPath(path), FileIdentity::Of(ManifestPath(path)));
    return files;
}

std::unique_ptr<CLargeDatabase> OpenLargeDatabase(const std::string& path, std::string& error,
                                                  CLargeDatabase::Scope scope)
{
    std::unique_ptr<CLargeParts> parts = CLargeParts::Open(path, error, scope);
    if (parts && parts->GetSegmentCount() > 0 && scope != CLargeDatabase::Scope::Whole)
        parts = CLargeParts::Open(path, error); // the merge reads all of the base: checked whole
    return parts ? parts->TakeMerged(DefaultThreadCount(), error) : nullptr;
}

bool CLargeParts::CheckReferences(std::string& error) const
{
    for (std::uint32_t part = 0; part <= m_segments.size(); ++part)
        if (!Part(part).CheckReferences(error))
            return false;
    return true;
}

bool CompactLargeDatabase(const std::string& path, const CFileLock& lock, unsigned threads, std::string& error)
{
    std::unique_ptr<CLargeParts> parts = CLargeParts::Open(path, error);
    if (!parts)
        return false;
    if (parts->GetSegmentCount() > 0) {
        // Every reference is decoded and written again: a damaged stream
        // the open checks cannot see would be written on.
        if (!parts->CheckReferences(error))
            return false;
        Step();
        // Written as it is merged, never held whole. Readers map the file:
        // it is replaced, never rewritten under them.
        std::string why;
        CSafeSave save(path, 0644, CSafeSave::InPlace::NEVER);
        const bool saved = SaveFileSafely(
            save, [&](std::FILE* stream) { return parts->WriteMerged(::fileno(stream), threads, why); }, &error,
            &lock);
        if (!saved && !why.empty())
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
