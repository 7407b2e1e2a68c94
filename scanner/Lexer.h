// The lexer of C and C++ text without preprocessing: one step finds the
// next lexeme at a position and follows the state that decides what the
// bytes there are (program text, a comment, a literal, a directive line).
// Every reader of source text runs this step: the token loop of indexing
// (both kinds of database, refresh), the per-line colouring of the viewer,
// the per-file scan. Internal to scanner/ but for LexState, which the viewer
// keeps per line.
//
// The rules, in the order the step applies them:
//   - Lines: CR LF is one newline; a UTF-8 byte-order mark at the start of the
//     text is blank; a backslash and a newline splice two lines into one
//     logical line (TK_INNER_NEWLINE), also inside a name, a literal and a
//     line comment.
//   - Comments: "/*" ends at the first "*/"; "//" runs to the end of its
//     logical line; nothing inside a comment or a literal means anything.
//   - Literals: strings and character constants, a backslash taking the next
//     character, with the prefixes L, u, U, u8; in C++ raw strings, and a
//     suffix that begins with '_' (or s, sv after a string) belongs to the
//     literal; an unterminated literal ends with its line.
//   - Numbers: preprocessing numbers, with C++'s digit separators.
//   - Directives: a '#' (or "%:") first on its logical line, comments counting
//     as blank; its name (TK_DIRECTIVE), an #include's <header name>
//     (TK_HEADER_NAME) and the names of #error and #warning text (TK_MESSAGE)
//     are not names of the program.
//   - Names: letters, digits, '_', '$' and valid UTF-8 sequences; a keyword of
//     the file's language (scanner/Keywords.h) is TK_KEYWORD. A name longer
//     than MAX_LEXEME comes in pieces, never cut inside a UTF-8 sequence.
#pragma once

#include "scanner/IdentChars.h"
#include "scanner/Keywords.h"
#include "scanner/ScanRules.h" // generated from scanner/ScanRules.re
#include "scanner/Scanner.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/// What the bytes at the lexer's position are.
enum LexMode : std::uint8_t {
    LM_CODE,          ///< program text
    LM_BLOCK_COMMENT, ///< after "/*"
    LM_LINE_COMMENT,  ///< after "//"
    LM_STRING,        ///< inside a string literal, past a splice or a long piece
    LM_CHAR,          ///< inside a character constant, likewise
    LM_RAW_STRING,    ///< inside a C++ raw string
};

/// Where the logical line stands with respect to directives.
enum LexDirective : std::uint8_t {
    LD_NONE,    ///< not a directive line
    LD_HASH,    ///< after the '#': its name comes next
    LD_INCLUDE, ///< after #include, #include_next, #import: a <header name> may come
    LD_BODY,    ///< the rest of a directive: names are the program's
    LD_MESSAGE, ///< the text of #error, #warning: no names
};

/// Longest raw string delimiter C++ allows.
constexpr std::size_t MAX_RAW_DELIMITER = 16;

/// The lexer's state between two lexemes; at a line start, all a reader
/// needs to go on from there.
struct LexState {
    LexMode mode = LM_CODE;
    LexDirective directive = LD_NONE;
    bool lineStart = true;  ///< only blanks and comments since the logical line began
    bool cplusplus = false; ///< the file is C++: its keywords, raw strings, suffixes, digit separators
    bool fileStart = true;  ///< nothing read yet: a byte-order mark is blank
    bool longName = false;  ///< the last lexeme was a piece of a longer name: the rest is a name
    std::uint8_t delimiterLength = 0;         ///< LM_RAW_STRING: of delimiter
    char delimiter[MAX_RAW_DELIMITER] = {};   ///< LM_RAW_STRING: what stands between ')' and '"'

    bool operator==(const LexState&) const = default;
    bool InComment() const { return mode == LM_BLOCK_COMMENT || mode == LM_LINE_COMMENT; }
    bool InLiteral() const { return mode == LM_STRING || mode == LM_CHAR || mode == LM_RAW_STRING; }

    /// The state at the start of a file of the given language.
    static LexState ForFile(bool cplusplus)
    {
        LexState s;
        s.cplusplus = cplusplus;
        return s;
    }
};

/// One lexeme the step found.
struct LexToken {
    int kind = 0;               ///< a TokenKind; 0 at the end of the text
    std::size_t length = 0;     ///< bytes of the input it covers
    /// The name's text when a splice lies inside it (TK_IDENTIFIER, TK_KEYWORD,
    /// TK_DIRECTIVE, TK_MESSAGE): the lexer's own copy without the splices;
    /// nullptr otherwise (the text is the input's).
    const unsigned char* joined = nullptr;
    std::size_t joinedLength = 0;
    bool inner = false;         ///< newlines lie inside the lexeme (a spliced name)
};

namespace lexer_detail {

inline bool IsNewlineAt(const unsigned char* p)
{
    return *p == '\n' || (*p == '\r' && p[1] == '\n');
}
inline bool IsEndByte(unsigned char c)
{
    return c == 0 || c == 0x1a;
}
/// A backslash and a newline at p: the length of the splice, or 0.
inline std::size_t SpliceAt(const unsigned char* p)
{
    if (*p != '\\')
        return 0;
    if (p[1] == '\n')
        return 2;
    return p[1] == '\r' && p[2] == '\n' ? 3 : 0;
}

/// The length of the name character at p: 1 for [A-Za-z0-9_$], that of a
/// valid UTF-8 sequence, 0 for anything else.
[[gnu::always_inline]] inline int NameCharLength(const unsigned char* p)
{
    if (*p < 0x80)
        return IsNameChar(*p) ? 1 : 0;
    return scanrules::Utf8Length(p);
}

/// The end of the run of name characters from p, at most at limit (never
/// inside a UTF-8 sequence).
inline const unsigned char* NameEnd(const unsigned char* p, const unsigned char* limit)
{
    while (p < limit) {
        if (IsNameChar(*p)) {
            ++p;
            continue;
        }
        int n = *p >= 0x80 ? scanrules::Utf8Length(p) : 0;
        if (n == 0 || p + n > limit)
            break;
        p += n;
    }
    return p;
}

#if defined(__SSE2__)
/// The first byte at or after p that is one of the stop bytes a, b, c, d or a
/// NUL or Ctrl+Z, looking at most to limit (then limit). The input keeps
/// sixteen readable bytes after its 0, so a load past limit stays inside it.
inline const unsigned char* FirstStop(const unsigned char* p, const unsigned char* limit, unsigned char a,
                                      unsigned char b, unsigned char c, unsigned char d)
{
    const __m128i va = _mm_set1_epi8(static_cast<char>(a)), vb = _mm_set1_epi8(static_cast<char>(b));
    const __m128i vc = _mm_set1_epi8(static_cast<char>(c)), vd = _mm_set1_epi8(static_cast<char>(d));
    const __m128i v0 = _mm_setzero_si128(), vz = _mm_set1_epi8(0x1a);
    for (; p < limit; p += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                                   _mm_or_si128(_mm_cmpeq_epi8(v, vc), _mm_cmpeq_epi8(v, vd)));
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, v0), _mm_cmpeq_epi8(v, vz)));
        if (unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hit))) {
            const unsigned char* stop = p + __builtin_ctz(bits);
            return stop < limit ? stop : limit;
        }
    }
    return limit;
}
#else
inline const unsigned char* FirstStop(const unsigned char* p, const unsigned char* limit, unsigned char a,
                                      unsigned char b, unsigned char c, unsigned char d)
{
    for (; p < limit; ++p)
        if (*p == a || *p == b || *p == c || *p == d || IsEndByte(*p))
            break;
    return p;
}
#endif

} // namespace lexer_detail

/// The step, with the state it follows and room for a spliced name's text.
class CLexer {
public:
    LexState state;

    /// The lexeme at p. The bytes from p hold a whole WINDOW (MAX_LEXEME + 1)
    /// and more, or the end of the text (a 0 or Ctrl+Z) within it; sixteen
    /// more bytes are readable after that end.
    [[gnu::always_inline]] LexToken Next(const unsigned char* p)
    {
        switch (state.mode) {
        case LM_CODE:
            return Code(p);
        case LM_BLOCK_COMMENT:
            return BlockComment(p);
        case LM_LINE_COMMENT:
            return LineComment(p);
        case LM_RAW_STRING:
            return RawString(p);
        default:
            return Quoted(p);
        }
    }

    /// A non-blank lexeme of the program text that is not a name: it ends
    /// the line's chance of a directive and the wait for a directive's name
    /// or header name.
    [[gnu::always_inline]] void NoteToken()
    {
        state.lineStart = false;
        if (state.directive == LD_HASH || state.directive == LD_INCLUDE)
            state.directive = LD_BODY;
    }

    /// What a name of the program text is, by the directive state and the
    /// keywords; follows the directive state. text: the name without splices.
    [[gnu::always_inline]] int NameKind(const unsigned char* text, std::size_t length)
    {
        const char* name = reinterpret_cast<const char*>(text);
        switch (state.directive) {
        case LD_HASH:
            state.lineStart = false;
            state.directive = DirectiveOf(name, length);
            return TK_DIRECTIVE;
        case LD_MESSAGE:
            return TK_MESSAGE;
        case LD_INCLUDE:
            state.directive = LD_BODY;
            break;
        default:
            state.lineStart = false;
            break;
        }
        return IsKeyword(name, length, state.cplusplus) ? TK_KEYWORD : TK_IDENTIFIER;
    }

    /// Whether a name NameKind called kind is C++'s "operator", which
    /// OperatorName may join with what follows it.
    [[gnu::always_inline]] bool IsOperatorWord(int kind, const unsigned char* text, std::size_t length) const
    {
        return kind == TK_KEYWORD && length == 8 && state.cplusplus && std::memcmp(text, "operator", 8) == 0;
    }

    /// In C++, the word "operator" at p (ending at end) with the operator or
    /// conversion type after it on the same line, blanks between, as one name
    /// spelt as a demangler spells it: "operator==", "operator()",
    /// "operator new[]", "operator\"\"_km", "operator bool", "operator const
    /// char*". A kind of 0 when what follows is none of these (a comment, a
    /// splice, the end of the line): the word stays a keyword.
    LexToken OperatorName(const unsigned char* p, const unsigned char* end)
    {
        // Looks stay short of the window's end: an operator is 3 bytes at most.
        const unsigned char* const limit = p + MAX_LEXEME - 4;
        std::size_t n = 8;
        std::memcpy(m_joined, "operator", n);
        auto blanks = [limit](const unsigned char* q) {
            while (q < limit && (*q == ' ' || *q == '\t'))
                ++q;
            return q;
        };
        auto append = [&](const unsigned char* from, const unsigned char* to) {
            std::memcpy(m_joined + n, from, static_cast<std::size_t>(to - from));
            n += static_cast<std::size_t>(to - from);
        };
        const unsigned char* q = blanks(end);
        const unsigned char* stop = nullptr; // the end of the operator name
        if (IsNameStart(*q)) {
            const unsigned char* w = lexer_detail::NameEnd(q, limit);
            std::string_view word(reinterpret_cast<const char*>(q), static_cast<std::size_t>(w - q));
            if (word == "new" || word == "delete" || word == "co_await") {
                m_joined[n++] = ' ';
                append(q, w);
                stop = w;
                const unsigned char* open = blanks(w);
                if (word != "co_await" && *open == '[' && *blanks(open + 1) == ']') {
                    append(open, open + 1);
                    stop = blanks(open + 1);
                    append(stop, stop + 1);
                    ++stop;
                }
            } else {
                stop = ConversionType(q, limit, n);
            }
        } else if (q[0] == '"' && q[1] == '"') {
            const unsigned char* suffix = blanks(q + 2);
            const unsigned char* w = IsNameStart(*suffix) ? lexer_detail::NameEnd(suffix, limit) : suffix;
            if (w > suffix) {
                append(q, q + 2);
                append(suffix, w);
                stop = w;
            }
        } else if ((q[0] == '(' || q[0] == '[') && *blanks(q + 1) == (q[0] == '(' ? ')' : ']')) {
            append(q, q + 1);
            stop = blanks(q + 1);
            append(stop, stop + 1);
            ++stop;
        } else if (std::size_t length = OperatorLength(q)) {
            append(q, q + length);
            stop = q + length;
        }
        if (stop == nullptr || stop > limit)
            return Of(0, 0);
        m_joined[n] = 0;
        state.lineStart = false;
        return LexToken{TK_IDENTIFIER, static_cast<std::size_t>(stop - p), m_joined, n, false};
    }

private:
    unsigned char m_joined[MAX_LEXEME + 1] = {};

    /// The length of the overloadable operator at q, 0 if none is there.
    static std::size_t OperatorLength(const unsigned char* q)
    {
        static constexpr std::string_view OPERATORS[] = {
            "->*", "<<=", ">>=", "<=>", "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "+=",
            "-=",  "*=",  "/=",  "%=",  "^=", "&=", "|=", "+",  "-",  "*",  "/",  "%",  "^",  "&",  "|",  "~",
            "!",   "=",   "<",   ">",   ",",
        };
        if (q[0] == '/' && (q[1] == '*' || q[1] == '/'))
            return 0; // a comment
        for (std::string_view op : OPERATORS)
            if (std::memcmp(q, op.data(), op.size()) == 0)
                return op.size();
        return 0;
    }

    /// A conversion operator's type from q up to its parameter list's '('
    /// on the same line, appended to m_joined at n with blanks between two
    /// words kept as one: its end, or nullptr when no '(' follows.
    const unsigned char* ConversionType(const unsigned char* q, const unsigned char* limit, std::size_t& n)
    {
        const std::size_t start = n;
        bool wordBefore = false;
        while (q < limit && *q != '(') {
            if (*q == ' ' || *q == '\t') {
                ++q;
                continue;
            }
            if (IsNameStart(*q)) {
                const unsigned char* w = lexer_detail::NameEnd(q, limit);
                if (wordBefore || n == start)
                    m_joined[n++] = ' ';
                std::memcpy(m_joined + n, q, static_cast<std::size_t>(w - q));
                n += static_cast<std::size_t>(w - q);
                q = w;
                wordBefore = true;
                continue;
            }
            if (*q != ':' && *q != '*' && *q != '&' && *q != '<' && *q != '>' && *q != ',')
                return nullptr;
            m_joined[n++] = static_cast<unsigned char>(*q++);
            wordBefore = false;
        }
        if (q >= limit)
            return nullptr;
        // The blanks before '(' are not the name's.
        while (q[-1] == ' ' || q[-1] == '\t')
            --q;
        return q;
    }

    static LexDirective DirectiveOf(const char* name, std::size_t length)
    {
        std::string_view n(name, length);
        if (n == "include" || n == "include_next" || n == "import")
            return LD_INCLUDE;
        if (n == "error" || n == "warning")
            return LD_MESSAGE;
        return LD_BODY;
    }

    void EndLine()
    {
        state.directive = LD_NONE;
        state.lineStart = true;
        state.longName = false;
    }

    static LexToken Of(int kind, std::size_t length) { return LexToken{kind, length, nullptr, 0, false}; }

    LexToken Code(const unsigned char* p)
    {
        using namespace scanrules;
        if (state.fileStart) [[unlikely]] {
            state.fileStart = false;
            if (p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf)
                return Of(TK_BLANKS, 3);
        }
        if (state.longName) [[unlikely]] {
            state.longName = false;
            if (lexer_detail::NameCharLength(p) > 0)
                return Name(p, true);
        }
        const unsigned char* end = p;
        const unsigned char* last = p;
        const int rule = MatchCode(end, last);
        std::size_t length = static_cast<std::size_t>(end - p);
        switch (rule) {
        case C_END:
            return Of(0, 0);
        case C_NAME:
            return Name(p, false);
        case C_PREFIXED:
            return Literal(p, end, end[-1] == '"' ? LM_STRING : LM_CHAR);
        case C_RAW_OPEN:
            if (state.cplusplus)
                return RawOpen(p, end);
            return Name(p, false); // in C, R"x" is the name R and a string
        case C_NUMBER:
            return Number(p, end);
        case C_STRING_OPEN:
            return Literal(p, end, LM_STRING);
        case C_CHAR_OPEN:
            return Literal(p, end, LM_CHAR);
        case C_BLOCK_OPEN:
            state.mode = LM_BLOCK_COMMENT;
            return Of(TK_COMMENT_OPEN, 2);
        case C_LINE_OPEN:
            state.mode = LM_LINE_COMMENT;
            return Of(TK_LINE_COMMENT, 2);
        case C_SPLICE:
            return Of(TK_INNER_NEWLINE, length);
        case C_NEWLINE:
            EndLine();
            return Of(TK_NEWLINE, length);
        case C_HASH:
            if (state.lineStart && state.directive == LD_NONE) {
                state.lineStart = false;
                state.directive = LD_HASH;
                return Of(TK_HASH, length);
            }
            NoteToken();
            return Of(TK_OTHER, 1); // "%:" when not a directive is '%' and ':'
        case C_BLANKS:
            return Of(TK_BLANKS, length < MAX_LEXEME ? length : MAX_LEXEME);
        default:
            if (*p == '<' && state.directive == LD_INCLUDE)
                return HeaderName(p);
            NoteToken();
            return Of(TK_OTHER, 1);
        }
    }

    /// A name at p, or (continued) the rest of a long one.
    LexToken Name(const unsigned char* p, bool continued)
    {
        using lexer_detail::NameEnd;
        const unsigned char* const limit = p + MAX_LEXEME;
        const unsigned char* end = NameEnd(p, limit);
        LexToken out = Of(TK_IDENTIFIER, static_cast<std::size_t>(end - p));
        if (std::size_t splice = lexer_detail::SpliceAt(end); splice && end + splice < limit
                                                                  && lexer_detail::NameCharLength(end + splice) > 0) [[unlikely]]
            return SplicedName(p, limit);
        if (end == limit && lexer_detail::NameCharLength(end) > 0) {
            state.longName = true; // the rest follows as a name of its own
            state.lineStart = false;
            return out;
        }
        if (continued) {
            state.lineStart = false;
            return out;
        }
        out.kind = NameKind(p, out.length);
        if (IsOperatorWord(out.kind, p, out.length))
            if (LexToken op = OperatorName(p, end); op.kind != 0)
                return op;
        return out;
    }

    /// A name with splices inside it: one name, its text joined.
    LexToken SplicedName(const unsigned char* p, const unsigned char* limit)
    {
        std::size_t n = 0;
        const unsigned char* q = p;
        while (q < limit) {
            if (std::size_t splice = lexer_detail::SpliceAt(q)) {
                if (q + splice >= limit || lexer_detail::NameCharLength(q + splice) == 0)
                    break;
                q += splice;
                continue;
            }
            int c = lexer_detail::NameCharLength(q);
            if (c == 0 || q + c > limit)
                break;
            std::memcpy(m_joined + n, q, static_cast<std::size_t>(c));
            n += static_cast<std::size_t>(c);
            q += c;
        }
        m_joined[n] = 0;
        LexToken out{TK_IDENTIFIER, static_cast<std::size_t>(q - p), m_joined, n, true};
        out.kind = NameKind(m_joined, n);
        return out;
    }

    LexToken Number(const unsigned char* p, const unsigned char* end)
    {
        if (state.cplusplus) {
            // 1'000'000: a quote between number characters continues it.
            while (*end == '\'' && lexer_detail::NameCharLength(end + 1) > 0)
                end = scanrules::NumberRest(end + 1);
        }
        NoteToken();
        std::size_t length = static_cast<std::size_t>(end - p);
        return Of(TK_NUMBER, length < MAX_LEXEME ? length : MAX_LEXEME);
    }

    /// The body of a string or character constant from p, up to its closing
    /// quote (returned, at it), a splice, a newline, the end, or limit.
    static const unsigned char* QuotedEnd(const unsigned char* p, const unsigned char* limit, unsigned char quote)
    {
        while (p < limit) {
            p = lexer_detail::FirstStop(p, limit, quote, '\\', '\n', '\r');
            if (p >= limit)
                return p;
            const unsigned char c = *p;
            if (c == quote || lexer_detail::IsEndByte(c) || lexer_detail::IsNewlineAt(p))
                return p;
            if (c == '\\') {
                if (lexer_detail::SpliceAt(p) || lexer_detail::IsEndByte(p[1]))
                    return p + (lexer_detail::SpliceAt(p) ? 0 : 1);
                p += 2; // the backslash takes the next character
                continue;
            }
            ++p; // a lone CR
        }
        return p;
    }

    /// A literal opened at p, its body beginning at body.
    LexToken Literal(const unsigned char* p, const unsigned char* body, LexMode mode)
    {
        NoteToken();
        state.mode = mode;
        const unsigned char* end = QuotedPiece(body, p + MAX_LEXEME - 1);
        return Of(TK_LITERAL, static_cast<std::size_t>(end - p));
    }

    /// Reads a literal's body from p up to limit; at its closing quote the
    /// literal ends (with its suffix). The piece's end.
    const unsigned char* QuotedPiece(const unsigned char* p, const unsigned char* limit)
    {
        const unsigned char quote = state.mode == LM_STRING ? '"' : '\'';
        const unsigned char* end = QuotedEnd(p, limit, quote);
        if (end < limit && *end == quote) {
            state.mode = LM_CODE;
            return Suffix(end + 1, quote == '"');
        }
        return end;
    }

    /// A C++ literal's user-defined suffix at p: a name that begins with '_',
    /// or s or sv after a string. The end of the literal.
    const unsigned char* Suffix(const unsigned char* p, bool string) const
    {
        if (!state.cplusplus || lexer_detail::NameCharLength(p) == 0 || (*p >= '0' && *p <= '9'))
            return p;
        const unsigned char* end = lexer_detail::NameEnd(p, p + 64);
        const std::size_t n = static_cast<std::size_t>(end - p);
        if (*p == '_' || (string && ((n == 1 && *p == 's') || (n == 2 && p[0] == 's' && p[1] == 'v'))))
            return end;
        return p;
    }

    /// In a literal past its first piece.
    LexToken Quoted(const unsigned char* p)
    {
        if (lexer_detail::IsEndByte(*p))
            return Of(0, 0);
        if (lexer_detail::IsNewlineAt(p)) { // an unterminated literal ends with its line
            state.mode = LM_CODE;
            EndLine();
            return Of(TK_NEWLINE, *p == '\r' ? 2 : 1);
        }
        if (std::size_t splice = lexer_detail::SpliceAt(p))
            return Of(TK_INNER_NEWLINE, splice);
        const unsigned char* end = QuotedPiece(p, p + MAX_LEXEME - 1);
        if (end == p)
            end = p + 1; // a backslash before the end of the text
        return Of(TK_LITERAL_TEXT, static_cast<std::size_t>(end - p));
    }

    /// R"delimiter( at p, its quote just before open: a raw string, or (no
    /// valid delimiter) the prefix as a name.
    LexToken RawOpen(const unsigned char* p, const unsigned char* open)
    {
        const unsigned char* d = open;
        while (d < open + MAX_RAW_DELIMITER && *d != '(' && *d != ')' && *d != '\\' && *d != '"' && *d > ' '
               && *d < 0x7f)
            ++d;
        if (*d != '(')
            return Name(p, false);
        NoteToken();
        state.mode = LM_RAW_STRING;
        state.delimiterLength = static_cast<std::uint8_t>(d - open);
        std::memcpy(state.delimiter, open, state.delimiterLength);
        const unsigned char* end = RawPiece(d + 1, p + MAX_LEXEME - MAX_RAW_DELIMITER - 2);
        return Of(TK_LITERAL, static_cast<std::size_t>(end - p));
    }

    /// A raw string's body from p up to its end (with its suffix), a newline,
    /// the end of the text, or limit.
    const unsigned char* RawPiece(const unsigned char* p, const unsigned char* limit)
    {
        while (p < limit) {
            p = lexer_detail::FirstStop(p, limit, ')', '\n', '\n', '\r');
            if (p >= limit)
                return limit;
            if (lexer_detail::IsEndByte(*p) || lexer_detail::IsNewlineAt(p))
                return p;
            if (*p == ')' && std::memcmp(p + 1, state.delimiter, state.delimiterLength) == 0
                && p[1 + state.delimiterLength] == '"') {
                state.mode = LM_CODE;
                return Suffix(p + state.delimiterLength + 2, true);
            }
            ++p;
        }
        return p;
    }

    LexToken RawString(const unsigned char* p)
    {
        if (lexer_detail::IsEndByte(*p))
            return Of(0, 0);
        if (lexer_detail::IsNewlineAt(p)) // a raw string spans lines
            return Of(TK_INNER_NEWLINE, *p == '\r' ? 2 : 1);
        const unsigned char* end = RawPiece(p, p + MAX_LEXEME - MAX_RAW_DELIMITER - 2);
        if (end == p)
            end = p + 1; // a lone CR
        return Of(TK_LITERAL_TEXT, static_cast<std::size_t>(end - p));
    }

    /// <name> after #include: one lexeme when it closes on its line.
    LexToken HeaderName(const unsigned char* p)
    {
        state.directive = LD_BODY;
        state.lineStart = false;
        const unsigned char* end = lexer_detail::FirstStop(p + 1, p + MAX_LEXEME, '>', '\n', '\n', '\r');
        if (end < p + MAX_LEXEME && *end == '>')
            return Of(TK_HEADER_NAME, static_cast<std::size_t>(end + 1 - p));
        return Of(TK_OTHER, 1);
    }

    LexToken BlockComment(const unsigned char* p)
    {
        if (lexer_detail::IsEndByte(*p))
            return Of(0, 0);
        if (*p == '*' && p[1] == '/') {
            state.mode = LM_CODE;
            return Of(TK_COMMENT_CLOSE, 2);
        }
        if (lexer_detail::IsNewlineAt(p)) // a block comment's newline ends no line
            return Of(TK_INNER_NEWLINE, *p == '\r' ? 2 : 1);
        const unsigned char* end = lexer_detail::FirstStop(p + 1, p + MAX_LEXEME, '*', '\n', '\n', '\r');
        return Of(TK_COMMENT_TEXT, static_cast<std::size_t>(end - p));
    }

    LexToken LineComment(const unsigned char* p)
    {
        if (lexer_detail::IsEndByte(*p))
            return Of(0, 0);
        if (lexer_detail::IsNewlineAt(p)) {
            state.mode = LM_CODE;
            EndLine();
            return Of(TK_NEWLINE, *p == '\r' ? 2 : 1);
        }
        if (std::size_t splice = lexer_detail::SpliceAt(p)) // the comment goes on
            return Of(TK_INNER_NEWLINE, splice);
        const unsigned char* end = lexer_detail::FirstStop(p + 1, p + MAX_LEXEME, '\\', '\n', '\n', '\r');
        return Of(TK_COMMENT_TEXT, static_cast<std::size_t>(end - p));
    }
};
