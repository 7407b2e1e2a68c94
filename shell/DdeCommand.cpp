/*
 * Builds and checks the open message for both ends of the socket. A sender uses FormatDdeOpen; a
 * receiver gathers bytes until IsDdeMessageComplete says stop, then hands them to ParseDdeOpen.
 * Both directions share the same framing constants and path test, so they agree on what may be
 * sent.
 */
#include "shell/DdeCommand.h"

namespace {

constexpr std::string_view OPEN_PREFIX = "[open(\"";
constexpr std::string_view OPEN_SUFFIX = "\")]";

bool IsSendablePath(std::string_view path)
{
    // Half the limit is 4096 bytes; the topic, framing and newlines add 18, so an accepted path
    // always fits in a message.
    if (path.empty() || path.front() != '/' || path.size() > DDE_MAX_MESSAGE / 2)
        return false;
    // Read as unsigned, so bytes of non-ASCII names are not taken for negative values and refused.
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F || c == '"')
            return false;
    return true;
}

} // namespace

std::optional<std::string> FormatDdeOpen(std::string_view path)
{
    if (!IsSendablePath(path))
        return std::nullopt;
    std::string message(DDE_TOPIC);
    message += '\n';
    message += OPEN_PREFIX;
    message += path;
    message += OPEN_SUFFIX;
    message += '\n';
    return message;
}

bool IsDdeMessageComplete(std::string_view message)
{
    // Reports an oversized message as complete to end the wait; ParseDdeOpen then refuses it.
    if (message.size() > DDE_MAX_MESSAGE)
        return true;
    auto first = message.find('\n');
    return first != std::string_view::npos && message.find('\n', first + 1) != std::string_view::npos;
}

std::optional<std::string> ParseDdeOpen(std::string_view message)
{
    if (message.size() > DDE_MAX_MESSAGE || message.empty() || message.back() != '\n')
        return std::nullopt;
    message.remove_suffix(1);
    auto nl = message.find('\n');
    if (nl == std::string_view::npos)
        return std::nullopt;
    std::string_view topic = message.substr(0, nl);
    std::string_view command = message.substr(nl + 1);
    // The length test keeps the subtractions below from wrapping and the prefix and suffix from
    // overlapping.
    if (topic != DDE_TOPIC || command.size() < OPEN_PREFIX.size() + OPEN_SUFFIX.size())
        return std::nullopt;
    if (command.substr(0, OPEN_PREFIX.size()) != OPEN_PREFIX
        || command.substr(command.size() - OPEN_SUFFIX.size()) != OPEN_SUFFIX)
        return std::nullopt;
    std::string_view path = command.substr(OPEN_PREFIX.size(), command.size() - OPEN_PREFIX.size() - OPEN_SUFFIX.size());
    if (!IsSendablePath(path))
        return std::nullopt;
    return std::string(path);
}
