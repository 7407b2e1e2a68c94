// The scan driver's token loop over one CScanner, inline and generic in what
// receives the results, so that the classic driver (into the scan target) and
// the per-file step (into a plain result) run the same code without a call
// per lexeme. Internal to scanner/.
//
// A sink receives what the scan of one file records:
//   bool Records() const: whether identifiers are wanted at all (false: only
//       the lexer's state and the lines are followed);
//   void Identifier(CScanner& s, const unsigned char* text, std::size_t length,
//       std::uint64_t line): a name of the program text on its 0-based line
//       (the line where it begins); text is the lexeme in the input's buffer
//       or the lexer's joined copy (not NUL-terminated), which the sink copies
//       into s.m_text if it needs it there;
//   void LineStart(std::uint64_t line, std::uint64_t offset): line + 1 begins
//       at the file offset, once for every newline, in order.
// and, when it wants the whole program text (the classifier does), also
//   void Lexeme(int kind, const char* text, std::size_t length, std::uint64_t line):
//       every other lexeme of the program text in order: keywords, literals
//       (their first piece), numbers, other characters but blanks, a
//       directive's '#', name, header name and message words, and the
//       newline that ends each logical line; text points into the input and
//       lives for the call;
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
    if constexpr (WantsLexemes<Sink>)
        sink.Lexeme(kind, reinterpret_cast<const char*>(text), length, s.m_line);
}

/// Hands the other characters from p to end (a run of plain bytes) to a sink
/// that wants them, one lexeme each, blanks left out.
template <class Sink>
inline void PassOthers(CScanner& s, Sink& sink, const unsigned char* p, const unsigned char* end)
{
    if constexpr (WantsLexemes<Sink>) {
        while (p < end && PLAIN_OTHER.blank[*p])
            ++p; // most runs are blanks alone
        if (p == end)
            return;
        if constexpr (WantsRuns<Sink>) {
            sink.Others(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end), s.m_line);
        } else {
            for (; p < end; ++p)
                if (!PLAIN_OTHER.blank[*p])
                    sink.Lexeme(TK_OTHER, reinterpret_cast<const char*>(p), 1, s.m_line);
        }
    }
}

/// What a lexeme the lexer found means to the sink: a name is recorded,
/// the other lexemes of the program text are shown to a sink that wants
/// them, comments and a literal's later pieces are not.
template <class Sink>
inline void Deliver(CScanner& s, Sink& sink, const LexToken& lexeme, const unsigned char* start)
{
    switch (lexeme.kind) {
    case TK_IDENTIFIER:
        if (sink.Records()) {
            if (lexeme.joined)
                sink.Identifier(s, lexeme.joined, lexeme.joinedLength, s.m_line);
            else
                sink.Identifier(s, start, lexeme.length, s.m_line);
        }
        break;
    case TK_KEYWORD:
    case TK_DIRECTIVE:
    case TK_MESSAGE:
        if (sink.Records()) {
            if (lexeme.joined)
                PassLexeme(s, sink, lexeme.kind, lexeme.joined, lexeme.joinedLength);
            else
                PassLexeme(s, sink, lexeme.kind, start, lexeme.length);
        }
        break;
    case TK_LITERAL:
    case TK_NUMBER:
    case TK_OTHER:
    case TK_HASH:
    case TK_HEADER_NAME:
    case TK_NEWLINE:
        if (sink.Records())
            PassLexeme(s, sink, lexeme.kind, start, lexeme.length);
        break;
    default: // blanks, comments, later pieces of literals, inner newlines
        break;
    }
}

// The scanner's loop: every lexeme the lexer finds until the end, with work
// skipped that changes nothing:
//   - in program text, a run of bytes that can only be blanks or single
//     other characters (PLAIN_OTHER) needs no step of the lexer per byte;
//   - a name of ASCII characters that ends at a plain byte is found by
//     IdentifierEnd (sixteen bytes at a time) and asked whether it is a
//     keyword, without the automaton, whose first step is a jump that is
//     hard to predict;
//   - names are handed over where they stand in the input's buffer; a sink
//     that wants one in the scanner's text copies it there, since nothing
//     else reads that text; at the end it is empty as NextToken leaves it;
//   - the position lives in a local between refills of the input, which
//     learns it before each line start and before each refill.
template <class Sink>
void ScanTokens(CScanner& s, Sink& sink)
{
    CTextInput& input = s.m_input;
    CLexer& lexer = s.m_lexer;
    for (;;) {
        std::size_t avail = 0;
        const unsigned char* cur = Window(input, avail);
        const unsigned char* const validEnd = cur + avail; // holds a 0
        // Attempts may start up to here: each sees a whole window, or the
        // file has no more bytes than the buffer holds.
        const unsigned char* const lastStart = avail >= WINDOW ? validEnd - WINDOW : validEnd;
        const unsigned char* told = cur; // where the input believes the position is
        auto tell = [&] {
            input.RawSkip(static_cast<std::size_t>(cur - told));
            told = cur;
        };
        while (cur <= lastStart) {
            const LexState& st = lexer.state;
            const bool plainText = st.mode == LM_CODE && st.directive != LD_HASH && st.directive != LD_INCLUDE
                                   && st.directive != LD_MESSAGE && !st.longName && !st.fileStart;
            if (plainText && PLAIN_OTHER.plain[*cur]) {
                const unsigned char* start = cur;
                bool nonBlank = false;
                cur = SkipPlainOthers(cur + 1, nonBlank);
                if (nonBlank || !PLAIN_OTHER.blank[*start]) {
                    lexer.NoteToken();
                    if (sink.Records())
                        PassOthers(s, sink, start, cur);
                }
                continue;
            }
            if (plainText && IsNameStart(*cur)) {
                const unsigned char* start = cur;
                const unsigned char* end = IdentifierEnd(cur);
                // A name that ends at an ASCII byte that is not a quote (a
                // prefix) or a backslash (a splice), short of the lexeme
                // limit, is all the lexer would find.
                const unsigned char c = *end;
                if (c < 0x80 && c != '"' && c != '\'' && c != '\\' && end < start + MAX_LEXEME) {
                    cur = end;
                    const std::size_t length = static_cast<std::size_t>(end - start);
                    LexToken lexeme{lexer.NameKind(start, length), length, nullptr, 0, false};
                    if (lexer.IsOperatorWord(lexeme.kind, start, length)) [[unlikely]]
                        if (LexToken op = lexer.OperatorName(start, end); op.kind != 0) {
                            lexeme = op;
                            cur = start + op.length;
                        }
                    Deliver(s, sink, lexeme, start);
                    continue;
                }
            }
            const unsigned char* start = cur;
            const LexToken lexeme = lexer.Next(cur);
            if (lexeme.kind == 0) {
                tell();
                KeepEnd(s);
                return;
            }
            cur += lexeme.length;
            if (IsNewlineKind(lexeme.kind) || lexeme.inner) [[unlikely]] {
                // Deliver first: a name is on the line where it begins, the
                // newline lexeme on the line it ends.
                if (lexeme.inner)
                    Deliver(s, sink, lexeme, start);
                for (const unsigned char* p = start; p < cur; ++p) {
                    if (*p == '\n') {
                        const unsigned char* keep = cur;
                        cur = p + 1;
                        tell();
                        cur = keep;
                        sink.LineStart(s.m_line, static_cast<std::uint64_t>(input.Tell()));
                        ++s.m_line;
                    }
                }
                if (!lexeme.inner)
                    Deliver(s, sink, lexeme, start);
                continue;
            }
            Deliver(s, sink, lexeme, start);
        }
        tell();
    }
}

} // namespace scanner_detail
