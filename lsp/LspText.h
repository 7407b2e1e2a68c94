// Text as the Language Server Protocol counts it: positions are a line and
// a column in UTF-16 code units (or in bytes, when the client chose UTF-8),
// documents are named by file URIs. Source lines are bytes, read as the
// viewer reads them (platform/core/SourceText.h): a line of valid UTF-8 as
// its characters, any other line a character a byte, so that a Latin-1 line
// still has a position for every byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class LspEncoding { Utf16, Utf8 };

/// The byte offset in line of column (in the encoding's units); npos when
/// column is past the line's end.
std::size_t LspByteOffset(std::string_view line, std::uint32_t column, LspEncoding encoding);
/// The column (in the encoding's units) of byte offset in line.
std::uint32_t LspColumn(std::string_view line, std::size_t offset, LspEncoding encoding);

/// The identifier that contains, or ends at, byte offset of line, with its
/// first byte in start; empty when there is none.
std::string_view LspWordAt(std::string_view line, std::size_t offset, std::size_t& start);
/// The byte offsets in line where name stands as a whole word, in order.
std::vector<std::size_t> LspWordOffsets(std::string_view line, std::string_view name);

/// The path a file URI names ("" when uri is not a file URI).
std::string LspPathOfUri(std::string_view uri);
/// The file URI of an absolute path (reserved and non-ASCII bytes escaped).
std::string LspUriOfPath(std::string_view path);
