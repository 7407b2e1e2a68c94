// vxr cscope: cscope's line mode (-L -N NAME) and its line-oriented protocol
// (-l) over a Tessaly database, for the editors that speak cscope. Queries:
// 0 references, 1 definitions, 2 callees, 3 callers, 4 and 5 a text, 6 an
// egrep pattern, 7 files by name, 8 includers, 9 assignments. Each answer is
// one line per source line, in file-then-line order, as
// "FILE FUNCTION LINE TEXT".
#include "tools/VxrCommands.h"

#include "tools/CommandLine.h"

#include "platform/core/ParallelFor.h"
#include "query/Assignments.h"
#include "query/CNameQueries.h"
#include "query/TextSearch.h"
#include "store/CLargeDatabase.h"
#include "store/LargeParts.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

/// The line as cscope shows a place of its database: without its leading
/// blanks, a tab as a blank (cscope's database keeps no tabs).
std::string CscopeText(const CNameQueries& q, const QueryPlace& p)
{
    std::string text = q.LineText(p);
    const std::size_t start = text.find_first_not_of(" \t");
    text = start == std::string::npos ? std::string() : text.substr(start);
    for (char& c : text)
        if (c == '\t')
            c = ' ';
    return text;
}

/// The lines of one answer, one per source line, in cscope's order: by path,
/// then by line (cscope sorts its file list; a database keeps the order its
/// files were given in).
class CAnswer {
public:
    explicit CAnswer(const CNameQueries& q) : m_q(q) {}

    /// A place of the database; a second place on a line already given adds
    /// nothing (unless each is its own function, as the callees of a line are).
    void Add(const QueryPlace& p, const std::string& function, bool perFunction = false)
    {
        if (!m_seen.insert({p.file, p.line, perFunction ? function : std::string()}).second)
            return;
        Line(p.file, function, p.line, CscopeText(m_q, p));
    }
    /// A line of a file as it is (a text or pattern search: cscope prints it whole, tabs and all).
    void Line(std::uint32_t file, const std::string& function, std::uint64_t line, const std::string& text)
    {
        // Blanks in the path and the function escaped too, so that an editor
        // splits the line into its four fields where they are. Lines come
        // file by file: each path is escaped once.
        if (file != m_pathOf) {
            m_path = PrintableField(m_q.Path(file));
            m_pathOf = file;
        }
        m_lines.push_back({m_q.Path(file), line,
                           m_path + " " + PrintableField(function) + " " + std::to_string(line + 1) + " "
                               + PrintableSource(text)});
    }
    std::vector<std::string> Take()
    {
        std::stable_sort(m_lines.begin(), m_lines.end(), [](const Entry& a, const Entry& b) {
            return std::tie(a.path, a.line) < std::tie(b.path, b.line);
        });
        std::vector<std::string> lines;
        for (Entry& e : m_lines)
            lines.push_back(std::move(e.text));
        return lines;
    }

private:
    struct Entry {
        std::string_view path;
        std::uint64_t line;
        std::string text;
    };
    const CNameQueries& m_q;
    std::set<std::tuple<std::uint32_t, std::uint64_t, std::string>> m_seen;
    std::vector<Entry> m_lines;
    std::uint32_t m_pathOf = NO_POSITION; ///< the file whose path m_path escapes
    std::string m_path;
};

/// A reference's function as cscope names it: the enclosing one, the
/// function or macro a definition defines, or <global>.
std::string FunctionOf(const QueryPlace& p)
{
    if (!p.function.empty())
        return p.function;
    const bool defines = p.kind == REF_DEFINITION && (p.defKind == DK_FUNCTION || p.defKind == DK_MACRO);
    return defines ? p.name : "<global>";
}

void SearchText(const CNameQueries& q, const CLineMatcher& matcher, CAnswer& answer)
{
    for (const TextMatch& m : SearchLines(q.Paths(), matcher, DefaultThreadCount())) {
        const std::string function = q.FunctionAt(m.file, m.line);
        answer.Line(m.file, function.empty() ? "<unknown>" : function, m.line, m.text);
    }
}

/// Answers one cscope query: its lines, in cscope's "FILE FUNCTION LINE
/// TEXT". An empty or blank name answers nothing, as with cscope; a bad
/// pattern too, after saying why on standard error.
std::vector<std::string> CscopeQuery(const CNameQueries& q, int query, const std::string& pattern)
{
    CAnswer answer(q);
    if (pattern.find_first_not_of(" \t") == std::string::npos)
        return {};
    switch (query) {
    case 0:
        for (const QueryPlace& p : q.References(pattern))
            answer.Add(p, FunctionOf(p));
        break;
    case 1:
        for (const QueryPlace& p : q.Definitions(pattern))
            answer.Add(p, p.name);
        break;
    case 2:
        for (const QueryPlace& p : q.Callees(pattern))
            answer.Add(p, p.name, true);
        break;
    case 3:
        for (const QueryPlace& p : q.Callers(pattern))
            if (p.call)
                answer.Add(p, p.function);
        break;
    case 4:
    case 5: // change this text: in the line mode, the lines it is on
        SearchText(q, CLineMatcher::Text(pattern), answer);
        break;
    case 6: {
        std::string error;
        if (std::unique_ptr<CLineMatcher> matcher = CLineMatcher::Pattern(pattern, error))
            SearchText(q, *matcher, answer);
        else
            std::fprintf(stderr, "vxr cscope: %s: %s\n", Printable(pattern).c_str(), error.c_str());
        break;
    }
    case 7:
        for (std::uint32_t f : q.FilesNamed(pattern))
            answer.Line(f, "<unknown>", 0, "<unknown>");
        break;
    case 8:
        for (const QueryPlace& p : q.Includers(pattern))
            answer.Add(p, "<global>");
        break;
    case 9:
        for (const QueryPlace& p : q.References(pattern))
            if (AssignsTo(q.LineText(p), pattern))
                answer.Add(p, FunctionOf(p));
        break;
    default:
        break;
    }
    return answer.Take();
}

void PrintCscope(const std::vector<std::string>& lines, bool header)
{
    if (header)
        std::printf("cscope: %zu lines\n", lines.size());
    for (const std::string& line : lines) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::putchar('\n');
    }
}

/// Answers the -l protocol's requests until q or the end of the input.
void Converse(const std::string& database, std::unique_ptr<CNameQueries> q)
{
    for (;;) {
        std::fputs(">> ", stdout);
        std::fflush(stdout);
        std::string request;
        if (!std::getline(std::cin, request))
            break;
        if (!request.empty() && request.back() == '\r') // an editor on CR LF
            request.pop_back();
        if (request.empty() || request[0] == 'q')
            break;
        // Replaced or rewritten since it was opened: the mapping no longer
        // shows the file, so it is opened again before the answer.
        if (ClassifiedDatabaseChanged()) {
            std::fprintf(stderr, "vxr cscope: %s changed on disk: opening it again\n", Printable(database).c_str());
            if (!(q = ClassifyDatabase("cscope", database)))
                return;
        }
        if (request[0] >= '0' && request[0] <= '9') {
            std::vector<std::string> lines = CscopeQuery(*q, request[0] - '0', request.substr(1));
            if (!ClassifiedDatabaseStaysSound("cscope", database)) {
                PrintCscope({}, true);
                return;
            }
            PrintCscope(lines, true);
        }
        else if (request[0] == 'r')
            q = std::make_unique<CNameQueries>(q->Paths()); // read the files again
        else
            PrintCscope({}, true); // case folding and other requests change nothing here
    }
}

/// The queries for one run: a single text or pattern search of a large
/// database reads only its file table (not its references, nor their
/// checksums); anything else opens the database whole.
std::unique_ptr<CNameQueries> OpenQueries(const std::string& database, int query, bool interactive)
{
    const bool searchOnly = !interactive && query >= 4 && query <= 6;
    if (!searchOnly || !CLargeDatabase::IsLargeDatabaseFile(database.c_str())) {
        // The line mode's one query reads the parts it needs; -l may ask anything.
        const unsigned parts = interactive ? CLargeDatabase::PART_ALL
                               : query == 8 ? CLargeDatabase::PART_LINES | CLargeDatabase::PART_INCLUDES
                                            : CLargeDatabase::PART_LINES | CLargeDatabase::PART_REFS;
        return ClassifyDatabase("cscope", database, parts);
    }
    static std::unique_ptr<CLargeParts> fileTable; // the queries refer to it
    std::string error;
    fileTable = CLargeParts::Open(database, error, CLargeDatabase::Scope::FileTable);
    if (!fileTable) {
        std::fprintf(stderr, "vxr cscope: %s: %s\n", Printable(database).c_str(), Printable(error).c_str());
        return nullptr;
    }
    // Segments add and remove files: their files are those of the merged database.
    if (fileTable->GetSegmentCount() > 0)
        return ClassifyDatabase("cscope", database, CLargeDatabase::PART_LINES);
    return std::make_unique<CNameQueries>(fileTable->Base());
}

} // namespace

const CommandSpec CSCOPE_COMMAND = {
    "cscope",
    {"[-d] [-f DB.vxr] -L -NUM NAME", "[-d] [-f DB.vxr] -l"},
    "-f DB.vxr -L -N NAME, cscope -f DB.vxr -l",
    "cscope's query line, for editors",
    "cscope's command line for editors, over a Tessaly database (default\n"
    "cscope.out). -L answers one query; -l reads queries (NUM then NAME on a line)\n"
    "after the prompt \">> \" and answers each with \"cscope: N lines\" and the lines;\n"
    "q or the end of the input quits. Lines are FILE FUNCTION LINE TEXT, one per\n"
    "source line, in file-then-line order; an empty NAME answers nothing.\n",
    {
        {'f', nullptr, "DB.vxr"}, {'L'}, {'l'}, {'d'},
        {'0', nullptr, "NAME", "all references to NAME"},
        {'1', nullptr, "NAME", "where NAME is defined"},
        {'2', nullptr, "NAME", "the functions called by NAME"},
        {'3', nullptr, "NAME", "the functions calling NAME"},
        {'4', nullptr, "TEXT", "the lines of the files that hold TEXT"},
        {'5', nullptr, "TEXT", "change TEXT: in this mode, as -4"},
        {'6', nullptr, "PATTERN", "the lines that match an egrep PATTERN"},
        {'7', nullptr, "FILE", "the files whose names end in FILE"},
        {'8', nullptr, "FILE", "the files that include FILE"},
        {'9', nullptr, "NAME", "assignments to NAME (=, +=, ..., ++, --)"},
        // cscope's own options that change nothing here
        {'P', nullptr, "PATH"}, {'p', nullptr, "N"}, {'s', nullptr, "DIR"}, {'i', nullptr, "FILE"},
        {'I', nullptr, "DIR"}, {'k'}, {'q'}, {'C'}, {'b'}, {'u'}, {'v'}, {'T'}, {'R'}, {'e'},
    },
    "Other cscope options (-b, -C, -e, -I, -i, -k, -P, -p, -q, -R, -s, -T, -u, -v)\n"
    "are accepted and ignored.\n"
    "Exit status: 0 success, 1 a damaged or unreadable database, 2 bad usage.\n",
    0,
    0,
};

int RunCscope(int argc, char** argv)
{
    ParsedArgs parsed;
    if (int status = ParseCommandLine(CSCOPE_COMMAND, argc, argv, parsed); status >= 0)
        return status;
    const std::string database = parsed.Has("-f") ? parsed.Value("-f") : "cscope.out";
    int query = -1;
    std::string pattern;
    for (const auto& [option, value] : parsed.Options())
        if (option->shortName >= '0' && option->shortName <= '9') {
            query = option->shortName - '0';
            pattern = value;
        }
    const bool interactive = parsed.Has("-l");
    if (!interactive && !(parsed.Has("-L") && query >= 0))
        return UsageError(CSCOPE_COMMAND, "give -L with a query, or -l");
    std::unique_ptr<CNameQueries> q = OpenQueries(database, query, interactive);
    if (!q)
        return EXIT_FAILED;
    if (interactive) {
        Converse(database, std::move(q));
        return EXIT_OK;
    }
    const std::vector<std::string> lines = CscopeQuery(*q, query, pattern);
    if (!ClassifiedDatabaseStaysSound("cscope", database))
        return EXIT_FAILED;
    PrintCscope(lines, false);
    return EXIT_OK;
}
