// The line protocol of the shell's open command, spoken over the per-user
// local socket of a running instance:
//
//     system\n
//     [open("PATH")]\n
//
// The first line is the topic, the second the command. PATH is absolute and
// holds no '"' and no control character. Anything else is refused whole.
// The server answers "ok\n" when it accepted the command, "error\n" otherwise.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

constexpr std::string_view DDE_TOPIC = "system";
constexpr std::size_t DDE_MAX_MESSAGE = 8192; ///< bytes; a longer message is refused
constexpr std::string_view DDE_REPLY_OK = "ok\n";
constexpr std::string_view DDE_REPLY_ERROR = "error\n";

/// The message for an open of path; nullopt when path cannot be sent.
std::optional<std::string> FormatDdeOpen(std::string_view path);

/// True once message holds two complete lines (or is too long to ever be valid).
bool IsDdeMessageComplete(std::string_view message);

/// The path of a well-formed open command on topic "system"; nullopt otherwise.
std::optional<std::string> ParseDdeOpen(std::string_view message);
