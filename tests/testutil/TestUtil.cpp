/*
 * Implements the helpers by the rule that failures throw in setup and file access but are
 * swallowed in cleanup. The recorders replace a process-wide sink with a lambda holding this, keep
 * what was there before and put it back on destruction. They must therefore be destroyed in the
 * reverse order of their making when they overlap.
 */
#include "testutil/TestUtil.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <utility>

namespace testutil {

TempDir::TempDir()
{
    // mkdtemp overwrites the X's in place, so the pattern is a writable string and holds the real
    // name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // A test may have taken away permissions; give them back so removal works.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::File(std::string_view name) const
{
    return (m_path / name).string();
}

void WriteFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check after it also sees a write that fails only then.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WaitPastChangeTime(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot stat " + path);
    const std::int64_t changed = std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
    for (;;) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        // Strictly later, because a change made in the same tick would get the same time and could
        // not be told apart.
        if (std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec > changed)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// m_texts is declared before m_previous, so the list exists by the time the sink that fills it is
// installed.
StatusRecorder::StatusRecorder()
    : m_previous(SetStatusSink([this](std::string_view text) { m_texts.emplace_back(text); }))
{
}

StatusRecorder::~StatusRecorder()
{
    SetStatusSink(std::move(m_previous));
}

MessageRecorder::MessageRecorder()
    : m_previous(SetMessageSink([this](const MessageRequest& r) { m_requests.push_back(r); })),
      m_previousQuestions(SetQuestionSink([this](const MessageRequest& r) {
          // The answer is read when a question comes, so AnswerQuestions affects later questions
          // even though the sink is already installed.
          m_requests.push_back(r);
          return m_bAnswer;
      }))
{
}

MessageRecorder::~MessageRecorder()
{
    SetQuestionSink(std::move(m_previousQuestions));
    SetMessageSink(std::move(m_previous));
}

std::vector<std::string> MessageRecorder::Texts() const
{
    std::vector<std::string> texts;
    for (const MessageRequest& r : m_requests)
        texts.push_back(r.text);
    return texts;
}

} // namespace testutil
