/*
 * Turns a raw source line into its drawn text and picks out the identifier under a drawn column.
 * WordAt takes columns of the expanded text, which the table from ExpandTabs links to raw bytes.
 */
#include "viewer/SourceLine.h"

#include "scanner/IdentChars.h"

#include <algorithm>

namespace sourceline {

namespace {
bool IsWordChar(char c)
{
    return IsIdentChar(static_cast<unsigned char>(c));
}
} // namespace

std::string ExpandTabs(std::string_view raw, int tabWidth, std::vector<std::uint32_t>* columns)
{
    const std::size_t stop = static_cast<std::size_t>(std::max(tabWidth, 1));
    std::string out;
    out.reserve(raw.size());
    if (columns) {
        columns->clear();
        columns->reserve(raw.size() + 1);
    }
    for (char c : raw) {
        if (columns)
            columns->push_back(static_cast<std::uint32_t>(out.size()));
        // With stops every 8 columns, a tab after 3 characters adds 5 spaces, and one already on a
        // stop adds 8.
        if (c == '\t')
            out.append(stop - out.size() % stop, ' ');
        else
            out.push_back(c);
    }
    if (columns)
        columns->push_back(static_cast<std::uint32_t>(out.size()));
    return out;
}

std::string_view WordAt(std::string_view shown, std::int64_t col)
{
    if (col < 0 || static_cast<std::size_t>(col) >= shown.size())
        return {};
    const auto at = static_cast<std::size_t>(col);
    if (!IsWordChar(shown[at]))
        return {};
    std::size_t begin = at;
    while (begin > 0 && IsWordChar(shown[begin - 1]))
        --begin;
    std::size_t end = at;
    while (end < shown.size() && IsWordChar(shown[end]))
        ++end;
    // The result is a view into shown, valid only while that text lives unchanged.
    return shown.substr(begin, end - begin);
}

} // namespace sourceline
