// Stored and source bytes as text. Names, paths and source lines are bytes:
// most are UTF-8, some files are Latin-1. A line that is valid UTF-8 is read
// as UTF-8; any other line byte by byte as Latin-1, so that every byte shows
// as something and nothing is lost. Every place that turns such bytes into
// text for the user goes through here (the windows through
// platform/qt/SourceString.h); what is handed on to another program (help on
// a word, the editor) keeps the bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sourcetext {

/// Whether bytes are well-formed UTF-8 (no overlong forms, surrogates or
/// code points past U+10FFFF).
bool IsUtf8(std::string_view bytes);

/// Calls visit(codePoint, byteLength) for each character of one line: as
/// UTF-8 when the line is valid UTF-8, else one Latin-1 character per byte.
template <class Visit>
void ForEachChar(std::string_view line, Visit&& visit);

/// The characters of bytes (lines split at '\n', each decided on its own) as UTF-8.
std::string ToUtf8(std::string_view bytes);

/// Columns a character takes in the character grid: 2 for East Asian wide
/// and full-width characters, 1 for every other.
int CellWidth(char32_t c);

/// Appends c to out as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// ---- implementation --------------------------------------------------------

/// Length of the UTF-8 sequence at bytes[at] and its code point; 0 when
/// the bytes there do not form one.
int DecodeUtf8(std::string_view bytes, std::size_t at, char32_t& c);

template <class Visit>
void ForEachChar(std::string_view line, Visit&& visit)
{
    if (IsUtf8(line)) {
        for (std::size_t at = 0; at < line.size();) {
            char32_t c = 0;
            const int n = DecodeUtf8(line, at, c);
            visit(c, n);
            at += static_cast<std::size_t>(n);
        }
        return;
    }
    for (char b : line)
        visit(static_cast<char32_t>(static_cast<unsigned char>(b)), 1);
}

} // namespace sourcetext
