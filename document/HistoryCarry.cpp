#include "document/HistoryCarry.h"

#include "store/CBrowsableDatabase.h"
#include "store/CHistoryList.h"

#include <algorithm>
#include <vector>

namespace {

/// The longest part of a history text: the name in the token part, and the
/// whole text before the reference part's file name is cut.
constexpr int HISTORY_TEXT_MAX = 80;

} // namespace

std::string HistoryText(const CBrowsableDatabase& database, std::uint32_t t, std::uint32_t r)
{
    // The reference part gets what is left of HISTORY_TEXT_MAX, never less
    // than nothing; a long name gives a longer text rather than a text
    // written past its buffer.
    char part[HISTORY_TEXT_MAX + 14]; // the formatters' stated need for max = 80
    database.FormatNameLine(t, part, HISTORY_TEXT_MAX);
    std::string text = part;
    text += " : ";
    const int room = std::max(0, HISTORY_TEXT_MAX - static_cast<int>(text.size()));
    database.FormatRefLine(database.GetRef(t, r), part, room);
    return text + part;
}

CFilesByPath FilesByPath(const CBrowsableDatabase& db)
{
    CFilesByPath files;
    files.reserve(db.GetSourceFileCount());
    for (std::uint32_t f = 0; f < db.GetSourceFileCount(); ++f)
        files.emplace(db.GetFilePath(f), f);
    return files;
}

CRefPlace RefPlaceOf(const CBrowsableDatabase& db, std::uint32_t t, std::uint32_t r)
{
    const std::uint32_t file = db.GetRef(t, r).file;
    return {std::string(db.GetNameAt(t)), std::string(db.GetFilePath(file)), r - db.LowerBoundRef(t, file, 0)};
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> FindRefPlace(const CBrowsableDatabase& db,
                                                                    const CFilesByPath& files, const CRefPlace& place)
{
    std::uint32_t t = 0;
    const auto file = files.find(place.path);
    if (file == files.end() || !db.FindName(place.name, t))
        return std::nullopt;
    // The name's references in that file stand together, in line order.
    const std::uint64_t k = std::uint64_t{db.LowerBoundRef(t, file->second, 0)} + place.order;
    if (k >= db.GetNameRefCount(t) || db.GetRef(t, static_cast<std::uint32_t>(k)).file != file->second)
        return std::nullopt;
    return std::pair{t, static_cast<std::uint32_t>(k)};
}

void CarryHistory(const CHistoryList& from, const CBrowsableDatabase& was, CHistoryList& to,
                  const CBrowsableDatabase& now)
{
    struct Entry {
        std::optional<CRefPlace> place; ///< none: vanished already
        std::string text;
    };
    std::vector<Entry> entries;
    for (std::int16_t k = 0; k < from.GetCount(); ++k) {
        std::uint32_t t = 0;
        std::uint32_t r = 0;
        from.GetEntry(k, t, r);
        Entry entry{std::nullopt, from.GetText(k)};
        if (!from.IsVanished(k) && t < was.GetNameCount() && r < was.GetNameRefCount(t))
            entry.place = RefPlaceOf(was, t, r);
        entries.push_back(std::move(entry));
    }
    while (to.GetCount() > 0)
        to.RemoveEntry(static_cast<std::int16_t>(to.GetCount() - 1));
    const CFilesByPath files = FilesByPath(now);
    for (Entry& entry : entries) {
        const std::optional<std::pair<std::uint32_t, std::uint32_t>> found =
            entry.place ? FindRefPlace(now, files, *entry.place) : std::nullopt;
        if (found)
            to.AddEntry(found->first, found->second, HistoryText(now, found->first, found->second));
        else
            to.AddVanishedEntry(std::move(entry.text));
    }
}
