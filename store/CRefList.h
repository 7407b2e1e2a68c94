// A token's references.
#pragma once

#include "store/CCollection.h"

#include <cstdint>

/// A token's references in recording order. Each value: bits 31..16 the file
/// index in the database's file table, bits 15..0 the 0-based line.
class CRefList : public CValueList {
public:
    CRefList(std::int16_t capacity, std::int16_t growBy) : CValueList(capacity, growBy) {}

    static std::uint32_t MakeRef(std::uint16_t file, std::uint16_t line)
    {
        return (static_cast<std::uint32_t>(file) << 16) | line;
    }
    std::uint16_t GetFileIndex(std::int16_t j) const { return static_cast<std::uint16_t>(Value(j) >> 16); }
    std::uint16_t GetLine(std::int16_t j) const { return static_cast<std::uint16_t>(Value(j) & 0xFFFF); }
};
