#include "viewer/SourceLine.h"

#include "platform/core/SourceText.h"
#include "scanner/IdentChars.h"

#include <algorithm>

namespace sourceline {

namespace {
/// A character of a word as the scanner reads names: an ASCII name
/// character, or any character of a valid UTF-8 line (a valid sequence);
/// in a line read as Latin-1 the bytes above 127 end a name.
bool IsWordChar(char32_t c, bool utf8)
{
    if (c == WIDE_TAIL)
        return utf8;
    return c < 0x80 ? IsIdentChar(static_cast<unsigned char>(c)) : utf8;
}
} // namespace

ShownLine ShowLine(std::string_view raw, int tabWidth)
{
    const std::size_t stop = static_cast<std::size_t>(std::max(tabWidth, 1));
    ShownLine line;
    line.cells.reserve(raw.size());
    line.columns.reserve(raw.size() + 1);
    line.utf8 = sourcetext::IsUtf8(raw);
    sourcetext::ForEachChar(raw, [&](char32_t c, int bytes) {
        line.columns.push_back(static_cast<std::uint32_t>(line.cells.size()));
        if (c == '\t') {
            line.cells.append(stop - line.cells.size() % stop, U' ');
        } else {
            line.cells.push_back(c);
            if (sourcetext::CellWidth(c) == 2)
                line.cells.push_back(WIDE_TAIL);
        }
        for (int k = 1; k < bytes; ++k)
            line.columns.push_back(static_cast<std::uint32_t>(line.cells.size()));
    });
    line.columns.push_back(static_cast<std::uint32_t>(line.cells.size()));
    return line;
}

std::size_t ShownLine::ByteAt(std::int64_t col) const
{
    // columns[i + 1] is where byte i ends (a continuing byte ends where its
    // character does): the first byte that ends past col covers it.
    const auto at = static_cast<std::uint32_t>(std::clamp<std::int64_t>(col, 0, UINT32_MAX));
    auto it = std::upper_bound(columns.begin() + 1, columns.end(), at);
    return static_cast<std::size_t>(it - columns.begin() - 1);
}

std::string ShownLine::Utf8(std::int64_t from, std::int64_t to) const
{
    std::string out;
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, Width());
    for (std::int64_t c = from; c < to; ++c)
        if (cells[static_cast<std::size_t>(c)] != WIDE_TAIL)
            sourcetext::AppendUtf8(out, cells[static_cast<std::size_t>(c)]);
    return out;
}

std::string ExpandTabs(std::string_view raw, int tabWidth)
{
    return ShowLine(raw, tabWidth).Utf8();
}

std::string WordAt(const ShownLine& shown, std::int64_t col)
{
    const std::u32string& cells = shown.cells;
    if (col < 0 || col >= shown.Width() || !IsWordChar(cells[static_cast<std::size_t>(col)], shown.utf8))
        return {};
    auto begin = static_cast<std::size_t>(col);
    while (begin > 0 && IsWordChar(cells[begin - 1], shown.utf8))
        --begin;
    auto end = static_cast<std::size_t>(col);
    while (end < cells.size() && IsWordChar(cells[end], shown.utf8))
        ++end;
    return shown.Utf8(static_cast<std::int64_t>(begin), static_cast<std::int64_t>(end));
}

} // namespace sourceline
