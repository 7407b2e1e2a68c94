/*
 * Writes and reads the two-line open command. FormatDdeOpen checks the path and escapes it between
 * a fixed prefix and suffix; a receiver collects bytes until IsDdeMessageComplete says to stop,
 * then ParseDdeOpen strips the frame, undoes the escapes and applies the same path check to the
 * result.
 */
#include "platform/core/DdeCommand.h"

namespace {

constexpr std::string_view OPEN_PREFIX = "[open(\"";
constexpr std::string_view OPEN_SUFFIX = "\")]";
constexpr char HEX_DIGITS[] = "0123456789abcdef";

bool IsSendablePath(std::string_view path)
{
    // The length is that of the raw path, before escaping, so both directions apply the same
    // limit.
    return !path.empty() && path.front() == '/' && path.size() <= DDE_MAX_PATH
           && path.find('\0') == std::string_view::npos;
}

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// The bytes a quoted text stands for; nullopt for a text the writer never makes.
std::optional<std::string> Unescape(std::string_view quoted)
{
    std::string text;
    text.reserve(quoted.size());
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        const char c = quoted[i];
        if (c == '"' || IsControl(static_cast<unsigned char>(c)))
            return std::nullopt;
        if (c != '\\') {
            text += c;
            continue;
        }
        if (++i == quoted.size())
            return std::nullopt;
        const char kind = quoted[i];
        if (kind == '"' || kind == '\\') {
            text += kind;
        } else if (kind == 'x' && i + 2 < quoted.size() && HexValue(quoted[i + 1]) >= 0
                   && HexValue(quoted[i + 2]) >= 0) {
            // Both digits were checked above, so HexValue cannot give -1 here: \x0a becomes 0 * 16
            // + 10, a newline. Upper-case digits are read too, though the writer makes lower-case
            // ones.
            text += static_cast<char>(HexValue(quoted[i + 1]) * 16 + HexValue(quoted[i + 2]));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return text;
}

} // namespace

std::optional<std::string> FormatDdeOpen(std::string_view path)
{
    if (!IsSendablePath(path))
        return std::nullopt;
    std::string message(DDE_TOPIC);
    message += '\n';
    message += OPEN_PREFIX;
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            message += '\\';
            message += c;
        } else if (IsControl(byte)) {
            message += "\\x";
            // The high half comes first: byte 0x1F is written as \x1f.
            message += HEX_DIGITS[byte >> 4];
            message += HEX_DIGITS[byte & 0xF];
        } else {
            message += c;
        }
    }
    message += OPEN_SUFFIX;
    message += '\n';
    return message;
}

bool IsDdeMessageComplete(std::string_view message)
{
    // Too long counts as complete so that a reader stops collecting; ParseDdeOpen then refuses the
    // message by the same limit.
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
    // The minimum of 10 bytes, 7 for the prefix and 3 for the suffix, keeps the two from
    // overlapping and the length subtraction below from wrapping around.
    if (topic != DDE_TOPIC || command.size() < OPEN_PREFIX.size() + OPEN_SUFFIX.size())
        return std::nullopt;
    if (command.substr(0, OPEN_PREFIX.size()) != OPEN_PREFIX
        || command.substr(command.size() - OPEN_SUFFIX.size()) != OPEN_SUFFIX)
        return std::nullopt;
    std::optional<std::string> path =
        Unescape(command.substr(OPEN_PREFIX.size(), command.size() - OPEN_PREFIX.size() - OPEN_SUFFIX.size()));
    // The check has to follow unescaping: \x00 looks harmless in the message but decodes to a NUL,
    // and the path limit counts decoded bytes.
    if (!path || !IsSendablePath(*path))
        return std::nullopt;
    return path;
}
