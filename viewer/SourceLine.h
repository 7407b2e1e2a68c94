// One source line as the viewer shows it: its characters (sourcetext's
// reading of the bytes) in the cells of the grid, tabs expanded to tab
// stops and a wide character in two cells; the column each byte lands in (so
// that spans found in the raw bytes are drawn over the right cells, and cells
// chosen on screen give whole characters back); the identifier under a column.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sourceline {

/// Columns between tab stops when the settings name none.
constexpr int DEFAULT_TAB_WIDTH = 8;
/// The cell a wide character covers after its own.
constexpr char32_t WIDE_TAIL = 0xFFFFFFFF;

struct ShownLine {
    std::u32string cells; ///< the character drawn in each column; WIDE_TAIL after a wide one
    /// For every byte of the line the column it starts in; a byte that
    /// continues a character: the column after that character. One more
    /// entry: the width of the line in columns.
    std::vector<std::uint32_t> columns;
    /// The line is valid UTF-8 (its characters above 127 are name
    /// characters to the scanner); otherwise its bytes were read as Latin-1.
    bool utf8 = true;

    std::int64_t Width() const { return static_cast<std::int64_t>(cells.size()); }
    /// Index of the byte of the character that covers column col; the
    /// line's length when col lies past its end.
    std::size_t ByteAt(std::int64_t col) const;
    /// The cells [from, to) as UTF-8 (a wide character once).
    std::string Utf8(std::int64_t from, std::int64_t to) const;
    std::string Utf8() const { return Utf8(0, Width()); }
};

/// raw as drawn: each tab advances to the next multiple of tabWidth (at least 1).
ShownLine ShowLine(std::string_view raw, int tabWidth);
/// ShowLine(raw, tabWidth)'s text as UTF-8.
std::string ExpandTabs(std::string_view raw, int tabWidth);

/// The identifier that covers column col of a shown line; empty when the
/// character there is not an identifier character (or col lies past the end).
std::string WordAt(const ShownLine& shown, std::int64_t col);

} // namespace sourceline
