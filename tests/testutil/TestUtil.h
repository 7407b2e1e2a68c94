// Shared helpers for the tests: a temporary directory that removes itself,
// writing and reading files of given bytes, and recorders for the status-line
// and message-box services (each installs its sink and restores the previous
// one when it goes out of scope).
#pragma once

#include "platform/core/MessageBox.h"
#include "platform/core/StatusText.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testutil {

/// A fresh directory under the system's temporary directory, removed with
/// everything in it when the object is destroyed.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    /// Path of name inside the directory (nothing is created).
    std::string File(std::string_view name) const;

private:
    std::filesystem::path m_path;
};

/// Writes bytes to path, replacing it; throws std::runtime_error on failure.
void WriteFile(const std::string& path, std::string_view bytes);
/// The whole content of path; throws std::runtime_error when it cannot be read.
std::string ReadFile(const std::string& path);
/// Waits until the clock that file times come from has passed path's change
/// time (a tick at most): only then is a check of the file recorded.
void WaitPastChangeTime(const std::string& path);

/// Records every SetStatusText text while it lives.
class StatusRecorder {
public:
    StatusRecorder();
    ~StatusRecorder();
    StatusRecorder(const StatusRecorder&) = delete;
    StatusRecorder& operator=(const StatusRecorder&) = delete;

    const std::vector<std::string>& Texts() const { return m_texts; }
    void Clear() { m_texts.clear(); }

private:
    std::vector<std::string> m_texts;
    StatusSink m_previous;
};

/// Records every ShowMessage request while it lives (nothing is shown).
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    const std::vector<MessageRequest>& Requests() const { return m_requests; }
    /// The texts alone, in order.
    std::vector<std::string> Texts() const;
    void Clear() { m_requests.clear(); }
    /// What questions (AskMessages) are answered: No unless told otherwise.
    /// A question is recorded among the requests with the icon Question.
    void AnswerQuestions(bool yes) { m_bAnswer = yes; }

private:
    std::vector<MessageRequest> m_requests;
    MessageSink m_previous;
    QuestionSink m_previousQuestions;
    bool m_bAnswer = false;
};

} // namespace testutil
