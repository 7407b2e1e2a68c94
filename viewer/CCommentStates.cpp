/*
 * Carries the lexer's state down a file line by line and resumes at a saved offset, so lines
 * already passed are answered without opening the file.
 */
#include "viewer/CCommentStates.h"

#include "platform/core/TextInput.h"
#include "scanner/LineClassifier.h"
#include "scanner/Scanner.h"
#include "viewer/CLineCache.h"

void CCommentStates::Reset(const std::string& path)
{
    m_path = path;
    // Entry 0 exists before anything is read, so front() and back() in StateAt have an element.
    m_states.assign(1, LexState::ForFile(IsCppPath(path, g_bHeadersAreCpp)));
    m_nextOffset = 0;
    m_bAtEnd = false;
}

LexState CCommentStates::StateAt(std::int32_t line)
{
    if (line < 0)
        return m_states.front();
    const auto wanted = static_cast<std::size_t>(line);
    if (wanted >= m_states.size() && !m_bAtEnd) {
        CTextInput input;
        if (!input.Open(m_path.c_str()) || !input.Seek(m_nextOffset)) {
            // A failed open or seek counts as the end: no retry until Reset.
            m_bAtEnd = true;
        } else {
            std::string text;
            std::vector<LexSpan> spans;
            while (m_states.size() <= wanted) {
                bool atEnd = false;
                ReadSourceLine(input, text, &atEnd);
                if (atEnd) {
                    m_bAtEnd = true;
                    break;
                }
                LexState state = m_states.back();
                ClassifyLine(text, state, spans);
                m_states.push_back(state);
                // Must advance with each push_back, or the next call resumes at the wrong line.
                m_nextOffset = input.Tell();
            }
        }
    }
    return wanted < m_states.size() ? m_states[wanted] : m_states.back();
}
