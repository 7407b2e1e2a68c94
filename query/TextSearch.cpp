#include "query/TextSearch.h"

#include "platform/core/ParallelFor.h"
#include "platform/core/RegularFile.h"

#include <re2/re2.h>

#include <cstdio>
#include <cstring>

namespace {

/// The whole file at path; false when it cannot be opened or read.
bool ReadWhole(const std::string& path, std::string& bytes)
{
    std::FILE* stream = OpenRegularStream(path.c_str(), nullptr);
    if (!stream)
        return false;
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
        bytes.append(buffer, n);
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

std::vector<TextMatch> SearchLines(const std::vector<std::string>& paths, const CLineMatcher& matcher, unsigned threads,
                                   std::vector<std::string>* unreadable)
{
    std::vector<std::vector<TextMatch>> perFile(paths.size());
    std::vector<char> failed(paths.size(), 0);
    ParallelFor(paths.size(), threads, [&](std::size_t f) {
        std::string bytes;
        if (!ReadWhole(paths[f], bytes)) {
            failed[f] = 1;
            return;
        }
        std::uint64_t line = 0;
        for (std::size_t start = 0; start < bytes.size(); ++line) {
            std::size_t end = bytes.find('\n', start);
            if (end == std::string::npos)
                end = bytes.size();
            std::string_view text(bytes.data() + start, end - start);
            if (!text.empty() && text.back() == '\r')
                text.remove_suffix(1);
            if (matcher.Matches(text))
                perFile[f].push_back({static_cast<std::uint32_t>(f), line, std::string(text)});
            start = end + 1;
        }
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
