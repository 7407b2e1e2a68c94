// Constants and codecs shared by the large database's writer (CLargeWriter)
// and reader (CLargeDatabase). The layout is described, as an offset/size
// table, in CLargeDatabase.cpp, where it is parsed.
#pragma once

#include "store/CBrowsableDatabase.h"
#include "store/CSourceInputs.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace large_format {

/// The first 16 bytes. CR LF and 0x1A catch a file mangled by a text-mode copy.
constexpr std::string_view SIGNATURE{"Tessaly XRef\r\n\x1A\n", 16};
constexpr std::uint16_t MAJOR_VERSION = 3; ///< written; a reader takes this one and OLDEST_MAJOR_VERSION on
/// The oldest version read: version 2 kept every line start in 4 bytes.
constexpr std::uint16_t OLDEST_MAJOR_VERSION = 2;
/// A later minor only adds sections, which an earlier reader skips. Minor 1
/// of version 3 added SOURCES; a file of minor 0 (or of version 2) has none
/// and is read as one whose files are its inputs.
constexpr std::uint16_t MINOR_VERSION = 1;
constexpr std::size_t HEADER_SIZE = 64;
constexpr std::size_t SECTION_ENTRY_SIZE = 32;
constexpr std::uint32_t MAX_SECTIONS = 64;

enum SectionId : std::uint32_t {
    SECTION_FILES = 1,
    SECTION_PATHS = 2,
    SECTION_LINES = 3,
    SECTION_NAMES = 4,
    SECTION_TEXTS = 5,
    SECTION_REFS = 6,
    SECTION_INCLUDES = 7,
    SECTION_INCLUDE_TEXTS = 8,
    SECTION_SOURCES = 9, ///< since 3.1; optional
};
constexpr std::uint32_t SECTION_COUNT = 9;     ///< the sections this version writes, ids 1..9
constexpr std::uint32_t REQUIRED_SECTIONS = 8; ///< ids 1..8 are in every file of versions 2 and 3

/// SOURCES: flags, then the number of inputs and of file types (u32 each).
constexpr std::size_t SOURCES_HEAD_SIZE = 12;
constexpr std::uint32_t SOURCES_GIT_RULES = 1; ///< flag: Git's ignore rules apply
constexpr std::uint32_t SOURCES_HEADERS_CPP = 2; ///< flag: .h files were read as C++
constexpr char SOURCE_FILE = 'F';
constexpr char SOURCE_FOLDER = 'D';

constexpr std::size_t FILE_RECORD_SIZE = 40;
constexpr std::size_t NAME_RECORD_SIZE = 16;
constexpr std::size_t INCLUDE_RECORD_SIZE = 20;

/// References per block of a reference stream: the k-th reference is found
/// by its block's offset and at most REF_BLOCK - 1 references decoded.
constexpr std::uint32_t REF_BLOCK = 64;
/// Line starts per block of a file's line-start stream (version 3), found the
/// same way.
constexpr std::uint32_t LINE_BLOCK = 64;
/// Name record flag: every reference is followed by its kind and scope.
constexpr std::uint16_t NAME_HAS_ATTRIBUTES = 1;

/// The longest name or path stored (bytes, without the NUL).
constexpr std::size_t MAX_NAME_LENGTH = 65535;

inline void PutU16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void PutU32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void PutU64(unsigned char* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline std::uint16_t GetU16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t GetU32(const unsigned char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4); // the format is little-endian, like the machines it runs on
    static_assert(std::endian::native == std::endian::little);
    return v;
}
inline std::uint64_t GetU64(const unsigned char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline void PutVarint(std::vector<unsigned char>& out, std::uint32_t v)
{
    while (v >= 0x80) {
        out.push_back(static_cast<unsigned char>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<unsigned char>(v));
}

/// Reads a varint of at most five bytes at p, before end. False (p
/// unchanged) when it runs past end or does not fit 32 bits.
inline bool GetVarint(const unsigned char*& p, const unsigned char* end, std::uint32_t& v)
{
    std::uint32_t result = 0;
    const unsigned char* q = p;
    for (int shift = 0; shift < 35; shift += 7) {
        if (q == end)
            return false;
        const unsigned char b = *q++;
        if (shift == 28 && b > 0x0F)
            return false;
        result |= static_cast<std::uint32_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) {
            v = result;
            p = q;
            return true;
        }
    }
    return false;
}

/// A NAMES record: where the name's text and reference stream begin, its
/// number of references, the text's length and whether the references carry
/// kind and scope. Offsets past 32 bits are the writer's to refuse.
inline void PutNameRecord(unsigned char* r, std::uint64_t text, std::uint64_t refs, std::uint32_t count,
                          std::size_t length, bool attributes)
{
    PutU32(r, static_cast<std::uint32_t>(text));
    PutU32(r + 4, static_cast<std::uint32_t>(refs));
    PutU32(r + 8, count);
    PutU16(r + 12, static_cast<std::uint16_t>(length));
    PutU16(r + 14, attributes ? NAME_HAS_ATTRIBUTES : 0);
}

/// Where the first section begins: after the header and the section table.
constexpr std::size_t HEAD_SIZE = HEADER_SIZE + SECTION_ENTRY_SIZE * SECTION_COUNT;
/// A section's size with the zeros that bring the next to an 8-byte boundary.
constexpr std::uint64_t PaddedSize(std::uint64_t size)
{
    return (size + 7) & ~std::uint64_t{7};
}
/// The header and section table (HEAD_SIZE bytes) of a file whose sections,
/// ids 1..SECTION_COUNT, follow them in order with these sizes and checksums.
std::vector<unsigned char> MakeHead(const std::array<std::uint64_t, SECTION_COUNT>& sizes,
                                    const std::array<std::uint64_t, SECTION_COUNT>& hashes);
/// The SOURCES section of a database built from sources (nothing when its
/// files are its inputs, read the default way).
std::vector<unsigned char> EncodeSources(const CSourceInputs& sources);

/// The bytes of one name's reference stream: for more than REF_BLOCK
/// references a table of the byte offsets of blocks 1, 2, ... (u32, from the
/// stream's start), then the blocks. refs are in file order, then line order.
void EncodeRefs(const CRefEntry* refs, std::size_t count, bool attributes, std::vector<unsigned char>& out);

/// The bytes of one file's line starts (version 3): for more than
/// LINE_BLOCK of them a table of the byte offsets of blocks 1, 2, ... (u32,
/// from the stream's start), then the blocks, each its first start and then
/// the differences to the one before, as varints. A line of fewer than 128
/// bytes takes one byte.
void EncodeLineStarts(const std::uint32_t* starts, std::size_t count, std::vector<unsigned char>& out);
/// Line start i of the count in the stream at [stream, end); 0 where the
/// stream is damaged (decoding never leaves [stream, end)).
std::uint32_t DecodeLineStart(const unsigned char* stream, const unsigned char* end, std::uint32_t count,
                              std::uint32_t i);
/// The least bytes a stream of count line starts takes.
inline std::uint64_t LeastLineStartBytes(std::uint32_t count)
{
    const std::uint64_t blocks = (std::uint64_t{count} + LINE_BLOCK - 1) / LINE_BLOCK;
    return count + (blocks > 1 ? 4 * (blocks - 1) : 0);
}

/// Whether the block table of a stream of count items in blocks of block
/// (line starts, references: each item at least one byte) fits its size
/// bytes, which hold at least the table: each block begins after the whole
/// block before it (at least block bytes on) and the last leaves a byte for
/// each of its items. What can be known of a stream without decoding it: so
/// a count is held by bytes of its own, and a stream of zero bytes (a
/// sparse file's hole) is refused.
inline bool BlockTableHolds(const unsigned char* stream, std::uint64_t size, std::uint64_t count, std::uint32_t block)
{
    const std::uint64_t blocks = (count + block - 1) / block;
    std::uint64_t at = blocks > 1 ? 4 * (blocks - 1) : 0; // block 0 follows the table
    for (std::uint64_t b = 1; b < blocks; ++b) {
        const std::uint64_t next = GetU32(stream + 4 * (b - 1));
        if (next < at + block)
            return false;
        at = next;
    }
    const std::uint64_t last = count - (blocks > 0 ? (blocks - 1) * block : 0);
    return at <= size && size - at >= last;
}

} // namespace large_format
