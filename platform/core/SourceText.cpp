/*
 * Decides line by line whether bytes are UTF-8 or Latin-1 and turns them into code points, UTF-8
 * text and grid columns. DecodeUtf8 holds the rules for one sequence; IsUtf8 applies it to a whole
 * line. ForEachChar asks IsUtf8 first, so its own decoding loop never meets a length of 0, on
 * which it would not advance. ToUtf8 copies valid lines and sends the others through ForEachChar
 * into AppendUtf8. Nothing is kept between calls.
 */
#include "platform/core/SourceText.h"

#include <algorithm>
#include <iterator>

namespace sourcetext {

// at must be below bytes.size(), since the lead byte is read before any length check. When 0 is
// returned, c may already have been overwritten.
int DecodeUtf8(std::string_view bytes, std::size_t at, char32_t& c)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
    const unsigned char lead = byte(0);
    int n = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they fall through to the 0 below,
    // as do stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2, min = 0x80, c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3, min = 0x800, c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4, min = 0x10000, c = lead & 0x07;
    } else {
        return 0;
    }
    if (at + static_cast<std::size_t>(n) > bytes.size())
        return 0;
    for (int k = 1; k < n; ++k) {
        if ((byte(static_cast<std::size_t>(k)) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(static_cast<std::size_t>(k)) & 0x3F);
    }
    // min refuses the overlong forms that the lead byte does not give away: E0 80 AF decodes to
    // 0x2F, which is below 0x800.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

bool IsUtf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at; // the common case, without decoding
            continue;
        }
        char32_t c = 0;
        const int n = DecodeUtf8(bytes, at, c);
        if (n == 0)
            return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // For example, 0xE9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t begin = 0; begin <= bytes.size();) {
        // The last line has no line feed: find gives npos, which min turns into the size, and that
        // ends the loop below.
        const std::size_t end = std::min(bytes.find('\n', begin), bytes.size());
        const std::string_view line = bytes.substr(begin, end - begin);
        if (IsUtf8(line))
            out.append(line);
        else
            ForEachChar(line, [&](char32_t c, int) { AppendUtf8(out, c); });
        if (end == bytes.size())
            break;
        out.push_back('\n');
        begin = end + 1;
    }
    return out;
}

int CellWidth(char32_t c)
{
    // East Asian Wide and Fullwidth blocks (Unicode's EastAsianWidth W and F),
    // merged into ranges; sorted by first code point.
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kWide[] = {
        {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x2E80, 0x303E},
        {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},
        {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
        {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F300, 0x1F64F},
        {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    };
    if (c < 0x1100)
        return 1;
    // Finds the first range that starts after c, so only the one before it can hold c. For 0x3040
    // that is 0x2E80 to 0x303E, which ends too early, so the width is 1.
    const auto* it = std::upper_bound(std::begin(kWide), std::end(kWide), c,
                                      [](char32_t v, const Range& r) { return v < r.first; });
    return it != std::begin(kWide) && c <= std::prev(it)->last ? 2 : 1;
}

} // namespace sourcetext
