/*
 * Changes packed slots and their texts together, so an index means the same entry in both.
 */
#include "store/CHistoryList.h"

#include <utility>

bool CHistoryList::AddEntry(std::uint32_t namePos, std::uint32_t refPos, std::string text)
{
    if (Insert(Pack(namePos, refPos)) < 0)
        return false;
    // Reached only once the slot is in; a full list leaves both unchanged.
    m_texts.push_back(std::move(text));
    return true;
}

void CHistoryList::RemoveEntry(std::int16_t k)
{
    if (k < 0 || k >= GetCount())
        return;
    CCollection::RemoveAt(k);
    m_texts.erase(m_texts.begin() + k);
}

void CHistoryList::OnTokenInserted(std::int16_t pos)
{
    if (pos < 0)
        return;
    for (std::int16_t k = 0; k < m_nCount; ++k) {
        std::uint32_t name = 0;
        std::uint32_t ref = 0;
        GetEntry(k, name, ref);
        // A vanished entry must be skipped: its name 0xFFFFFFFF plus 1 would wrap to 0, a real
        // position.
        if (!IsVanished(k) && name >= static_cast<std::uint32_t>(pos))
            m_pSlots[k] = Pack(name + 1, ref);
    }
}

bool CHistoryList::checkInvariants() const
{
    return CCollection::checkInvariants()
           && m_texts.size() == static_cast<std::size_t>(m_nCount); // one text per entry
}
