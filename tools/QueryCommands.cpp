// vxr defs, callers, callees, includers, refs --grep/--json and vxr cscope:
// what a name means, over the database's files classified afresh.
#include "tools/VxrCommands.h"

#include "query/CNameQueries.h"
#include "store/CLargeDatabase.h"
#include "store/CXRefDatabase.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {


struct QueryUsage {
    const char* name;
    const char* text;
    bool nameOptional;
};

const char OUTPUT_HELP[] =
    "Prints one PATH:LINE: TEXT line per place (lines counted from 1), the line\n"
    "format of grep and compilers that editors' jump lists read. --json prints one\n"
    "JSON object a line instead, with every field: path, line, name, kind\n"
    "(definition, declaration, use or include), definition (function, macro,\n"
    "struct, union, enum, class, typedef, enumerator, variable, member, namespace\n"
    "or null), function (the enclosing function, or macro, or null), call, text.\n"
    "Exit status: 0 success, 1 a damaged or unreadable database, 2 bad usage.\n";

const QueryUsage DEFS_USAGE = {"defs",
                               "usage: vxr defs [--json] [--declarations] DB.vxr [NAME]\n\n"
                               "Lists where NAME is defined (every definition without NAME); with\n"
                               "--declarations, prototypes and extern declarations too.\n",
                               true};
const QueryUsage CALLERS_USAGE = {"callers",
                                  "usage: vxr callers [--json] DB.vxr NAME\n\n"
                                  "Lists the uses of NAME inside function bodies (and macro bodies), each\n"
                                  "with its function.\n",
                                  false};
const QueryUsage CALLEES_USAGE = {"callees",
                                  "usage: vxr callees [--json] DB.vxr NAME\n\n"
                                  "Lists the calls inside the bodies of the functions (and macros) NAME.\n",
                                  false};
const QueryUsage INCLUDERS_USAGE = {"includers",
                                    "usage: vxr includers [--json] DB.vxr FILE\n\n"
                                    "Lists the include directives that name FILE (a path or its end, such as\n"
                                    "list.h or linux/list.h).\n",
                                    false};
const QueryUsage REFS_USAGE = {"refs", "usage: vxr refs [--grep | --json] DB.vxr NAME\n\n"
                                       "Lists every occurrence of NAME.\n",
                               false};

struct Options {
    bool json = false;
    bool declarations = false;
    std::vector<std::string> args;
};

void PrintUsage(std::FILE* out, const QueryUsage& usage)
{
    std::fprintf(out, "%s%s", usage.text, OUTPUT_HELP);
}

/// -1 when the arguments fit, otherwise the exit status.
int Parse(int argc, char** argv, const QueryUsage& usage, Options& options)
{
    bool onlyArgs = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (onlyArgs || arg.size() < 2 || arg[0] != '-') {
            options.args.emplace_back(arg);
        } else if (arg == "--") {
            onlyArgs = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--grep" && usage.name == REFS_USAGE.name) {
            options.json = false;
        } else if (arg == "--declarations" && usage.name == DEFS_USAGE.name) {
            options.declarations = true;
        } else if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout, usage);
            return EXIT_OK;
        } else {
            std::fprintf(stderr, "vxr %s: unknown option %s\n", usage.name, argv[i]);
            PrintUsage(stderr, usage);
            return EXIT_USAGE;
        }
    }
    std::size_t n = options.args.size();
    if (n < (usage.nameOptional ? 1u : 2u) || n > 2) {
        std::fprintf(stderr, "vxr %s: %s\n", usage.name, n > 2 ? "too many arguments" : "missing arguments");
        PrintUsage(stderr, usage);
        return EXIT_USAGE;
    }
    return -1;
}

/// The database the queries read, open for the command's life.
COpenedDatabase& OpenedDatabase()
{
    static COpenedDatabase opened;
    return opened;
}

/// The queries over a database: a large one answers from what it stores, a
/// classic one from its files, classified afresh; null when the database
/// cannot be read.
std::unique_ptr<CNameQueries> Classify(const char* command, const std::string& path, unsigned largeParts)
{
    COpenedDatabase& opened = OpenedDatabase();
    opened.classic.reset();
    opened.large.reset();
    if (!OpenAnyDatabase(command, path, opened, true, largeParts))
        return nullptr;
    if (opened.large) // it knows what each occurrence means
        return std::make_unique<CNameQueries>(*opened.large);
    const CBrowsableDatabase& db = opened.Get();
    std::vector<std::string> paths;
    for (std::uint32_t f = 0; f < db.GetSourceFileCount(); ++f)
        paths.emplace_back(db.GetFilePath(f));
    auto queries = std::make_unique<CNameQueries>(std::move(paths));
    for (const std::string& unreadable : queries->Unreadable())
        std::fprintf(stderr, "vxr %s: cannot read %s\n", command, unreadable.c_str());
    return queries;
}

/// text as a JSON string: valid UTF-8 passes, other bytes become the code
/// point of the same value (as Latin-1 would read them), so that every line
/// of any file gives valid JSON.
std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    auto hex = [&](unsigned c) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
    };
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            hex(c);
        } else if (c >= 0x80) {
            std::size_t n = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
            bool valid = n > 0 && i + n <= text.size();
            for (std::size_t k = 1; valid && k < n; ++k)
                valid = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
            if (valid) {
                out.append(text.substr(i, n));
                i += n;
                continue;
            }
            hex(c);
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out + "\"";
}

std::string JsonOrNull(std::string_view text)
{
    return text.empty() ? "null" : JsonString(text);
}

void Print(const CNameQueries& q, const std::vector<QueryPlace>& places, bool json, bool includes = false)
{
    for (const QueryPlace& p : places) {
        const std::string& path = q.Paths()[p.file];
        std::string text = q.LineText(p);
        if (!json) {
            std::printf("%s:%llu: %s\n", Printable(path).c_str(), static_cast<unsigned long long>(p.line + 1), text.c_str());
            continue;
        }
        std::string kind = includes ? "include" : std::string(RefKindName(p.kind));
        std::printf("{\"path\":%s,\"line\":%llu,\"name\":%s,\"kind\":\"%s\",\"definition\":%s,\"function\":%s,"
                    "\"call\":%s,\"text\":%s}\n",
                    JsonString(path).c_str(), static_cast<unsigned long long>(p.line + 1), JsonString(p.name).c_str(), kind.c_str(),
                    JsonOrNull(DefKindName(p.defKind)).c_str(), JsonOrNull(p.function).c_str(),
                    p.call ? "true" : "false", JsonString(text).c_str());
    }
}

int RunQuery(int argc, char** argv, const QueryUsage& usage)
{
    Options options;
    if (int status = Parse(argc, argv, usage, options); status >= 0)
        return status;
    // What each query reads of a large database, checked as it opens.
    constexpr unsigned NAMED = CLargeDatabase::PART_FILES | CLargeDatabase::PART_LINES | CLargeDatabase::PART_REFS;
    const bool includers = std::string_view(usage.name) == "includers";
    std::unique_ptr<CNameQueries> q = Classify(
        usage.name, options.args[0], includers ? CLargeDatabase::PART_LINES | CLargeDatabase::PART_INCLUDES : NAMED);
    if (!q)
        return EXIT_FAILED;
    std::string name = options.args.size() > 1 ? options.args[1] : std::string();
    std::string_view which = usage.name;
    if (which == "defs")
        Print(*q, q->Definitions(name, options.declarations), options.json);
    else if (which == "callers")
        Print(*q, q->Callers(name), options.json);
    else if (which == "callees")
        Print(*q, q->Callees(name), options.json);
    else if (which == "includers")
        Print(*q, q->Includers(name), options.json, true);
    else
        Print(*q, q->References(name), options.json);
    return EXIT_OK;
}

// ---- cscope ---------------------------------------------------------------

/// The line as cscope shows it: without its leading blanks.
std::string CscopeText(const CNameQueries& q, const QueryPlace& p)
{
    std::string text = q.LineText(p);
    std::size_t start = text.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start);
}

/// Answers one cscope query: its lines, in cscope's "FILE FUNCTION LINE TEXT".
std::vector<std::string> CscopeQuery(const CNameQueries& q, int query, const std::string& pattern)
{
    std::vector<std::string> lines;
    auto add = [&](const QueryPlace& p, const std::string& function) {
        lines.push_back(Printable(q.Paths()[p.file]) + " " + function + " " + std::to_string(p.line + 1) + " "
                        + CscopeText(q, p));
    };
    switch (query) {
    case 0: // all references, each with its function (a definition's is itself)
        for (const QueryPlace& p : q.References(pattern)) {
            bool defines = p.kind == REF_DEFINITION && (p.defKind == DK_FUNCTION || p.defKind == DK_MACRO);
            add(p, !p.function.empty() ? p.function : defines ? p.name : "<global>");
        }
        break;
    case 1:
        for (const QueryPlace& p : q.Definitions(pattern))
            add(p, p.name);
        break;
    case 2:
        for (const QueryPlace& p : q.Callees(pattern))
            add(p, p.name);
        break;
    case 3:
        for (const QueryPlace& p : q.Callers(pattern))
            if (p.call)
                add(p, p.function);
        break;
    case 7:
        for (std::uint32_t f : q.FilesNamed(pattern))
            lines.push_back(Printable(q.Paths()[f]) + " <unknown> 1 <unknown>");
        break;
    case 8:
        for (const QueryPlace& p : q.Includers(pattern))
            add(p, "<global>");
        break;
    default:
        break; // text and pattern searches, assignments: not answered
    }
    return lines;
}

void PrintCscope(const std::vector<std::string>& lines, bool header)
{
    if (header)
        std::printf("cscope: %zu lines\n", lines.size());
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
}

const char CSCOPE_USAGE[] =
    "usage: vxr cscope [-d] [-f DB.vxr] -L -NUM NAME\n"
    "       vxr cscope [-d] [-f DB.vxr] -l\n\n"
    "cscope's command line for editors, over a Tessaly database (default\n"
    "cscope.out). -L answers one query; -l reads queries (NUM then NAME on a line)\n"
    "after the prompt \">> \" and answers each with \"cscope: N lines\" and the lines;\n"
    "q or the end of the input quits. Queries: 0 all references, 1 definitions,\n"
    "2 functions called by NAME, 3 functions calling NAME, 7 files by name,\n"
    "8 files including NAME. Lines are FILE FUNCTION LINE TEXT.\n"
    "Other cscope options (-k, -q, -C, -P, -p, -b, -u, -v) are accepted and ignored.\n";

} // namespace

int RunDefs(int argc, char** argv)
{
    return RunQuery(argc, argv, DEFS_USAGE);
}

int RunCallers(int argc, char** argv)
{
    return RunQuery(argc, argv, CALLERS_USAGE);
}

int RunCallees(int argc, char** argv)
{
    return RunQuery(argc, argv, CALLEES_USAGE);
}

int RunIncluders(int argc, char** argv)
{
    return RunQuery(argc, argv, INCLUDERS_USAGE);
}

int RunRefsClassified(int argc, char** argv)
{
    return RunQuery(argc, argv, REFS_USAGE);
}

int RunCscope(int argc, char** argv)
{
    std::string database = "cscope.out";
    bool lineMode = false;
    bool interactive = false;
    int query = -1;
    std::string pattern;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.size() < 2 || arg[0] != '-') {
            std::fprintf(stderr, "vxr cscope: unexpected argument %s\n%s", argv[i], CSCOPE_USAGE);
            return EXIT_USAGE;
        }
        // Options combine as cscope's do: -dl, -dL1 name, -1name.
        for (std::size_t k = 1; k < arg.size(); ++k) {
            char c = arg[k];
            // An option's value: the rest of this argument, else the next one.
            auto takeValue = [&](std::string& value) {
                if (k + 1 < arg.size())
                    value = arg.substr(k + 1);
                else if (i + 1 < argc)
                    value = argv[++i];
                else
                    return false;
                return true;
            };
            if (c >= '0' && c <= '9') {
                query = c - '0';
                if (!takeValue(pattern)) {
                    std::fprintf(stderr, "vxr cscope: -%c needs a name\n%s", c, CSCOPE_USAGE);
                    return EXIT_USAGE;
                }
                break;
            }
            if (c == 'f' || c == 'P' || c == 'p' || c == 's' || c == 'i' || c == 'I') {
                std::string value;
                if (!takeValue(value)) {
                    std::fprintf(stderr, "vxr cscope: -%c needs a value\n%s", c, CSCOPE_USAGE);
                    return EXIT_USAGE;
                }
                if (c == 'f')
                    database = value;
                break;
            }
            if (c == 'L')
                lineMode = true;
            else if (c == 'l')
                interactive = true;
            else if (c == 'h') {
                std::fputs(CSCOPE_USAGE, stdout);
                return EXIT_OK;
            } else if (std::string_view("dkqCbuvTRe").find(c) == std::string_view::npos) {
                std::fprintf(stderr, "vxr cscope: unknown option -%c\n%s", c, CSCOPE_USAGE);
                return EXIT_USAGE;
            }
        }
    }
    if (!interactive && !(lineMode && query >= 0)) {
        std::fprintf(stderr, "vxr cscope: give -L with a query, or -l\n%s", CSCOPE_USAGE);
        return EXIT_USAGE;
    }
    // The line mode's one query reads the parts it needs; -l may ask anything.
    const unsigned parts = interactive ? CLargeDatabase::PART_ALL
                           : query == 8 ? CLargeDatabase::PART_LINES | CLargeDatabase::PART_INCLUDES
                                        : CLargeDatabase::PART_FILES | CLargeDatabase::PART_LINES
                                              | CLargeDatabase::PART_REFS;
    std::unique_ptr<CNameQueries> q = Classify("cscope", database, parts);
    if (!q)
        return EXIT_FAILED;
    if (!interactive) {
        PrintCscope(CscopeQuery(*q, query, pattern), false);
        return EXIT_OK;
    }
    for (;;) {
        std::fputs(">> ", stdout);
        std::fflush(stdout);
        std::string request;
        if (!std::getline(std::cin, request) || request.empty() || request[0] == 'q')
            break;
        if (request[0] >= '0' && request[0] <= '9')
            PrintCscope(CscopeQuery(*q, request[0] - '0', request.substr(1)), true);
        else if (request[0] == 'r')
            q = std::make_unique<CNameQueries>(q->Paths()); // read the files again
        else
            PrintCscope({}, true); // case folding and other requests change nothing here
    }
    return EXIT_OK;
}
