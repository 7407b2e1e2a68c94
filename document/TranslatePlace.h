// A place (a name and one of its references) of one database found again in
// another that holds the same files at the same positions, as when a classic
// database is indexed again into a large one: the name by its text, the
// reference by its file and line.
#pragma once

#include "store/CBrowsableDatabase.h"

#include <cstdint>

/// name and ref (positions in from; ref may be NO_POSITION for none) become
/// the same place's positions in to. False when to lacks the name, or the
/// reference (then ref is NO_POSITION and name is to's position).
bool TranslatePlace(const CBrowsableDatabase& from, const CBrowsableDatabase& to, std::uint32_t& name,
                    std::uint32_t& ref);
