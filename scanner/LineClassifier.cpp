#include "scanner/LineClassifier.h"

#include "scanner/ScannerStep.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

void Add(std::vector<LexSpan>& spans, std::size_t begin, std::size_t length, LexClass cls)
{
    if (length == 0)
        return;
    if (!spans.empty() && spans.back().cls == cls && spans.back().begin + spans.back().length == begin) {
        spans.back().length += static_cast<std::uint32_t>(length);
        return;
    }
    spans.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(length), cls});
}

LexClass ClassOfKind(int kind, bool inComment)
{
    if (inComment)
        return LexClass::Comment;
    switch (kind) {
    case TK_IDENTIFIER: return LexClass::Identifier;
    case TK_KEYWORD: return LexClass::Keyword;
    case TK_NUMBER: return LexClass::Number;
    case TK_LITERAL:
    case TK_LITERAL_TEXT: return LexClass::Literal;
    case TK_COMMENT_OPEN:
    case TK_COMMENT_CLOSE:
    case TK_LINE_COMMENT:
    case TK_COMMENT_TEXT: return LexClass::Comment;
    case TK_HASH:
    case TK_DIRECTIVE:
    case TK_HEADER_NAME:
    case TK_MESSAGE: return LexClass::Directive;
    default: return LexClass::Plain;
    }
}

} // namespace

void ClassifyLine(std::string_view line, LexState& state, std::vector<LexSpan>& spans)
{
    using scanner_detail::WINDOW;
    spans.clear();
    const std::size_t nul = line.find('\0');
    const bool cut = nul != std::string_view::npos;
    line = line.substr(0, std::min(nul, line.size()));

    // The lexer reads up to a 0 after the text, and may look a whole window
    // and the input's slack ahead. The line's newline follows its text, so
    // that a splice, and the end of a line comment or an unterminated
    // literal, are what they are in the file.
    thread_local std::vector<unsigned char> buf;
    buf.assign(line.size() + 1 + WINDOW + CTextInput::RAW_SLACK + 1, 0);
    std::memcpy(buf.data(), line.data(), line.size());
    if (!cut)
        buf[line.size()] = '\n';

    CLexer lexer;
    lexer.state = state;
    std::size_t at = 0;
    while (at <= line.size()) {
        const bool inComment = lexer.state.InComment();
        const LexToken lexeme = lexer.Next(buf.data() + at);
        if (lexeme.kind == 0 || lexeme.length == 0)
            break;
        const std::size_t length = std::min(lexeme.length, line.size() - std::min(at, line.size()));
        Add(spans, at, length, ClassOfKind(lexeme.kind, inComment));
        at += lexeme.length;
    }
    state = lexer.state;
}
