// The characters of names. The lexer (scanner/Lexer.h) reads a name as
// letters, digits, '_', '$' and valid UTF-8 sequences (it checks the
// sequences itself); IsNameStart and IsNameChar are its ASCII part. The
// readers of a word on the screen (the word under the caret, the token
// list's type-ahead, help on a word) ask IsIdentStart and IsIdentChar, which
// take every byte above 127 as part of a word, so that a word the viewer
// offers is a word the scanner records.
#pragma once

struct IdentCharTable {
    bool nameStart[256]; ///< ASCII: [A-Za-z_$]
    bool namePart[256];  ///< ASCII: [A-Za-z0-9_$]
    bool start[256];     ///< a word's: nameStart and bytes above 127
    bool part[256];      ///< a word's: namePart and bytes above 127
    constexpr IdentCharTable() : nameStart(), namePart(), start(), part()
    {
        for (int c = 0; c < 256; ++c) {
            nameStart[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
            namePart[c] = nameStart[c] || (c >= '0' && c <= '9');
            start[c] = nameStart[c] || c >= 0x80;
            part[c] = namePart[c] || c >= 0x80;
        }
    }
};
inline constexpr IdentCharTable IDENT_CHARS;

/// Whether the ASCII byte c may begin a name.
constexpr bool IsNameStart(unsigned char c)
{
    return IDENT_CHARS.nameStart[c];
}

/// Whether the ASCII byte c may stand in a name.
constexpr bool IsNameChar(unsigned char c)
{
    return IDENT_CHARS.namePart[c];
}

/// Whether c may begin a word on the screen.
constexpr bool IsIdentStart(unsigned char c)
{
    return IDENT_CHARS.start[c];
}

/// Whether c may stand in a word on the screen.
constexpr bool IsIdentChar(unsigned char c)
{
    return IDENT_CHARS.part[c];
}
