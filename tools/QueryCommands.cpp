// vxr defs, callers, callees, includers, refs --grep/--json: what a name
// means, over the database's files classified afresh.
#include "tools/VxrCommands.h"

#include "tools/CommandLine.h"

#include "query/CNameQueries.h"
#include "store/CLargeDatabase.h"
#include "store/CXRefDatabase.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

/// The database the queries read, open for the command's life.
static COpenedDatabase& OpenedDatabase()
{
    static COpenedDatabase opened;
    return opened;
}

std::unique_ptr<CNameQueries> ClassifyDatabase(const char* command, const std::string& path, unsigned largeParts)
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

bool ClassifiedDatabaseStaysSound(const char* command, const std::string& path)
{
    return StaysSound(command, path, OpenedDatabase().large.get());
}

bool ClassifiedDatabaseChanged()
{
    const COpenedDatabase& opened = OpenedDatabase();
    return opened.large && opened.large->ChangedOnDisk();
}

namespace {

/// text as a JSON string. Valid UTF-8 stays as it is; a text that is not
/// valid UTF-8 is read as Latin-1 whole (each byte the code point of its
/// value), as the viewer reads such a line: any line of any file gives valid
/// JSON, and its bytes can be had back. The JSON library tells which is which.
nlohmann::ordered_json JsonText(std::string_view text)
{
    nlohmann::ordered_json value = std::string(text);
    try {
        (void)value.dump();
        return value;
    } catch (const nlohmann::ordered_json::type_error&) { // 316: invalid UTF-8
        std::string latin1;
        for (unsigned char c : text) {
            if (c < 0x80) {
                latin1 += static_cast<char>(c);
            } else {
                latin1 += static_cast<char>(0xc0 | c >> 6);
                latin1 += static_cast<char>(0x80 | (c & 0x3f));
            }
        }
        return latin1;
    }
}

nlohmann::ordered_json JsonTextOrNull(std::string_view text)
{
    return text.empty() ? nlohmann::ordered_json(nullptr) : JsonText(text);
}

/// How the places of a query are printed.
enum class Format {
    Grep,         ///< PATH:LINE: TEXT
    GrepFunction, ///< PATH:LINE: FUNCTION: TEXT
    Json,
};

/// The lines that show places, one a place.
std::string Lines(const CNameQueries& q, const std::vector<QueryPlace>& places, Format format, bool includes = false)
{
    std::string out, printablePath;
    out.reserve(places.size() * 128); // about a line's length: few copies as it grows
    std::uint32_t pathOf = NO_POSITION; // places come file by file: each path escaped once
    for (const QueryPlace& p : places) {
        const std::string_view path = q.Path(p.file);
        std::string text = q.LineText(p);
        if (format != Format::Json) {
            if (p.file != pathOf) {
                printablePath = Printable(path);
                pathOf = p.file;
            }
            out += printablePath;
            out += ':';
            out += std::to_string(p.line + 1);
            out += ": ";
            if (format == Format::GrepFunction) {
                out += Printable(p.function);
                out += ": ";
            }
            out += PrintableSource(text);
            out += '\n';
            continue;
        }
        nlohmann::ordered_json record;
        record["path"] = JsonText(path);
        record["line"] = p.line + 1;
        record["name"] = JsonText(p.name);
        record["kind"] = includes ? "include" : std::string(RefKindName(p.kind));
        record["definition"] = JsonTextOrNull(DefKindName(p.defKind));
        record["function"] = JsonTextOrNull(p.function);
        record["call"] = p.call;
        record["text"] = JsonText(text);
        out += record.dump();
        out += '\n';
    }
    return out;
}

/// Answers the query that parsed names (its command's name) for the
/// database and name it gives.
int AnswerQuery(const char* command, const ParsedArgs& parsed)
{
    // What each query reads of a large database, checked as it opens.
    const bool includers = std::string_view(command) == "includers";
    std::unique_ptr<CNameQueries> q = ClassifyDatabase(
        command, parsed.args[0],
        includers ? CLargeDatabase::PART_LINES | CLargeDatabase::PART_INCLUDES
                  : CLargeDatabase::PART_LINES | CLargeDatabase::PART_REFS);
    if (!q)
        return EXIT_FAILED;
    const std::string name = parsed.args.size() > 1 ? parsed.args[1] : std::string();
    const std::string_view which = command;
    const Format format = parsed.Has("--json")   ? Format::Json
                          : which == "callers" ? Format::GrepFunction
                                               : Format::Grep;
    std::string lines;
    if (which == "defs")
        lines = Lines(*q, q->Definitions(name, parsed.Has("--declarations")), format);
    else if (which == "callers")
        lines = Lines(*q, q->Callers(name), format);
    else if (which == "callees")
        lines = Lines(*q, q->Callees(name), format);
    else if (which == "includers")
        lines = Lines(*q, q->Includers(name), format, true);
    else
        lines = Lines(*q, q->References(name), format);
    // Nothing is printed of an answer read from a damaged record.
    if (!ClassifiedDatabaseStaysSound(command, parsed.args[0]))
        return EXIT_FAILED;
    std::fwrite(lines.data(), 1, lines.size(), stdout);
    return EXIT_OK;
}

int RunQuery(int argc, char** argv, const CommandSpec& spec)
{
    ParsedArgs parsed;
    if (int status = ParseCommandLine(spec, argc, argv, parsed); status >= 0)
        return status;
    return AnswerQuery(spec.name, parsed);
}

const char OUTPUT_HELP[] =
    "Prints one PATH:LINE: TEXT line per place (lines counted from 1), the line\n"
    "format of grep and compilers that editors' jump lists read. --json prints one\n"
    "JSON object a line instead, with every field: path, line, name, kind\n"
    "(definition, declaration, use or include), definition (function, macro,\n"
    "struct, union, enum, class, typedef, enumerator, variable, member, namespace\n"
    "or null), function (the enclosing function, or macro, or null), call, text;\n"
    "a path, name or line that is not valid UTF-8 is written as Latin-1.\n"
    "Exit status: 0 success, 1 a damaged or unreadable database, 2 bad usage.\n";

} // namespace

const CommandSpec DEFS_COMMAND = {
    "defs",
    {"[--json] [--declarations] DB.vxr [NAME]"},
    "DB.vxr [NAME]",
    "where NAME is defined (every definition without NAME)",
    "Lists where NAME is defined (every definition without NAME); with\n"
    "--declarations, prototypes and extern declarations too.\n",
    {{0, "json"}, {0, "declarations"}},
    OUTPUT_HELP,
    1,
    2,
};

const CommandSpec CALLERS_COMMAND = {
    "callers",
    {"[--json] DB.vxr NAME"},
    "DB.vxr NAME",
    "the functions whose bodies use NAME",
    "Lists the uses of NAME inside function bodies (and macro bodies), each\n"
    "with its function: PATH:LINE: FUNCTION: TEXT (with --json, its field).\n",
    {{0, "json"}},
    OUTPUT_HELP,
    2,
    2,
};

const CommandSpec CALLEES_COMMAND = {
    "callees",
    {"[--json] DB.vxr NAME"},
    "DB.vxr NAME",
    "what the function NAME calls",
    "Lists the calls inside the bodies of the functions (and macros) NAME.\n",
    {{0, "json"}},
    OUTPUT_HELP,
    2,
    2,
};

const CommandSpec INCLUDERS_COMMAND = {
    "includers",
    {"[--json] DB.vxr FILE"},
    "DB.vxr FILE",
    "the files that include FILE",
    "Lists the include directives that name FILE (a path or its end, such as\n"
    "list.h or linux/list.h).\n",
    {{0, "json"}},
    OUTPUT_HELP,
    2,
    2,
};

int RunDefs(int argc, char** argv)
{
    return RunQuery(argc, argv, DEFS_COMMAND);
}

int RunCallers(int argc, char** argv)
{
    return RunQuery(argc, argv, CALLERS_COMMAND);
}

int RunCallees(int argc, char** argv)
{
    return RunQuery(argc, argv, CALLEES_COMMAND);
}

int RunIncluders(int argc, char** argv)
{
    return RunQuery(argc, argv, INCLUDERS_COMMAND);
}

int RunRefsClassified(const ParsedArgs& parsed)
{
    return AnswerQuery("refs", parsed);
}
