// The lines of a database's files that hold a text or match an egrep
// pattern (cscope's queries 4, 5 and 6): every file read once, on all cores,
// the lines given in file-then-line order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

/// What a line must hold: a text, or an egrep (POSIX extended) pattern,
/// matched by RE2 within one line.
class CLineMatcher {
public:
    static CLineMatcher Text(std::string text);
    /// Null with error set when pattern is not a valid pattern.
    static std::unique_ptr<CLineMatcher> Pattern(const std::string& pattern, std::string& error);

    CLineMatcher(CLineMatcher&&) noexcept;
    ~CLineMatcher();

    bool Matches(std::string_view line) const;
    /// Where the first match in text at or after from begins (text may
    /// hold many lines; a match never spans a line end); npos when none.
    std::size_t Find(std::string_view text, std::size_t from) const;

private:
    CLineMatcher() = default;
    std::string m_text;
    std::unique_ptr<re2::RE2> m_pattern;
};

struct TextMatch {
    std::uint32_t file = 0; ///< position in the paths searched
    std::uint64_t line = 0; ///< 0-based
    std::string text;       ///< the line, without its line end (LF or CR LF)
};

/// Every line of the files at paths that matcher matches, in file-then-line
/// order, each file read once on up to threads threads. A file that cannot
/// be read gives no lines and is named in unreadable (when given).
std::vector<TextMatch> SearchLines(const std::vector<std::string>& paths, const CLineMatcher& matcher, unsigned threads,
                                   std::vector<std::string>* unreadable = nullptr);
