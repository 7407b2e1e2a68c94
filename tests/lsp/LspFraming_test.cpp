// The protocol's framing on what a client, or anything else, may send: every
// message read whole, every malformed block reported and passed over, the
// end of the input told apart from a message.
#include "lsp/LspFraming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// Reads input in pieces of chunk bytes, as a pipe may deliver it.
std::vector<std::string> ReadAll(const std::string& input, std::size_t chunk)
{
    std::size_t at = 0;
    CLspReader reader([&](char* data, std::size_t size) {
        std::size_t n = std::min({size, chunk, input.size() - at});
        input.copy(data, n, at);
        at += n;
        return n;
    });
    std::vector<std::string> seen;
    for (std::string body, error;;) {
        LspRead read = reader.Next(body, error);
        if (read == LspRead::End)
            return seen;
        seen.push_back(read == LspRead::Message ? "message " + body : "malformed " + error);
    }
}

TEST(LspFraming, MessagesAndMalformedBlocksInAnyPieces)
{
    const std::string huge = std::to_string(MAX_LSP_BODY + 1);
    const struct {
        std::string input;
        std::vector<std::string> seen;
    } cases[] = {
        {FrameLspMessage("{}") + FrameLspMessage("[1]"), {"message {}", "message [1]"}},
        {"Content-Type: application/vscode-jsonrpc; charset=utf-8\r\ncontent-length: 2\r\n\r\n{}", {"message {}"}},
        {"Content-Length: 2\n\n{}", {"message {}"}},                         // LF alone
        {"\r\n\r\nContent-Length: 2\r\n\r\n{}", {"message {}"}},             // blank lines between
        {"Content-Length: x\r\n\r\n" + FrameLspMessage("{}"), {"malformed Content-Length is not a number", "message {}"}},
        {"Content-Length: -1\r\n\r\n", {"malformed Content-Length is not a number"}},
        {"Content-Length: " + huge + "\r\n\r\n",
         {"malformed Content-Length is past the bound of " + std::to_string(MAX_LSP_BODY) + " bytes"}},
        {"Foo: bar\r\n\r\n" + FrameLspMessage("{}"), {"malformed a header block without Content-Length", "message {}"}},
        {"no colon here\r\n\r\n", {"malformed a header line without a colon"}},
        {std::string(MAX_LSP_HEADER + 10, 'x'),
         {"malformed a header block longer than " + std::to_string(MAX_LSP_HEADER) + " bytes"}},
        {"Content-Length: 10\r\n\r\n{}", {}},                                // the input ends inside the body
        {"Content-Length: 2\r\n", {}},                                       // inside the header block
        {FrameLspMessage(""), {"message "}},
    };
    for (const auto& c : cases)
        for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{65536}})
            EXPECT_EQ(ReadAll(c.input, chunk), c.seen) << testing::PrintToString(c.input) << " in pieces of " << chunk;
}

} // namespace
