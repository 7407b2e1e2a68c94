// Classes of the lexemes of one source line, found by the lexer that
// indexing runs (scanner/Lexer.h): what the viewer colours is exactly what
// the index recorded (names of the program text) and what it passed over
// (comments, literals, numbers, keywords, directives).
#pragma once

#include "scanner/Lexer.h"

#include <cstdint>
#include <string_view>
#include <vector>

enum class LexClass : std::uint8_t {
    Plain,      ///< blanks, operators, punctuation
    Identifier, ///< a name of the program text: what the index records
    Keyword,
    Number,
    Literal,    ///< string literal or character constant
    Comment,    ///< inside a block or line comment, markers included
    Directive,  ///< a directive's '#' and name, a header name, #error text
};

struct LexSpan {
    std::uint32_t begin;  ///< byte offset in the line
    std::uint32_t length; ///< bytes
    LexClass cls;
};

/// Classifies line (its text without the line feed; a NUL ends it, as in a
/// file). state is the lexer's state at the line's start (LexState::ForFile
/// for the first line) and is left as it is at the next line's start. Spans
/// cover the line in order; neighbours of one class are merged.
void ClassifyLine(std::string_view line, LexState& state, std::vector<LexSpan>& spans);
