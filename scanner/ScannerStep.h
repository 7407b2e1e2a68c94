// The scanner's step, inline so that the driver's token loop runs it without
// a call per lexeme. Internal to scanner/: others call NextToken.
#pragma once

#include "scanner/CScanner.h"
#include "scanner/IdentChars.h"
#include "scanner/ScanRules.h" // generated from scanner/ScanRules.re
#include "scanner/Scanner.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scanner_detail {

// Bytes made available before each attempt: one more than an attempt may
// hold, so that a look at byte MAX_LEXEME shows the attempt was cut short.
constexpr std::size_t WINDOW = MAX_LEXEME + 1;

// The automaton looked beyond what one attempt may hold (rare: a very long
// identifier or number). Runs it again on a copy that ends at the limit, so
// that it takes the longest match found within it.
int MatchCutShort(const unsigned char* start, std::size_t avail, std::size_t* length);

/// What MatchAt returns for an attempt at a double quote that looked beyond
/// what one attempt may hold: a string literal is one lexeme however long, so
/// the caller finds it with ScanLongLiteral.
constexpr int LONG_LITERAL = -1;

/// The lexeme at the input's position, a double quote that begins a long
/// attempt: the longest string literal there, however long (the file is read
/// on as far as the automaton looks), consumed, its first MAX_LEXEME
/// characters in s.m_text; RULE_STRING. When no literal begins there, the
/// lone double quote (RULE_OTHER).
int ScanLongLiteral(CScanner& s);

// Copies the lexeme into the scanner's text. Short ones (most) as one fixed
// block: the input guarantees RAW_SLACK readable bytes at the position.
inline void KeepLexeme(CScanner& s, const unsigned char* start, std::size_t length)
{
    static_assert(CTextInput::RAW_SLACK == 16);
    if (length < CTextInput::RAW_SLACK)
        std::memcpy(s.m_text, start, CTextInput::RAW_SLACK);
    else
        std::memcpy(s.m_text, start, length);
    s.m_text[length] = '\0';
    s.m_length = static_cast<std::int16_t>(length);
}

/// One match attempt at start, with avail bytes up to the input's end of
/// valid bytes (start[avail] is 0): the rule number (0 at the end of the
/// input) and the lexeme's length, or LONG_LITERAL. Either avail >= WINDOW,
/// or the file has no more bytes than those.
[[gnu::always_inline]] inline int MatchAt(const unsigned char* start, std::size_t avail, std::size_t& length)
{
    const unsigned char* end = start;
    const unsigned char* last = start;
    int rule = scanrules::MatchRule(end, last);
    length = static_cast<std::size_t>(end - start);
    if (static_cast<std::size_t>(std::max(end, last) - start) >= MAX_LEXEME) [[unlikely]]
        rule = *start == '"' ? LONG_LITERAL : MatchCutShort(start, avail, &length);
    return rule;
}

/// MatchAt at the input's position, after making a window available.
/// Consumes nothing.
[[gnu::always_inline]] inline int MatchAtInput(CTextInput& input, const unsigned char*& start, std::size_t& length)
{
    std::size_t avail = input.RawAvail();
    if (avail < WINDOW)
        avail = input.RawFill(WINDOW);
    start = input.RawData();
    return MatchAt(start, avail, length);
}

/// The end of the input: no lexeme. The position stays where it is, so every
/// further attempt reports the end again.
inline void KeepEnd(CScanner& s)
{
    s.m_text[0] = '\0';
    s.m_length = 0;
}

// The bytes that no rule but rule 10 (any other character) can begin with:
// at an attempt that starts with one, the lexeme is that byte alone. Not
// letters, digits, '_', '.', quotes, '/', '*', CR, LF, NUL or Ctrl+Z.
struct PlainOtherTable {
    bool plain[256];
    constexpr PlainOtherTable() : plain()
    {
        for (int c = 1; c < 256; ++c)
            plain[c] = !IsIdentChar(static_cast<unsigned char>(c)) && c != '.' && c != '\'' && c != '"'
                       && c != '/' && c != '*' && c != '\r' && c != '\n' && c != 26;
    }
};
inline constexpr PlainOtherTable PLAIN_OTHER;

/// The end of the run of such bytes at p (blanks, tabs, operators,
/// punctuation, bytes above 127), each of which is one rule 10 lexeme. The
/// run ends at the latest at the 0 after the input's valid bytes. Byte by
/// byte: most runs are one blank long, where sixteen-byte classifying costs
/// more than it saves.
inline const unsigned char* SkipPlainOthers(const unsigned char* p)
{
    while (PLAIN_OTHER.plain[*p])
        ++p;
    return p;
}

// The bytes that can begin or lie inside a lexeme other than an identifier,
// keyword, number or single other character: quotes, '/', '*', CR, LF, NUL
// and Ctrl+Z. Those four kinds hold none of them, so from an attempt at any
// other byte the lexemes up to the next such byte are of those kinds only,
// and the next attempt after them begins exactly at that byte.
struct CommentStopTable {
    bool stop[256];
    constexpr CommentStopTable() : stop()
    {
        for (unsigned char c : {'\0', '\x1a', '\n', '\r', '"', '\'', '/', '*'})
            stop[c] = true;
    }
};
inline constexpr CommentStopTable COMMENT_STOP;

/// Whether an attempt at p may find anything but the four kinds above: a
/// byte of COMMENT_STOP, except a '*' not followed by '/' and a '/' followed
/// by neither '*' nor '/', which are single other characters. p may be the 0
/// after the input's valid bytes.
inline bool IsCommentStop(const unsigned char* p)
{
    switch (*p) {
    case '*':
        return p[1] == '/';
    case '/':
        return p[1] == '*' || p[1] == '/';
    default:
        return COMMENT_STOP.stop[*p];
    }
}

#if defined(__SSE2__)
// Sixteen bytes classified at once (SSE2 is part of the x86-64 baseline).
// Each mask has bit i set for byte i of the sixteen. The loops below load
// sixteen bytes at a time and stop in the first block that holds a byte they
// stop at; the 0 after the input's valid bytes is such a byte, so no loop
// passes it, and the RAW_SLACK bytes after it keep every load inside the
// buffer.
namespace bytes16 {

static_assert(CTextInput::RAW_SLACK >= 16); // a load at the 0 (+ 1, for the following bytes)

inline __m128i Load(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i Is(__m128i v, unsigned char c)
{
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)));
}

inline unsigned Mask(__m128i is)
{
    return static_cast<unsigned>(_mm_movemask_epi8(is));
}

/// Bytes from lo to lo + n - 1. SSE2 compares signed bytes only, so the
/// range is first moved to begin at -128.
inline __m128i InRange(__m128i v, unsigned char lo, unsigned char n)
{
    __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
    return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + n)));
}

/// Bits for the bytes that are not identifier characters ([A-Za-z0-9_]).
inline unsigned NonIdentChars(__m128i v)
{
    // Setting bit 5 maps 'A'..'Z' onto 'a'..'z' and no other byte there.
    __m128i letters = InRange(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 26);
    __m128i digits = InRange(v, '0', 10);
    return ~Mask(_mm_or_si128(_mm_or_si128(letters, digits), Is(v, '_'))) & 0xFFFF;
}

/// Bits for the bytes at which IsCommentStop holds, with next the sixteen
/// bytes that follow each.
inline unsigned CommentStops(__m128i v, __m128i next)
{
    __m128i ends = _mm_or_si128(Is(v, '\0'), Is(v, '\x1a'));
    __m128i lines = _mm_or_si128(Is(v, '\n'), Is(v, '\r'));
    __m128i quotes = _mm_or_si128(Is(v, '"'), Is(v, '\''));
    __m128i closer = _mm_and_si128(Is(v, '*'), Is(next, '/'));
    __m128i opener = _mm_and_si128(Is(v, '/'), _mm_or_si128(Is(next, '*'), Is(next, '/')));
    return Mask(_mm_or_si128(_mm_or_si128(ends, lines), _mm_or_si128(quotes, _mm_or_si128(closer, opener))));
}

/// The first byte at or after p at which IsCommentStop holds. The loads of
/// the following bytes reach one byte further than those of the bytes.
inline const unsigned char* FirstCommentStop(const unsigned char* p)
{
    for (;; p += 16)
        if (unsigned bits = CommentStops(Load(p), Load(p + 1)))
            return p + __builtin_ctz(bits);
}

} // namespace bytes16
#endif

/// The next byte at or after p at which IsCommentStop holds (at the latest
/// the 0 after the input's valid bytes).
inline const unsigned char* SkipToCommentStop(const unsigned char* p)
{
#if defined(__SSE2__)
    const unsigned char* stop = bytes16::FirstCommentStop(p);
    assert(stop == std::find_if(p, stop + 1, [](const unsigned char& c) { return IsCommentStop(&c); }));
    return stop;
#else
    while (!IsCommentStop(p))
        ++p;
    return p;
#endif
}

/// The lexeme that an attempt at p finds when p holds a byte that begins an
/// identifier (IsIdentStart: identifiers and keywords, the only rules that
/// begin with a letter or '_'): the run of identifier characters, as long as
/// an attempt may hold. Its end. p must have a whole window after it, or the
/// input's end within it.
inline const unsigned char* IdentifierEnd(const unsigned char* p)
{
    [[maybe_unused]] auto identChar = [](unsigned char c) { return IsIdentChar(c); };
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

/// The classic scanner's step on s: the next lexeme into s.m_text, its rule
/// number returned; onLineStart(line, offset) for every newline, before the
/// line is counted (offset: where the next line begins).
template <class LineStartHook>
[[gnu::always_inline]] inline int NextTokenInline(CScanner& s, LineStartHook&& onLineStart)
{
    const unsigned char* start = nullptr;
    std::size_t length = 0;
    int rule = MatchAtInput(s.m_input, start, length);
    if (rule == LONG_LITERAL) [[unlikely]]
        return ScanLongLiteral(s);
    if (rule == RULE_END) {
        KeepEnd(s);
        return RULE_END;
    }
    s.m_input.RawSkip(length);
    if (rule == RULE_NEWLINE) {
        // A CR LF pair is one newline character. The newline is read here
        // for the first and only time: no other rule's attempt can look past
        // a newline, so it has never been counted before.
        s.m_text[0] = '\n';
        s.m_text[1] = '\0';
        s.m_length = 1;
        onLineStart(s.m_line, static_cast<std::uint64_t>(s.m_input.Tell()));
        ++s.m_line;
        return rule;
    }
    KeepLexeme(s, start, length);
    return rule;
}

} // namespace scanner_detail
