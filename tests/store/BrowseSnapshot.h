// Everything a database shows through the browsing interface, as plain
// values, so that two databases (of either kind) compare with ==.
#pragma once

#include "store/CBrowsableDatabase.h"

#include <string>
#include <vector>

struct BrowseSnapshot {
    std::vector<std::string> names;
    std::vector<std::vector<CRefEntry>> refs;
    std::vector<std::string> paths;
    std::vector<std::vector<std::uint32_t>> lineStarts;
    bool operator==(const BrowseSnapshot&) const = default;

    static BrowseSnapshot Of(const CBrowsableDatabase& db)
    {
        BrowseSnapshot s;
        for (std::uint32_t i = 0; i < db.GetNameCount(); ++i) {
            s.names.emplace_back(db.GetNameAt(i));
            s.refs.emplace_back(db.GetNameRefCount(i));
            for (std::uint32_t k = 0; k < db.GetNameRefCount(i); ++k)
                s.refs.back()[k] = db.GetRef(i, k); // one at a time: random access
        }
        for (std::uint32_t f = 0; f < db.GetSourceFileCount(); ++f) {
            s.paths.emplace_back(db.GetFilePath(f));
            s.lineStarts.emplace_back();
            for (std::uint32_t i = 0; i < db.GetLineStartCount(f); ++i)
                s.lineStarts.back().push_back(db.GetLineStart(f, i));
        }
        return s;
    }
};

inline void PrintTo(const CRefEntry& r, std::ostream* os)
{
    *os << "{file " << r.file << ", line " << r.line << ", kind " << int(r.kind) << ", scope " << r.scope << "}";
}
