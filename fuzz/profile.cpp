// The profile-file reader on arbitrary text. Invariants: writing what was read
// and reading it again gives the same profile (the writer's text is a fixed
// point), and every key=value line written reads back as that value.
#include "fuzz/FuzzCheck.h"
#include "platform/core/ProfileFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    CProfileFile first;
    first.Parse(text);
    const std::string written = first.Serialize();

    CProfileFile second;
    second.Parse(written);
    FUZZ_CHECK(second.Serialize() == written);

    // Walk the written text: each entry must be found under its section.
    std::string_view rest = written, section;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        FUZZ_CHECK(nl != std::string_view::npos); // the writer ends every line
        std::string_view line = rest.substr(0, nl);
        rest.remove_prefix(nl + 1);
        if (line.empty())
            continue;
        if (line.front() == '[') {
            FUZZ_CHECK(line.back() == ']');
            section = line.substr(1, line.size() - 2);
            continue;
        }
        std::size_t eq = line.find('=');
        FUZZ_CHECK(eq != std::string_view::npos);
        std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        FUZZ_CHECK(second.HasKey(section, key));
        FUZZ_CHECK(second.GetString(section, key, "") == value);
    }
    return 0;
}
