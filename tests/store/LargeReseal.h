// Makes the checksums of a large database file right again after its bytes
// were changed, as a hostile file would: the tests and the fuzz target use
// it to reach the checks behind the checksums.
#pragma once

#include "store/LargeFormat.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <string>

inline void ResealLargeDatabase(std::string& bytes)
{
    using namespace large_format;
    if (bytes.size() < HEADER_SIZE)
        return;
    auto* p = reinterpret_cast<unsigned char*>(bytes.data());
    const std::uint32_t n = std::min(GetU32(p + 20), MAX_SECTIONS);
    const std::size_t tableEnd = std::min<std::size_t>(bytes.size(), HEADER_SIZE + SECTION_ENTRY_SIZE * n);
    for (std::uint32_t s = 0; HEADER_SIZE + SECTION_ENTRY_SIZE * (s + 1) <= tableEnd; ++s) {
        unsigned char* e = p + HEADER_SIZE + SECTION_ENTRY_SIZE * s;
        const std::uint64_t offset = GetU64(e + 8);
        const std::uint64_t size = GetU64(e + 16);
        if (offset <= bytes.size() && size <= bytes.size() - offset)
            PutU64(e + 24, XXH3_64bits(p + offset, size));
    }
    PutU64(p + 32, 0);
    PutU64(p + 32, XXH3_64bits(p, tableEnd));
}
