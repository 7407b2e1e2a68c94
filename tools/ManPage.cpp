// Writes vxr's manual page: the page's text with its @SYNOPSIS@ line replaced
// by every command's synopsis from the option table, so that the manual
// cannot say other than --help does.
//
// usage: vxr_manpage TEMPLATE OUTPUT
#include "tools/CommandLine.h"
#include "tools/VxrCommands.h"

#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: vxr_manpage TEMPLATE OUTPUT\n";
        return EXIT_USAGE;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        std::cerr << "vxr_manpage: cannot read " << argv[1] << "\n";
        return EXIT_FAILED;
    }
    std::string synopsis;
    for (const CommandSpec* spec : {&INDEX_COMMAND, &UPDATE_COMMAND, &COMPACT_COMMAND, &CONVERT_COMMAND, &DUMP_COMMAND, &CHECK_COMMAND, &TOKENS_COMMAND,
                                    &REFS_COMMAND, &DEFS_COMMAND, &CALLERS_COMMAND, &CALLEES_COMMAND,
                                    &INCLUDERS_COMMAND, &GRAPH_COMMAND, &CSCOPE_COMMAND, &LSP_COMMAND})
        synopsis += ManSynopsis(*spec);
    std::string page = text.str();
    const std::string marker = "@SYNOPSIS@\n";
    const std::size_t at = page.find(marker);
    if (at == std::string::npos) {
        std::cerr << "vxr_manpage: " << argv[1] << " has no " << marker;
        return EXIT_FAILED;
    }
    page.replace(at, marker.size(), synopsis);
    std::ofstream out(argv[2]);
    out << page;
    out.close();
    if (!out) {
        std::cerr << "vxr_manpage: cannot write " << argv[2] << "\n";
        return EXIT_FAILED;
    }
    return EXIT_OK;
}
