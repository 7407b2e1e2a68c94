// The subcommands of vxr; each takes the arguments after its name (argv[0] is
// the subcommand) and returns the process exit status.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct CommandSpec;
class ParsedArgs;
class CLargeReader;
class CXRefDatabase;
class CBrowsableDatabase;
class CNameQueries;

/// The exit statuses of every command, as vxr(1) and the README list them.
constexpr int EXIT_OK = 0;          ///< success
constexpr int EXIT_FAILED = 1;      ///< the database cannot be read or is damaged, or nothing was written
constexpr int EXIT_USAGE = 2;       ///< bad usage
constexpr int EXIT_WITH_LOSSES = 3; ///< written, but something did not fit or a file could not be opened

/// The whole tool: dispatches argv[1] to its command, then checks that all
/// standard output was written (a failed write or flush is exit status 1).
int RunVxr(int argc, char** argv);

/// Each command's options, help and synopsis (tools/CommandLine.h), in the
/// order of "vxr --help".
extern const CommandSpec INDEX_COMMAND, DUMP_COMMAND, TOKENS_COMMAND, REFS_COMMAND, CONVERT_COMMAND, UPDATE_COMMAND,
    COMPACT_COMMAND, CHECK_COMMAND, DEFS_COMMAND, CALLERS_COMMAND, CALLEES_COMMAND, INCLUDERS_COMMAND, GRAPH_COMMAND, CSCOPE_COMMAND,
    LSP_COMMAND;

int RunDump(int argc, char** argv);
int RunTokens(int argc, char** argv);
int RunRefs(int argc, char** argv);
int RunIndex(int argc, char** argv);
int RunConvert(int argc, char** argv);
int RunUpdate(int argc, char** argv);
int RunCompact(int argc, char** argv);
/// Checks a database whole: every checksum and record.
int RunCheck(int argc, char** argv);
// What a name means (tools/QueryCommands.cpp).
int RunDefs(int argc, char** argv);
int RunCallers(int argc, char** argv);
int RunCallees(int argc, char** argv);
int RunIncluders(int argc, char** argv);
/// vxr refs --grep or --json: every occurrence with what it means.
int RunRefsClassified(const ParsedArgs& parsed);
/// cscope's command line and line-oriented protocol, for editors.
int RunCscope(int argc, char** argv);
/// The call graph around a name (tools/GraphCommand.cpp).
int RunGraph(int argc, char** argv);

/// The language server on standard input and output.
int RunLsp(int argc, char** argv);

/// Loads the classic database at path for "vxr COMMAND". Null when it
/// cannot be opened or read, after saying why on standard error ("vxr
/// COMMAND: ..."). The loader's notes on a sound database (newer source
/// files) follow on standard error after the load, one line each, unless
/// tellNewer is false (a command that refreshes them anyway).
std::unique_ptr<CXRefDatabase> LoadDatabase(const char* command, const std::string& path, bool tellNewer = true);

/// The queries over the database at path for "vxr COMMAND" (the database
/// stays open for the process's life); null, after saying why, when it
/// cannot be read. Files that cannot be read are named on standard error.
/// Of a large one, only the parts the queries read are checked (a mask of
/// CLargeDatabase::Part; all by default).
std::unique_ptr<CNameQueries> ClassifyDatabase(const char* command, const std::string& path, unsigned largeParts = ~0u);
/// Whether the large database ClassifyDatabase opened last was replaced or
/// changed on disk since (its mapping no longer shows the file).
bool ClassifiedDatabaseChanged();

/// A database of either kind, opened for reading.
struct COpenedDatabase {
    std::unique_ptr<CXRefDatabase> classic;
    std::unique_ptr<CLargeReader> large;
    COpenedDatabase();
    ~COpenedDatabase();
    const CBrowsableDatabase& Get() const;
};
/// Opens the database at path, of either kind (the large one is known by its
/// signature), for "vxr COMMAND"; false after saying why on standard error.
/// Of a large one, only the parts the command reads are checked (a mask of
/// CLargeDatabase::Part; all by default).
bool OpenAnyDatabase(const char* command, const std::string& path, COpenedDatabase& opened, bool tellNewer = true,
                     unsigned largeParts = ~0u);
/// Whether a large database opened has shown no damage since it was opened
/// (reading a record it took on trust may find one); with whole, after
/// hashing every section too, whatever a record of an earlier check says.
/// False after telling the damage on standard error; true for a classic one.
bool StaysSound(const char* command, const std::string& path, const CLargeReader* large, bool whole = false);
/// StaysSound for the database ClassifyDatabase opened last.
bool ClassifiedDatabaseStaysSound(const char* command, const std::string& path);

/// text with what could act on a terminal escaped: the bytes 0x00 to 0x1F and
/// 0x7F as \xHH, the C1 controls U+0080 to U+009F (UTF-8 C2 80 to C2 9F) as
/// \u00HH, and a backslash as \\ (so an escape is never ambiguous).
std::string Printable(std::string_view text);
/// Whether Printable(text) is text as it is.
bool PrintsAsIs(std::string_view text);
/// A field of a line that a program splits at blanks (the cscope line
/// mode's FILE and FUNCTION): Printable, and a blank as \x20 too.
std::string PrintableField(std::string_view text);
/// A line of source text for a terminal: Printable, but a tab and a
/// backslash kept as they are (C text is full of backslashes; the control
/// bytes are what could act on the terminal or split the line).
std::string PrintableSource(std::string_view text);
