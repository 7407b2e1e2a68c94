#include "store/CHistoryList.h"

#include <utility>

bool CHistoryList::AddEntry(std::int16_t tokenPos, std::int16_t refPos, std::string text)
{
    std::uint32_t value = (static_cast<std::uint32_t>(static_cast<std::uint16_t>(tokenPos)) << 16)
                          | static_cast<std::uint16_t>(refPos);
    if (!Append(value))
        return false;
    m_texts.push_back(std::move(text));
    return true;
}

bool CHistoryList::AddVanishedEntry(std::string text)
{
    if (!Append(VANISHED))
        return false;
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
    for (std::int16_t k = 0; k < m_nCount; ++k) {
        std::int16_t tokenPos = 0;
        std::int16_t refPos = 0;
        GetEntry(k, tokenPos, refPos);
        if (!IsVanished(k) && tokenPos >= pos)
            m_pSlots[k] = (static_cast<Slot>(static_cast<std::uint16_t>(tokenPos + 1)) << 16)
                          | static_cast<std::uint16_t>(refPos);
    }
}

bool CHistoryList::checkInvariants() const
{
    return CCollection::checkInvariants()
           && m_texts.size() == static_cast<std::size_t>(m_nCount); // one text per entry
}
