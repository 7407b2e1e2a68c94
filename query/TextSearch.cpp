#include "query/TextSearch.h"

#include "platform/core/ParallelFor.h"
#include "platform/core/RegularFile.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdio>

namespace {

/// How much of a file is searched at a time: the memory of a search is this
/// per thread (and the longest line), whatever the sizes of the files.
constexpr std::size_t BLOCK = 1 << 20;

/// The matches in text, whole lines whose first is line first; appended to out.
void SearchBlock(std::string_view text, std::uint64_t first, std::uint32_t file, const CLineMatcher& matcher,
                 std::vector<TextMatch>& out)
{
    // From one match to the next over the whole block (a search per line
    // costs more than the search itself), counting the line ends passed.
    std::uint64_t line = first;
    std::size_t counted = 0; // the line ends before here are counted in line
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t at = matcher.Find(text, from);
        if (at == std::string_view::npos)
            break;
        const std::size_t before = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
        const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
        if (start == text.size()) // past the last line end: no line there
            break;
        const std::size_t end = std::min(text.find('\n', at), text.size());
        line += std::count(text.begin() + counted, text.begin() + start, '\n');
        counted = start;
        std::string_view found = text.substr(start, end - start);
        if (!found.empty() && found.back() == '\r')
            found.remove_suffix(1);
        if (matcher.Matches(found)) // the line alone matches too (^, $, a match at its CR)
            out.push_back({file, line, std::string(found)});
        from = end + 1;
    }
}

/// The matches of the file at path, read once, a block at a time; false
/// when it cannot be opened or read.
bool SearchFile(const std::string& path, std::uint32_t file, const CLineMatcher& matcher, std::vector<TextMatch>& out)
{
    std::FILE* stream = OpenRegularStream(path.c_str(), nullptr);
    if (!stream)
        return false;
    std::string buffer; // whole lines not yet searched, then the block read
    std::uint64_t line = 0;
    bool end = false;
    while (!end) {
        const std::size_t kept = buffer.size();
        buffer.resize(kept + BLOCK);
        const std::size_t n = std::fread(buffer.data() + kept, 1, BLOCK, stream);
        buffer.resize(kept + n);
        end = n < BLOCK;
        // search up to the last line end; the rest waits for the next block
        const std::size_t last = buffer.rfind('\n');
        const std::size_t whole = end ? buffer.size() : last == std::string::npos ? 0 : last + 1;
        const std::string_view lines(buffer.data(), whole);
        SearchBlock(lines, line, file, matcher, out);
        if (!end) // the next block's first line (most files are one block: nothing to count)
            line += std::count(lines.begin(), lines.end(), '\n');
        buffer.erase(0, whole);
    }
    const bool read = !std::ferror(stream);
    std::fclose(stream);
    return read;
}

} // namespace

CLineMatcher CLineMatcher::Text(std::string text)
{
    CLineMatcher matcher;
    matcher.m_text = std::move(text);
    return matcher;
}

std::unique_ptr<CLineMatcher> CLineMatcher::Pattern(const std::string& pattern, std::string& error)
{
    // egrep's syntax, bytes rather than UTF-8 (source files are either), and
    // never across a line end.
    RE2::Options options(RE2::Latin1);
    options.set_posix_syntax(true);
    options.set_never_nl(true);
    options.set_perl_classes(true);  // \w, \s, \d, as GNU egrep takes them
    options.set_word_boundary(true); // \b, \B
    options.set_log_errors(false);
    std::unique_ptr<CLineMatcher> matcher(new CLineMatcher);
    matcher->m_pattern = std::make_unique<RE2>(pattern, options);
    if (!matcher->m_pattern->ok()) {
        error = matcher->m_pattern->error();
        return nullptr;
    }
    return matcher;
}

CLineMatcher::CLineMatcher(CLineMatcher&&) noexcept = default;
CLineMatcher::~CLineMatcher() = default;

bool CLineMatcher::Matches(std::string_view line) const
{
    if (m_pattern)
        return RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), *m_pattern);
    return line.find(m_text) != std::string_view::npos;
}

std::size_t CLineMatcher::Find(std::string_view text, std::size_t from) const
{
    if (!m_pattern)
        return text.find(m_text, from);
    re2::StringPiece match;
    if (!m_pattern->Match(re2::StringPiece(text.data(), text.size()), from, text.size(), RE2::UNANCHORED, &match, 1))
        return std::string_view::npos;
    return static_cast<std::size_t>(match.data() - text.data());
}

std::vector<TextMatch> SearchLines(const std::vector<std::string>& paths, const CLineMatcher& matcher, unsigned threads,
                                   std::vector<std::string>* unreadable)
{
    std::vector<std::vector<TextMatch>> perFile(paths.size());
    std::vector<char> failed(paths.size(), 0);
    ParallelFor(paths.size(), threads, [&](std::size_t f) {
        if (!SearchFile(paths[f], static_cast<std::uint32_t>(f), matcher, perFile[f]))
            failed[f] = 1;
    });
    std::vector<TextMatch> matches;
    for (std::size_t f = 0; f < paths.size(); ++f) {
        if (failed[f] && unreadable)
            unreadable->push_back(paths[f]);
        for (TextMatch& m : perFile[f])
            matches.push_back(std::move(m));
    }
    return matches;
}
