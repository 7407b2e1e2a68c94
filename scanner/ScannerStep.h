// The scanner's step, inline so that the driver's token loop runs it without
// a call per lexeme. Internal to scanner/: others call NextToken.
#pragma once

#include "scanner/ScanDriver.h"
#include "scanner/ScanRules.h" // generated from scanner/ScanRules.re
#include "scanner/Scanner.h"

#include <algorithm>
#include <cstring>

namespace scanner_detail {

// Bytes made available before each attempt: one more than an attempt may
// hold, so that a look at byte MAX_LEXEME shows the attempt was cut short.
constexpr std::size_t WINDOW = MAX_LEXEME + 1;

// The automaton looked beyond what one attempt may hold (rare: a very long
// identifier, number or string literal). Runs it again on a copy that ends at
// the limit, so that it takes the longest match found within it.
int MatchCutShort(const unsigned char* start, std::size_t avail, std::size_t* length);

// Copies the lexeme into g_scanText. Short ones (most) as one fixed block:
// the input guarantees RAW_SLACK readable bytes at the position.
inline void KeepLexeme(const unsigned char* start, std::size_t length)
{
    static_assert(CTextInput::RAW_SLACK == 16);
    if (length < CTextInput::RAW_SLACK)
        std::memcpy(g_scanText, start, CTextInput::RAW_SLACK);
    else
        std::memcpy(g_scanText, start, length);
    g_scanText[length] = '\0';
    g_scanLength = static_cast<std::int16_t>(length);
}

[[gnu::always_inline]] inline int NextTokenInline()
{
    std::size_t avail = g_scanInput.RawAvail();
    if (avail < WINDOW)
        avail = g_scanInput.RawFill(WINDOW);
    const unsigned char* start = g_scanInput.RawData();
    const unsigned char* end = start;
    const unsigned char* last = start;
    int rule = scanrules::MatchRule(end, last);
    std::size_t length = static_cast<std::size_t>(end - start);
    if (static_cast<std::size_t>(std::max(end, last) - start) >= MAX_LEXEME) [[unlikely]]
        rule = MatchCutShort(start, avail, &length);
    if (rule == 0) {
        // The end stays where it is, so every further call reports it again.
        g_scanText[0] = '\0';
        g_scanLength = 0;
        return 0;
    }
    g_scanInput.RawSkip(length);
    if (rule == 9) {
        // A CR LF pair is one newline character. The newline is read here
        // for the first and only time: no other rule's attempt can look past
        // a newline, so it has never been counted before.
        g_scanText[0] = '\n';
        g_scanText[1] = '\0';
        g_scanLength = 1;
        NoteLineStart();
        ++g_scanLine;
        return rule;
    }
    KeepLexeme(start, length);
    return rule;
}

} // namespace scanner_detail
