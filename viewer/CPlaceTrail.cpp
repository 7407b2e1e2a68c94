#include "viewer/CPlaceTrail.h"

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
