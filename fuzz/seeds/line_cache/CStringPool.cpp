/*
 * Copies strings end to end into fixed-size chunks, so a stored text keeps its address as the pool
 * grows. Store moves to another chunk when the current one lacks room. Reset rewinds to the first
 * chunk, ending the use of all pointers handed out.
 */
#include "viewer/CStringPool.h"

#include <cassert>
#include <cstring>

CStringPool::CStringPool(std::uint16_t chunkSize)
    : m_apChunk(INITIAL_CHUNKS, nullptr), m_nChunkSize(chunkSize)
{
    m_apChunk[0] = new char[m_nChunkSize];
    m_pNext = m_apChunk[0];
}

CStringPool::~CStringPool()
{
    for (std::size_t i = 0; i <= m_nChunk; ++i)
        delete[] m_apChunk[i];
}

const char* CStringPool::Store(const char* text)
{
    const std::size_t n = std::strlen(text);
    if (n + 1 > m_nChunkSize)
        return nullptr;
    // The ending NUL counts too: with 10 of 16 bytes used, 5 characters fit exactly, while 6 go to
    // the next chunk.
    if (UsedInChunk() + n + 1 > m_nChunkSize) {
        ++m_nChunk;
        if (m_nChunk == m_apChunk.size())
            m_apChunk.push_back(nullptr);
        if (!m_apChunk[m_nChunk])
            m_apChunk[m_nChunk] = new char[m_nChunkSize];
        m_pNext = m_apChunk[m_nChunk];
    }
    char* copy = m_pNext;
    std::memcpy(copy, text, n + 1);
    m_pNext += n + 1;
    assert(checkInvariants());
    return copy;
}

void CStringPool::Reset()
{
    for (std::size_t i = 1; i <= m_nChunk; ++i) {
        delete[] m_apChunk[i];
        // Store allocates only where the slot is null, so a pointer left here would be written
        // through after its delete.
        m_apChunk[i] = nullptr;
    }
    m_nChunk = 0;
    m_pNext = m_apChunk[0];
    assert(checkInvariants());
}

bool CStringPool::checkInvariants() const
{
    if (m_nChunk >= m_apChunk.size())
        return false; // the chunk being filled has a slot
    for (std::size_t i = 0; i < m_apChunk.size(); ++i)
        if ((m_apChunk[i] != nullptr) != (i <= m_nChunk))
            return false; // chunks 0 .. m_nChunk exist, none above
    const char* start = m_apChunk[m_nChunk];
    return m_pNext >= start && m_pNext <= start + m_nChunkSize; // next byte inside the chunk
}
