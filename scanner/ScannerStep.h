// The scanner's step over its input, inline so that the driver's token loop
// runs it without a call per lexeme. Internal to scanner/: others call
// NextToken.
#pragma once

#include "scanner/CScanner.h"
#include "scanner/IdentChars.h"
#include "scanner/Lexer.h"
#include "scanner/Scanner.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scanner_detail {

// Bytes made available before each attempt: one more than a lexeme may hold,
// so that a look at byte MAX_LEXEME shows whether a lexeme was cut short.
constexpr std::size_t WINDOW = MAX_LEXEME + 1;

// Copies the lexeme into the scanner's text. Short ones (most) as one fixed
// block: the input guarantees RAW_SLACK readable bytes at the position.
inline void KeepLexeme(CScanner& s, const unsigned char* start, std::size_t length)
{
    static_assert(CTextInput::RAW_SLACK == 16);
    length = std::min(length, MAX_LEXEME);
    if (length < CTextInput::RAW_SLACK)
        std::memcpy(s.m_text, start, CTextInput::RAW_SLACK);
    else
        std::memcpy(s.m_text, start, length);
    s.m_text[length] = '\0';
    s.m_length = static_cast<std::int16_t>(length);
}

/// The end of the input: no lexeme. The position stays where it is, so every
/// further attempt reports the end again.
inline void KeepEnd(CScanner& s)
{
    s.m_text[0] = '\0';
    s.m_length = 0;
}

// The bytes that, in program text, can only be a blank or a single other
// character, whatever follows: not name characters, digits, bytes above 127,
// '.', quotes, '/', '\\', '#', '%', CR, LF, NUL or Ctrl+Z. (In an #include
// line '<' may begin a header name; the token loop leaves those lines to the
// lexer.)
struct PlainOtherTable {
    bool plain[256];
    bool blank[256];
    constexpr PlainOtherTable() : plain(), blank()
    {
        for (int c = 1; c < 128; ++c)
            plain[c] = !IsNameChar(static_cast<unsigned char>(c)) && c != '.' && c != '\'' && c != '"'
                       && c != '/' && c != '\\' && c != '#' && c != '%' && c != '\r' && c != '\n' && c != 26;
        for (unsigned char c : {' ', '\t', '\f', '\v'})
            blank[c] = true;
    }
};
inline constexpr PlainOtherTable PLAIN_OTHER;

/// The end of the run of plain bytes at p (blanks, operators, punctuation),
/// each a blank or one TK_OTHER lexeme; nonBlank tells whether any was not a
/// blank. The run ends at the latest at the 0 after the input's valid bytes.
/// Byte by byte: most runs are one blank long.
inline const unsigned char* SkipPlainOthers(const unsigned char* p, bool& nonBlank)
{
    bool seen = false;
    while (PLAIN_OTHER.plain[*p]) {
        seen |= !PLAIN_OTHER.blank[*p];
        ++p;
    }
    nonBlank = seen;
    return p;
}

#if defined(__SSE2__)
namespace bytes16 {

static_assert(CTextInput::RAW_SLACK >= 16);

inline __m128i Load(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

/// Bytes from lo to lo + n - 1. SSE2 compares signed bytes only, so the
/// range is first moved to begin at -128.
inline __m128i InRange(__m128i v, unsigned char lo, unsigned char n)
{
    __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
    return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + n)));
}

/// Bits for the bytes that are not ASCII name characters ([A-Za-z0-9_$]).
inline unsigned NonIdentChars(__m128i v)
{
    // Setting bit 5 maps 'A'..'Z' onto 'a'..'z' and no other byte there.
    __m128i letters = InRange(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 26);
    __m128i digits = InRange(v, '0', 10);
    __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('_')), _mm_cmpeq_epi8(v, _mm_set1_epi8('$')));
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letters, digits), marks))) & 0xFFFF;
}

} // namespace bytes16
#endif

/// The end of the run of ASCII name characters from p + 1, as long as a
/// lexeme may hold. p must have a whole window after it, or the input's end
/// within it.
inline const unsigned char* IdentifierEnd(const unsigned char* p)
{
    [[maybe_unused]] auto identChar = [](unsigned char c) { return IsNameChar(c); };
#if defined(__SSE2__)
    const unsigned char* const limit = p + MAX_LEXEME;
    const unsigned char* end = limit;
    for (const unsigned char* q = p + 1; q < limit; q += 16) {
        if (unsigned bits = bytes16::NonIdentChars(bytes16::Load(q))) {
            end = std::min(q + __builtin_ctz(bits), limit);
            break;
        }
    }
    assert(end == std::find_if_not(p + 1, limit, identChar));
    return end;
#else
    return std::find_if_not(p + 1, p + MAX_LEXEME, identChar);
#endif
}

/// Makes a window available at the input's position: its start and the
/// number of valid bytes from there.
inline const unsigned char* Window(CTextInput& input, std::size_t& avail)
{
    avail = input.RawAvail();
    if (avail < WINDOW)
        avail = input.RawFill(WINDOW);
    return input.RawData();
}

/// The scanner's step on s: the next lexeme of every kind into s.m_text, its
/// kind returned; onLineStart(line, offset) for every newline, before the
/// line is counted (offset: where the next line begins).
template <class LineStartHook>
[[gnu::always_inline]] inline int NextTokenInline(CScanner& s, LineStartHook&& onLineStart)
{
    std::size_t avail = 0;
    const unsigned char* start = Window(s.m_input, avail);
    const LexToken lexeme = s.m_lexer.Next(start);
    if (lexeme.kind == 0) {
        KeepEnd(s);
        return 0;
    }
    if (lexeme.joined) {
        KeepLexeme(s, lexeme.joined, lexeme.joinedLength);
    } else if (lexeme.kind == TK_NEWLINE) { // CR LF is one newline character
        s.m_text[0] = '\n';
        s.m_text[1] = '\0';
        s.m_length = 1;
    } else {
        KeepLexeme(s, start, lexeme.length);
    }
    // Each newline is read here for the first and only time: no lexeme looks
    // past a newline it does not hold.
    std::size_t told = 0;
    for (std::size_t i = 0; i < lexeme.length; ++i) {
        if (start[i] == '\n') {
            s.m_input.RawSkip(i + 1 - told);
            told = i + 1;
            onLineStart(s.m_line, static_cast<std::uint64_t>(s.m_input.Tell()));
            ++s.m_line;
        }
    }
    s.m_input.RawSkip(lexeme.length - told);
    return lexeme.kind;
}

} // namespace scanner_detail
