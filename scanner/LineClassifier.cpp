#include "scanner/LineClassifier.h"

#include "scanner/ScannerStep.h"

#include <cstring>
#include <vector>

namespace {

void Add(std::vector<LexSpan>& spans, std::size_t begin, std::size_t length, LexClass cls)
{
    if (!spans.empty() && spans.back().cls == cls && spans.back().begin + spans.back().length == begin) {
        spans.back().length += static_cast<std::uint32_t>(length);
        return;
    }
    spans.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(length), cls});
}

LexClass ClassOfKind(TokenKind kind)
{
    switch (kind) {
    case TK_IDENTIFIER: return LexClass::Identifier;
    case TK_KEYWORD: return LexClass::Keyword;
    case TK_NUMBER: return LexClass::Number;
    case TK_LITERAL: return LexClass::Literal;
    default: return LexClass::Plain;
    }
}

} // namespace

void ClassifyLine(std::string_view line, bool& inComment, std::vector<LexSpan>& spans)
{
    using scanner_detail::MatchAt;
    using scanner_detail::WINDOW;
    spans.clear();
    line = line.substr(0, std::min(line.find('\0'), line.size()));

    // The automaton reads up to a 0 after the text, and may look a whole
    // window and the input's slack ahead of an attempt.
    thread_local std::vector<unsigned char> buf;
    buf.assign(line.size() + WINDOW + CTextInput::RAW_SLACK + 1, 0);
    std::memcpy(buf.data(), line.data(), line.size());

    // The driver's comment rule (ClassifyToken), one state: "/*" opens a
    // block comment and "//" a line comment wherever they stand (also inside
    // the other kind), "*/" closes only a block comment, and a line comment
    // ends with its line. Literals are matched inside comments too, so a
    // quote in a comment hides a "*/" exactly as it does when indexing.
    enum { PROGRAM, BLOCK, LINE } state = inComment ? BLOCK : PROGRAM;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t length = 0;
        const int rule = MatchAt(buf.data() + at, line.size() - at, length);
        if (rule == 0 || length == 0)
            break;
        const TokenKind kind = KindOfRule(rule);
        bool comment = state != PROGRAM;
        switch (kind) {
        case TK_COMMENT_OPEN: state = BLOCK; comment = true; break;
        case TK_LINE_COMMENT: state = LINE; comment = true; break;
        case TK_COMMENT_CLOSE:
            if (state == BLOCK)
                state = PROGRAM;
            break;
        default: break;
        }
        Add(spans, at, length, comment ? LexClass::Comment : ClassOfKind(kind));
        at += length;
    }
    inComment = state == BLOCK;
}
