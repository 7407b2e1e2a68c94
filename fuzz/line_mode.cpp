// The cscope line mode's reader: arbitrary bytes as the queries an editor
// sends (any line length, CR LF, empty and blank names, every query number,
// bytes that are not text) over a small large database. It must answer each
// line without a crash or a hang, and never print a line of an answer that
// an editor would split differently (the sanitizers and the checks watch).
#include "fuzz/FuzzCheck.h"
#include "tools/VxrCommands.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string g_db; ///< made once, removed at exit

void Make()
{
    char dir[] = "/tmp/tessaly-fuzz-line-mode-XXXXXX";
    FUZZ_CHECK(::mkdtemp(dir) != nullptr);
    const std::string source = std::string(dir) + "/a file.c";
    std::FILE* f = std::fopen(source.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    std::fputs("#include \"b.h\"\nint helper(int v) { return v + 1; }\nint main(void) {\n\treturn helper(2); /* \x1b[2J */\n}\n", f);
    std::fclose(f);
    g_db = std::string(dir) + "/db.vxr";
    std::string index[] = {"index", "--format", "large", "-o", g_db, source};
    char* argv[] = {index[0].data(), index[1].data(), index[2].data(), index[3].data(), index[4].data(), index[5].data(), nullptr};
    FUZZ_CHECK(RunIndex(6, argv) == 0);
    static std::string removed = dir;
    std::atexit([] { std::filesystem::remove_all(removed); });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Make();
    // The answers are not looked at here: they go nowhere.
    FUZZ_CHECK(std::freopen("/dev/null", "w", stdout) != nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::streambuf* saved = std::cin.rdbuf(in.rdbuf());
    std::cin.clear();
    std::string args[] = {"cscope", "-d", "-f", g_db, "-l"};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(), nullptr};
    FUZZ_CHECK(RunCscope(5, argv) == 0);
    std::cin.rdbuf(saved);
    return 0;
}
