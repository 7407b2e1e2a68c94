/*
 * Copies a database through its browsing interface into either of the two storage forms. Towards
 * the large form, files go first, then each name with its whole reference list. Towards the
 * classic form, the name-ordered references are regrouped by file and line, because the target
 * accepts references only for its current file.
 */
#include "store/DatabaseConvert.h"

#include "store/CLargeWriter.h"
#include "store/CXRefDatabase.h"

#include <algorithm>
#include <string>
#include <vector>

bool CopyToLarge(const CBrowsableDatabase& from, CLargeWriter& to)
{
    std::vector<std::uint32_t> lineStarts;
    for (std::uint32_t f = 0; f < from.GetSourceFileCount(); ++f) {
        lineStarts.resize(from.GetLineStartCount(f));
        for (std::uint32_t i = 0; i < lineStarts.size(); ++i)
            lineStarts[i] = from.GetLineStart(f, i);
        to.AddFile(from.GetFilePath(f), from.GetFileSize(f), from.GetFileTime(f), lineStarts.data(), lineStarts.size());
    }
    std::vector<CRefEntry> refs;
    for (std::uint32_t i = 0; i < from.GetNameCount(); ++i) {
        refs.resize(from.GetNameRefCount(i));
        from.GetRefs(i, 0, static_cast<std::uint32_t>(refs.size()), refs.data());
        // The first refused name ends the copy, after the files and earlier names have already
        // been handed over.
        if (!to.AddName(from.GetNameAt(i), refs.data(), refs.size()))
            return false;
    }
    return true;
}

void CopyToClassic(const CBrowsableDatabase& from, CXRefDatabase& to)
{
    // Every occurrence as (file, line, name), in the order a scan meets them
    // (within a line the order of the names does not show in the result).
    struct Occurrence {
        std::uint32_t file, line, name;
    };
    std::vector<Occurrence> all;
    std::vector<CRefEntry> refs;
    for (std::uint32_t i = 0; i < from.GetNameCount(); ++i) {
        refs.resize(from.GetNameRefCount(i));
        from.GetRefs(i, 0, static_cast<std::uint32_t>(refs.size()), refs.data());
        for (const CRefEntry& ref : refs)
            all.push_back({ref.file, ref.line, i});
    }
    // References (0,9) and (1,2) of name 0 and (0,4) of name 1 become (0,4), (0,9), (1,2), so one
    // forward pass with next serves all files.
    std::stable_sort(all.begin(), all.end(), [](const Occurrence& a, const Occurrence& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    std::size_t next = 0;
    for (std::uint32_t f = 0; f < from.GetSourceFileCount(); ++f) {
        const std::string path(from.GetFilePath(f));
        // Nanoseconds become whole seconds; the fraction is cut off, so 1999999999 gives 1.
        const std::int64_t seconds = from.GetFileTime(f) / 1000000000;
        // 0 (unknown) takes the file's current time, as the classic loader does.
        if (!to.AddFile(path.c_str(), static_cast<std::int32_t>(seconds))) {
            // Step over the refused file's occurrences; otherwise next would stay on them and no
            // later file would match. Later files move down in the target: if only file 1 of 0 to
            // 2 is refused, file 2 gets index 1 there.
            while (next < all.size() && all[next].file == f)
                ++next;
            continue;
        }
        for (std::uint32_t i = 0; i < from.GetLineStartCount(f); ++i)
            to.RecordLineStart(i, from.GetLineStart(f, i));
        for (; next < all.size() && all[next].file == f; ++next) {
            const std::string_view name = from.GetNameAt(all[next].name);
            to.AddReference(name.data(), name.size(), all[next].line);
        }
    }
}
