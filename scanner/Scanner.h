// The C/C++ scanner: splits the text of one source file into lexemes by the
// lexical rules of scanner/Lexer.h (their automata in scanner/ScanRules.re)
// and reports, for each, its kind.
//
// The state of a scan lives in a CScanner (scanner/CScanner.h), one per thread
// that scans. The process-wide names below are those of the default scanner
// g_scanner, which the classic path (one file at a time) uses: the driver
// opens g_scanInput and begins the file before each; NextToken does the rest.
#pragma once

#include "platform/core/TextInput.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

/// Token kinds. The codes 1, 3, 4 and 7 to 11 are not used.
enum TokenKind : std::int16_t {
    TK_LITERAL = 2,        ///< a string literal or character constant, prefix and suffix included (its first piece)
    TK_KEYWORD = 5,        ///< a keyword of the file's language
    TK_IDENTIFIER = 6,     ///< a name of the program: what the index records
    TK_NUMBER = 12,        ///< a preprocessing number
    TK_COMMENT_OPEN = 13,  ///< "/*"
    TK_COMMENT_CLOSE = 14, ///< "*/"
    TK_OTHER = 15,         ///< any other single character but a blank
    TK_NEWLINE = 16,       ///< the end of a logical line: LF, or CR LF
    TK_LINE_COMMENT = 17,  ///< "//"
    TK_COMMENT_TEXT = 18,  ///< text inside a comment
    TK_LITERAL_TEXT = 19,  ///< a later piece of a literal (past a splice, a long one, a raw string's lines)
    TK_INNER_NEWLINE = 20, ///< a newline that ends no logical line: a splice, or inside a block comment or raw string
    TK_HASH = 21,          ///< the '#' (or "%:") that begins a directive
    TK_DIRECTIVE = 22,     ///< a directive's name: define, include, ...
    TK_HEADER_NAME = 23,   ///< <name> of an #include
    TK_MESSAGE = 24,       ///< a name in the text of #error or #warning
    TK_BLANKS = 25,        ///< spaces, tabs, form feeds, vertical tabs, a byte-order mark
};

/// Whether a kind counts a line: its lexeme is one newline.
constexpr bool IsNewlineKind(int kind)
{
    return kind == TK_NEWLINE || kind == TK_INNER_NEWLINE;
}

/// Longest text one lexeme holds: a longer name is recorded in pieces of at
/// most this many bytes, a longer number or blank run is cut there, a
/// literal or comment comes in pieces.
constexpr std::size_t MAX_LEXEME = 511;

/// Whether a file is read as C++ (its keywords, raw strings, literal suffixes
/// and digit separators) by its name: .cc .cpp .cxx .C .c++ .hh .hpp .hxx .h++
/// .inl .ipp .tcc, and .h when headersAreCpp. Anything else is C.
bool IsCppPath(std::string_view path, bool headersAreCpp);
/// Whether headers (.h) are read as C++: false unless set (a setting of the
/// window, an option of vxr).
extern bool g_bHeadersAreCpp;

class CScanner;
extern CScanner g_scanner; ///< the default scanner, of the classic path

extern CTextInput& g_scanInput;                 ///< the open file; opened and closed by the driver
extern char (&g_scanText)[MAX_LEXEME + 1];      ///< the last lexeme (its first MAX_LEXEME characters), NUL-terminated
extern std::int16_t& g_scanLength;              ///< the length of g_scanText (CR LF counts 1)
extern std::uint64_t& g_scanLine;               ///< newlines read so far: the 0-based line

/// Finds the next lexeme of the default scanner (scanner/CScanner.h's
/// NextToken), leaves it in g_scanText and g_scanLength and returns its kind;
/// returns 0 at the end of the input (end of the file, a NUL or a Ctrl+Z
/// byte), and keeps returning 0 until another file is opened. For every
/// newline, NoteLineStart runs once (before g_scanLine is counted up).
int NextToken();
