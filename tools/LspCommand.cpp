// vxr lsp: the language server on standard input and output, over the
// database given with --db or found beside the workspace root. Saving a file
// of the database brings it up to date (vxr update) and the next answer is
// from the new one. Ends at the client's exit notification, at the end of
// its input, or when the client's process is gone.
#include "tools/VxrCommands.h"

#include "tools/CommandLine.h"

#include "lsp/CLspServer.h"
#include "lsp/LspFraming.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

/// How often the client's process is looked for while no input arrives (ms).
constexpr int CLIENT_CHECK_MS = 1000;
/// The size asked for the pipe to the client, when it is one (bytes).
constexpr int OUTPUT_PIPE_BYTES = 1 << 20;

bool ClientGone(std::int64_t pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

int RunCommand(int (*run)(int, char**), std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return run(static_cast<int>(args.size()), argv.data());
}

} // namespace

const CommandSpec LSP_COMMAND = {
    "lsp",
    {"[--db DB.vxr]"},
    "[--db DB.vxr]",
    "a language server for editors, on standard input and output",
    "A Language Server Protocol server on standard input and output over the\n"
    "database DB.vxr: definitions, declarations, references, highlights, hover,\n"
    "document and workspace symbols, incoming and outgoing calls. Without --db,\n"
    "the database is the initialization option \"database\" (relative to the\n"
    "workspace root), else ROOT/tessaly.vxr, indexed from the root's folder on\n"
    "first start when it is missing. A saved file brings the database up to date.\n",
    {{0, "db", "DB.vxr"}},
    "Exit status: 0 after the client's shutdown and exit, 1 when the input ends\n"
    "first or the exit comes without a shutdown, 2 bad usage.\n",
    0,
    0,
};

int RunLsp(int argc, char** argv)
{
    ParsedArgs parsed;
    if (int status = ParseCommandLine(LSP_COMMAND, argc, argv, parsed); status >= 0)
        return status;
    std::string database = parsed.Value("--db");
    if (!database.empty())
        database = std::filesystem::absolute(database).string();

    // An answer may be megabytes (22,672 references of one name, 4 MB): a
    // larger pipe lets it go in a few writes, not one per 64 KiB the client
    // takes. Where stdout is no pipe, or the system refuses, nothing changes.
    ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, OUTPUT_PIPE_BYTES);

    CLspHooks hooks;
    hooks.send = [](const std::string& body) {
        // The header, then the body as it is: an answer may be megabytes.
        const std::string header = LspHeader(body.size());
        std::fwrite(header.data(), 1, header.size(), stdout);
        std::fwrite(body.data(), 1, body.size(), stdout);
        std::fflush(stdout);
    };
    hooks.refresh = [](const std::string& db, std::string& error) {
        int status = RunCommand(RunUpdate, {"update", db});
        if (status == EXIT_OK || status == EXIT_WITH_LOSSES)
            return true;
        error = "vxr update failed (exit status " + std::to_string(status) + ")";
        return false;
    };
    hooks.index = [](const std::string& root, const std::string& db, std::string& error) {
        int status = RunCommand(RunIndex, {"index", "-o", db, root});
        if (status == EXIT_OK || status == EXIT_WITH_LOSSES)
            return true;
        error = "vxr index failed (exit status " + std::to_string(status) + ")";
        return false;
    };
    CLspServer server(std::move(hooks), database);

    CLspReader reader([&server](char* data, std::size_t size) -> std::size_t {
        for (;;) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            int ready = ::poll(&input, 1, CLIENT_CHECK_MS);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0) {
                if (ClientGone(server.ClientProcess()))
                    return 0;
                continue;
            }
            ssize_t got = ::read(STDIN_FILENO, data, size);
            if (got < 0 && errno == EINTR)
                continue;
            return got > 0 ? static_cast<std::size_t>(got) : 0;
        }
    });
    std::string body, error;
    for (;;) {
        LspRead read = reader.Next(body, error);
        if (read == LspRead::End)
            return EXIT_FAILED; // the input ended without an exit notification
        if (read == LspRead::Malformed) {
            server.Malformed(error);
            continue;
        }
        if (!server.Handle(body))
            return server.ExitStatus();
    }
}
