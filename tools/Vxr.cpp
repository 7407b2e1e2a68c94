// vxr: the command-line tool over the cross-reference store. Dispatches to
// one subcommand; each parses its own arguments and returns the exit status.
#include "tools/VxrCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

const char USAGE[] =
    "usage: vxr COMMAND [ARGS...]\n"
    "       vxr --version\n"
    "\n"
    "Commands over C and C++ cross-reference databases (.vxr files):\n"
    "  index -o DB.vxr FILE...   scan source files into a database (classic, or large\n"
    "                            when they do not fit a classic one)\n"
    "  dump DB.vxr               show everything the database holds\n"
    "  tokens DB.vxr [PREFIX]    list the tokens with their counts (those beginning with PREFIX)\n"
    "  refs DB.vxr NAME          list the references of one token\n"
    "  convert IN OUT --format classic|large   write a database of the other kind\n"
    "  update DB.vxr             scan again what changed, drop what is gone\n"
    "  compact DB.vxr            merge a large database's segments into it\n"
    "  defs DB.vxr [NAME]        where NAME is defined (every definition without NAME)\n"
    "  callers DB.vxr NAME       the functions whose bodies use NAME\n"
    "  callees DB.vxr NAME       what the function NAME calls\n"
    "  includers DB.vxr FILE     the files that include FILE\n"
    "  cscope -f DB.vxr -L -N NAME, cscope -f DB.vxr -l\n"
    "                            cscope's query line, for editors\n"
    "  lsp [--db DB.vxr]         a language server for editors, on standard input and output\n"
    "\n"
    "\"vxr COMMAND --help\" describes one command. Control bytes in names from a\n"
    "database are printed escaped (\\xHH, \\u00HH; a backslash as \\\\).\n"
    "Exit status: 0 success; 1 a damaged or unreadable database, nothing written,\n"
    "or standard output could not be written; 2 bad usage; 3 (index) written, but\n"
    "something did not fit or a file could not be read.\n";

struct Command {
    std::string_view name;
    int (*run)(int argc, char** argv);
};

constexpr Command COMMANDS[] = {
    {"index", RunIndex},
    {"dump", RunDump},
    {"tokens", RunTokens},
    {"refs", RunRefs},
    {"convert", RunConvert},
    {"update", RunUpdate},
    {"compact", RunCompact},
    {"defs", RunDefs},
    {"callers", RunCallers},
    {"callees", RunCallees},
    {"includers", RunIncluders},
    {"cscope", RunCscope},
    {"lsp", RunLsp},
};

int Dispatch(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    std::string_view name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (name == "--version") {
        std::puts("vxr (Tessaly) " TESSALY_VERSION);
        return 0;
    }
    for (const Command& command : COMMANDS)
        if (command.name == name)
            return command.run(argc - 1, argv + 1);
    std::fprintf(stderr, "vxr: unknown command \"%s\"\n\n%s", argv[1], USAGE);
    return 2;
}

} // namespace

int RunVxr(int argc, char** argv)
{
    int status = Dispatch(argc, argv);
    // Output that did not arrive is a failure, not a success: a full disk,
    // a closed pipe with SIGPIPE ignored.
    errno = 0;
    bool flushed = std::fflush(stdout) == 0;
    int code = errno;
    if (!flushed || std::ferror(stdout)) {
        std::fprintf(stderr, "vxr%s%s: cannot write standard output: %s\n", argc > 1 ? " " : "",
                     argc > 1 ? argv[1] : "", code ? std::strerror(code) : "write error");
        return status == 0 ? 1 : status;
    }
    return status;
}
