// What each identifier occurrence of one file means: a definition, a
// declaration or a use; for definitions and declarations what is defined;
// for occurrences inside a function body the function. And the file's
// include directives.
//
// The classifier reads the program-text lexemes of one file in order (those
// the scan driver's comment rules leave in the program text, newlines always)
// and follows the file with heuristics over the token stream: brace and
// parenthesis depth, preprocessor directives, declarators at file, namespace
// and struct scope. It does not parse: it needs no headers and no macro
// expansion, and it costs one switch per lexeme. Conditional branches
// (#if/#elif/#else) each start from the state at their #if, so that a
// definition written twice, once per branch, is seen in both.
//
// Occurrence i is the i-th identifier lexeme given to Lexeme(), exactly the
// identifiers the scan driver records, never one more or less.
#pragma once

#include "store/CBrowsableDatabase.h" // RefKind: the kinds the large database stores

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// What a definition or declaration introduces. DK_NONE for uses. Stored in
/// the large database's references as they are: keep the values.
enum DefKind : std::uint8_t {
    DK_NONE = 0,
    DK_FUNCTION,
    DK_MACRO,
    DK_STRUCT,
    DK_UNION,
    DK_ENUM,
    DK_CLASS,
    DK_TYPEDEF,    ///< also a C++ alias (using X = ...)
    DK_ENUMERATOR,
    DK_VARIABLE,   ///< a variable at file or namespace scope
    DK_MEMBER,     ///< a data member of a struct, union or class
    DK_NAMESPACE,
    /// Not a definition: on a use, stored in the large database, the use is
    /// a call (Occurrence::call), which the reference stream has no other
    /// room for.
    DK_CALL_USE,
};

/// The word a kind of definition is shown as ("function", "macro", ...).
std::string_view DefKindName(DefKind kind);
std::string_view RefKindName(RefKind kind);

/// No enclosing function.
constexpr std::uint32_t NO_FUNCTION = UINT32_MAX;

/// What one identifier occurrence means.
struct Occurrence {
    RefKind kind = REF_USE;
    DefKind defKind = DK_NONE;
    bool call = false; ///< a use followed by '(': a call, or a function-like macro's use
    /// Occurrence index of the enclosing function's name; in a macro's
    /// body, of the macro's name (a macro calls what its body names).
    std::uint32_t function = NO_FUNCTION;
};

/// One #include (or #include_next, #import) directive.
struct IncludeDirective {
    std::uint64_t line = 0; ///< 0-based
    std::string name;       ///< as written between the quotes or angle brackets
    bool angled = false;    ///< <name> rather than "name"
};

class CClassifier {
public:
    CClassifier();
    ~CClassifier();
    CClassifier(const CClassifier&) = delete;
    CClassifier& operator=(const CClassifier&) = delete;

    /// Starts a new file: forgets the previous one's results and state.
    void Begin();
    /// One program-text lexeme: kind is a TokenKind of scanner/Scanner.h
    /// (TK_IDENTIFIER, TK_KEYWORD, TK_LITERAL, TK_NUMBER, TK_OTHER,
    /// TK_NEWLINE), text its characters, line its 0-based line. Comment
    /// openers and closers and the lexemes inside comments are not given;
    /// a newline is given unless it lies inside a block comment.
    void Lexeme(int kind, const char* text, std::size_t length, std::uint64_t line);
    /// The other characters from begin to end (each a TK_OTHER lexeme; blanks
    /// among them are skipped), all on line.
    void Others(const char* begin, const char* end, std::uint64_t line);

    /// Results of the file so far; complete after its last lexeme.
    const std::vector<Occurrence>& Occurrences() const { return m_occurrences; }
    const std::vector<IncludeDirective>& Includes() const { return m_includes; }

private:
    struct State;
    struct Impl;
    Impl* m_impl;
    std::vector<Occurrence> m_occurrences;
    std::vector<IncludeDirective> m_includes;
};
