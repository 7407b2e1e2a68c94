// Packs many short strings into a few fixed-size chunks: one allocation per
// chunk instead of one per string. Strings never move until Reset.
#pragma once

#include <cstdint>
#include <vector>

class CStringPool {
public:
    /// chunkSize: bytes per chunk; no string longer than chunkSize - 1 fits.
    explicit CStringPool(std::uint16_t chunkSize);
    ~CStringPool();
    CStringPool(const CStringPool&) = delete;
    CStringPool& operator=(const CStringPool&) = delete;

    /// Copies text with its NUL into the pool; the copy's address, or null
    /// when the text is longer than a chunk can hold.
    const char* Store(const char* text);
    /// Forgets every stored string; chunk 0 stays, the others are freed.
    void Reset();

    std::uint16_t ChunkSize() const { return m_nChunkSize; }
    /// Index of the chunk being filled.
    std::uint16_t CurrentChunk() const { return m_nChunk; }
    /// Bytes used in the chunk being filled.
    std::uint16_t UsedInChunk() const
    {
        return static_cast<std::uint16_t>(m_pNext - m_apChunk[m_nChunk]);
    }
    bool checkInvariants() const;

    /// Chunk pointers made at construction; the table grows past this only
    /// when one window needs more (a tall pane of long lines).
    static constexpr std::size_t INITIAL_CHUNKS = 64;

private:
    std::vector<char*> m_apChunk; ///< chunk pointers; null: not allocated
    std::uint16_t m_nChunk = 0;   ///< chunk being filled; chunks above it are null
    std::uint16_t m_nChunkSize;   ///< bytes per chunk
    char* m_pNext;                ///< next free byte in chunk m_nChunk
};
