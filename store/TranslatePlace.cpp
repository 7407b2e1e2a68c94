/*
 * Carries a place in one database, a name and optionally one of its references, over to another.
 * The name is looked up by its text, the reference by its file number and line. File numbers are
 * compared unchanged, so both databases must number their files alike. The binary search needs a
 * name's references sorted by file, then line.
 */
#include "store/TranslatePlace.h"

#include <string>

std::uint32_t FindReference(const CBrowsableDatabase& db, std::uint32_t name, std::uint32_t file, std::uint32_t line)
{
    auto before = [&](std::uint32_t k) {
        const CRefEntry ref = db.GetRef(name, k);
        return ref.file < file || (ref.file == file && ref.line < line);
    };
    std::uint32_t low = 0, high = db.GetNameRefCount(name);
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        if (before(mid))
            low = mid + 1;
        else
            high = mid;
    }
    if (low == db.GetNameRefCount(name))
        return NO_POSITION;
    const CRefEntry found = db.GetRef(name, low);
    return found.file == file && found.line == line ? low : NO_POSITION;
}

bool TranslatePlace(const CBrowsableDatabase& from, const CBrowsableDatabase& to, std::uint32_t& name,
                    std::uint32_t& ref)
{
    if (name >= from.GetNameCount())
        return false;
    const std::string text(from.GetNameAt(name));
    const bool hasRef = ref != NO_POSITION && ref < from.GetNameRefCount(name);
    const CRefEntry old = hasRef ? from.GetRef(name, ref) : CRefEntry{};
    // Cleared before the lookup, so a failure leaves no position of the old database in ref.
    ref = NO_POSITION;
    if (!to.FindName(text, name))
        return false;
    if (!hasRef)
        return true;
    ref = FindReference(to, name, old.file, old.line);
    return ref != NO_POSITION;
}
