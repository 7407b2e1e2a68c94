// Classes of the lexemes of one source line, found by the scanner's own
// rules and the driver's comment rule: what the viewer colours is exactly
// what the index recorded (identifiers of the program text) and what it
// passed over (comments, literals, numbers, keywords).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

enum class LexClass : std::uint8_t {
    Plain,      ///< blanks, operators, punctuation
    Identifier, ///< an identifier of the program text: what the index records
    Keyword,
    Number,
    Literal,    ///< string literal or character constant
    Comment,    ///< inside a block or line comment, markers included
};

struct LexSpan {
    std::uint32_t begin;  ///< byte offset in the line
    std::uint32_t length; ///< bytes
    LexClass cls;
};

/// Classifies line (its text without the line feed; a NUL ends it, as in a
/// file). inComment says whether the line begins inside a block comment and
/// is left saying whether the next line does. Spans cover the line in order;
/// neighbours of one class are merged.
void ClassifyLine(std::string_view line, bool& inComment, std::vector<LexSpan>& spans);
