/*
 * Keeps a linear trail with one index into it: visits cut the tail and append, Back and Forward
 * only move the index.
 */
#include "viewer/CPlaceTrail.h"

void CPlaceTrail::Visit(const ViewerPlace& place)
{
    if (!m_places.empty()) {
        // Returning before the cut keeps the places ahead when the current one is shown again.
        if (m_places[m_nCurrent] == place)
            return;
        m_places.resize(m_nCurrent + 1);
    }
    if (m_places.size() == MAX_PLACES)
        m_places.erase(m_places.begin());
    m_places.push_back(place);
    // Taken from the size, so the shift after erasing the oldest needs no correction.
    m_nCurrent = m_places.size() - 1;
}

void CPlaceTrail::Revise(const ViewerPlace& place)
{
    if (m_places.empty()) {
        Visit(place);
        return;
    }
    m_places.resize(m_nCurrent + 1);
    m_places[m_nCurrent] = place;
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

void CPlaceTrail::ReplacePlaces(const std::function<std::optional<ViewerPlace>(const ViewerPlace&)>& follow)
{
    std::vector<ViewerPlace> kept;
    std::size_t current = 0;
    for (std::size_t i = 0; i < m_places.size(); ++i) {
        if (std::optional<ViewerPlace> place = follow(m_places[i]))
            kept.push_back(std::move(*place));
        // Runs even when the current place was dropped: with places 0 to 2, current 1 dropped, the
        // index becomes 0.
        if (i == m_nCurrent)
            current = kept.empty() ? 0 : kept.size() - 1;
    }
    m_places = std::move(kept);
    m_nCurrent = current;
}
