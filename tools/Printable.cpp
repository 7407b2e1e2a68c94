#include "tools/VxrCommands.h"

#include <cstdio>

namespace {

/// What is escaped besides the control bytes (a backslash as two too, but in
/// source text, which is full of them and read by people).
enum class Escape { CONTROLS, CONTROLS_AND_BLANKS, SOURCE_TEXT };

/// Whether c is printed as it is whatever follows it.
bool Plain(unsigned char c, Escape what)
{
    return c >= 0x20 && c != 0x7F && c != 0xC2 && (c != '\\' || what == Escape::SOURCE_TEXT)
           && (c != ' ' || what != Escape::CONTROLS_AND_BLANKS);
}

/// How many bytes text begins with that are printed as they are.
std::size_t PlainPrefix(std::string_view text, Escape what)
{
    std::size_t plain = 0;
    while (plain < text.size() && Plain(static_cast<unsigned char>(text[plain]), what))
        ++plain;
    return plain;
}

std::string Escaped(std::string_view text, Escape what)
{
    // Most texts need nothing escaped: copied whole.
    const std::size_t plain = PlainPrefix(text, what);
    if (plain == text.size())
        return std::string(text);
    std::string out(text.substr(0, plain));
    out.reserve(text.size());
    char hex[8];
    for (std::size_t i = plain; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\' && what != Escape::SOURCE_TEXT) {
            out += "\\\\";
        } else if (c == '\t' && what == Escape::SOURCE_TEXT) {
            out += '\t';
        } else if (c < 0x20 || c == 0x7F || (c == ' ' && what == Escape::CONTROLS_AND_BLANKS)) {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80
                   && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned char>(text[++i]));
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

std::string Printable(std::string_view text)
{
    return Escaped(text, Escape::CONTROLS);
}

bool PrintsAsIs(std::string_view text)
{
    return PlainPrefix(text, Escape::CONTROLS) == text.size();
}

std::string PrintableField(std::string_view text)
{
    return Escaped(text, Escape::CONTROLS_AND_BLANKS);
}

std::string PrintableSource(std::string_view text)
{
    return Escaped(text, Escape::SOURCE_TEXT);
}
