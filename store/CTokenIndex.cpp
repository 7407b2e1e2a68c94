#include "store/CTokenIndex.h"

#include "store/CNamedItem.h"

#include <cassert>
#include <cstring>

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
