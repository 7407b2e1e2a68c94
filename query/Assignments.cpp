#include "query/Assignments.h"

#include "scanner/LineClassifier.h"

#include <array>
#include <string>
#include <vector>

namespace {

/// One lexeme of program text: an operator or punctuator, a keyword, or an
/// operand (identifier, number, literal).
struct Lexeme {
    std::string_view text;
    bool identifier = false;
    bool operand = false;
    bool keyword = false;
};

/// The longest operator at the start of text (one character when none of
/// the longer ones).
std::size_t OperatorLength(std::string_view text)
{
    static constexpr std::array<std::string_view, 22> longer = {
        "<<=", ">>=", "->", "++", "--", "+=", "-=", "*=", "/=", "%=", "&=",
        "|=",  "^=",  "==", "!=", "<=", ">=", "&&", "||", "<<", ">>", "::"};
    for (std::string_view op : longer)
        if (text.starts_with(op))
            return op.size();
    return 1;
}

std::vector<Lexeme> Lexemes(std::string_view line)
{
    LexState state; // a line taken alone: its program text as it reads
    std::vector<LexSpan> spans;
    ClassifyLine(line, state, spans);
    std::vector<Lexeme> lexemes;
    for (const LexSpan& span : spans) {
        std::string_view text = line.substr(span.begin, span.length);
        if (span.cls == LexClass::Comment)
            continue;
        if (span.cls != LexClass::Plain) {
            const bool keyword = span.cls == LexClass::Keyword || span.cls == LexClass::Directive;
            lexemes.push_back({text, span.cls == LexClass::Identifier, !keyword, keyword});
            continue;
        }
        for (std::size_t i = 0; i < text.size();) {
            if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\f' || text[i] == '\v') {
                ++i;
                continue;
            }
            const std::size_t n = OperatorLength(text.substr(i));
            lexemes.push_back({text.substr(i, n)});
            i += n;
        }
    }
    return lexemes;
}

bool IsAssignment(std::string_view op)
{
    static constexpr std::array<std::string_view, 11> ops = {"=", "+=", "-=", "*=", "/=", "%=",
                                                            "&=", "|=", "^=", "<<=", ">>="};
    for (std::string_view a : ops)
        if (op == a)
            return true;
    return false;
}

/// The position after the subscripts and member selections that follow
/// lexemes[i] (a[i][j], .x), or lexemes.size() when a bracket is not closed
/// on the line. Not ->: p->next = q assigns to what p points to, not to p.
std::size_t AfterSelections(const std::vector<Lexeme>& lexemes, std::size_t i)
{
    while (i < lexemes.size()) {
        if (lexemes[i].text == "[") {
            int depth = 0;
            for (; i < lexemes.size(); ++i) {
                depth += lexemes[i].text == "[" ? 1 : lexemes[i].text == "]" ? -1 : 0;
                if (depth == 0)
                    break;
            }
            ++i;
        } else if (lexemes[i].text == "." && i + 1 < lexemes.size() && lexemes[i + 1].identifier) {
            i += 2;
        } else {
            break;
        }
    }
    return i;
}

/// Whether lexeme i is an operand's end, so that a * or ++ after it is
/// binary or postfix rather than a prefix of what follows.
bool EndsOperand(const std::vector<Lexeme>& lexemes, std::size_t i)
{
    return lexemes[i].operand || lexemes[i].text == ")" || lexemes[i].text == "]";
}

} // namespace

bool AssignsTo(std::string_view line, std::string_view name)
{
    if (line.find(name) == std::string_view::npos)
        return false;
    const std::vector<Lexeme> lexemes = Lexemes(line);
    for (std::size_t i = 0; i < lexemes.size(); ++i) {
        if (!lexemes[i].identifier || lexemes[i].text != name)
            continue;
        const bool prefixed = i > 0 && (i < 2 || !EndsOperand(lexemes, i - 2));
        // ++name, --name: the operator not itself the postfix of an operand before it
        if (prefixed && (lexemes[i - 1].text == "++" || lexemes[i - 1].text == "--"))
            return true;
        // *name = x assigns to what name points to; but in int *name = x (a
        // declarator after its type word) name is given the value
        const bool dereferenced = prefixed && lexemes[i - 1].text == "*" && !(i >= 2 && lexemes[i - 2].keyword);
        if (dereferenced)
            continue;
        const std::size_t next = AfterSelections(lexemes, i + 1);
        if (next < lexemes.size()
            && (IsAssignment(lexemes[next].text) || lexemes[next].text == "++" || lexemes[next].text == "--"))
            return true;
    }
    return false;
}
