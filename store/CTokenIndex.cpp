#include "store/CTokenIndex.h"

#include "store/CNamedItem.h"

#include <cassert>
#include <cstring>

std::uint32_t CTokenIndex::Hash(const char* text, std::size_t length)
{
    // Eight bytes a step, mixed by multiplication; the result is taken from
    // the high half, where every input bit has reached.
    constexpr std::uint64_t K = 0x9E3779B97F4A7C15u;
    std::uint64_t h = length * K;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, text + i, 8);
        h = (h ^ w) * K;
        h ^= h >> 29;
    }
    if (i < length) {
        std::uint64_t w = 0;
        std::memcpy(&w, text + i, length - i);
        h = (h ^ w) * K;
    }
    h = (h ^ (h >> 32)) * K;
    return static_cast<std::uint32_t>(h >> 32);
}

bool CTokenIndex::Same(const CToken* token, const char* text, std::size_t length)
{
    // Equal lengths were checked. A nameless token was entered as "".
    const char* name = token->GetName();
    return std::memcmp(name ? name : "", text, length) == 0;
}

void CTokenIndex::Add(CToken* token)
{
    if (!m_entries)
        m_entries = std::make_unique<Entry[]>(SLOTS); // value-initialised: every slot free
    const char* name = token->GetName() ? token->GetName() : "";
    std::size_t length = std::strlen(name);
    std::uint32_t hash = Hash(name, length);
    assert(m_nCount < SLOTS / 2); // the token table holds at most MAX_COLLECTION
    std::uint32_t slot = hash & MASK;
    while (m_entries[slot].token)
        slot = (slot + 1) & MASK;
    m_entries[slot] = Entry{hash, static_cast<std::uint32_t>(length), token};
    ++m_nCount;
}

void CTokenIndex::Clear()
{
    m_entries.reset();
    m_nCount = 0;
}
