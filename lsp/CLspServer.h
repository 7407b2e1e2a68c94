// A Language Server Protocol server over a Tessaly database: definitions,
// declarations, references, highlights, hover, the symbols of a document and
// of the workspace, and the call hierarchy, answered from what the database
// stores (a large database's kinds and enclosing functions; a classic one
// classified once when it is opened). It needs no build and no compile
// database: the database already holds every file's names.
//
// One message at a time, in order, on the caller's thread; what it sends (the
// answers, and the notifications of a first indexing) goes through Send.
// Bad input is answered with a JSON-RPC error and never ends the server: a
// body that is not JSON, a request before initialize, unknown methods,
// positions past the end of a line, a file that is gone.
#pragma once

#include "lsp/LspText.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

/// JSON-RPC's and the protocol's error codes.
namespace LspError {
constexpr int ParseError = -32700;
constexpr int InvalidRequest = -32600;
constexpr int MethodNotFound = -32601;
constexpr int InvalidParams = -32602;
constexpr int ServerNotInitialized = -32002;
constexpr int RequestFailed = -32803;
} // namespace LspError

struct CLspHooks {
    /// Writes one message (the server frames nothing itself).
    std::function<void(const std::string& body)> send;
    /// Brings the database at path up to date with its files; false with
    /// error when it could not. Called after a file of it is saved.
    std::function<bool(const std::string& db, std::string& error)> refresh;
    /// Builds a new database at db from the source files below root; false
    /// with error when it could not.
    std::function<bool(const std::string& root, const std::string& db, std::string& error)> index;
};

class CLspServer {
public:
    /// database: the path given on the command line; empty to find it beside
    /// the workspace root at initialize (the initialization option
    /// "database", else ROOT/tessaly.vxr, built there when it is missing).
    CLspServer(CLspHooks hooks, std::string database);
    ~CLspServer();

    /// One message's body. False once the server is to end (exit).
    bool Handle(std::string_view body);
    /// Answers a message that could not be read at all (a malformed header).
    void Malformed(const std::string& why);
    /// The exit status once Handle returned false: 0 after shutdown, 1 otherwise.
    int ExitStatus() const;
    /// The client's process id from initialize (0 when it gave none), so that
    /// the server ends when the client has gone.
    std::int64_t ClientProcess() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
