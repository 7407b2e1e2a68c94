#include "viewer/CPlaceTrail.h"

#include "store/TranslatePlace.h"

void CPlaceTrail::Visit(const ViewerPlace& place)
{
    if (!m_places.empty()) {
        if (m_places[m_nCurrent] == place)
            return;
        m_places.resize(m_nCurrent + 1);
    }
    if (m_places.size() == MAX_PLACES)
        m_places.erase(m_places.begin());
    m_places.push_back(place);
    m_nCurrent = m_places.size() - 1;
}

std::optional<ViewerPlace> CPlaceTrail::Back()
{
    if (!CanGoBack())
        return std::nullopt;
    return m_places[--m_nCurrent];
}

std::optional<ViewerPlace> CPlaceTrail::Forward()
{
    if (!CanGoForward())
        return std::nullopt;
    return m_places[++m_nCurrent];
}

void CPlaceTrail::Rebase(const CBrowsableDatabase& from, const CBrowsableDatabase& to)
{
    for (ViewerPlace& place : m_places) {
        if (place.file.GetDatabase() != &from)
            continue;
        place.file = CViewedFile(&to, place.file.GetFileIndex());
        std::uint32_t name = 0;
        if (place.ref < 0 || place.word.empty() || !from.FindName(place.word, name))
            continue;
        std::uint32_t ref = static_cast<std::uint32_t>(place.ref);
        place.ref = TranslatePlace(from, to, name, ref) ? static_cast<std::int32_t>(ref) : -1;
    }
}
