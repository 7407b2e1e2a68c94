// The scan driver's classification and token loop over one CScanner, inline
// and generic in what receives the results, so that the classic driver (into
// the scan target) and the per-file step (into a plain result) run the same
// code without a call per lexeme. Internal to scanner/.
//
// A sink receives what the scan of one file records:
//   bool Records() const: whether identifiers are wanted at all (false: only
//       the comment state and the lines are followed);
//   void Identifier(CScanner& s, const unsigned char* text, std::size_t length,
//       std::uint64_t line): an identifier of the program text on its 0-based
//       line; text is either s.m_text (NUL-terminated) or the lexeme in the
//       input's buffer (not), which the sink copies into s.m_text if it needs
//       it there;
//   void LineStart(std::uint64_t line, std::uint64_t offset): line + 1 begins
//       at the file offset, once for every newline, in order.
// and, when it wants the whole program text (the classifier does), also
//   void Lexeme(int kind, const char* text, std::size_t length, std::uint64_t line):
//       every other lexeme of the program text in order (keywords, literals,
//       numbers, other characters but blanks), and every newline not inside
//       a block comment; text points into the input and lives for the call;
//   void Others(const char* begin, const char* end, std::uint64_t line):
//       optional: a run of other characters of the program text (blanks,
//       operators, punctuation) at once, in place of a Lexeme call for each
//       but the blanks.
#pragma once

#include "scanner/ScannerStep.h"

#include <concepts>

namespace scanner_detail {

template <class Sink>
concept WantsLexemes = requires(Sink& sink, const char* text) {
    sink.Lexeme(0, text, std::size_t{0}, std::uint64_t{0});
};
template <class Sink>
concept WantsRuns = requires(Sink& sink, const char* text) {
    sink.Others(text, text, std::uint64_t{0});
};

/// Hands a lexeme of the program text to a sink that wants them.
template <class Sink>
inline void PassLexeme(CScanner& s, Sink& sink, int kind, const unsigned char* text, std::size_t length)
{
    if constexpr (WantsLexemes<Sink>) {
        if (s.m_commentState == 0)
            sink.Lexeme(kind, reinterpret_cast<const char*>(text), length, s.m_line);
    }
}

/// Hands the other characters from p to end (a run of PLAIN_OTHER bytes) to
/// a sink that wants them, one lexeme each, blanks left out.
template <class Sink>
inline void PassOthers(CScanner& s, Sink& sink, const unsigned char* p, const unsigned char* end)
{
    if constexpr (WantsLexemes<Sink>) {
        if (s.m_commentState != 0)
            return;
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p; // most runs are blanks alone
        if (p == end)
            return;
        if constexpr (WantsRuns<Sink>) {
            sink.Others(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end), s.m_line);
        } else {
            for (; p < end; ++p)
                if (*p != ' ' && *p != '\t')
                    sink.Lexeme(TK_OTHER, reinterpret_cast<const char*>(p), 1, s.m_line);
        }
    }
}

// For every kind, first: a token on a later line than the previous one ends
// a line comment. While the line stays the same, a second check changes
// nothing.
inline void FollowLine(CScanner& s)
{
    if (s.m_line != s.m_lastTokenLine) {
        s.m_lastTokenLine = s.m_line;
        if (s.m_commentState == TK_LINE_COMMENT)
            s.m_commentState = 0;
    }
}

/// Follows the comment state for a lexeme of the given kind, which the
/// scanner has just left in s.m_text, and hands identifiers of the program
/// text to the sink.
template <class Sink>
inline void Classify(CScanner& s, int kind, Sink& sink)
{
    FollowLine(s);
    switch (kind) {
    case TK_IDENTIFIER:
        if (s.m_commentState == 0 && sink.Records())
            sink.Identifier(s, reinterpret_cast<const unsigned char*>(s.m_text),
                            static_cast<std::size_t>(s.m_length), s.m_line);
        break;
    case TK_COMMENT_OPEN:
        s.m_commentState = TK_COMMENT_OPEN;
        break;
    case TK_LINE_COMMENT:
        s.m_commentState = TK_LINE_COMMENT;
        break;
    case TK_COMMENT_CLOSE:
        if (s.m_commentState == TK_COMMENT_OPEN)
            s.m_commentState = 0;
        break;
    case TK_NEWLINE:
        if (s.m_commentState == TK_LINE_COMMENT)
            s.m_commentState = 0;
        break;
    default:
        break;
    }
}

// The scanner's loop and the classification in one, with the same effect as
// classifying every lexeme NextToken finds until the end, but with work
// skipped that changes nothing:
//   - for literals, keywords, numbers and other characters the classification
//     is FollowLine alone, so a run of characters that can only be single
//     other characters (blanks, tabs, punctuation) needs one FollowLine and
//     no match attempt per character;
//   - inside a comment, identifiers are not recorded, so the lexemes up to
//     the next byte that may begin anything else (SkipToCommentStop, sixteen
//     bytes at a time) are all FollowLine alone, and they lie on one line;
//   - identifiers and keywords, the only lexemes that begin with a letter or
//     '_', are the run of identifier characters (IdentifierEnd, sixteen
//     bytes at a time), and newlines are plain to see: neither needs the
//     automaton, whose first step is a jump that is hard to predict; only a
//     run recorded in program text is asked whether it is a keyword;
//   - identifiers are handed over where they stand in the input's buffer; a
//     sink that wants one in the scanner's text copies it there, since
//     nothing else reads that text; at the end it is empty as NextToken
//     leaves it;
//   - the position lives in a local between refills of the input, which
//     learns it before each line start and before each refill.
template <class Sink>
void ScanTokens(CScanner& s, Sink& sink)
{
    CTextInput& input = s.m_input;
    for (;;) {
        std::size_t avail = input.RawAvail();
        if (avail < WINDOW)
            avail = input.RawFill(WINDOW);
        const unsigned char* cur = input.RawData();
        const unsigned char* const validEnd = cur + avail; // holds a 0
        // Attempts may start up to here: each sees a whole window, or the
        // file has no more bytes than the buffer holds.
        const unsigned char* const lastStart = avail >= WINDOW ? validEnd - WINDOW : validEnd;
        // Comment text may be skipped up to here. Whether a '*' or '/' stops
        // the skip depends on the byte after it, which for the last valid
        // byte is the buffer's 0 and not the file's next byte, unless the
        // file ends there: that byte is left for after the refill.
        const unsigned char* const skipEnd = avail >= WINDOW ? validEnd - 1 : validEnd;
        const unsigned char* told = cur; // where the input believes the position is
        auto tell = [&] {
            input.RawSkip(static_cast<std::size_t>(cur - told));
            told = cur;
        };
        while (cur <= lastStart) {
            if (s.m_commentState != 0 && !IsCommentStop(cur)) {
                FollowLine(s); // may end a line comment: then this is program text
                if (s.m_commentState != 0) {
                    cur = std::min(SkipToCommentStop(cur + 1), skipEnd);
                    continue;
                }
            }
            if (PLAIN_OTHER.plain[*cur]) {
                const unsigned char* start = cur;
                cur = SkipPlainOthers(cur + 1);
                FollowLine(s);
                PassOthers(s, sink, start, cur);
                continue;
            }
            if (IsIdentStart(*cur)) { // a keyword or an identifier
                const unsigned char* start = cur;
                cur = IdentifierEnd(cur);
                FollowLine(s);
                if (s.m_commentState == 0 && sink.Records()) {
                    std::size_t length = static_cast<std::size_t>(cur - start);
                    if (!scanrules::IsKeyword(start, cur))
                        sink.Identifier(s, start, length, s.m_line);
                    else
                        PassLexeme(s, sink, TK_KEYWORD, start, length);
                }
                continue;
            }
            if (*cur == '\n' || (*cur == '\r' && cur[1] == '\n')) { // a newline
                cur += *cur == '\r' ? 2 : 1;
                tell();
                sink.LineStart(s.m_line, static_cast<std::uint64_t>(input.Tell()));
                ++s.m_line;
                Classify(s, TK_NEWLINE, sink);
                if constexpr (WantsLexemes<Sink>) {
                    if (s.m_commentState != TK_COMMENT_OPEN) // a block comment's newline ends no directive
                        sink.Lexeme(TK_NEWLINE, "\n", 1, s.m_line);
                }
                continue;
            }
            // Numbers, literals, comment openers and closers, the other
            // characters left ('.', '/', '*', quotes, a lone CR), the end.
            std::size_t length = 0;
            int rule = MatchAt(cur, static_cast<std::size_t>(validEnd - cur), length);
            if (rule == LONG_LITERAL) [[unlikely]] {
                tell();
                ScanLongLiteral(s); // reads on: the buffer is left behind
                FollowLine(s);
                cur = told = nullptr;
                break;
            }
            cur += length;
            switch (rule) {
            case RULE_END:
                tell();
                KeepEnd(s);
                return;
            case RULE_COMMENT_OPEN:
            case RULE_COMMENT_CLOSE:
            case RULE_LINE_COMMENT:
                Classify(s, KindOfRule(rule), sink);
                break;
            default:
                FollowLine(s);
                PassLexeme(s, sink, KindOfRule(rule), cur - length, length);
                break;
            }
        }
        if (cur)
            tell();
    }
}

} // namespace scanner_detail
