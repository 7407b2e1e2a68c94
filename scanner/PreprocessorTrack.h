// The preprocessor as the classifier follows it: a directive runs from the
// scanner's TK_HASH to the end of its logical line (TK_NEWLINE) and its
// lexemes never reach the declaration reader; #define names a macro, whose
// body is read as the macro's; #include names are collected; conditional
// branches (#if/#elif/#else) each start from the classifier's state at their
// #if, and an #if 0 branch without #else is as if it were not there.
// Internal to scanner/: State is the classifier's state, copied at each #if.
#pragma once

#include "scanner/CClassifier.h"
#include "scanner/Scanner.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Where the directive being read stands.
enum Directive : std::uint8_t { D_NONE, D_NAME, D_DEFINE, D_DEFINE_BODY, D_INCLUDE, D_IF, D_OTHER };

/// What a directive's lexeme asks of the classifier.
enum DirectiveEvent : std::uint8_t {
    PP_NOTHING,
    PP_MACRO_NAME,     ///< the lexeme is the name #define defines
    PP_STATE_RESTORED, ///< the classifier's state was put back to that at an #if
};

template <class State>
class PreprocessorTrack {
public:
    Directive directive = D_NONE;
    std::uint32_t macro = NO_FUNCTION; ///< the macro whose body is being read

    void Reset()
    {
        directive = D_NONE;
        condDepth = 0;
        deadBranches = 0;
    }
    /// Inside an #if 0 branch: nothing there is marked.
    bool Dead() const { return deadBranches > 0; }
    /// A '#' that begins a directive on line.
    void Hash(std::uint64_t line)
    {
        directive = D_NAME;
        directiveLine = line;
    }

    /// The end of the directive's line: an #include is complete, an #if 0 known.
    void End(std::vector<IncludeDirective>& includes)
    {
        if (directive == D_INCLUDE && !includeName.empty() && includeName.back() == '\1') {
            includeName.pop_back();
            includes.push_back({directiveLine, includeName, angledInclude});
        }
        if (directive == D_IF && ifZero && condDepth > 0) {
            conditionals[condDepth - 1].zero = true;
            ++deadBranches;
        }
        directive = D_NONE;
    }

    /// A lexeme of the directive after its '#' (the classifier sets macro
    /// on PP_MACRO_NAME).
    DirectiveEvent Lexeme(int kind, const char* text, std::size_t length, State& state)
    {
        switch (directive) {
        case D_NAME:
            if (kind == TK_DIRECTIVE)
                return DirectiveName(text, length, state) ? PP_STATE_RESTORED : PP_NOTHING;
            directive = D_OTHER;
            return PP_NOTHING;
        case D_DEFINE:
            if (kind == TK_IDENTIFIER) {
                directive = D_DEFINE_BODY;
                return PP_MACRO_NAME;
            }
            directive = D_OTHER;
            return PP_NOTHING;
        case D_INCLUDE:
            // '\1' at the end marks a complete name.
            if (includeName.empty() && !angledInclude) {
                if (kind == TK_LITERAL && length >= 2 && text[0] == '"') {
                    includeName.assign(text + 1, length - 2);
                    includeName += '\1';
                } else if (kind == TK_HEADER_NAME && length >= 2) {
                    angledInclude = true;
                    includeName.assign(text + 1, length - 2);
                    includeName += '\1';
                } else {
                    directive = D_OTHER; // a macro's name, or something we do not read
                }
            }
            return PP_NOTHING;
        case D_IF:
            ifZero = kind == TK_NUMBER && length == 1 && text[0] == '0' && !ifZero;
            if (!ifZero)
                directive = D_OTHER;
            return PP_NOTHING;
        default:
            return PP_NOTHING;
        }
    }

private:
    void EnterConditional(const State& state)
    {
        if (condDepth == conditionals.size())
            conditionals.emplace_back();
        conditionals[condDepth].atIf = state;
        conditionals[condDepth].zero = false;
        ++condDepth;
    }
    /// #elif, #else: the next branch starts where the first one did.
    bool NextBranch(State& state)
    {
        if (condDepth == 0)
            return false;
        state = conditionals[condDepth - 1].atIf;
        if (conditionals[condDepth - 1].zero)
            --deadBranches;
        conditionals[condDepth - 1].zero = false;
        return true;
    }
    bool LeaveConditional(State& state)
    {
        if (condDepth == 0)
            return false;
        const bool restored = conditionals[condDepth - 1].zero;
        if (restored) {
            state = conditionals[condDepth - 1].atIf; // #if 0 without #else: as if it were not there
            --deadBranches;
        }
        --condDepth;
        return restored;
    }

    /// The directive's name: true when it put state back to that at its #if.
    bool DirectiveName(const char* text, std::size_t length, State& state)
    {
        std::string_view name(text, length);
        directive = D_OTHER;
        bool restored = false;
        if (name == "define") {
            directive = D_DEFINE;
        } else if (name == "include" || name == "include_next" || name == "import") {
            directive = D_INCLUDE;
            includeName.clear();
            angledInclude = false;
        } else if (name == "if" || name == "ifdef" || name == "ifndef") {
            EnterConditional(state);
            directive = name == "if" ? D_IF : D_OTHER;
            ifZero = false;
        } else if (name == "elif" || name == "else" || name == "elifdef" || name == "elifndef") {
            restored = NextBranch(state);
            directive = name == "elif" ? D_IF : D_OTHER;
            ifZero = false;
        } else if (name == "endif") {
            restored = LeaveConditional(state);
        }
        return restored;
    }

    bool angledInclude = false;
    bool ifZero = false;
    std::string includeName;
    std::uint64_t directiveLine = 0;

    struct Conditional {
        State atIf;
        bool zero = false; ///< the current branch is #if 0
    };
    std::vector<Conditional> conditionals;
    std::size_t condDepth = 0;    ///< conditionals[0..condDepth) are open
    std::size_t deadBranches = 0; ///< open conditionals in an #if 0 branch
};
