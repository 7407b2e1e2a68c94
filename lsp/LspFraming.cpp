/*
 * Cuts an incoming byte stream into message bodies by their Content-Length headers, and puts such
 * a header before outgoing bodies. For each message, Next gets the header block from HeaderBlock,
 * its length from ContentLength and the body from Take. HeaderBlock and Take both draw on
 * m_buffer, which Fill tops up from the source. A chunk may run past the current message, so what
 * is left in m_buffer is the start of the next one and has to stay there between calls.
 */
#include "lsp/LspFraming.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // Lines are split at LF alone, so the CR of a CR LF ending is still here and goes with the
    // blanks.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char may hold for bytes
               // above 127.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

/// The body's length from a header block (its lines without the empty one);
/// false with error when there is none, or it is not a number in bounds.
bool ContentLength(std::string_view block, std::size_t& length, std::string& error)
{
    bool found = false;
    while (!block.empty()) {
        std::size_t end = block.find('\n');
        std::string_view line = Trim(block.substr(0, end));
        // The last line has no LF; npos + 1 would wrap to 0, remove nothing and loop forever.
        block.remove_prefix(end == std::string_view::npos ? block.size() : end + 1);
        if (line.empty())
            continue;
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            error = "a header line without a colon";
            return false;
        }
        if (!SameName(Trim(line.substr(0, colon)), "Content-Length"))
            continue; // Content-Type and unknown headers are allowed
        std::string_view value = Trim(line.substr(colon + 1));
        unsigned long long n = 0;
        auto [rest, status] = std::from_chars(value.data(), value.data() + value.size(), n);
        // Parsing must use up the whole value: "12x" stops at the x and is refused, as are "-1"
        // and a number too large for the type.
        if (status != std::errc{} || rest != value.data() + value.size() || value.empty()) {
            error = "Content-Length is not a number";
            return false;
        }
        if (n > MAX_LSP_BODY) {
            error = "Content-Length is past the bound of " + std::to_string(MAX_LSP_BODY) + " bytes";
            return false;
        }
        // When the header is repeated, the last value counts.
        length = static_cast<std::size_t>(n);
        found = true;
    }
    if (!found)
        error = "a header block without Content-Length";
    return found;
}

} // namespace

bool CLspReader::Fill()
{
    if (m_ended)
        return false;
    char chunk[65536];
    std::size_t got = m_source(chunk, sizeof chunk);
    if (got == 0) {
        m_ended = true;
        return false;
    }
    m_buffer.append(chunk, got);
    return true;
}

// Returns less than count only when the source has ended; a null into discards the bytes.
std::size_t CLspReader::Take(std::size_t count, std::string* into)
{
    std::size_t taken = 0;
    while (taken < count) {
        if (m_buffer.empty() && !Fill())
            break;
        std::size_t n = std::min(count - taken, m_buffer.size());
        if (into)
            into->append(m_buffer, 0, n);
        m_buffer.erase(0, n);
        taken += n;
    }
    return taken;
}

LspRead CLspReader::Next(std::string& body, std::string& error)
{
    body.clear();
    std::string block;
    // Blank lines between messages are passed over.
    while (block.find_first_not_of("\r\n \t") == std::string::npos) {
        LspRead read = HeaderBlock(block, error);
        if (read != LspRead::Message)
            return read;
    }
    std::size_t length = 0;
    if (!ContentLength(block, length, error))
        return LspRead::Malformed;
    body.reserve(length);
    // A body cut short by the end of input counts as the end, not as a malformed message.
    if (Take(length, &body) < length)
        return LspRead::End;
    return LspRead::Message;
}

LspRead CLspReader::HeaderBlock(std::string& block, std::string& error)
{
    // The header block ends at an empty line; LF alone is taken for CR LF.
    std::size_t end = std::string::npos, endLength = 0;
    for (std::size_t from = 0;;) {
        std::size_t crlf = m_buffer.find("\r\n\r\n", from), lf = m_buffer.find("\n\n", from);
        // The earlier terminator wins, so a blank line inside a body already buffered can't be
        // taken for the header's end.
        if (crlf != std::string::npos && (lf == std::string::npos || crlf < lf))
            end = crlf, endLength = 4;
        else if (lf != std::string::npos)
            end = lf, endLength = 2;
        if (end != std::string::npos)
            break;
        if (m_buffer.size() > MAX_LSP_HEADER) {
            error = "a header block longer than " + std::to_string(MAX_LSP_HEADER) + " bytes";
            m_buffer.clear();
            return LspRead::Malformed;
        }
        // A terminator may straddle two chunks: with 10 bytes ending in CR LF CR, the search
        // resumes at 7 and finds it once the LF arrives.
        from = m_buffer.size() < 3 ? 0 : m_buffer.size() - 3;
        if (!Fill())
            return LspRead::End;
    }
    block = m_buffer.substr(0, end);
    m_buffer.erase(0, end + endLength);
    return LspRead::Message;
}

std::string LspHeader(std::size_t bodySize)
{
    return "Content-Length: " + std::to_string(bodySize) + "\r\n\r\n";
}

std::string FrameLspMessage(std::string_view body)
{
    std::string framed = LspHeader(body.size());
    framed += body;
    return framed;
}
