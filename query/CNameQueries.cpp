#include "query/CNameQueries.h"

#include "scanner/CScanner.h"

#include <fstream>

CNameQueries::CNameQueries(std::vector<std::string> paths) : m_paths(std::move(paths))
{
    CScanner scanner;
    CClassifier classifier;
    m_files.reserve(m_paths.size());
    m_lines.resize(m_paths.size());
    for (const std::string& path : m_paths) {
        m_files.push_back(ClassifyFile(scanner, classifier, path));
        if (!m_files.back().scan.ReadWhole())
            m_unreadable.push_back(path);
    }
}

QueryPlace CNameQueries::Place(std::uint32_t file, std::size_t i) const
{
    const ClassifiedFile& f = m_files[file];
    const Occurrence& o = f.occurrences[i];
    QueryPlace place;
    place.file = file;
    place.line = f.Line(i);
    place.name = f.Name(i);
    place.kind = o.kind;
    place.defKind = o.defKind;
    place.call = o.call;
    if (o.function != NO_FUNCTION)
        place.function = f.Name(o.function);
    return place;
}

std::vector<QueryPlace> CNameQueries::References(std::string_view name) const
{
    std::vector<QueryPlace> out;
    for (std::uint32_t file = 0; file < m_files.size(); ++file)
        for (std::size_t i = 0; i < m_files[file].Count(); ++i)
            if (m_files[file].Name(i) == name)
                out.push_back(Place(file, i));
    return out;
}

std::vector<QueryPlace> CNameQueries::Definitions(std::string_view name, bool declarations) const
{
    std::vector<QueryPlace> out;
    for (std::uint32_t file = 0; file < m_files.size(); ++file) {
        const ClassifiedFile& f = m_files[file];
        for (std::size_t i = 0; i < f.Count(); ++i) {
            RefKind kind = f.occurrences[i].kind;
            if ((kind == REF_DEFINITION || (declarations && kind == REF_DECLARATION))
                && (name.empty() || f.Name(i) == name))
                out.push_back(Place(file, i));
        }
    }
    return out;
}

std::vector<QueryPlace> CNameQueries::Callers(std::string_view name) const
{
    std::vector<QueryPlace> out;
    for (std::uint32_t file = 0; file < m_files.size(); ++file) {
        const ClassifiedFile& f = m_files[file];
        for (std::size_t i = 0; i < f.Count(); ++i)
            if (f.occurrences[i].function != NO_FUNCTION && f.occurrences[i].kind == REF_USE && f.Name(i) == name)
                out.push_back(Place(file, i));
    }
    return out;
}

std::vector<QueryPlace> CNameQueries::Callees(std::string_view name) const
{
    std::vector<QueryPlace> out;
    for (std::uint32_t file = 0; file < m_files.size(); ++file) {
        const ClassifiedFile& f = m_files[file];
        for (std::size_t i = 0; i < f.Count(); ++i) {
            const Occurrence& o = f.occurrences[i];
            if (o.call && o.kind == REF_USE && o.function != NO_FUNCTION && f.Name(o.function) == name)
                out.push_back(Place(file, i));
        }
    }
    return out;
}

bool IncludeNames(std::string_view include, std::string_view path)
{
    std::string_view longer = include.size() > path.size() ? include : path;
    std::string_view shorter = include.size() > path.size() ? path : include;
    if (shorter.empty() || !longer.ends_with(shorter))
        return false;
    return longer.size() == shorter.size() || longer[longer.size() - shorter.size() - 1] == '/';
}

std::vector<QueryPlace> CNameQueries::Includers(std::string_view file) const
{
    std::vector<QueryPlace> out;
    for (std::uint32_t f = 0; f < m_files.size(); ++f)
        for (const IncludeDirective& inc : m_files[f].includes)
            if (IncludeNames(inc.name, file)) {
                QueryPlace place;
                place.file = f;
                place.line = inc.line;
                place.name = inc.name;
                out.push_back(place);
            }
    return out;
}

std::vector<std::uint32_t> CNameQueries::FilesNamed(std::string_view text) const
{
    std::vector<std::uint32_t> out;
    for (std::uint32_t f = 0; f < m_paths.size(); ++f)
        if (m_paths[f].find(text) != std::string::npos)
            out.push_back(f);
    return out;
}

std::string CNameQueries::LineText(const QueryPlace& place) const
{
    std::vector<std::string>& lines = m_lines[place.file];
    if (lines.empty()) {
        std::ifstream in(m_paths[place.file], std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(std::move(line));
        }
        if (lines.empty())
            lines.emplace_back(); // read once, even when empty
    }
    return place.line < lines.size() ? lines[place.line] : std::string();
}
