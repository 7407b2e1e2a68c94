// The characters of identifiers as the token rules define them: a letter or
// '_' begins one (identifiers, and the keywords, which are spelt the same
// way), and letters, digits and '_' continue it. Bytes above 127 are never
// part of one. Everything that tells words apart (the scanner, the word under
// the caret, the token list's type-ahead, help on a word) asks this table, so
// that a word the viewer offers is a word the scanner records.
#pragma once

struct IdentCharTable {
    bool start[256];
    bool part[256];
    constexpr IdentCharTable() : start(), part()
    {
        for (int c = 0; c < 256; ++c) {
            start[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
            part[c] = start[c] || (c >= '0' && c <= '9');
        }
    }
};
inline constexpr IdentCharTable IDENT_CHARS;

/// Whether c may begin an identifier.
constexpr bool IsIdentStart(unsigned char c)
{
    return IDENT_CHARS.start[c];
}

/// Whether c may stand in an identifier.
constexpr bool IsIdentChar(unsigned char c)
{
    return IDENT_CHARS.part[c];
}
