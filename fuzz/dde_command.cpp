// The single-instance command parser on arbitrary bytes, as any process of
// the user may send them to a running window. Invariants: a message that
// parses names an absolute path without NUL within the bound, and writing
// that path again gives a message that parses to the same path; any bytes
// taken as a path either are refused by the writer or arrive whole, in a
// message of exactly two lines that is complete only at its end.
#include "fuzz/FuzzCheck.h"
#include "platform/core/DdeCommand.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    if (std::optional<std::string> path = ParseDdeOpen(bytes)) {
        FUZZ_CHECK(!path->empty() && path->front() == '/');
        FUZZ_CHECK(path->size() <= DDE_MAX_PATH);
        FUZZ_CHECK(path->find('\0') == std::string::npos);
        FUZZ_CHECK(IsDdeMessageComplete(bytes));
        std::optional<std::string> again = FormatDdeOpen(*path);
        FUZZ_CHECK(again);
        FUZZ_CHECK(ParseDdeOpen(*again) == path);
    }

    if (std::optional<std::string> message = FormatDdeOpen(bytes)) {
        FUZZ_CHECK(message->size() <= DDE_MAX_MESSAGE);
        FUZZ_CHECK(std::count(message->begin(), message->end(), '\n') == 2);
        FUZZ_CHECK(IsDdeMessageComplete(*message));
        FUZZ_CHECK(!IsDdeMessageComplete(std::string_view(*message).substr(0, message->size() - 1)));
        FUZZ_CHECK(ParseDdeOpen(*message) == std::string(bytes));
    } else {
        FUZZ_CHECK(bytes.empty() || bytes.front() != '/' || bytes.size() > DDE_MAX_PATH
                   || bytes.find('\0') != std::string_view::npos);
    }
    return 0;
}
