/*
 * Answers lookups and formats list lines using only the virtual accessors, so any database kind
 * gets them. FindName rests on LowerBound's sorted names, LowerBoundRef on each name's
 * file-then-line reference order.
 */
#include "store/CBrowsableDatabase.h"

#include "store/CNamedItem.h"
#include "store/CSourceFile.h"

#include <cstring>

void CBrowsableDatabase::GetRefs(std::uint32_t i, std::uint32_t first, std::uint32_t count, CRefEntry* out) const
{
    for (std::uint32_t k = 0; k < count; ++k)
        out[k] = GetRef(i, first + k);
}

std::uint32_t CBrowsableDatabase::LowerBoundRef(std::uint32_t i, std::uint32_t file, std::uint32_t line) const
{
    std::uint32_t low = 0;
    std::uint32_t high = GetNameRefCount(i);
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        const CRefEntry ref = GetRef(i, mid);
        if (ref.file < file || (ref.file == file && ref.line < line))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

bool CBrowsableDatabase::FindName(std::string_view key, std::uint32_t& position) const
{
    position = LowerBound(key);
    // The range test comes first: LowerBound may return GetNameCount, which GetNameAt does not
    // accept.
    return position < GetNameCount() && GetNameAt(position) == key;
}

std::string_view CBrowsableDatabase::GetFileBaseName(std::uint32_t f) const
{
    std::string_view path = GetFilePath(f);
    const char* base = CSourceFile::BaseName(path.data(), path.size());
    return {base, static_cast<std::size_t>(path.data() + path.size() - base)};
}

void CBrowsableDatabase::FormatNameLine(std::uint32_t i, char* buf, int max) const
{
    // Only a pointer is passed, so this relies on the NUL after the name.
    FormatListLine(buf, GetNameAt(i).data(), max, static_cast<int>(GetNameRefCount(i)));
    // Trailing blanks go, but never the first character.
    std::size_t end = std::strlen(buf);
    while (end > 1 && buf[end - 1] == ' ')
        --end;
    buf[end] = '\0';
}

void CBrowsableDatabase::FormatRefLine(const CRefEntry& ref, char* buf, int max) const
{
    FormatListLine(buf, GetFileBaseName(ref.file).data(), max, static_cast<int>(ref.line + 1));
}
