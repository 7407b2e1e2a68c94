// Carrying the history of places from a database to the one that replaces it
// (a refresh). A place is not a raw position: it is a token by name and the
// k-th of that token's references in one file, so an entry follows its token
// when lines move, and says so when its place is gone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

class CXRefDatabase;

/// A reference as a place that outlives positions: the token's name, the
/// file's path, and how many of the token's references in that file come
/// before it.
struct CRefPlace {
    std::string name;
    std::string path;
    std::int16_t order = 0;
};

/// The place of reference r of token t (both must exist).
CRefPlace RefPlaceOf(const CXRefDatabase& db, std::int16_t t, std::int16_t r);
/// Token and reference positions of place in db; none when it is not there.
std::optional<std::pair<std::int16_t, std::int16_t>> FindRefPlace(CXRefDatabase& db, const CRefPlace& place);

/// "NAME : COUNT : BASENAME : LINE", the text a history entry shows for
/// token t and its reference r. database must be current (its file table
/// resolves the reference).
std::string HistoryText(const CXRefDatabase& database, std::int16_t t, std::int16_t r);

/// Enters every entry of from's history into to's, in order: the entry's
/// token found by name in to, and among its references in the file of the
/// same path the one of the same order. A found entry gets its text from to;
/// one whose token, file or reference is gone keeps its old text and is
/// marked vanished. to must be current.
void CarryHistory(const CXRefDatabase& from, CXRefDatabase& to);
