#include "lsp/LspText.h"

#include "platform/core/SourceText.h"
#include "scanner/IdentChars.h"

#include <charconv>

namespace {

/// Units of the encoding the character of byteLength bytes takes: UTF-16
/// code units (two outside the BMP), or its bytes in the line.
std::uint32_t Units(char32_t c, int byteLength, LspEncoding encoding)
{
    if (encoding == LspEncoding::Utf8)
        return static_cast<std::uint32_t>(byteLength);
    return c >= 0x10000 ? 2 : 1;
}

/// Whether the byte may stand in a name: the identifier characters, and
/// any byte of a multi-byte character.
bool IsNameByte(unsigned char c)
{
    return IsIdentChar(c) || c == '$' || c >= 0x80;
}

/// A place in a line: its byte offset and its column in the encoding's units.
struct Point {
    std::size_t offset = 0;
    std::uint32_t column = 0;
};

/// Walks the line's characters, as the viewer reads them (UTF-8 when the
/// line is valid, else one Latin-1 character a byte), from its start until
/// there says it is far enough or the line ends; where it stopped.
template <class There>
Point Walk(std::string_view line, LspEncoding encoding, There there)
{
    Point at;
    sourcetext::ForEachChar(line, [&](char32_t c, int bytes) {
        if (!there(at)) {
            at.column += Units(c, bytes, encoding);
            at.offset += static_cast<std::size_t>(bytes);
        }
    });
    return at;
}

} // namespace

std::size_t LspByteOffset(std::string_view line, std::uint32_t column, LspEncoding encoding)
{
    const Point end = Walk(line, encoding, [&](const Point& at) { return at.column >= column; });
    return end.column < column ? std::string_view::npos : end.offset;
}

std::uint32_t LspColumn(std::string_view line, std::size_t offset, LspEncoding encoding)
{
    return Walk(line, encoding, [&](const Point& at) { return at.offset >= offset; }).column;
}

std::string_view LspWordAt(std::string_view line, std::size_t offset, std::size_t& start)
{
    const auto name = [&](std::size_t i) { return i < line.size() && IsNameByte(static_cast<unsigned char>(line[i])); };
    if (offset > line.size())
        return {};
    if (!name(offset) && (offset == 0 || !name(offset - 1)))
        return {};
    std::size_t first = name(offset) ? offset : offset - 1, last = first;
    while (first > 0 && name(first - 1))
        --first;
    while (name(last + 1))
        ++last;
    if (!IsIdentStart(static_cast<unsigned char>(line[first])) && static_cast<unsigned char>(line[first]) < 0x80
        && line[first] != '$')
        return {}; // a number
    start = first;
    return line.substr(first, last - first + 1);
}

std::vector<std::size_t> LspWordOffsets(std::string_view line, std::string_view name)
{
    std::vector<std::size_t> offsets;
    if (name.empty())
        return offsets;
    for (std::size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
        bool before = at > 0 && IsNameByte(static_cast<unsigned char>(line[at - 1]));
        bool after = at + name.size() < line.size() && IsNameByte(static_cast<unsigned char>(line[at + name.size()]));
        if (!before && !after)
            offsets.push_back(at);
    }
    return offsets;
}

std::string LspPathOfUri(std::string_view uri)
{
    constexpr std::string_view scheme = "file://";
    if (uri.substr(0, scheme.size()) != scheme)
        return {};
    uri.remove_prefix(scheme.size());
    if (!uri.empty() && uri.front() != '/') {
        std::size_t slash = uri.find('/'); // an authority: only the local host
        if (uri.substr(0, slash) != "localhost" || slash == std::string_view::npos)
            return {};
        uri.remove_prefix(slash);
    }
    std::string path;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        unsigned byte = 0;
        const char* hex = uri.data() + i + 1;
        if (uri[i] == '%' && i + 2 < uri.size() && std::from_chars(hex, hex + 2, byte, 16).ptr == hex + 2) {
            char c = static_cast<char>(byte);
            if (c == '\0')
                return {}; // no path holds a NUL
            path += c;
            i += 2;
        } else if (uri[i] == '?' || uri[i] == '#') {
            break;
        } else {
            path += uri[i];
        }
    }
    return path;
}

std::string LspUriOfPath(std::string_view path)
{
    static const char HEX[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                     || std::string_view("-._~/").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += HEX[c >> 4];
            uri += HEX[c & 15];
        }
    }
    return uri;
}
