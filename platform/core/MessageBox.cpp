/*
 * Routes message boxes to whichever sink is installed, one for plain messages and one for
 * questions. Several messages are first gathered into one request, which Show passes to the sink
 * or prints. A question without its own sink takes the path of a plain message and counts as No.
 */
#include "platform/core/MessageBox.h"

#include <cstdio>
#include <utility>

namespace {
MessageSink& Sink()
{
    // Built on first use, so a sink can be installed even during static initialisation.
    static MessageSink sink;
    return sink;
}

QuestionSink& Questions()
{
    static QuestionSink sink;
    return sink;
}

MessageRequest Gathered(std::vector<std::string> messages, std::string_view caption, MsgIcon icon)
{
    std::string text;
    for (const std::string& message : messages)
        text += (text.empty() ? "" : "\n") + message;
    return MessageRequest{std::move(text), std::string(caption), icon, std::move(messages)};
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
    Show(Gathered(std::move(messages), caption, icon));
}

bool AskMessages(std::vector<std::string> messages, std::string_view caption)
{
    const MessageRequest request = Gathered(std::move(messages), caption, MsgIcon::Question);
    if (Questions())
        return Questions()(request);
    Show(request);
    return false;
}

QuestionSink SetQuestionSink(QuestionSink sink)
{
    // Returning the old sink lets a caller put it back later.
    return std::exchange(Questions(), std::move(sink));
}

MessageSink SetMessageSink(MessageSink sink)
{
    return std::exchange(Sink(), std::move(sink));
}
