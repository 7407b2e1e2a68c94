#include "platform/core/MessageBox.h"

#include <cstdio>
#include <utility>

namespace {
MessageSink& Sink()
{
    static MessageSink sink;
    return sink;
}
} // namespace

void ShowMessage(std::string_view text, std::string_view caption, MsgIcon icon)
{
    MessageRequest request{std::string(text), std::string(caption), icon};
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

MessageSink SetMessageSink(MessageSink sink)
{
    return std::exchange(Sink(), std::move(sink));
}
