// An answer of many Locations (the references of a much-used name: 22,672
// of mutex_lock on the kernel) written straight as JSON text, in the very
// bytes the JSON library writes for the same value (object keys in byte
// order, no spaces), without building it as a document first: building and
// writing one object per place through the library is what such an answer
// costs most. Strings (the URIs) still go through the library's escaping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// text as the library writes a JSON string (invalid UTF-8 replaced).
std::string LspJsonString(std::string_view text);

/// A range within one line, in the position encoding's units.
struct LspSpan {
    std::uint64_t line = 0;
    std::uint32_t from = 0;
    std::uint32_t to = 0;
};

class CLspLocationsText {
public:
    /// Room for count locations whose URIs take about uriBytes each.
    void Reserve(std::size_t count, std::size_t uriBytes);
    /// Appends {"range": span, "uri": uri}, with uri written by LspJsonString already.
    void Add(std::string_view uriJson, const LspSpan& span);
    /// The array of what parts hold, in order ("[]" when they hold nothing):
    /// each part may be written on a thread of its own.
    static std::string Join(const std::vector<CLspLocationsText>& parts);

private:
    void Number(std::uint64_t n);

    std::string m_text; ///< the locations so far, comma-separated

};
