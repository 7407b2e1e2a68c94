// The line cache reading a file against a line-start list, for arbitrary file
// contents, lists and windows. Whatever the list, every window holds exactly
// the lines asked for (up to the cache's limit), each a text of at most
// CCachedFile::MAX_LINE characters without a line feed, made of bytes of the
// file. When the list is the file's true one, or the first part of it (the
// store keeps at most 8000), the window holds exactly the file's lines from
// the first one asked for, one item per line, a longer line cut at MAX_LINE.
//
// The input is taken apart by FuzzedDataProvider: the file's bytes from the
// front, the choices from the back, so a plain source file is a useful seed.
#include "fuzz/FuzzCheck.h"
#include "fuzz/ScratchFile.h"
#include "store/CCollection.h"
#include "viewer/CLineCache.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::uint32_t> TrueLineStarts(const std::string& text)
{
    std::vector<std::uint32_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            starts.push_back(static_cast<std::uint32_t>(i + 1));
    return starts;
}

/// The items a window must hold, for a file without CR, Ctrl+Z or NUL bytes
/// (so raw bytes and text-mode characters are the same).
std::vector<std::string> ExpectedWindow(const std::string& text, std::int32_t first, std::int32_t count)
{
    const std::vector<std::uint32_t> starts = TrueLineStarts(text);
    std::vector<std::string> items;
    std::size_t at = text.size() + 1; // past the end: no such line
    if (first == 0)
        at = 0;
    else if (static_cast<std::size_t>(first) <= starts.size())
        at = starts[static_cast<std::size_t>(first) - 1];
    for (std::int32_t i = 0; i < count; ++i) {
        std::string item;
        while (at < text.size() && text[at] != '\n') {
            if (item.size() < CCachedFile::MAX_LINE)
                item += text[at];
            ++at; // the rest of a longer line is passed over
        }
        if (at < text.size())
            ++at; // the line feed
        items.push_back(item);
    }
    return items;
}

/// Same as the true text: no bytes that text mode would change or stop at.
bool IsPlain(const std::string& text)
{
    return text.find_first_of(std::string("\r\x1a\0", 3)) == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    scratch::Create("cache");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    enum { TRUE_LIST, FIRST_PART, ARBITRARY, MODES };
    const int mode = in.ConsumeIntegralInRange<int>(0, MODES - 1);
    const int windows = in.ConsumeIntegralInRange<int>(1, 4);
    std::vector<std::pair<std::int32_t, std::int32_t>> asked;
    for (int w = 0; w < windows; ++w) {
        // Mostly screenfuls near the top; now and then far down or very tall.
        bool wide = in.ConsumeIntegralInRange<int>(0, 15) == 0;
        std::int32_t first = in.ConsumeIntegralInRange<std::int32_t>(-1, wide ? 20000 : 100);
        std::int32_t count = in.ConsumeIntegralInRange<std::int32_t>(-1, wide ? 9000 : 80);
        asked.emplace_back(first, count);
    }
    std::vector<std::uint32_t> arbitrary;
    if (mode == ARBITRARY) {
        int n = in.ConsumeIntegralInRange<int>(0, 40);
        for (int k = 0; k < n; ++k)
            arbitrary.push_back(in.ConsumeIntegral<std::uint32_t>());
    }
    std::size_t firstPart = in.ConsumeIntegral<std::uint16_t>();
    const std::string text = in.ConsumeRemainingBytesAsString();
    scratch::Write(text);

    std::vector<std::uint32_t> starts = mode == ARBITRARY ? arbitrary : TrueLineStarts(text);
    if (mode == FIRST_PART && firstPart < starts.size())
        starts.resize(firstPart);
    CValueList list(0, 150);
    for (std::uint32_t s : starts)
        if (!list.Append(s))
            break; // the store's limit

    const bool plain = IsPlain(text);
    CLineCache cache;
    cache.Select(scratch::g_path, list);
    for (auto [first, count] : asked) {
        cache.LoadWindow(first, count);
        FUZZ_CHECK(cache.checkInvariants());
        const CLineList* lines = cache.GetWindowLines();
        if (first < 0 || count < 0)
            continue; // refused: nothing changes
        FUZZ_CHECK(lines != nullptr);
        const std::int32_t expectedCount = std::min<std::int32_t>(count, MAX_COLLECTION);
        FUZZ_CHECK(lines->GetCount() == expectedCount);
        for (std::int16_t i = 0; i < lines->GetCount(); ++i) {
            const char* line = lines->GetLine(i);
            FUZZ_CHECK(line != nullptr);
            std::size_t length = std::strlen(line);
            FUZZ_CHECK(length <= CCachedFile::MAX_LINE);
            FUZZ_CHECK(std::memchr(line, '\n', length) == nullptr);
            if (plain)
                FUZZ_CHECK(text.find(line, 0, length) != std::string::npos);
        }
        if (mode != ARBITRARY && plain) {
            std::vector<std::string> expected = ExpectedWindow(text, first, expectedCount);
            for (std::int16_t i = 0; i < lines->GetCount(); ++i)
                FUZZ_CHECK(expected[static_cast<std::size_t>(i)] == lines->GetLine(i));
        }
    }
    return 0;
}
