// The line protocol of the shell's open command, spoken over the per-user
// local socket of a running instance:
//
//     system\n
//     [open("PATH")]\n
//
// The first line is the topic, the second the command. PATH is absolute and
// quoted so that every byte of a Linux path arrives: inside the quotes a
// backslash starts an escape, `\"` for a quote, `\\` for a backslash and
// `\xHH` (two hex digits) for any byte; control bytes (below 0x20, and 0x7F)
// are always sent as `\xHH`, every other byte stands for itself. A path
// without '"', '\' or control bytes is written exactly as before. Anything
// else (another escape, a raw quote or control byte, a NUL, a relative path)
// is refused whole.
//
// The server answers "ok\n" when it accepted the command (the open is queued:
// the answer comes before the work), "error\n" otherwise.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

constexpr std::string_view DDE_TOPIC = "system";
constexpr std::size_t DDE_MAX_PATH = 4095; ///< bytes, unescaped (PATH_MAX less the NUL)
/// Bytes; a longer message is refused. Room for a path of DDE_MAX_PATH bytes all escaped.
constexpr std::size_t DDE_MAX_MESSAGE = 4 * DDE_MAX_PATH + 64;
constexpr std::string_view DDE_REPLY_OK = "ok\n";
constexpr std::string_view DDE_REPLY_ERROR = "error\n";

/// The message for an open of path; nullopt when path cannot be sent
/// (relative, empty, longer than DDE_MAX_PATH, or holding a NUL).
std::optional<std::string> FormatDdeOpen(std::string_view path);

/// True once message holds two complete lines (or is too long to ever be valid).
bool IsDdeMessageComplete(std::string_view message);

/// The path of a well-formed open command on topic "system"; nullopt otherwise.
std::optional<std::string> ParseDdeOpen(std::string_view message);
