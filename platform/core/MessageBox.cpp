#include "platform/core/MessageBox.h"

#include <cstdio>
#include <utility>

namespace {
MessageSink& Sink()
{
    static MessageSink sink;
    return sink;
}

void Show(const MessageRequest& request)
{
    if (Sink()) {
        Sink()(request);
        return;
    }
    // No window: standard error, without the 0x03 centring bytes some texts carry.
    for (char c : request.text)
        if (c != '\x03')
            std::fputc(c, stderr);
    if (request.text.empty() || request.text.back() != '\n')
        std::fputc('\n', stderr);
}
} // namespace

void ShowMessage(std::string_view text, std::string_view caption, MsgIcon icon)
{
    Show(MessageRequest{std::string(text), std::string(caption), icon, {}});
}

void ShowMessages(std::vector<std::string> messages, std::string_view caption, MsgIcon icon)
{
    if (messages.empty())
        return;
    std::string text;
    for (const std::string& message : messages)
        text += (text.empty() ? "" : "\n") + message;
    Show(MessageRequest{std::move(text), std::string(caption), icon, std::move(messages)});
}

MessageSink SetMessageSink(MessageSink sink)
{
    return std::exchange(Sink(), std::move(sink));
}
