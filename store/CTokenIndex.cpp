#include "store/CTokenIndex.h"

#include "store/CToken.h"

#include <cassert>
#include <cstring>

bool CTokenIndex::SameTail(const CToken* token, const char* text, std::size_t length)
{
    // Equal keys were found: the lengths agree and so do the first 8 bytes.
    return std::memcmp(token->GetName() + 8, text + 8, length - 8) == 0;
}

void CTokenIndex::Add(CToken* token)
{
    if (!m_entries) {
        m_tags = std::make_unique<std::uint16_t[]>(SLOTS); // value-initialised: every slot free
        m_entries = std::make_unique<Entry[]>(SLOTS);
    }
    // A nameless token (none is ever entered) would be found as "".
    const char* name = token->GetName() ? token->GetName() : "";
    Key key = KeyOf(name, std::strlen(name));
    assert(m_nCount < SLOTS / 2); // the token table holds at most MAX_COLLECTION
    std::uint32_t slot = key.hash & MASK;
    while (m_tags[slot])
        slot = (slot + 1) & MASK;
    m_tags[slot] = TagOf(key);
    m_entries[slot] = Entry{key, token};
    ++m_nCount;
}

void CTokenIndex::Clear()
{
    m_tags.reset();
    m_entries.reset();
    m_nCount = 0;
}
