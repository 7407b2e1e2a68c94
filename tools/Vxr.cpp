// vxr: the command-line tool over the cross-reference store. Dispatches to
// one subcommand; each parses its own arguments and returns the exit status.
#include "tools/VxrCommands.h"

#include "tools/CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

struct Command {
    const CommandSpec& spec;
    int (*run)(int argc, char** argv);
};

const Command COMMANDS[] = {
    {INDEX_COMMAND, RunIndex},
    {DUMP_COMMAND, RunDump},
    {TOKENS_COMMAND, RunTokens},
    {REFS_COMMAND, RunRefs},
    {CONVERT_COMMAND, RunConvert},
    {UPDATE_COMMAND, RunUpdate},
    {COMPACT_COMMAND, RunCompact},
    {CHECK_COMMAND, RunCheck},
    {DEFS_COMMAND, RunDefs},
    {CALLERS_COMMAND, RunCallers},
    {CALLEES_COMMAND, RunCallees},
    {INCLUDERS_COMMAND, RunIncluders},
    {GRAPH_COMMAND, RunGraph},
    {CSCOPE_COMMAND, RunCscope},
    {LSP_COMMAND, RunLsp},
};

std::string Usage()
{
    std::string usage = "usage: vxr COMMAND [ARGS...]\n"
                        "       vxr --version\n"
                        "\n"
                        "Commands over C and C++ cross-reference databases (.vxr files):\n";
    for (const Command& command : COMMANDS)
        usage += CommandListEntry(command.spec);
    return usage + "\n"
                   "\"vxr COMMAND --help\" describes one command. Control bytes in names from a\n"
                   "database are printed escaped (\\xHH, \\u00HH; a backslash as \\\\).\n"
                   "Exit status: 0 success; 1 a damaged or unreadable database, nothing written,\n"
                   "or standard output could not be written; 2 bad usage; 3 (index) written, but\n"
                   "something did not fit or a file could not be read.\n";
}

/// Whether vxr was called as the cscope program: by the name cscope or
/// vxr-cscope (a link), or with cscope's options rather than a command
/// (vxr -dl -f DB.vxr, as an editor runs its cscope program).
bool CalledAsCscope(int argc, char** argv)
{
    const std::string_view program = argv[0];
    const std::string_view base = program.substr(program.rfind('/') + 1);
    if (base == "cscope" || base == "vxr-cscope")
        return true;
    if (argc < 2)
        return false;
    const std::string_view first = argv[1];
    return first.size() > 1 && first[0] == '-' && first[1] != '-' && first != "-h";
}

int Dispatch(int argc, char** argv)
{
    if (argc > 0 && CalledAsCscope(argc, argv))
        return RunCscope(argc, argv);
    if (argc < 2) {
        std::fputs(Usage().c_str(), stderr);
        return 2;
    }
    std::string_view name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    if (name == "--version") {
        std::puts("vxr (Tessaly) " TESSALY_VERSION);
        return 0;
    }
    for (const Command& command : COMMANDS)
        if (command.spec.name == name)
            return command.run(argc - 1, argv + 1);
    std::fprintf(stderr, "vxr: unknown command \"%s\"\n\n%s", argv[1], Usage().c_str());
    return 2;
}

} // namespace

// The commands in this program can ignore the results of their printf calls because each of them
// returns through here, where the stream is checked once.
int RunVxr(int argc, char** argv)
{
    int status = Dispatch(argc, argv);
    // Output that did not arrive is a failure, not a success: a full disk,
    // a closed pipe with SIGPIPE ignored.
    errno = 0;
    // Buffered output may meet its first error only in this flush, so it comes before ferror.
    // errno is copied at once, before another call can change it.
    bool flushed = std::fflush(stdout) == 0;
    int code = errno;
    // ferror also remembers a write that failed earlier, even if the last flush succeeds. errno
    // may then be 0, and the message falls back to "write error".
    if (!flushed || std::ferror(stdout)) {
        std::fprintf(stderr, "vxr%s%s: cannot write standard output: %s\n", argc > 1 ? " " : "",
                     argc > 1 ? argv[1] : "", code ? std::strerror(code) : "write error");
        // A status that already reports trouble is kept: 2 stays 2 and 3 stays 3, and only 0 turns
        // into 1.
        return status == 0 ? 1 : status;
    }
    return status;
}
