#include "store/CLargeWriter.h"

#include "platform/core/SafeSave.h"
#include "store/LargeFormat.h"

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

template <std::size_t N>
unsigned char* Grow(std::vector<unsigned char>& out)
{
    out.resize(out.size() + N);
    return out.data() + out.size() - N;
}

bool IsAfter(std::string_view name, std::string_view last, bool first)
{
    return first || last < name; // string_view compares bytes as unsigned char
}

} // namespace

void CLargeWriter::AddFile(std::string_view path, std::uint64_t size, std::int64_t timeNs,
                           const std::uint32_t* lineStarts, std::size_t lineStartCount)
{
    const std::size_t at = m_lines.size();
    m_lines.resize(at + 4 * lineStartCount);
    for (std::size_t i = 0; i < lineStartCount; ++i)
        PutU32(m_lines.data() + at + 4 * i, lineStarts[i]);
    AddFileRecord(path, size, timeNs, lineStartCount);
}

void CLargeWriter::AddEncodedFile(std::string_view path, std::uint64_t size, std::int64_t timeNs,
                                  const unsigned char* lineStarts, std::size_t lineStartCount)
{
    m_lines.insert(m_lines.end(), lineStarts, lineStarts + 4 * lineStartCount);
    AddFileRecord(path, size, timeNs, lineStartCount);
}

void CLargeWriter::AddFileRecord(std::string_view path, std::uint64_t size, std::int64_t timeNs,
                                 std::size_t lineStartCount)
{
    unsigned char* r = Grow<FILE_RECORD_SIZE>(m_files);
    PutU64(r, m_paths.size());
    PutU32(r + 8, static_cast<std::uint32_t>(path.size()));
    PutU32(r + 12, static_cast<std::uint32_t>(lineStartCount));
    PutU64(r + 16, m_nLineStarts);
    PutU64(r + 24, size);
    PutU64(r + 32, static_cast<std::uint64_t>(timeNs));
    Append(m_paths, path);
    m_nLineStarts += lineStartCount;
    ++m_nFiles;
}

void CLargeWriter::Reserve(std::size_t files, std::size_t lineStarts, std::size_t pathBytes, std::size_t names,
                           std::size_t textBytes, std::size_t refBytes)
{
    m_files.reserve(m_files.size() + FILE_RECORD_SIZE * files);
    m_lines.reserve(m_lines.size() + 4 * lineStarts);
    m_paths.reserve(m_paths.size() + pathBytes + files);
    m_names.reserve(m_names.size() + NAME_RECORD_SIZE * names);
    m_texts.reserve(m_texts.size() + textBytes + names);
    m_refs.reserve(m_refs.size() + refBytes);
}

void CLargeWriter::AddInclude(std::uint32_t file, std::uint32_t line, std::string_view name, std::uint32_t resolved)
{
    unsigned char* r = Grow<INCLUDE_RECORD_SIZE>(m_includes);
    PutU32(r, file);
    PutU32(r + 4, line);
    PutU32(r + 8, static_cast<std::uint32_t>(m_includeTexts.size()));
    PutU32(r + 12, static_cast<std::uint32_t>(name.size()));
    PutU32(r + 16, resolved);
    Append(m_includeTexts, name);
}

bool CLargeWriter::AddName(std::string_view name, const CRefEntry* refs, std::size_t count)
{
    if (name.size() > MAX_NAME_LENGTH || !IsAfter(name, LastName(), m_nNames == 0) || count > 0x7FFFFFFFu)
        return false;
    bool attributes = false;
    for (std::size_t k = 0; k < count; ++k) {
        const CRefEntry& ref = refs[k];
        if (ref.file >= m_nFiles)
            return false;
        if (k > 0 && (ref.file < refs[k - 1].file || (ref.file == refs[k - 1].file && ref.line < refs[k - 1].line)))
            return false;
        attributes |= ref.kind != REF_USE || ref.defKind != 0 || ref.scope != NO_POSITION;
    }
    m_stream.clear();
    EncodeRefs(refs, count, attributes, m_stream);
    AddEncodedName(name, static_cast<std::uint32_t>(count), attributes, m_stream.data(), m_stream.size());
    return true;
}

void CLargeWriter::AddEncodedName(std::string_view name, std::uint32_t count, bool attributes,
                                  const unsigned char* stream, std::size_t bytes)
{
    AddNameRecord(name, count, attributes, stream, bytes, false);
}

void CLargeWriter::AddBorrowedName(std::string_view name, std::uint32_t count, bool attributes,
                                   const unsigned char* stream, std::size_t bytes)
{
    AddNameRecord(name, count, attributes, stream, bytes, true);
}

void CLargeWriter::AddNameRecord(std::string_view name, std::uint32_t count, bool attributes,
                                 const unsigned char* stream, std::size_t bytes, bool borrowed)
{
    unsigned char* r = Grow<NAME_RECORD_SIZE>(m_names);
    // Offsets past 32 bits are caught by Write, which refuses such sections.
    PutU32(r, static_cast<std::uint32_t>(m_texts.size()));
    PutU32(r + 4, static_cast<std::uint32_t>(m_refsSize));
    PutU32(r + 8, count);
    PutU16(r + 12, static_cast<std::uint16_t>(name.size()));
    PutU16(r + 14, attributes ? NAME_HAS_ATTRIBUTES : 0);
    m_lastNameAt = m_texts.size();
    Append(m_texts, name);
    if (borrowed) {
        if (!m_refPieces.empty() && m_refPieces.back().data && m_refPieces.back().data + m_refPieces.back().size == stream)
            m_refPieces.back().size += bytes; // the next stream of the same mapping
        else
            m_refPieces.push_back({stream, 0, bytes});
    } else {
        if (m_refPieces.empty() || m_refPieces.back().data)
            m_refPieces.push_back({nullptr, m_refs.size(), 0});
        m_refs.insert(m_refs.end(), stream, stream + bytes);
        m_refPieces.back().size += bytes;
    }
    m_refsSize += bytes;
    ++m_nNames;
}

void CLargeWriter::SetSources(const CSourceInputs& sources)
{
    m_sources.clear();
    if (!sources.HasFolders())
        return; // the files are the inputs: nothing to repeat
    m_sources.resize(SOURCES_HEAD_SIZE);
    PutU32(m_sources.data(), sources.gitRules ? SOURCES_GIT_RULES : 0);
    PutU32(m_sources.data() + 4, static_cast<std::uint32_t>(sources.inputs.size()));
    PutU32(m_sources.data() + 8, static_cast<std::uint32_t>(sources.types.size()));
    for (const CSourceInputs::Input& input : sources.inputs) {
        m_sources.push_back(static_cast<unsigned char>(input.folder ? SOURCE_FOLDER : SOURCE_FILE));
        Append(m_sources, input.path);
    }
    for (const std::string& type : sources.types)
        Append(m_sources, type);
}

bool CLargeWriter::Write(std::FILE* stream, std::string* error) const
{
    // Each section as its pieces: one buffer, or for the references the
    // streams copied here and those borrowed, in order.
    using Pieces = std::vector<std::pair<const unsigned char*, std::size_t>>;
    std::array<Pieces, SECTION_COUNT> sections;
    const std::array<const std::vector<unsigned char>*, SECTION_COUNT> buffers = {
        &m_files, &m_paths, &m_lines, &m_names, &m_texts, nullptr, &m_includes, &m_includeTexts, &m_sources};
    for (std::uint32_t s = 0; s < SECTION_COUNT; ++s)
        if (buffers[s])
            sections[s].emplace_back(buffers[s]->data(), buffers[s]->size());
    for (const RefPiece& piece : m_refPieces)
        sections[SECTION_REFS - 1].emplace_back(piece.data ? piece.data : m_refs.data() + piece.begin, piece.size);
    // Name records and reference streams point into these with 32 bits.
    if (m_texts.size() > 0xFFFFFFFFu || m_refsSize > 0xFFFFFFFFu) {
        if (error)
            *error = "the names or references exceed the 4 GiB a large database holds";
        errno = EFBIG;
        return false;
    }

    const std::size_t tableEnd = HEADER_SIZE + SECTION_ENTRY_SIZE * SECTION_COUNT;
    std::vector<unsigned char> head(tableEnd, 0);
    std::uint64_t offset = tableEnd;
    for (std::uint32_t s = 0; s < SECTION_COUNT; ++s) {
        unsigned char* e = head.data() + HEADER_SIZE + SECTION_ENTRY_SIZE * s;
        XXH3_state_t state;
        XXH3_64bits_reset(&state);
        std::uint64_t size = 0;
        for (const auto& [data, bytes] : sections[s]) {
            XXH3_64bits_update(&state, data, bytes);
            size += bytes;
        }
        PutU32(e, s + 1);
        PutU64(e + 8, offset);
        PutU64(e + 16, size);
        PutU64(e + 24, XXH3_64bits_digest(&state));
        offset += (size + 7) & ~std::uint64_t{7}; // sections start on 8-byte boundaries
    }
    std::memcpy(head.data(), SIGNATURE.data(), SIGNATURE.size());
    PutU16(head.data() + 16, MAJOR_VERSION);
    PutU16(head.data() + 18, MINOR_VERSION);
    PutU32(head.data() + 20, SECTION_COUNT);
    PutU64(head.data() + 24, offset);
    PutU64(head.data() + 32, XXH3_64bits(head.data(), head.size())); // with its own field still zero

    // An empty section has no data pointer, which fwrite may not be given.
    auto put = [&](const void* data, std::size_t size) { return size == 0 || std::fwrite(data, 1, size, stream) == size; };
    if (!put(head.data(), head.size()))
        return false;
    static const unsigned char padding[8] = {};
    for (const Pieces& pieces : sections) {
        std::size_t size = 0;
        for (const auto& [data, bytes] : pieces) {
            if (!put(data, bytes))
                return false;
            size += bytes;
        }
        if (!put(padding, (8 - size % 8) % 8))
            return false;
    }
    return true;
}

bool CLargeWriter::Save(const char* path, std::string* error, const CFileLock* held) const
{
    std::string why;
    bool saved = SaveFileSafely(path, [&](std::FILE* stream) { return Write(stream, &why); }, error, held);
    if (!saved && error && !why.empty())
        *error = "Cannot save \"" + std::string(path) + "\": " + why;
    return saved;
}
