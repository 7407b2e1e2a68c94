/*
 * Turns the large database's head, sources, references and line starts into bytes, and finds one
 * line start again without decoding its whole stream. References and line starts share a scheme:
 * blocks of 64 items behind a table of block offsets, the first item of a block written whole and
 * the others against the one before. The stream encoders append to the caller's buffer and count
 * offsets from where they began, so streams can follow one another in it.
 */
#include "store/LargeFormat.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace large_format {

namespace {

void PutRef(std::vector<unsigned char>& out, const CRefEntry& ref, const CRefEntry* previous, bool attributes)
{
    if (!previous) {
        PutVarint(out, ref.file);
        PutVarint(out, ref.line);
    } else if (ref.file == previous->file) {
        PutVarint(out, (ref.line - previous->line) << 1);
    } else {
        PutVarint(out, ((ref.file - previous->file - 1) << 1) | 1);
        PutVarint(out, ref.line);
    }
    if (attributes) {
        // Most references lie in the function of the one before: then kind
        // and scope take one byte together.
        const std::uint32_t before = previous ? previous->scope : NO_POSITION;
        const std::uint32_t kind = static_cast<std::uint32_t>(ref.kind) | static_cast<std::uint32_t>(ref.defKind) << 2;
        // The low bit says whether a scope follows. That is written plus one, leaving 0 for
        // NO_POSITION: scope 6 goes out as 7.
        PutVarint(out, kind << 1 | (ref.scope != before));
        if (ref.scope != before)
            PutVarint(out, ref.scope == NO_POSITION ? 0 : ref.scope + 1);
    }
}

} // namespace

std::vector<unsigned char> MakeHead(const std::array<std::uint64_t, SECTION_COUNT>& sizes,
                                    const std::array<std::uint64_t, SECTION_COUNT>& hashes)
{
    std::vector<unsigned char> head(HEAD_SIZE, 0);
    std::uint64_t offset = HEAD_SIZE;
    for (std::uint32_t s = 0; s < SECTION_COUNT; ++s) {
        unsigned char* e = head.data() + HEADER_SIZE + SECTION_ENTRY_SIZE * s;
        PutU32(e, s + 1);
        PutU64(e + 8, offset);
        PutU64(e + 16, sizes[s]);
        PutU64(e + 24, hashes[s]);
        // The first section begins at 352; if it holds 10 bytes, the next begins at 368.
        offset += PaddedSize(sizes[s]);
    }
    std::memcpy(head.data(), SIGNATURE.data(), SIGNATURE.size());
    PutU16(head.data() + 16, MAJOR_VERSION);
    PutU16(head.data() + 18, MINOR_VERSION);
    PutU32(head.data() + 20, SECTION_COUNT);
    PutU64(head.data() + 24, offset);
    // Comes last because the hash covers the whole head, table included.
    PutU64(head.data() + 32, XXH3_64bits(head.data(), head.size())); // with its own field still zero
    return head;
}

std::vector<unsigned char> EncodeSources(const CSourceInputs& sources)
{
    std::vector<unsigned char> out;
    // The files are the inputs and read the default way: nothing to repeat
    // (so such a database stays what it was before the flags said more).
    if (!sources.HasFolders() && !sources.headersCpp)
        return out;
    auto append = [&out](std::string_view text) {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    };
    // The new bytes are zero, so both counts stay 0 on the early return below.
    out.resize(SOURCES_HEAD_SIZE);
    PutU32(out.data(), (sources.gitRules ? SOURCES_GIT_RULES : 0) | (sources.headersCpp ? SOURCES_HEADERS_CPP : 0));
    if (!sources.HasFolders())
        return out; // no inputs: the files are the inputs, as a refresh records them
    PutU32(out.data() + 4, static_cast<std::uint32_t>(sources.inputs.size()));
    PutU32(out.data() + 8, static_cast<std::uint32_t>(sources.types.size()));
    for (const CSourceInputs::Input& input : sources.inputs) {
        out.push_back(static_cast<unsigned char>(input.folder ? SOURCE_FOLDER : SOURCE_FILE));
        append(input.path);
    }
    for (const std::string& type : sources.types)
        append(type);
    return out;
}

void EncodeRefs(const CRefEntry* refs, std::size_t count, bool attributes, std::vector<unsigned char>& out)
{
    const std::size_t start = out.size();
    const std::size_t blocks = (count + REF_BLOCK - 1) / REF_BLOCK;
    const std::size_t table = blocks > 1 ? 4 * (blocks - 1) : 0;
    out.resize(start + table);
    for (std::size_t k = 0; k < count; ++k) {
        // Varint lengths are not known ahead, so a block's offset is filled in when the block
        // begins. With 130 references the table takes 8 bytes, and k = 128 sets entry 1, for block
        // 2.
        if (k % REF_BLOCK == 0 && k > 0)
            PutU32(out.data() + start + 4 * (k / REF_BLOCK - 1), static_cast<std::uint32_t>(out.size() - start));
        PutRef(out, refs[k], k % REF_BLOCK == 0 ? nullptr : &refs[k - 1], attributes);
    }
}

void EncodeLineStarts(const std::uint32_t* starts, std::size_t count, std::vector<unsigned char>& out)
{
    const std::size_t start = out.size();
    const std::size_t blocks = (count + LINE_BLOCK - 1) / LINE_BLOCK;
    out.resize(start + (blocks > 1 ? 4 * (blocks - 1) : 0));
    for (std::size_t k = 0; k < count; ++k) {
        if (k % LINE_BLOCK == 0) {
            if (k > 0)
                PutU32(out.data() + start + 4 * (k / LINE_BLOCK - 1), static_cast<std::uint32_t>(out.size() - start));
            PutVarint(out, starts[k]);
        } else {
            PutVarint(out, starts[k] - starts[k - 1]); // starts only grow; a damaged input wraps, harmlessly
        }
    }
}

std::uint32_t DecodeLineStart(const unsigned char* stream, const unsigned char* end, std::uint32_t count,
                              std::uint32_t i)
{
    if (i >= count)
        return 0;
    const std::size_t size = static_cast<std::size_t>(end - stream);
    const std::uint32_t blocks = (count + LINE_BLOCK - 1) / LINE_BLOCK;
    const std::size_t table = blocks > 1 ? 4 * std::size_t{blocks - 1} : 0;
    const std::uint32_t block = i / LINE_BLOCK;
    // Checked first, so that the table read below stays inside the stream.
    if (table > size)
        return 0;
    const std::size_t at = block == 0 ? table : GetU32(stream + 4 * (block - 1));
    if (at > size)
        return 0;
    const unsigned char* p = stream + at;
    std::uint32_t value = 0;
    if (!GetVarint(p, end, value))
        return 0;
    // For i = 130, value holds start 128, the first of block 2, and two steps lead to start 130.
    for (std::uint32_t k = block * LINE_BLOCK; k < i; ++k) {
        std::uint32_t step = 0;
        if (!GetVarint(p, end, step))
            return 0;
        value += step;
    }
    return value;
}

} // namespace large_format
