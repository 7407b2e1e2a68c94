/*
 * Looks the name up by its text, then lower-bounds its references by file and line, accepting only
 * an exact match.
 */
#include "document/TranslatePlace.h"

#include <string>

bool TranslatePlace(const CBrowsableDatabase& from, const CBrowsableDatabase& to, std::uint32_t& name,
                    std::uint32_t& ref)
{
    if (name >= from.GetNameCount())
        return false;
    const std::string text(from.GetNameAt(name));
    const bool hasRef = ref != NO_POSITION && ref < from.GetNameRefCount(name);
    const CRefEntry old = hasRef ? from.GetRef(name, ref) : CRefEntry{};
    // Cleared only after the old entry is read, so each later failure leaves no stale position.
    ref = NO_POSITION;
    if (!to.FindName(text, name))
        return false;
    if (!hasRef)
        return true;
    // References of the name sharing one line all land on the first.
    const std::uint32_t found = to.LowerBoundRef(name, old.file, old.line);
    if (found == to.GetNameRefCount(name))
        return false;
    const CRefEntry there = to.GetRef(name, found);
    if (there.file != old.file || there.line != old.line)
        return false;
    ref = found;
    return true;
}
