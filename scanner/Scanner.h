// The C/C++ scanner: splits the text of one source file into lexemes by the
// ten token rules of scanner/ScanRules.re and reports, for each, the number of
// the rule that matched.
//
// The state is process-wide (one file is scanned at a time): the driver opens
// g_scanInput and sets g_scanLine to 0 before each file; NextToken does the rest.
#pragma once

#include "platform/core/TextInput.h"

#include <cstddef>
#include <cstdint>

/// Token kinds, as the rules pass them to the driver's ClassifyToken. The
/// codes 1, 3, 4 and 7 to 11 are not used.
enum TokenKind : std::int16_t {
    TK_LITERAL = 2,        ///< character constant or string literal (rules 2, 3)
    TK_KEYWORD = 5,        ///< one of the 30 keywords (rule 1)
    TK_IDENTIFIER = 6,     ///< identifier (rule 4)
    TK_NUMBER = 12,        ///< number (rule 5)
    TK_COMMENT_OPEN = 13,  ///< "/*" (rule 6)
    TK_COMMENT_CLOSE = 14, ///< "*/" (rule 7)
    TK_OTHER = 15,         ///< any other single character but a newline (rule 10)
    TK_NEWLINE = 16,       ///< one newline, LF or CR LF (rule 9)
    TK_LINE_COMMENT = 17,  ///< "//" (rule 8)
};

/// The kind each rule passes; rule numbers 1..10.
constexpr TokenKind KindOfRule(int rule)
{
    constexpr TokenKind kinds[] = {
        TK_OTHER, // 0: not a rule
        TK_KEYWORD, TK_LITERAL, TK_LITERAL, TK_IDENTIFIER, TK_NUMBER,
        TK_COMMENT_OPEN, TK_COMMENT_CLOSE, TK_LINE_COMMENT, TK_NEWLINE, TK_OTHER,
    };
    return kinds[rule];
}

/// Longest text one match attempt holds; an attempt stops there and takes the
/// longest match found so far (the rest goes to the next attempt).
constexpr std::size_t MAX_LEXEME = 511;

extern CTextInput g_scanInput;            ///< the open file; opened and closed by the driver
extern char g_scanText[MAX_LEXEME + 1];   ///< the last lexeme, NUL-terminated
extern std::int16_t g_scanLength;         ///< its length in characters (CR LF counts 1)
extern std::uint32_t g_scanLine;          ///< newlines read so far: the 0-based line

/// Finds the next lexeme, leaves it in g_scanText and g_scanLength and returns
/// its rule number 1..10; returns 0 at the end of the input (end of the file,
/// a NUL or a Ctrl+Z byte), and keeps returning 0 until another file is opened.
/// For every newline, NoteLineStart runs once (before g_scanLine is counted up).
int NextToken();
