// The C/C++ scanner: splits the text of one source file into lexemes by the
// ten token rules of scanner/ScanRules.re and reports, for each, the number of
// the rule that matched.
//
// The state of a scan lives in a CScanner (scanner/CScanner.h), one per thread
// that scans. The process-wide names below are those of the default scanner
// g_scanner, which the classic path (one file at a time) uses: the driver
// opens g_scanInput and sets g_scanLine to 0 before each file; NextToken does
// the rest.
#pragma once

#include "platform/core/TextInput.h"

#include <cstddef>
#include <cstdint>

/// The rule numbers NextToken returns (0: the end of the input).
enum ScanRule : int {
    RULE_END = 0,
    RULE_KEYWORD = 1,        ///< one of the 30 keywords
    RULE_CHAR_CONSTANT = 2,  ///< 'c', '\n', ''''
    RULE_STRING = 3,         ///< "..."
    RULE_IDENTIFIER = 4,
    RULE_NUMBER = 5,
    RULE_COMMENT_OPEN = 6,   ///< "/*"
    RULE_COMMENT_CLOSE = 7,  ///< "*/"
    RULE_LINE_COMMENT = 8,   ///< "//"
    RULE_NEWLINE = 9,        ///< LF, or CR LF
    RULE_OTHER = 10,         ///< any other single character
};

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
        TK_OTHER, // RULE_END: not a rule
        TK_KEYWORD, TK_LITERAL, TK_LITERAL, TK_IDENTIFIER, TK_NUMBER,
        TK_COMMENT_OPEN, TK_COMMENT_CLOSE, TK_LINE_COMMENT, TK_NEWLINE, TK_OTHER,
    };
    return kinds[rule];
}

/// Longest text one match attempt holds; an attempt stops there and takes the
/// longest match found so far (the rest goes to the next attempt). A string
/// literal is the exception: it is one lexeme however long, of which the
/// lexeme text keeps the first MAX_LEXEME characters.
constexpr std::size_t MAX_LEXEME = 511;

class CScanner;
extern CScanner g_scanner; ///< the default scanner, of the classic path

extern CTextInput& g_scanInput;                 ///< the open file; opened and closed by the driver
extern char (&g_scanText)[MAX_LEXEME + 1];      ///< the last lexeme (its first MAX_LEXEME characters), NUL-terminated
extern std::int16_t& g_scanLength;              ///< the length of g_scanText (CR LF counts 1)
extern std::uint64_t& g_scanLine;               ///< newlines read so far: the 0-based line

/// Finds the next lexeme, leaves it in g_scanText and g_scanLength and returns
/// its rule number 1..10; returns 0 at the end of the input (end of the file,
/// a NUL or a Ctrl+Z byte), and keeps returning 0 until another file is opened.
/// For every newline, NoteLineStart runs once (before g_scanLine is counted up).
int NextToken();
