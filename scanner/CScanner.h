// The state of one scan: the input, the lexer, the last lexeme and the line
// counter. Scanners share nothing, so threads may each scan a file with their
// own at the same time; the process-wide names of the classic scanner
// (g_scanInput, g_scanText, g_scanLength, g_scanLine) are the members of the
// default g_scanner.
#pragma once

#include "platform/core/TextInput.h"
#include "scanner/Lexer.h"
#include "scanner/Scanner.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

class CScanner {
public:
    CScanner() = default;
    CScanner(const CScanner&) = delete;
    CScanner& operator=(const CScanner&) = delete;

    /// Prepares the scan of a new file on the open input: line 0, program
    /// text, the language of path (IsCppPath with g_bHeadersAreCpp).
    void BeginFile(std::string_view path)
    {
        m_line = 0;
        m_lexer.state = LexState::ForFile(IsCppPath(path, g_bHeadersAreCpp));
    }

    /// The next lexeme of every kind, comments and blanks included: its kind
    /// (0 at the end), its first MAX_LEXEME characters in m_text (a spliced
    /// name's without the splices), newlines counted in m_line.
    int NextToken();

    CTextInput m_input;                 ///< the open file
    CLexer m_lexer;                     ///< where the text stands: comment, literal, directive, language
    char m_text[MAX_LEXEME + 1] = {};   ///< the last lexeme (its first MAX_LEXEME characters), NUL-terminated
    std::int16_t m_length = 0;          ///< the length of m_text (CR LF counts 1)
    std::uint64_t m_line = 0;           ///< newlines read so far: the 0-based line
};
