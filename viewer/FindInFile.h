// Text search in a source file, line by line as the viewer numbers lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct TextPlace {
    std::int32_t line;  ///< from 0
    std::size_t byte;   ///< offset in the line's text (tabs as in the file)
    friend bool operator<(const TextPlace& a, const TextPlace& b)
    {
        return a.line < b.line || (a.line == b.line && a.byte < b.byte);
    }
    friend bool operator==(const TextPlace&, const TextPlace&) = default;
};

/// The next match of needle after from (forward) or the last one before it
/// (backward), going round the end of the file to the other side; none when
/// the file holds no match or cannot be read. Case-sensitive, within one line.
std::optional<TextPlace> FindInFile(const std::string& path, const std::string& needle, TextPlace from, bool forward);
