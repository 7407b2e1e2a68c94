// Reading the large .vxr database file.
//
// All integers are little-endian. The file is a header, a section table and
// the sections, each starting on an 8-byte boundary (zero bytes between).
//
//   OFFSET  SIZE   DESCRIPTION
//   0       16     SIGNATURE "Tessaly XRef" CR LF 0x1A LF
//   16      2      major version (3): a reader takes 3 and 2 and refuses any
//                  other (version 2 kept each line start in 4 bytes and gave
//                  every reference's scope a varint of its own; version 1
//                  wrote each reference's scope whole, not against the one before)
//   18      2      minor version (1): a later minor only adds sections, with
//                  ids this reader does not know and skips (minor 0 had no
//                  SOURCES section; such a file still opens)
//   20      4      S, number of sections (at most 64)
//   24      8      size of the whole file in bytes
//   32      8      XXH3-64 of bytes 0 .. 63 + 32*S, this field taken as zero
//   40      24     zero
//   64      32*S   section table, one entry per section, each id once:
//                    0   4  id (below)
//                    4   4  zero
//                    8   8  offset of the section in the file
//                    16  8  size in bytes
//                    24  8  XXH3-64 of the section's bytes
//
// Sections of version 3 (ids 1..8 are always present, possibly empty; 9
// since minor 1, never in version 2):
//
//   1 FILES   F records of 40 bytes, in file-table order (position = file index):
//               0   8  offset of the path in PATHS
//               8   4  length of the path (PATHS holds a 0x00 after it)
//               12  4  M, number of line starts
//               16  8  offset in LINES of the file's line-start stream (version
//                      2: index in LINES of the first of its 4-byte starts);
//                      streams follow one another in file order
//               24  8  size of the file in bytes when it was indexed
//               32  8  modification time, signed nanoseconds since 1970
//   2 PATHS   the paths, each followed by 0x00
//   3 LINES   the offsets at which lines 1, 2, ... of each file begin, one
//             stream a file: its M starts cut into blocks of 64; when M > 64
//             the stream begins with the byte offsets (4 bytes each, from the
//             stream's start) of blocks 1, 2, ...; in a block the first start
//             is a varint, each other one the varint of its difference to the
//             one before (version 2: 4 bytes each, M per file, file after file)
//   4 NAMES   N records of 16 bytes, in strictly increasing byte order of the
//             texts (bytes unsigned, a prefix first):
//               0   4  offset of the text in TEXTS
//               4   4  offset of the name's reference stream in REFS; streams
//                      follow one another in name order
//               8   4  R, number of references (below 2^31)
//               12  2  length of the text (TEXTS holds a 0x00 after it)
//               14  2  flags: bit 0, every reference carries kind and scope
//   5 TEXTS   the names' texts, each followed by 0x00
//   6 REFS    the reference streams. A name's R references, in file order,
//             then line order, are cut into blocks of 64. When R > 64 the
//             stream begins with the byte offsets (4 bytes each, from the
//             stream's start) of blocks 1, 2, ...; block 0 follows the table.
//             In a block each reference is varints (7 bits a byte, low bits
//             first, high bit set on all bytes but the last):
//               the first of a block:  file, line
//               the others:            v; v even: same file, line += v / 2
//                                      v odd: file += v / 2 + 1, then line
//             and with flag bit 0 after each reference:
//                                      (kind | defKind << 2) << 1 | c (kind:
//                                      0 use, 1 definition, 2 declaration;
//                                      defKind: what a definition defines,
//                                      0 unknown, the values of DefKind in
//                                      scanner/CClassifier.h; on a use,
//                                      DK_CALL_USE (12) marks a call); its
//                                      scope, the name position of the
//                                      enclosing function or none, is that
//                                      of the reference before in the block
//                                      (none before the first) when c is 0,
//                                      else a varint s follows: 0 none, else
//                                      the position + 1 (version 2: kind |
//                                      defKind << 2, then always s: 0 the
//                                      same, 1 none, else the position + 2)
//   7 INCLUDES  records of 20 bytes, the include directives, by file then line:
//               0   4  file index
//               4   4  0-based line
//               8   4  offset of the included name in INCLUDE_TEXTS
//               12  4  its length (INCLUDE_TEXTS holds a 0x00 after it)
//               16  4  index of the file it resolved to, or FFFFFFFF for none
//   8 INCLUDE_TEXTS  the included names, each followed by 0x00
//   9 SOURCES  what the database was built from; empty (or missing) when its
//             files are its inputs and were read the default way (I is 0
//             when its files are its inputs):
//               0   4  flags: bit 0, Git's ignore rules apply inside a work tree;
//                      bit 1, .h files were read as C++ (a reader that does
//                      not know a bit ignores it)
//               4   4  I, number of inputs
//               8   4  T, number of file types
//               12     I inputs, each a kind byte ('F' a file, 'D' a folder)
//                      and an absolute path, then T file types (shell
//                      patterns); each text followed by 0x00, nothing after
//
// Nothing is trusted: the header's checksum and every section's place at
// open, each section's checksum and every offset and length against its
// section, the order of the names and every record's counts when its part
// is first touched (a count of line starts or references against its own
// stream's bytes and block table, so that nothing made of counts outgrows
// the file), with one message per kind of damage. What
// the checks cannot see without decoding every reference (a stream that
// lies inside its own bytes) decodes to file and line values kept within
// the database, never outside the mapping.
#include "store/CLargeDatabase.h"

#include "platform/core/ParallelFor.h"
#include "platform/core/MappingGuard.h"
#include "platform/core/RegularFile.h"
#include "store/LargeFormat.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace large_format;

namespace {

const char* SectionName(std::uint32_t id)
{
    static const char* const names[] = {"?",          "files",    "paths",         "line starts", "names",
                                        "name texts", "references", "includes", "include texts", "sources"};
    return id <= SECTION_COUNT ? names[id] : "?";
}

/// Whether [offset, offset + length] lies in a section of size bytes and
/// ends on a 0x00 (the terminator after a text).
bool HoldsText(const unsigned char* data, std::size_t size, std::uint64_t offset, std::uint64_t length)
{
    return offset <= size && length < size - offset && data[offset + length] == 0;
}

} // namespace

CLargeDatabase::CLargeDatabase()
{
    static std::atomic<std::uint64_t> s_nStamps{0};
    m_nStamp = ++s_nStamps; // never 0
}

CLargeDatabase::~CLargeDatabase()
{
    if (m_bMapped && m_size) {
        UnguardMapping(m_data);
        ::munmap(const_cast<unsigned char*>(m_data), m_size);
    }
}

bool CLargeDatabase::IsLargeDatabaseFile(const char* path)
{
    int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    char head[SIGNATURE.size()];
    const bool large = ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head)
                       && std::string_view(head, sizeof head) == SIGNATURE;
    ::close(fd);
    return large;
}

std::unique_ptr<CLargeDatabase> CLargeDatabase::Open(const char* path, std::string& error, Scope scope)
{
    std::string reason;
    int fd = OpenRegularFile(path, &reason); // a FIFO would block here, a device never end
    if (fd < 0) {
        error = "The database file cannot be opened: " + reason + ".";
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = "The database file cannot be examined: " + std::string(std::strerror(errno)) + ".";
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<CLargeDatabase> db(new CLargeDatabase);
    db->m_bFileTableOnly = scope == Scope::FileTable;
    db->m_size = static_cast<std::size_t>(st.st_size);
    if (db->m_size > 0) {
        void* map = ::mmap(nullptr, db->m_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) {
            error = "The database file cannot be mapped into memory: " + std::string(std::strerror(errno)) + ".";
            ::close(fd);
            return nullptr;
        }
        db->m_data = static_cast<const unsigned char*>(map);
        db->m_bMapped = true;
        // Cut short or rewritten by another program, a read says so instead of crashing.
        GuardMapping(map, db->m_size, path);
    }
    db->m_onDisk.Add(path, FileIdentity::Of(st));
    db->m_path = path;
    db->m_seen = CCheckedFile::Of(st, 0); // the header's checksum once it is checked
    ::close(fd); // the mapping keeps the file
    if (!db->Check(error, scope))
        return nullptr;
    return db;
}

std::unique_ptr<CLargeDatabase> CLargeDatabase::FromMemory(const unsigned char* data, std::size_t size,
                                                           std::string& error)
{
    std::unique_ptr<CLargeDatabase> db(new CLargeDatabase);
    db->m_data = data;
    db->m_size = size;
    if (!db->Check(error, Scope::Whole))
        return nullptr;
    return db;
}

bool CLargeDatabase::Check(std::string& error, Scope scope)
{
    if (!CheckLayout(error))
        return false;
    if (scope == Scope::FileTable)
        return CheckFiles(error) && CheckSources(error);
    m_bRecordsOnRead = scope == Scope::Touched;
    if (!m_path.empty()) {
        m_seen.headerHash = GetU64(m_data + 32);
        m_onRecord = RecordedSoundParts(m_path, m_seen) & PART_ALL;
    }
    if (!HashIsRight(SECTION_SOURCES)) {
        error = "The database file is damaged: the checksum of its " + std::string(SectionName(SECTION_SOURCES))
                + " section is wrong.";
        return false;
    }
    if (!CheckSources(error))
        return false;
    return scope == Scope::Touched || Touch(PART_ALL, error);
}

bool CLargeDatabase::CheckLayout(std::string& error)
{
    auto fail = [&](std::string message) {
        error = std::move(message);
        return false;
    };
    if (m_size < SIGNATURE.size() || std::memcmp(m_data, SIGNATURE.data(), SIGNATURE.size()) != 0)
        return fail("The file is not a large database (its signature is wrong).");
    if (m_size < HEADER_SIZE)
        return fail("The database file ends early, inside its header.");
    m_major = GetU16(m_data + 16);
    if (m_major < OLDEST_MAJOR_VERSION || m_major > MAJOR_VERSION)
        return fail("The database file has format version " + std::to_string(m_major) + "; this Tessaly reads versions "
                    + std::to_string(OLDEST_MAJOR_VERSION) + " to " + std::to_string(MAJOR_VERSION) + ".");
    const std::uint32_t nSections = GetU32(m_data + 20);
    if (nSections > MAX_SECTIONS)
        return fail("The database file's section table is damaged (" + std::to_string(nSections) + " sections).");
    const std::size_t tableEnd = HEADER_SIZE + SECTION_ENTRY_SIZE * nSections;
    const std::uint64_t statedSize = GetU64(m_data + 24);
    if (m_size < tableEnd || m_size < statedSize)
        return fail("The database file ends early: it has " + std::to_string(m_size) + " of its "
                    + std::to_string(std::max<std::uint64_t>(statedSize, tableEnd)) + " bytes.");
    {
        std::vector<unsigned char> head(m_data, m_data + tableEnd);
        std::memset(head.data() + 32, 0, 8);
        if (XXH3_64bits(head.data(), head.size()) != GetU64(m_data + 32))
            return fail("The database file's header is damaged (its checksum is wrong).");
    }
    if (m_size != statedSize)
        return fail("The database file is longer than it says (" + std::to_string(m_size) + " bytes, not "
                    + std::to_string(statedSize) + ").");

    Span* const spans[SECTION_COUNT + 1] = {nullptr,  &m_files, &m_paths,    &m_lines,        &m_names,
                                             &m_texts, &m_refs,  &m_includes, &m_includeTexts, &m_sources};
    // Only what the file table needs is checked, and only that is kept.
    auto wanted = [&](std::uint32_t id) {
        return !m_bFileTableOnly || id == SECTION_FILES || id == SECTION_PATHS || id == SECTION_SOURCES;
    };
    bool seen[SECTION_COUNT + 1] = {};
    for (std::uint32_t s = 0; s < nSections; ++s) {
        const unsigned char* e = m_data + HEADER_SIZE + SECTION_ENTRY_SIZE * s;
        const std::uint32_t id = GetU32(e);
        const std::uint64_t offset = GetU64(e + 8);
        const std::uint64_t size = GetU64(e + 16);
        if (offset < tableEnd || offset > m_size || size > m_size - offset)
            return fail("The database file's " + std::string(SectionName(id)) + " section lies outside the file.");
        if (id == 0 || id > SECTION_COUNT)
            continue; // a section of a later minor version
        if (seen[id])
            return fail("The database file's section table names the " + std::string(SectionName(id))
                        + " section twice.");
        seen[id] = true;
        if (!wanted(id))
            continue;
        *spans[id] = Span{m_data + offset, static_cast<std::size_t>(size)};
        m_entries[id] = e;
    }
    for (std::uint32_t id = 1; id <= REQUIRED_SECTIONS; ++id)
        if (!seen[id])
            return fail("The database file has no " + std::string(SectionName(id)) + " section.");

    struct RecordSection {
        const Span& span;
        std::size_t recordSize;
        std::uint32_t id;
    };
    // Version 2's line starts are records of 4 bytes; later ones, streams.
    const std::size_t lineRecord = m_major == 2 ? 4 : 1;
    for (const RecordSection& r : {RecordSection{m_files, FILE_RECORD_SIZE, SECTION_FILES},
                                   RecordSection{m_names, NAME_RECORD_SIZE, SECTION_NAMES},
                                   RecordSection{m_lines, lineRecord, SECTION_LINES},
                                   RecordSection{m_includes, INCLUDE_RECORD_SIZE, SECTION_INCLUDES}})
        if (r.span.size % r.recordSize != 0 || (r.recordSize > 1 && r.span.size / r.recordSize > 0xFFFFFFFFu))
            return fail("The database file's " + std::string(SectionName(r.id))
                        + " section does not hold whole records.");
    m_nFiles = static_cast<std::uint32_t>(m_files.size / FILE_RECORD_SIZE);
    m_nNames = static_cast<std::uint32_t>(m_names.size / NAME_RECORD_SIZE);
    m_nIncludes = static_cast<std::uint32_t>(m_includes.size / INCLUDE_RECORD_SIZE);
    if (m_bFileTableOnly) {
        // What a refresh reads of the file is small: checked at once.
        for (std::uint32_t id : {SECTION_FILES, SECTION_PATHS, SECTION_SOURCES})
            if (!HashIsRight(id))
                return fail("The database file is damaged: the checksum of its " + std::string(SectionName(id))
                            + " section is wrong.");
    }
    return true;
}

bool CLargeDatabase::HashIsRight(std::uint32_t id) const
{
    const unsigned char* e = m_entries[id];
    return !e || XXH3_64bits(m_data + GetU64(e + 8), GetU64(e + 16)) == GetU64(e + 24);
}

bool CLargeDatabase::Touch(unsigned parts, std::string& error) const
{
    return TouchParts(parts, error, true);
}

bool CLargeDatabase::CheckWhole(std::string& error) const
{
    return TouchParts(PART_ALL, error, false);
}

bool CLargeDatabase::TouchParts(unsigned parts, std::string& error, bool trustRecord) const
{
    // A part needs what it points into: line starts their files, references
    // their names.
    if (parts & PART_LINES)
        parts |= PART_FILES;
    if (parts & PART_REFS)
        parts |= PART_NAMES;
    std::lock_guard guard(m_touchLock);
    if (!m_damage.empty()) {
        error = m_damage;
        return false;
    }
    parts &= ~m_touched | (trustRecord ? 0 : m_trusted);
    if (parts == 0)
        return true;
    // The parts a record vouches for are not hashed (unless asked to be).
    const unsigned trusted = trustRecord ? parts & m_onRecord : 0;
    const unsigned hashed = parts & ~trusted;
    struct PartSections {
        unsigned part;
        std::uint32_t ids[2];
    };
    static constexpr PartSections SECTIONS[] = {
        {PART_FILES, {SECTION_FILES, SECTION_PATHS}},  {PART_LINES, {SECTION_LINES, 0}},
        {PART_NAMES, {SECTION_NAMES, SECTION_TEXTS}},  {PART_REFS, {SECTION_REFS, 0}},
        {PART_INCLUDES, {SECTION_INCLUDES, SECTION_INCLUDE_TEXTS}}};
    std::vector<std::uint32_t> ids;
    for (const PartSections& p : SECTIONS)
        if (hashed & p.part)
            for (std::uint32_t id : p.ids)
                if (id != 0)
                    ids.push_back(id);
    // The sections' checksums, each on a thread of its own: a part is read
    // once, at the speed of its largest section. A small file (a segment's
    // scans) is read on this thread: starting threads would cost more.
    std::vector<char> wrong(ids.size(), 0);
    const unsigned threads = m_size < (std::size_t{1} << 20) ? 1 : DefaultThreadCount();
    ParallelFor(ids.size(), threads, [&](std::size_t k) { wrong[k] = !HashIsRight(ids[k]); });
    std::string damage;
    for (std::size_t k = 0; k < ids.size() && damage.empty(); ++k)
        if (wrong[k])
            damage = "The database file is damaged: the checksum of its " + std::string(SectionName(ids[k]))
                     + " section is wrong.";
    // Opened Touched, the files, line starts and names a record vouches for
    // are checked record by record as they are read, not all at once: the
    // bounds that keep a reader within the file hold either way.
    const unsigned onRead = m_bRecordsOnRead ? trusted & (PART_FILES | PART_LINES | PART_NAMES) : 0;
    if (damage.empty() && (parts & PART_FILES) && !(onRead & PART_FILES))
        CheckFiles(damage);
    if (damage.empty() && (parts & PART_LINES) && !(onRead & PART_LINES))
        CheckLines(damage);
    if (damage.empty() && (parts & PART_NAMES) && !(onRead & PART_NAMES))
        CheckNames(damage);
    if (damage.empty() && (parts & PART_INCLUDES))
        CheckIncludes(damage);
    if (!damage.empty()) {
        m_damage = error = damage;
        return false;
    }
    auto bits = [](std::uint32_t n) { return std::make_unique<std::atomic<std::uint64_t>[]>((n + 63) / 64); };
    if ((onRead & PART_FILES) && !m_pathsSound)
        m_pathsSound = bits(m_nFiles);
    if ((onRead & PART_LINES) && !m_linesSound)
        m_linesSound = bits(m_nFiles);
    if ((onRead & PART_NAMES) && !m_namesSound) {
        m_namesSound = bits(m_nNames);
        m_streamsSound = bits(m_nNames);
    }
    m_touched |= parts;
    m_trusted = (m_trusted & ~hashed) | trusted;
    if (hashed & ~m_onRecord) {
        m_onRecord |= hashed;
        RecordSoundParts(m_path, m_seen, m_onRecord);
    }
    return true;
}

bool CLargeDatabase::CheckFiles(std::string& error) const
{
    for (std::uint32_t f = 0; f < m_nFiles; ++f)
        if (const char* damage = CheckFilePath(f)) {
            error = damage;
            return false;
        }
    return true;
}

const char* CLargeDatabase::CheckFilePath(std::uint32_t f) const
{
    const unsigned char* r = FileRecord(f);
    if (!HoldsText(m_paths.data, m_paths.size, GetU64(r), GetU32(r + 8)))
        return "A file entry of the database file names a path outside its paths section.";
    return nullptr;
}

bool CLargeDatabase::CheckLines(std::string& error) const
{
    for (std::uint32_t f = 0; f < m_nFiles; ++f)
        if (const char* damage = CheckFileLines(f)) {
            error = damage;
            return false;
        }
    return true;
}

const char* CLargeDatabase::CheckFileLines(std::uint32_t f) const
{
    // Version 2 counts line starts of 4 bytes; a later one bytes of streams,
    // of which every start takes at least one and a block table four a block.
    const std::uint64_t available = m_major == 2 ? m_lines.size / 4 : m_lines.size;
    const unsigned char* r = FileRecord(f);
    const std::uint64_t first = GetU64(r + 16);
    const std::uint32_t count = GetU32(r + 12);
    // A file's starts end where the next file's begin: the counts of all
    // files together are held by the section's bytes. The next file's
    // beginning is checked with this one's, which reads up to it, however
    // the next one is checked (on its own when read, as a record's word has it).
    const std::uint64_t end = f + 1 == m_nFiles ? available : GetU64(FileRecord(f + 1) + 16);
    const std::uint64_t least = m_major == 2 ? count : LeastLineStartBytes(count);
    if (end > available || first > end || least > end - first
        || (m_major > 2 && !BlockTableHolds(m_lines.data + first, end - first, count, LINE_BLOCK)))
        return "A file entry of the database file counts more line starts than the file holds.";
    return nullptr;
}

template <class Fn>
bool CLargeDatabase::SoundOnRead(const std::unique_ptr<std::atomic<std::uint64_t>[]>& bits, std::uint32_t i,
                                 std::uint32_t count, Fn check) const
{
    if (!bits || i >= count)
        return true;
    const std::uint64_t mask = std::uint64_t{1} << (i % 64);
    std::atomic<std::uint64_t>& word = bits[i / 64];
    if (word.load(std::memory_order_relaxed) & mask)
        return true;
    if (const char* damage = check()) {
        KeepDamage(damage);
        return false;
    }
    word.fetch_or(mask, std::memory_order_relaxed);
    return true;
}

bool CLargeDatabase::NameSound(std::uint32_t i) const
{
    return SoundOnRead(m_namesSound, i, m_nNames, [&] { return CheckNameRecord(i); });
}

bool CLargeDatabase::RefsSound(std::uint32_t i) const
{
    return NameSound(i) && SoundOnRead(m_streamsSound, i, m_nNames, [&] { return CheckNameStream(i); });
}

bool CLargeDatabase::FileLinesSound(std::uint32_t f) const
{
    return SoundOnRead(m_linesSound, f, m_nFiles, [&] { return CheckFileLines(f); });
}

bool CLargeDatabase::FilePathSound(std::uint32_t f) const
{
    return SoundOnRead(m_pathsSound, f, m_nFiles, [&] { return CheckFilePath(f); });
}

void CLargeDatabase::KeepDamage(const char* damage) const
{
    std::lock_guard guard(m_touchLock);
    if (m_damage.empty())
        m_damage = damage;
}

bool CLargeDatabase::CheckNames(std::string& error) const
{
    // In chunks on all cores; the first damage in name order is the one told.
    constexpr std::uint32_t CHUNK = 1 << 16;
    const std::size_t chunks = (m_nNames + CHUNK - 1) / CHUNK;
    std::vector<std::string> errors(chunks);
    ParallelFor(chunks, DefaultThreadCount(), [&](std::size_t c) {
        const std::uint32_t end = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_nNames, (c + 1) * std::uint64_t{CHUNK}));
        for (std::uint32_t i = static_cast<std::uint32_t>(c * CHUNK); i < end; ++i)
            if (const char* damage = CheckName(i)) {
                errors[c] = damage;
                return;
            }
    });
    for (const std::string& e : errors)
        if (!e.empty()) {
            error = e;
            return false;
        }
    return true;
}

const char* CLargeDatabase::CheckName(std::uint32_t i) const
{
    const char* damage = CheckNameRecord(i);
    return damage ? damage : CheckNameStream(i);
}

const char* CLargeDatabase::CheckNameRecord(std::uint32_t i) const
{
    const unsigned char* r = NameRecord(i);
    if (!HoldsText(m_texts.data, m_texts.size, GetU32(r), GetU16(r + 12)))
        return "A name of the database file lies outside its name texts section.";
    // The previous name's text was checked by the same rule (in this or the
    // chunk before): both are whole here.
    if (i > 0) {
        const unsigned char* p = NameRecord(i - 1);
        if (!HoldsText(m_texts.data, m_texts.size, GetU32(p), GetU16(p + 12)))
            return "A name of the database file lies outside its name texts section.";
        if (!(TextOf(i - 1) < TextOf(i)))
            return "The names in the database file are not in increasing order.";
    }
    const std::uint32_t refs = GetU32(r + 4);
    const std::uint32_t count = GetU32(r + 8);
    if ((i > 0 && refs < GetU32(NameRecord(i - 1) + 4)) || refs > m_refs.size)
        return "A name's references lie outside the references section of the database file.";
    if (i + 1 < m_nNames) {
        const std::uint32_t next = GetU32(NameRecord(i + 1) + 4);
        if (next < refs || next > m_refs.size)
            return "A name's references lie outside the references section of the database file.";
    }
    // Every reference takes at least one byte, and a block table four per block.
    const Span stream = RefStream(i);
    const std::uint64_t blocks = (std::uint64_t{count} + REF_BLOCK - 1) / REF_BLOCK;
    const std::uint64_t least = count + (blocks > 1 ? 4 * (blocks - 1) : 0);
    if (count > 0x7FFFFFFFu || stream.size < least || (count > 0 && m_nFiles == 0))
        return "A name's reference count in the database file does not match its references.";
    return nullptr;
}

const char* CLargeDatabase::CheckNameStream(std::uint32_t i) const
{
    // After CheckNameRecord(i): the stream lies within the section.
    if (!BlockTableHolds(RefStream(i).data, RefStream(i).size, GetU32(NameRecord(i) + 8), REF_BLOCK))
        return "A name's reference blocks lie outside its references in the database file.";
    return nullptr;
}

bool CLargeDatabase::CheckIncludes(std::string& error) const
{
    for (std::uint32_t k = 0; k < m_nIncludes; ++k) {
        const unsigned char* r = m_includes.data + INCLUDE_RECORD_SIZE * k;
        const std::uint32_t resolved = GetU32(r + 16);
        if (GetU32(r) >= m_nFiles || (resolved != NO_POSITION && resolved >= m_nFiles)
            || !HoldsText(m_includeTexts.data, m_includeTexts.size, GetU32(r + 8), GetU32(r + 12))) {
            error = "An include entry of the database file names a file or text it does not hold.";
            return false;
        }
    }
    return true;
}

bool CLargeDatabase::CheckSources(std::string& error)
{
    if (m_sources.size == 0)
        return true; // the files are the inputs
    auto fail = [&] {
        error = "The database file's list of the folders it was built from is damaged.";
        return false;
    };
    if (m_sources.size < SOURCES_HEAD_SIZE)
        return fail();
    const unsigned char* p = m_sources.data;
    const std::uint32_t flags = GetU32(p);
    const std::uint64_t inputs = GetU32(p + 4);
    const std::uint64_t types = GetU32(p + 8);
    // Every text takes at least its terminator: counts past the bytes are damage.
    if (inputs + types > m_sources.size)
        return fail();
    std::size_t at = SOURCES_HEAD_SIZE;
    auto text = [&](std::string& out) {
        const void* nul = std::memchr(p + at, 0, m_sources.size - at);
        if (!nul)
            return false;
        const std::size_t end = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - p);
        out.assign(reinterpret_cast<const char*>(p + at), end - at);
        at = end + 1;
        return true;
    };
    m_sourceInputs.gitRules = flags & SOURCES_GIT_RULES;
    m_sourceInputs.headersCpp = flags & SOURCES_HEADERS_CPP;
    std::string item;
    for (std::uint64_t k = 0; k < inputs; ++k) {
        if (!text(item) || item.size() < 2 || (item[0] != SOURCE_FILE && item[0] != SOURCE_FOLDER) || item[1] != '/')
            return fail();
        m_sourceInputs.inputs.push_back({item[0] == SOURCE_FOLDER, item.substr(1)});
    }
    for (std::uint64_t k = 0; k < types; ++k) {
        if (!text(item))
            return fail();
        m_sourceInputs.types.push_back(item);
    }
    if (at != m_sources.size)
        return fail();
    return true;
}

CLargeDatabase::CRefBytes CLargeDatabase::GetRefBytes(std::uint32_t i) const
{
    if (!RefsSound(i))
        return {nullptr, 0, false};
    const Span stream = RefStream(i);
    return {stream.data, stream.size, (GetU16(NameRecord(i) + 14) & NAME_HAS_ATTRIBUTES) != 0};
}

bool CLargeDatabase::IsCurrentVersion() const
{
    return m_major == MAJOR_VERSION;
}

std::pair<const unsigned char*, std::size_t> CLargeDatabase::GetLineStream(std::uint32_t f) const
{
    // The stream ends where the next one begins (checked at open).
    if (!FileLinesSound(f))
        return {m_lines.data, 0};
    const std::uint64_t begin = GetU64(FileRecord(f) + 16);
    const std::uint64_t end = f + 1 < m_nFiles ? GetU64(FileRecord(f + 1) + 16) : m_lines.size;
    return {m_lines.data + begin, static_cast<std::size_t>(end - begin)};
}

const unsigned char* CLargeDatabase::FileRecord(std::uint32_t f) const
{
    return m_files.data + FILE_RECORD_SIZE * f;
}

CLargeDatabase::CInclude CLargeDatabase::GetInclude(std::uint32_t k) const
{
    const unsigned char* r = m_includes.data + INCLUDE_RECORD_SIZE * k;
    return {GetU32(r), GetU32(r + 4),
            std::string_view(reinterpret_cast<const char*>(m_includeTexts.data) + GetU32(r + 8), GetU32(r + 12)),
            GetU32(r + 16)};
}

const unsigned char* CLargeDatabase::NameRecord(std::uint32_t i) const
{
    return m_names.data + NAME_RECORD_SIZE * i;
}

std::string_view CLargeDatabase::GetNameAt(std::uint32_t i) const
{
    return NameSound(i) ? TextOf(i) : std::string_view(""); // empty, and still a C string
}

std::string_view CLargeDatabase::TextOf(std::uint32_t i) const
{
    const unsigned char* r = NameRecord(i);
    return {reinterpret_cast<const char*>(m_texts.data + GetU32(r)), GetU16(r + 12)};
}

std::uint32_t CLargeDatabase::GetNameRefCount(std::uint32_t i) const
{
    return NameSound(i) ? GetU32(NameRecord(i) + 8) : 0;
}

std::uint32_t CLargeDatabase::LowerBound(std::string_view key) const
{
    return LowerBound(key, 0, m_nNames);
}

std::uint32_t CLargeDatabase::LowerBound(std::string_view key, std::uint32_t lo, std::uint32_t hi) const
{
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (GetNameAt(mid) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

CLargeDatabase::Span CLargeDatabase::RefStream(std::uint32_t i) const
{
    const std::uint32_t begin = GetU32(NameRecord(i) + 4);
    const std::uint32_t end = i + 1 < m_nNames ? GetU32(NameRecord(i + 1) + 4) : static_cast<std::uint32_t>(m_refs.size);
    return {m_refs.data + begin, end - begin};
}

CRefEntry CLargeDatabase::GetRef(std::uint32_t i, std::uint32_t k) const
{
    CRefEntry ref;
    GetRefs(i, k, 1, &ref);
    return ref;
}

void CLargeDatabase::GetRefs(std::uint32_t i, std::uint32_t first, std::uint32_t count, CRefEntry* out) const
{
    DecodeRefs(i, first, count, out);
}

bool CLargeDatabase::CheckReferences(std::string& error) const
{
    if (m_bFileTableOnly)
        return true;
    // In chunks of names on all cores; the first damage in name order is told.
    constexpr std::uint32_t CHUNK = 1 << 12;
    const std::size_t chunks = (m_nNames + CHUNK - 1) / CHUNK;
    std::vector<std::uint32_t> damaged(chunks, NO_POSITION);
    ParallelFor(chunks, DefaultThreadCount(), [&](std::size_t c) {
        std::vector<CRefEntry> refs;
        const std::uint32_t end = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_nNames, (c + 1) * std::uint64_t{CHUNK}));
        for (std::uint32_t i = static_cast<std::uint32_t>(c * CHUNK); i < end; ++i) {
            refs.resize(GetNameRefCount(i));
            bool sound = DecodeRefs(i, 0, static_cast<std::uint32_t>(refs.size()), refs.data());
            for (std::size_t k = 1; sound && k < refs.size(); ++k) // in file order, then line order
                sound = refs[k - 1].file < refs[k].file
                        || (refs[k - 1].file == refs[k].file && refs[k - 1].line <= refs[k].line);
            if (!sound) {
                damaged[c] = i;
                return;
            }
        }
    });
    for (std::uint32_t i : damaged)
        if (i != NO_POSITION) {
            error = "The database file is damaged: the references of the name \"" + std::string(GetNameAt(i))
                    + "\" cannot be read whole.";
            return false;
        }
    return true;
}

bool CLargeDatabase::DecodeRefs(std::uint32_t i, std::uint32_t first, std::uint32_t count, CRefEntry* out) const
{
    if (!RefsSound(i)) {
        std::fill(out, out + count, CRefEntry{});
        return false;
    }
    bool sound = true;
    const Span stream = RefStream(i);
    const std::uint32_t total = GetNameRefCount(i);
    const bool attributes = GetU16(NameRecord(i) + 14) & NAME_HAS_ATTRIBUTES;
    const std::uint32_t blocks = (total + REF_BLOCK - 1) / REF_BLOCK;
    const std::uint32_t table = blocks > 1 ? 4 * (blocks - 1) : 0;
    const unsigned char* const end = stream.data + stream.size;

    auto blockStart = [&](std::uint32_t block) {
        return stream.data + (block == 0 ? table : GetU32(stream.data + 4 * (block - 1)));
    };
    std::uint32_t k = first - first % REF_BLOCK;
    const unsigned char* p = nullptr;
    CRefEntry ref;
    // Every block is decoded from its own start, as random access does, so
    // that both give the same references even for a damaged stream (which
    // the checks at open cannot all see): there, decoding stops at the
    // damage and the rest of the block is reported as file 0, line 0, never
    // read from outside the stream; files stay within the table.
    bool good = true;
    for (; k < first + count; ++k) {
        std::uint32_t v = 0;
        if (k % REF_BLOCK == 0) {
            p = blockStart(k / REF_BLOCK);
            good = true;
        }
        if (good) {
            if (k % REF_BLOCK == 0) {
                good = GetVarint(p, end, ref.file) && GetVarint(p, end, ref.line);
            } else if ((good = GetVarint(p, end, v))) {
                if (v & 1) {
                    ref.file += (v >> 1) + 1;
                    good = GetVarint(p, end, ref.line);
                } else {
                    ref.line += v >> 1;
                }
            }
            if (good && attributes) {
                std::uint32_t kind = 0;
                std::uint32_t scope = 0;
                const std::uint32_t previous = k % REF_BLOCK == 0 ? NO_POSITION : ref.scope;
                if (m_major == 2) {
                    good = GetVarint(p, end, kind) && GetVarint(p, end, scope);
                    ref.scope = scope == 0 ? previous : scope - 2 < m_nNames ? scope - 2 : NO_POSITION;
                } else {
                    good = GetVarint(p, end, kind) && (!(kind & 1) || GetVarint(p, end, scope));
                    ref.scope = !(kind & 1) ? previous : scope - 1 < m_nNames ? scope - 1 : NO_POSITION;
                    kind >>= 1;
                }
                ref.kind = static_cast<std::uint8_t>(kind & 3);
                ref.defKind = static_cast<std::uint8_t>(kind >> 2);
            }
            if (good && ref.file >= m_nFiles)
                good = false;
            if (!good)
                ref = CRefEntry{};
        }
        if (k >= first) {
            out[k - first] = ref;
            sound = sound && good;
        }
    }
    return sound;
}

std::string_view CLargeDatabase::GetFilePath(std::uint32_t f) const
{
    if (!FilePathSound(f))
        return ""; // empty, and still a C string
    const unsigned char* r = FileRecord(f);
    return {reinterpret_cast<const char*>(m_paths.data + GetU64(r)), GetU32(r + 8)};
}

std::int64_t CLargeDatabase::GetFileTime(std::uint32_t f) const
{
    return static_cast<std::int64_t>(GetU64(FileRecord(f) + 32));
}

std::uint64_t CLargeDatabase::GetFileSize(std::uint32_t f) const
{
    return GetU64(FileRecord(f) + 24);
}

std::uint32_t CLargeDatabase::GetLineStartCount(std::uint32_t f) const
{
    if (m_bFileTableOnly || !FileLinesSound(f))
        return 0; // the line starts were not checked, or are damaged
    return GetU32(FileRecord(f) + 12);
}

std::uint32_t CLargeDatabase::GetLineStart(std::uint32_t f, std::uint32_t i) const
{
    if (!FileLinesSound(f))
        return 0;
    const unsigned char* r = FileRecord(f);
    if (m_major == 2)
        return GetU32(m_lines.data + 4 * (GetU64(r + 16) + i));
    const auto [stream, size] = GetLineStream(f);
    return DecodeLineStart(stream, stream + size, GetU32(r + 12), i);
}

void CLargeDatabase::ReleasePages() const
{
    // The mapping is private and read-only: no page of it is ever dirty,
    // so nothing is lost; bytes in memory (FromMemory) are not the
    // database's to drop.
    if (m_bMapped && m_size)
        ::madvise(const_cast<unsigned char*>(m_data), m_size, MADV_DONTNEED);
}
