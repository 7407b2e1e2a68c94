// One source line as the viewer shows it: tabs expanded to tab stops, the
// identifier under a column, and the column each byte of the line lands in
// (so that spans found in the raw text can be drawn over the shown text).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sourceline {

/// Columns between tab stops when the settings name none.
constexpr int DEFAULT_TAB_WIDTH = 8;

/// The line as drawn: each tab advances to the next multiple of tabWidth
/// (at least 1). columns, when given, receives for every byte of raw the
/// column it starts in, and one more entry: the width of the result.
std::string ExpandTabs(std::string_view raw, int tabWidth, std::vector<std::uint32_t>* columns = nullptr);

/// The identifier that covers column col of an expanded line; empty when the
/// character there is not an identifier character (or col lies past the end).
std::string_view WordAt(std::string_view shown, std::int64_t col);

} // namespace sourceline
