// The ten token rules of the C/C++ scanner. re2c turns them into a
// direct-coded deterministic automaton (ScanRules.h in the build tree):
// longest match, and on a tie the rule written first.
//
// MatchRule runs over raw file bytes, so the text-mode conventions are part of
// the rules rather than of the input:
//   - CR LF is one newline (rule 9). A CR of a CR LF pair can never end up
//     inside another lexeme: every rule that could take a CR needs something
//     after it that a LF is not, and a lone CR is rule 10 at length 1, which
//     loses to CR LF at length 2. So the lexemes are exactly those of the
//     translated text.
//   - NUL and Ctrl+Z (26) end the text: no rule contains them, and an attempt
//     that begins with one reports the end.
//   - Bytes 128..255 are ordinary characters that are not newlines: rule 10
//     and the "any character but" classes take them; identifiers and numbers
//     do not.
// The buffer must end with a NUL (or Ctrl+Z) so that no attempt runs past it.
//
// cur: on entry the start of the attempt, on return the end of the lexeme.
// last: on return, the furthest byte the automaton looked at when it had to
// fall back to a shorter match (left alone otherwise; the caller sets it to
// the start). Returns the rule number 1..10, or 0 at the end of the text.
#pragma once

namespace scanrules {

[[gnu::always_inline]] inline int MatchRule(const unsigned char*& cursor, const unsigned char*& last)
{
    // Local copies, so that the automaton keeps its position in a register.
    const unsigned char* cur = cursor;
    const unsigned char* mark = cur;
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
    char      = [^\x00\x1a\n];                 // any character but a newline
    keyword   = "auto" | "break" | "case" | "char" | "continue" | "default"
              | "do" | "double" | "else" | "entry" | "enum" | "extern"
              | "float" | "for" | "goto" | "if" | "int" | "long"
              | "register" | "return" | "short" | "sizeof" | "static"
              | "struct" | "switch" | "typedef" | "union" | "unsigned"
              | "void" | "while";
    charconst = "'" [^\x00\x1a\n'] "'"
              | "'\\" [\\'bfnrtl] "'"
              | "''''";
    string    = ["] ([^\x00\x1a\n"] | "\\\"" | "\"\"")* ["];
    ident     = [A-Za-z_] [A-Za-z0-9_]*;
    number    = "."? [0-9] [0-9.A-Fa-fLlXx]*;

    keyword    { cursor = cur; return 1; }
    charconst  { cursor = cur; return 2; }
    string     { cursor = cur; return 3; }
    ident      { cursor = cur; return 4; }
    number     { cursor = cur; return 5; }
    "/*"       { cursor = cur; return 6; }
    "*/"       { cursor = cur; return 7; }
    "//"       { cursor = cur; return 8; }
    "\r"? "\n" { cursor = cur; return 9; }
    char       { cursor = cur; return 10; }
    end        { return 0; }
*/
}

// True when the bytes from p to end, a whole lexeme of rule 1 or rule 4 (the
// longest run of identifier characters at p, or its first 511), are one of
// the keywords of rule 1. The automaton stops at the first byte no keyword
// can continue with, at the latest at the byte at end.
[[gnu::always_inline]] inline bool IsKeyword(const unsigned char* p, const unsigned char* end)
{
    if (end - p < 2 || end - p > 8)
        return false; // the keywords above are from 2 to 8 letters long
    const unsigned char* cur = p;
    const unsigned char* mark = cur;
/*!re2c
    re2c:define:YYRESTORE = "cur = mark;";

    keyword    { return cur == end; }
    *          { return false; }
*/
}

} // namespace scanrules
