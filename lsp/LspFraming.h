// The framing of the Language Server Protocol: each message is a block of
// header lines ("Content-Length: N", optionally "Content-Type: ..."), each
// ended by CR LF, an empty line, then exactly N bytes of JSON. The reader
// trusts nothing of what arrives: a block without a usable length, a length
// past the bound or a header block that never ends is reported as malformed
// and skipped, so that the server can answer with an error and read on.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

/// The largest body read (bytes); a client's whole-file sync of a large
/// source stays far below it.
constexpr std::size_t MAX_LSP_BODY = 64u << 20;
/// The largest header block (bytes) before it is given up as malformed.
constexpr std::size_t MAX_LSP_HEADER = 8u << 10;

enum class LspRead {
    Message,   ///< body holds one message's bytes
    Malformed, ///< error says what was wrong; that block is skipped
    End,       ///< the input ended (at a message boundary or inside one)
};

class CLspReader {
public:
    /// Reads up to size bytes into data; 0 at the end of the input (or when
    /// the input can no longer be read).
    using Source = std::function<std::size_t(char* data, std::size_t size)>;

    explicit CLspReader(Source source) : m_source(std::move(source)) {}

    LspRead Next(std::string& body, std::string& error);

private:
    /// Reads more input onto the buffer; false at its end.
    bool Fill();
    /// The next header block, without its empty line (Message), into block.
    LspRead HeaderBlock(std::string& block, std::string& error);
    /// Takes count bytes (fewer at the end of the input) off the buffer's front.
    std::size_t Take(std::size_t count, std::string* into);

    Source m_source;
    std::string m_buffer;
    bool m_ended = false;
};

/// The header block of a message whose body is bodySize bytes, its empty line included.
std::string LspHeader(std::size_t bodySize);
/// One message as it goes out: its header block, then body.
std::string FrameLspMessage(std::string_view body);
