#include "tools/VxrCommands.h"

#include <cstdio>

namespace {

/// What is escaped besides the control bytes (a backslash as two too, but in
/// source text, which is full of them and read by people).
enum class Escape { CONTROLS, CONTROLS_AND_BLANKS, SOURCE_TEXT };

std::string Escaped(std::string_view text, Escape what)
{
    std::string out;
    out.reserve(text.size());
    char hex[8];
    for (std::size_t i = 0; i < text.size(); ++i) {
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

std::string PrintableField(std::string_view text)
{
    return Escaped(text, Escape::CONTROLS_AND_BLANKS);
}

std::string PrintableSource(std::string_view text)
{
    return Escaped(text, Escape::SOURCE_TEXT);
}
