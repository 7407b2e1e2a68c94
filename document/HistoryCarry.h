// The one way a place of a database is found again in the database that
// replaces it (a refresh, a large database made by Add Files or by going
// large), for the history, the Back/Forward trail and the window's own
// selection alike. A place is not a raw position: it is a name, the file's
// path, and how many of the name's references in that file come before it
// (its order in the file). So a place follows its token when lines move or
// files are added, removed or reordered, and is found nowhere when its name,
// its file or that many references of the name in the file are gone: the
// history keeps such an entry, marked vanished (it says so when recalled);
// the trail drops a place whose file is gone and keeps the line of one
// whose reference is gone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

class CBrowsableDatabase;
class CHistoryList;

/// "NAME : COUNT : BASENAME : LINE", the text a history entry shows for
/// reference r of name t.
std::string HistoryText(const CBrowsableDatabase& database, std::uint32_t t, std::uint32_t r);

/// A reference as a place that outlives positions: the name, the file's
/// path, and how many of the name's references in that file come before it.
struct CRefPlace {
    std::string name;
    std::string path;
    std::uint32_t order = 0;
};

/// Each file's position by its path (the paths stay db's).
using CFilesByPath = std::unordered_map<std::string_view, std::uint32_t>;
CFilesByPath FilesByPath(const CBrowsableDatabase& db);

/// The place of reference r of name t (both must exist).
CRefPlace RefPlaceOf(const CBrowsableDatabase& db, std::uint32_t t, std::uint32_t r);
/// Name and reference positions of place in db, whose files are files;
/// none when it is not there.
std::optional<std::pair<std::uint32_t, std::uint32_t>> FindRefPlace(const CBrowsableDatabase& db,
                                                                    const CFilesByPath& files, const CRefPlace& place);

/// Makes to's entries those of from (made against was) carried over to now,
/// in order: each entry's place found again in now, with its text from now;
/// one whose name, file or reference is gone keeps its old text and is
/// marked vanished. from and to may be the same list.
void CarryHistory(const CHistoryList& from, const CBrowsableDatabase& was, CHistoryList& to,
                  const CBrowsableDatabase& now);
