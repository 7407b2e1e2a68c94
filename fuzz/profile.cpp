// The profile-file reader on arbitrary text. Invariants: writing what was read
// and reading it again gives the same profile (the writer's text is a fixed
// point), and every key written reads back with the value first read. Then a
// value the user chose (a path, a face name: the sections and keys are the
// program's own) is written into it: either it is refused, or it reads back
// exactly after the next start.
//
// The input: that value, ended by a backslash and any other character (as
// FuzzedDataProvider takes strings), then the profile's text.
#include "fuzz/FuzzCheck.h"
#include "platform/core/ProfileFile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string value = in.ConsumeRandomLengthString(300);
    const std::string text = in.ConsumeRemainingBytesAsString();
    CProfileFile first;
    first.Parse(text);
    const std::string written = first.Serialize();

    CProfileFile second;
    second.Parse(written);
    FUZZ_CHECK(second.Serialize() == written);

    // Walk the written text: each entry must be found under its section, with
    // the value it had before it was written.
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
        std::string_view key = line.substr(0, eq);
        FUZZ_CHECK(first.HasKey(section, key) && second.HasKey(section, key));
        FUZZ_CHECK(second.GetString(section, key, "") == first.GetString(section, key, ""));
    }

    if (second.WriteString("Help File", "Help FileName0", value)) {
        CProfileFile next;
        next.Parse(second.Serialize());
        FUZZ_CHECK(next.GetString("Help File", "Help FileName0", "") == value);
    }
    return 0;
}
