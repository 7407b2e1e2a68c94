// The state of one scan: the input, the last lexeme, the line counter and the
// driver's comment state. Scanners share nothing, so threads may each scan a
// file with their own at the same time; the process-wide names of the classic
// scanner and driver (g_scanInput, g_scanText, g_scanLength, g_scanLine,
// g_commentState, g_lastTokenLine) are the members of the default g_scanner.
#pragma once

#include "platform/core/TextInput.h"
#include "scanner/Scanner.h"

#include <cstddef>
#include <cstdint>

class CScanner {
public:
    CScanner() = default;
    CScanner(const CScanner&) = delete;
    CScanner& operator=(const CScanner&) = delete;

    /// Prepares the scan of a new file on the open input: line 0, program text.
    void BeginFile()
    {
        m_line = 0;
        m_commentState = 0;
    }

    /// The next lexeme, as the classic NextToken (scanner/Scanner.h) finds it,
    /// with no line-start hook.
    int NextToken();

    CTextInput m_input;                 ///< the open file
    char m_text[MAX_LEXEME + 1] = {};   ///< the last lexeme (its first MAX_LEXEME characters), NUL-terminated
    std::int16_t m_length = 0;          ///< the length of m_text (CR LF counts 1)
    std::uint64_t m_line = 0;           ///< newlines read so far: the 0-based line
    /// 0: program text; TK_COMMENT_OPEN: in a block comment; TK_LINE_COMMENT:
    /// in a line comment.
    std::int16_t m_commentState = 0;
    std::uint64_t m_lastTokenLine = 0;  ///< m_line as the previous classification saw it; never reset
};
