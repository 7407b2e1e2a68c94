#include "store/HistoryCarry.h"

#include "store/CXRefDatabase.h"

#include <algorithm>

namespace {

/// The longest part of a history text: the name in the token part, and the
/// whole text before the reference part's file name is cut.
constexpr int HISTORY_TEXT_MAX = 80;

std::optional<std::uint16_t> FileByPath(const CXRefDatabase& db, const std::string& path)
{
    for (std::uint32_t f = 0; f < db.GetSourceFileCount(); ++f)
        if (db.GetFilePath(f) == path)
            return static_cast<std::uint16_t>(f);
    return std::nullopt;
}

} // namespace

CRefPlace RefPlaceOf(const CXRefDatabase& db, std::int16_t t, std::int16_t r)
{
    const CRefList& refs = db.GetToken(t)->Refs();
    const std::uint16_t file = refs.GetFileIndex(r);
    CRefPlace place{db.GetToken(t)->GetName(), std::string(db.GetFilePath(file)), 0};
    for (std::int16_t j = 0; j < r; ++j)
        if (refs.GetFileIndex(j) == file)
            ++place.order;
    return place;
}

std::optional<std::pair<std::int16_t, std::int16_t>> FindRefPlace(CXRefDatabase& db, const CRefPlace& place)
{
    std::int16_t t = 0;
    const std::optional<std::uint16_t> file = FileByPath(db, place.path);
    if (!file || !db.Search(place.name.c_str(), t))
        return std::nullopt;
    const CRefList& refs = db.GetToken(t)->Refs();
    std::int16_t seen = 0;
    for (std::int16_t j = 0; j < refs.GetCount(); ++j)
        if (refs.GetFileIndex(j) == *file && seen++ == place.order)
            return std::pair{t, j};
    return std::nullopt;
}

std::string HistoryText(const CXRefDatabase& database, std::int16_t t, std::int16_t r)
{
    // The reference part gets what is left of HISTORY_TEXT_MAX, never less
    // than nothing; a long name gives a longer text rather than a text
    // written past its buffer.
    char part[HISTORY_TEXT_MAX + 14]; // the formatters' stated need for max = 80
    database.FormatTokenLine(t, part, HISTORY_TEXT_MAX);
    std::string text = part;
    text += " : ";
    const int room = std::max(0, HISTORY_TEXT_MAX - static_cast<int>(text.size()));
    database.FormatTokenRefLine(t, part, r, room);
    return text + part;
}

void CarryHistory(const CXRefDatabase& from, CXRefDatabase& to)
{
    const CHistoryList& old = from.GetHistory();
    CHistoryList& history = to.GetHistory();
    for (std::int16_t k = 0; k < old.GetCount(); ++k) {
        std::int16_t t = 0;
        std::int16_t r = 0;
        old.GetEntry(k, t, r);
        std::optional<std::pair<std::int16_t, std::int16_t>> found;
        if (!old.IsVanished(k) && t < from.GetCount() && r < from.GetToken(t)->GetRefCount())
            found = FindRefPlace(to, RefPlaceOf(from, t, r));
        if (found)
            history.AddEntry(found->first, found->second, HistoryText(to, found->first, found->second));
        else
            history.AddVanishedEntry(old.GetText(k));
    }
}
