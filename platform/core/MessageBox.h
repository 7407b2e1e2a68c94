// The message-box service: the few texts the user must acknowledge (the
// loader's messages, the "WARNING" boxes of the Add Files dialog, the help
// setup reminder). The window connects a sink that shows a modal box; the
// command-line tool prints to standard error; tests record the calls.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class MsgIcon { None, Exclamation, Information, Question, Critical };

/// One message box: text, caption (empty = the application title) and icon.
struct MessageRequest {
    std::string text;     ///< the text exactly as built (may hold control bytes such as 0x03)
    std::string caption;  ///< empty means the application title ("Tessaly")
    MsgIcon icon = MsgIcon::None;
    /// When one box gathers several messages: each of them, in order (text is
    /// them joined by line breaks). A sink that prints may print them apart.
    std::vector<std::string> parts;
};

using MessageSink = std::function<void(const MessageRequest&)>;

/// Shows a message with an OK button and returns when the user closed it.
void ShowMessage(std::string_view text, std::string_view caption = {}, MsgIcon icon = MsgIcon::None);

/// Shows several messages in one box, one after the other (nothing when
/// there are none).
void ShowMessages(std::vector<std::string> messages, std::string_view caption = {}, MsgIcon icon = MsgIcon::None);

/// Shows several messages in one box, the last one a question, with Yes and
/// No; true when the user answered Yes. Without a question sink nobody can
/// answer: the messages go where ShowMessages sends them, and the answer is No.
bool AskMessages(std::vector<std::string> messages, std::string_view caption = {});

using QuestionSink = std::function<bool(const MessageRequest&)>;
/// Installs the sink of AskMessages and returns the previous one.
QuestionSink SetQuestionSink(QuestionSink sink);

/// Installs the sink and returns the previous one. Without a sink the text
/// goes to standard error.
MessageSink SetMessageSink(MessageSink sink);
