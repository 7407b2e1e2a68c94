// The language server's reader and its answers on arbitrary bytes, as a
// client (or anything writing to its input) may send them, over a small
// real database. Invariants: every message the server sends is a JSON-RPC
// object that parses back (an answer with a result or an error, or a
// notification), and the reader consumes the input to its end.
#include "fuzz/FuzzCheck.h"
#include "indexer/LargeIndexJob.h"
#include "lsp/CLspServer.h"
#include "lsp/LspFraming.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string g_database;
/// The folder the seeds' URIs name, and the one the database's files are in.
constexpr char SEED_ROOT[] = "/tmp/tessaly-fuzz-lsp";
std::string g_root;

void WriteText(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f && std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fclose(f) == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A folder of its own whose path is as long as the one the seeds' URIs
    // name, so that each input can name it in their place (TestOneInput)
    // without changing any message's length.
    static char dir[] = "/tmp/tessaly-fzXXXXXX";
    static_assert(sizeof dir == sizeof SEED_ROOT);
    FUZZ_CHECK(::mkdtemp(dir));
    std::atexit([] { std::filesystem::remove_all(dir); });
    g_root = dir;
    const std::string root = dir;
    WriteText(root + "/a.c", "#include \"b.h\"\nstatic int helper(int x) { return x + 1; }\n"
                             "int compute(int v)\n{\n    return helper(v) + twice(v);\n}\n");
    WriteText(root + "/b.c", "/* \xC3\xA9\xF0\x9F\x98\x80 */ int twice(int v) { return compute(v) * 2 + twice(0); }\n");
    WriteText(root + "/b.h", "int twice(int v);\n");
    CLargeIndexJob job;
    job.paths = {root + "/a.c", root + "/b.c", root + "/b.h"};
    job.threads = 1;
    CLargeIndexOutcome outcome = IndexIntoLargeDatabase(job);
    FUZZ_CHECK(outcome.database);
    g_database = root + "/db.vxr";
    WriteText(g_database, std::string(reinterpret_cast<const char*>(outcome.database->GetBytes()),
                                      outcome.database->GetByteCount()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    std::string input(reinterpret_cast<const char*>(bytes), size);
    for (std::size_t at = input.find(SEED_ROOT); at != std::string::npos; at = input.find(SEED_ROOT, at + 1))
        input.replace(at, g_root.size(), g_root);
    const char* data = input.data();
    std::size_t at = 0;
    CLspReader reader([&](char* out, std::size_t room) {
        std::size_t n = std::min(room, size - at);
        std::copy(data + at, data + at + n, out);
        at += n;
        return n;
    });
    CLspHooks hooks;
    hooks.send = [](const std::string& body) {
        nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
        FUZZ_CHECK(!message.is_discarded() && message.is_object() && message["jsonrpc"] == "2.0");
        FUZZ_CHECK(message.contains("result") || message.contains("error") || message.contains("method"));
    };
    CLspServer server(std::move(hooks), g_database);
    for (std::string body, error;;) {
        LspRead read = reader.Next(body, error);
        if (read == LspRead::End)
            break;
        if (read == LspRead::Malformed)
            server.Malformed(error);
        else if (!server.Handle(body))
            break;
    }
    return 0;
}
