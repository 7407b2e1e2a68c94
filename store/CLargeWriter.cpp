/*
 * Builds the database in memory as nine sections and writes them out in one pass. The Add methods
 * put a fixed-size record in one section and its text or encoded stream in others; the record's
 * offsets are those sections' sizes just before the append, so the record is filled first. Files
 * come before the names that refer to them, because AddName checks references against the file
 * count. Write hashes the sections, makes the head from sizes and hashes, and sends out head and
 * sections in order; Save wraps that in SaveLargeFile, which replaces the target.
 */
#include "store/CLargeWriter.h"

#include "platform/core/ParallelFor.h"
#include "platform/core/SafeSave.h"
#include "store/LargeFormat.h"
#include "store/LargeParts.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <array>
#include <cerrno>
#include <cstring>

using namespace large_format;

namespace {

void Append(std::vector<unsigned char>& out, std::string_view text)
{
    const std::size_t at = out.size();
    out.resize(at + text.size() + 1); // the last byte is the terminating 0x00
    std::memcpy(out.data() + at, text.data(), text.size());
}

// The pointer holds only until the same vector grows again, so a record is filled before the next
// one is added.
template <std::size_t N>
unsigned char* Grow(std::vector<unsigned char>& out)
{
    out.resize(out.size() + N);
    return out.data() + out.size() - N;
}

// The flag lets an empty name come first: it is not greater than the empty m_lastName the writer
// starts with.
bool IsAfter(std::string_view name, std::string_view last, bool first)
{
    return first || last < name; // string_view compares bytes as unsigned char
}

} // namespace

// Lent bytes cannot be appended to, so a borrowed last piece is followed by a new owned one.
std::vector<unsigned char>& CLargeWriter::Section::Tail()
{
    if (m_pieces.empty() || m_pieces.back().borrowed) {
        // Must run before the new piece is added, as Size() counts the last piece apart. With
        // m_size 100 and a last piece of 40 bytes, m_size becomes 140 and the new piece starts
        // from there.
        m_size = Size();
        m_pieces.emplace_back();
    }
    return m_pieces.back().owned;
}

// The piece taken becomes the last one, so later appends through Tail go on inside it.
void CLargeWriter::Section::Take(std::vector<unsigned char> piece)
{
    if (piece.empty())
        return;
    m_size = Size();
    m_pieces.push_back({std::move(piece)});
}

void CLargeWriter::Section::Borrow(const unsigned char* data, std::size_t size)
{
    if (size == 0)
        return;
    if (!m_pieces.empty() && m_pieces.back().borrowed
        && m_pieces.back().borrowed + m_pieces.back().borrowedSize == data) {
        // m_size stays as it is, because it leaves out the last piece. Names borrowed in a row
        // from one database thus make one long piece and one write.
        m_pieces.back().borrowedSize += size; // the next bytes of the same lender
        return;
    }
    m_size = Size();
    m_pieces.push_back({{}, data, size});
}

std::uint64_t CLargeWriter::Section::Hash() const
{
    // The streaming hash of the pieces is the hash of their concatenation.
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    for (const Piece& piece : m_pieces)
        XXH3_64bits_update(&state, piece.Data(), piece.Size());
    return XXH3_64bits_digest(&state);
}

bool CLargeWriter::Section::Write(std::FILE* stream) const
{
    for (const Piece& piece : m_pieces)
        if (piece.Size() != 0 && std::fwrite(piece.Data(), 1, piece.Size(), stream) != piece.Size())
            return false;
    static const unsigned char padding[8] = {};
    // 13 bytes need 3 more; the outer remainder turns 8 into 0 when the size is already a multiple
    // of 8. Hash does not cover this padding.
    const std::size_t pad = (8 - Size() % 8) % 8;
    return pad == 0 || std::fwrite(padding, 1, pad, stream) == pad;
}

void CLargeWriter::AddFile(std::string_view path, std::uint64_t size, std::int64_t timeNs,
                           const std::uint32_t* lineStarts, std::size_t lineStartCount)
{
    std::vector<unsigned char> stream;
    EncodeLineStarts(lineStarts, lineStartCount, stream);
    AddEncodedFile(path, size, timeNs, static_cast<std::uint32_t>(lineStartCount), std::move(stream));
}

void CLargeWriter::AddEncodedFile(std::string_view path, std::uint64_t size, std::int64_t timeNs,
                                  std::uint32_t lineStartCount, std::vector<unsigned char> lineStream)
{
    unsigned char* r = Grow<FILE_RECORD_SIZE>(m_files.Tail());
    // Offset of the path about to be appended. If the first path is "a.c", its record says offset
    // 0 and length 3, and the next path starts at 4, after the 0x00.
    PutU64(r, m_paths.Size());
    PutU32(r + 8, static_cast<std::uint32_t>(path.size()));
    PutU32(r + 12, lineStartCount);
    PutU64(r + 16, m_lines.Size());
    PutU64(r + 24, size);
    PutU64(r + 32, static_cast<std::uint64_t>(timeNs));
    Append(m_paths.Tail(), path);
    // Small streams are copied together, so that the section is not cut
    // into as many pieces as there are files.
    if (lineStream.size() < 64 * 1024)
        m_lines.Tail().insert(m_lines.Tail().end(), lineStream.begin(), lineStream.end());
    else
        m_lines.Take(std::move(lineStream));
    m_nLineStarts += lineStartCount;
    ++m_nFiles;
}

// Room is made in each section's last piece only, so it serves appended bytes and not pieces
// handed over whole. Paths and texts get one byte more per entry for their 0x00.
void CLargeWriter::Reserve(std::size_t files, std::size_t lineStarts, std::size_t pathBytes, std::size_t names,
                           std::size_t textBytes, std::size_t refBytes)
{
    m_files.Reserve(FILE_RECORD_SIZE * files);
    m_lines.Reserve(lineStarts + lineStarts / LINE_BLOCK * 4); // a byte a start, mostly
    m_paths.Reserve(pathBytes + files);
    m_names.Reserve(NAME_RECORD_SIZE * names);
    m_texts.Reserve(textBytes + names);
    m_refs.Reserve(refBytes);
}

void CLargeWriter::AddInclude(std::uint32_t file, std::uint32_t line, std::string_view name, std::uint32_t resolved)
{
    unsigned char* r = Grow<INCLUDE_RECORD_SIZE>(m_includes.Tail());
    PutU32(r, file);
    PutU32(r + 4, line);
    PutU32(r + 8, static_cast<std::uint32_t>(m_includeTexts.Size()));
    PutU32(r + 12, static_cast<std::uint32_t>(name.size()));
    PutU32(r + 16, resolved);
    Append(m_includeTexts.Tail(), name);
}

// Every check runs before anything is appended, so a refused name leaves the writer as it was. Two
// references on the same line of a file are accepted.
bool CLargeWriter::AddName(std::string_view name, const CRefEntry* refs, std::size_t count)
{
    if (name.size() > MAX_NAME_LENGTH || !IsAfter(name, m_lastName, m_nNames == 0) || count > 0x7FFFFFFFu)
        return false;
    bool attributes = false;
    for (std::size_t k = 0; k < count; ++k) {
        const CRefEntry& ref = refs[k];
        if (ref.file >= m_nFiles)
            return false;
        if (k > 0 && (ref.file < refs[k - 1].file || (ref.file == refs[k - 1].file && ref.line < refs[k - 1].line)))
            return false;
        // One reference that is a definition or has a scope makes the whole stream carry
        // attributes; a name with plain uses alone is encoded without them.
        attributes |= ref.kind != REF_USE || ref.defKind != 0 || ref.scope != NO_POSITION;
    }
    // Keeps its capacity from name to name, which saves an allocation for each.
    m_stream.clear();
    EncodeRefs(refs, count, attributes, m_stream);
    AddEncodedName(name, static_cast<std::uint32_t>(count), attributes, m_stream.data(), m_stream.size());
    return true;
}

void CLargeWriter::AddEncodedName(std::string_view name, std::uint32_t count, bool attributes,
                                  const unsigned char* stream, std::size_t bytes)
{
    // Offsets past 32 bits are caught by Write, which refuses such sections.
    PutNameRecord(Grow<NAME_RECORD_SIZE>(m_names.Tail()), m_texts.Size(), m_refs.Size(), count, name.size(),
                  attributes);
    Append(m_texts.Tail(), name);
    m_refs.Tail().insert(m_refs.Tail().end(), stream, stream + bytes);
    m_lastName.assign(name);
    ++m_nNames;
}

void CLargeWriter::AddBorrowedName(std::string_view name, std::uint32_t count, bool attributes,
                                   const unsigned char* stream, std::size_t bytes)
{
    PutNameRecord(Grow<NAME_RECORD_SIZE>(m_names.Tail()), m_texts.Size(), m_refs.Size(), count, name.size(),
                  attributes);
    m_texts.Borrow(reinterpret_cast<const unsigned char*>(name.data()), name.size() + 1); // with its 0x00
    m_refs.Borrow(stream, bytes);
    // A copy, so the order check of a later AddName does not read the lender's memory.
    m_lastName.assign(name);
    ++m_nNames;
}

void CLargeWriter::SetSources(const CSourceInputs& sources)
{
    // Starts from an empty section, so that a second call replaces the sources and does not append
    // to them.
    m_sources = Section();
    m_sources.Take(EncodeSources(sources));
}

// The records carry their final offsets already, counted from GetTextBytes and GetRefBytes, so no
// other name may be added between asking for those and this call.
void CLargeWriter::AddEncodedNames(std::size_t count, std::string_view last, std::vector<unsigned char> records,
                                   std::vector<unsigned char> texts, std::vector<unsigned char> refs)
{
    if (count == 0)
        return;
    m_lastName.assign(last); // last may lie in texts
    m_names.Take(std::move(records));
    m_texts.Take(std::move(texts));
    m_refs.Take(std::move(refs));
    m_nNames += count;
}

bool CLargeWriter::Write(std::FILE* stream, std::string* error) const
{
    // Listed in section id order: the place in this array decides both the entry in the head's
    // table and the position in the file.
    const std::array<const Section*, SECTION_COUNT> sections = {
        &m_files, &m_paths, &m_lines, &m_names, &m_texts, &m_refs, &m_includes, &m_includeTexts, &m_sources};
    // Name records and reference streams point into these with 32 bits.
    if (m_texts.Size() > 0xFFFFFFFFu || m_refs.Size() > 0xFFFFFFFFu) {
        if (error)
            *error = "the names or references exceed the 4 GiB a large database holds";
        // Refused before the first byte goes to the stream.
        errno = EFBIG;
        return false;
    }

    // The sections' checksums, each on a thread of its own.
    std::array<std::uint64_t, SECTION_COUNT> hashes;
    // Each task fills only its own element, and all must be done before MakeHead reads them.
    ParallelFor(SECTION_COUNT, SECTION_COUNT, [&](std::size_t s) { hashes[s] = sections[s]->Hash(); });

    std::array<std::uint64_t, SECTION_COUNT> sizes;
    for (std::uint32_t s = 0; s < SECTION_COUNT; ++s)
        sizes[s] = sections[s]->Size();
    // The head goes out first, so every section is read once for its hash and again for writing;
    // borrowed bytes must not change in between.
    const std::vector<unsigned char> head = MakeHead(sizes, hashes);

    // The pieces are large (small ones were joined as they came): each goes
    // out in one write.
    bool written = std::fwrite(head.data(), 1, head.size(), stream) == head.size();
    for (const Section* section : sections)
        written = written && section->Write(stream);
    return written;
}

bool CLargeWriter::Save(const char* path, std::string* error, const CFileLock* held, std::string* warning) const
{
    return SaveLargeFile(path, [this](std::FILE* stream, std::string& why) { return Write(stream, &why); }, error, held,
                         warning);
}

bool SaveLargeFile(const char* path, const CLargeFileWrite& write, std::string* error, const CFileLock* held,
                   std::string* warning)
{
    // Kept apart from error, so that a reason given by write can replace the general message of
    // SaveFileSafely below.
    std::string why;
    // Readers map the file: it is replaced, never rewritten under them.
    CSafeSave save(path, 0644, CSafeSave::InPlace::NEVER);
    bool saved = SaveFileSafely(save, [&](std::FILE* stream) { return write(stream, why); }, error, held);
    if (warning)
        *warning = save.Warning();
    // Only after the new file is in place: when the save fails, the old base still needs its
    // segments.
    if (saved)
        RemoveLargeParts(path); // they were of the base replaced
    // With no reason from write, the message SaveFileSafely left in error stands.
    if (!saved && error && !why.empty())
        *error = "Cannot save \"" + std::string(path) + "\": " + why;
    return saved;
}
