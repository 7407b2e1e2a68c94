// vxr: the command-line tool over the cross-reference store. Dispatches to
// one subcommand; each parses its own arguments and returns the exit status
// (0 success, 1 a database that cannot be read or is damaged, 2 bad usage).
#include "tools/VxrCommands.h"

#include <cstdio>
#include <string_view>

namespace {

const char USAGE[] =
    "usage: vxr COMMAND [ARGS...]\n"
    "\n"
    "Commands over C and C++ cross-reference databases (.vxr files):\n"
    "  index -o DB.vxr FILE...   scan source files into a database\n"
    "  dump DB.vxr               show everything the database holds\n"
    "  tokens DB.vxr [PREFIX]    list the tokens with their counts, from PREFIX on\n"
    "  refs DB.vxr NAME          list the references of one token\n"
    "  defs DB.vxr [NAME]        where NAME is defined (every definition without NAME)\n"
    "  callers DB.vxr NAME       the functions whose bodies use NAME\n"
    "  callees DB.vxr NAME       what the function NAME calls\n"
    "  includers DB.vxr FILE     the files that include FILE\n"
    "  cscope -f DB.vxr -L -N NAME, cscope -f DB.vxr -l\n"
    "                            cscope's query line, for editors\n"
    "\n"
    "\"vxr COMMAND --help\" describes one command.\n"
    "Exit status: 0 success, 1 a damaged or unreadable database, 2 bad usage.\n";

struct Command {
    std::string_view name;
    int (*run)(int argc, char** argv);
};

constexpr Command COMMANDS[] = {
    {"index", RunIndex},
    {"dump", RunDump},
    {"tokens", RunTokens},
    {"refs", RunRefs},
    {"defs", RunDefs},
    {"callers", RunCallers},
    {"callees", RunCallees},
    {"includers", RunIncluders},
    {"cscope", RunCscope},
};

} // namespace

int main(int argc, char** argv)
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
    for (const Command& command : COMMANDS)
        if (command.name == name)
            return command.run(argc - 1, argv + 1);
    std::fprintf(stderr, "vxr: unknown command \"%s\"\n\n%s", argv[1], USAGE);
    return 2;
}
