// The places a viewer has shown, in order, for Back and Forward: a new place
// after going back drops the places ahead of it (as in a web browser). It is
// the window's own record and never touches the history list, which stays
// the user's.
#pragma once

#include "store/CViewedFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ViewerPlace {
    CViewedFile file;   ///< a file of the window's database, which outlives the window
    std::int32_t line;  ///< from 0
    std::string word;   ///< the token marked there; empty: none
    std::int32_t ref;   ///< the reference's position among the name's references; -1: none
    friend bool operator==(const ViewerPlace&, const ViewerPlace&) = default;
};

class CPlaceTrail {
public:
    /// Most places kept; the oldest goes first.
    static constexpr std::size_t MAX_PLACES = 1000;

    /// Records a place shown; the place shown now again changes nothing.
    void Visit(const ViewerPlace& place);
    /// Puts place in the current one's stead (a typed search settling on
    /// its name), dropping the places ahead; on an empty trail, Visit.
    void Revise(const ViewerPlace& place);
    /// The place shown now; null on an empty trail.
    const ViewerPlace* Current() const { return m_places.empty() ? nullptr : &m_places[m_nCurrent]; }
    /// The place before (or after) the current one, which becomes current;
    /// none at the trail's end.
    std::optional<ViewerPlace> Back();
    std::optional<ViewerPlace> Forward();
    bool CanGoBack() const { return m_nCurrent > 0; }
    bool CanGoForward() const { return m_nCurrent + 1 < m_places.size(); }
    std::size_t Size() const { return m_places.size(); }
    /// The places shown, oldest first.
    const std::vector<ViewerPlace>& Places() const { return m_places; }
    /// The database was replaced: each place becomes follow(place); a place
    /// it gives none for is dropped (the current one moves to the place
    /// before it).
    void ReplacePlaces(const std::function<std::optional<ViewerPlace>(const ViewerPlace&)>& follow);

private:
    std::vector<ViewerPlace> m_places;
    std::size_t m_nCurrent = 0; ///< index of the place shown now (0 when empty)
};
