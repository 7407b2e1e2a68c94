// The lexical rules of C and C++ without preprocessing, as re2c automata
// (ScanRules.h in the build tree): longest match, and on a tie the rule
// written first. scanner/Lexer.h runs them in the lexer's modes; the rules
// that need to look back or far ahead (names, literal bodies, the end of a
// raw string) are written there in C++.
//
// The automata run over raw file bytes:
//   - CR LF is one newline. A CR of a CR LF pair never ends up inside another
//     lexeme: every rule that could take a CR needs something after it that
//     a LF is not.
//   - NUL and Ctrl+Z (26) end the text: no rule contains them.
//   - A byte above 127 that begins a valid UTF-8 sequence begins a name;
//     any other is a single other character.
// The buffer must end with a NUL (or Ctrl+Z) so that no attempt runs past it.
//
// cur: on entry the start of the attempt, on return the end of the lexeme.
// last: on return, the furthest byte the automaton looked at when it had to
// fall back to a shorter match (left alone otherwise; the caller sets it to
// the start).
#pragma once

namespace scanrules {

/// What an attempt in program text found.
enum CodeRule : int {
    C_END = 0,      ///< the end of the text
    C_NAME,         ///< the first character of a name: the lexer reads the rest
    C_PREFIXED,     ///< L, u, U or u8 and the quote of a literal
    C_RAW_OPEN,     ///< an optional prefix, R and a double quote
    C_NUMBER,       ///< a preprocessing number (digit separators aside)
    C_STRING_OPEN,  ///< a double quote
    C_CHAR_OPEN,    ///< a single quote
    C_BLOCK_OPEN,   ///< "/*"
    C_LINE_OPEN,    ///< "//"
    C_SPLICE,       ///< a backslash and a newline
    C_NEWLINE,      ///< LF, or CR LF
    C_HASH,         ///< "#" or "%:"
    C_BLANKS,       ///< spaces, tabs, form feeds, vertical tabs
    C_OTHER,        ///< any other single character
};

/*!re2c
    re2c:api = custom;
    re2c:api:style = free-form;
    re2c:define:YYCTYPE = "unsigned char";
    re2c:define:YYPEEK = "*cur";
    re2c:define:YYSKIP = "++cur;";
    re2c:define:YYBACKUP = "mark = cur;";
    re2c:define:YYRESTORE = "last = cur; cur = mark;";
    re2c:yyfill:enable = 0;
    re2c:indent:top = 1;

    end       = [\x00\x1a];
    newline   = "\r"? "\n";
    utf8      = [\xc2-\xdf] [\x80-\xbf]
              | "\xe0" [\xa0-\xbf] [\x80-\xbf]
              | [\xe1-\xec\xee\xef] [\x80-\xbf]{2}
              | "\xed" [\x80-\x9f] [\x80-\xbf]
              | "\xf0" [\x90-\xbf] [\x80-\xbf]{2}
              | [\xf1-\xf3] [\x80-\xbf]{3}
              | "\xf4" [\x80-\x8f] [\x80-\xbf]{2};
    namestart = [A-Za-z_$] | utf8;
    prefix    = "L" | "u" | "U" | "u8";
    ppnumber  = "."? [0-9] ([0-9A-Za-z_.] | [eEpP] [+-] | utf8)*;
*/

[[gnu::always_inline]] inline int MatchCode(const unsigned char*& cursor, const unsigned char*& last)
{
    // Local copies, so that the automaton keeps its position in a register.
    const unsigned char* cur = cursor;
    const unsigned char* mark = cur;
/*!re2c
    namestart        { cursor = cur; return C_NAME; }
    prefix ["']      { cursor = cur; return C_PREFIXED; }
    prefix? "R" ["]  { cursor = cur; return C_RAW_OPEN; }
    ppnumber         { cursor = cur; return C_NUMBER; }
    ["]              { cursor = cur; return C_STRING_OPEN; }
    [']              { cursor = cur; return C_CHAR_OPEN; }
    "/*"             { cursor = cur; return C_BLOCK_OPEN; }
    "//"             { cursor = cur; return C_LINE_OPEN; }
    "\\" newline     { cursor = cur; return C_SPLICE; }
    newline          { cursor = cur; return C_NEWLINE; }
    "#" | "%:"       { cursor = cur; return C_HASH; }
    [ \t\f\v]+       { cursor = cur; return C_BLANKS; }
    end              { return C_END; }
    *                { cursor = cur; return C_OTHER; }
*/
}

/// The length of the UTF-8 sequence at p when it is a valid one of two to
/// four bytes; 0 otherwise.
[[gnu::always_inline]] inline int Utf8Length(const unsigned char* p)
{
    const unsigned char* cur = p;
    const unsigned char* mark = cur;
    const unsigned char* last = cur;
    (void)last;
/*!re2c
    utf8  { return static_cast<int>(cur - p); }
    *     { return 0; }
*/
}

/// The rest of a preprocessing number after a C++ digit separator: at p,
/// the characters a number continues with (p follows the separator's
/// quote, which must be followed by a digit, letter or '_'). Its end.
[[gnu::always_inline]] inline const unsigned char* NumberRest(const unsigned char* p)
{
    const unsigned char* cur = p;
    const unsigned char* mark = cur;
    const unsigned char* last = cur;
    (void)last;
/*!re2c
    ([0-9A-Za-z_.] | [eEpP] [+-] | utf8)+   { return cur; }
    *                                       { return p; }
*/
}

} // namespace scanrules
