// Reading every part of an opened large database, as the fuzz targets of
// the large database and of its segments do: nothing may leave its sections
// (the sanitizers watch), names are in strictly increasing order and every
// reference names one of its files.
#pragma once

#include "fuzz/FuzzCheck.h"
#include "store/CBrowsableDatabase.h"

#include <cstdint>
#include <vector>

namespace fuzz {

/// With strict false, only reads (the sanitizers still watch): what a
/// database whose records are checked as they are read gives of damage it
/// refuses (empty texts, no references) need not hold the invariants.
inline void ReadEverything(const CBrowsableDatabase& db, bool strict = true)
{
    const auto holds = [strict](bool condition) { FUZZ_CHECK(!strict || condition); };
    const std::uint32_t files = db.GetSourceFileCount();
    for (std::uint32_t f = 0; f < files; ++f) {
        holds(db.GetFilePath(f).data()[db.GetFilePath(f).size()] == '\0');
        db.GetFileBaseName(f);
        for (std::uint32_t i = 0; i < db.GetLineStartCount(f); ++i)
            db.GetLineStart(f, i);
    }
    std::vector<CRefEntry> refs;
    char line[100];
    for (std::uint32_t i = 0; i < db.GetNameCount(); ++i) {
        if (i > 0)
            holds(db.GetNameAt(i - 1) < db.GetNameAt(i));
        holds(db.LowerBound(db.GetNameAt(i)) == i);
        db.FormatNameLine(i, line, 79);
        const std::uint32_t count = db.GetNameRefCount(i);
        refs.resize(count);
        db.GetRefs(i, 0, count, refs.data());
        for (std::uint32_t k = 0; k < count; ++k) {
            holds(refs[k].file < files);
            holds(refs[k].scope == NO_POSITION || refs[k].scope < db.GetNameCount());
            if (k % 37 == 0)
                holds(db.GetRef(i, k) == refs[k]); // random access agrees with the run
        }
        if (count)
            db.FormatRefLine(refs[count - 1], line, 80);
    }
}

} // namespace fuzz
