#include "scanner/CClassifier.h"

#include "scanner/IdentChars.h"
#include "scanner/Keywords.h"
#include "scanner/PreprocessorTrack.h"
#include "scanner/Scanner.h"

#include <algorithm>
#include <array>
#include <cstring>

std::string_view DefKindName(DefKind kind)
{
    static constexpr std::string_view NAMES[] = {
        "",        "function",   "macro",    "struct", "union",  "enum",     "class",
        "typedef", "enumerator", "variable", "member", "namespace",
    };
    return kind < std::size(NAMES) ? NAMES[kind] : "";
}

std::string_view RefKindName(RefKind kind)
{
    switch (kind) {
    case REF_DEFINITION:
        return "definition";
    case REF_DECLARATION:
        return "declaration";
    default:
        return "use";
    }
}

namespace {

constexpr std::int32_t NONE = -1;

enum ScopeKind : std::uint8_t {
    SC_DECL,   ///< file, namespace or extern "C" scope
    SC_STRUCT, ///< struct, union or class body
    SC_ENUM,
    SC_BODY,   ///< a function body, or braces at file scope that open no scope we know
};

/// How the current declaration statement is read.
enum Mode : std::uint8_t {
    M_NORMAL,
    M_INIT,      ///< an initializer or a bit-field width: up to ',' or ';' at depth 0
    M_KNR,       ///< K&R parameter declarations, up to the body's '{'
    M_CTOR_INIT, ///< a constructor's initializer list, up to the body's '{'
    M_BASES,     ///< a class's base list, up to its '{'
    M_SKIP,      ///< a statement that defines nothing (using namespace ...): up to ';'
};

/// What the parenthesised group being read is.
enum Group : std::uint8_t {
    G_NONE,
    G_PARAMS,     ///< a function declarator's parameters
    G_DECLARATOR, ///< (*name): a declarator in parentheses
    G_SKIP,       ///< an attribute's or a trailing macro's arguments
};

enum Prev : std::uint8_t {
    P_NONE,  ///< nothing yet in the statement
    P_NAME,  ///< a plain identifier (m_name)
    P_OTHER,
};

enum StmtFlag : std::uint32_t {
    F_TYPEDEF = 1 << 0,
    F_EXTERN = 1 << 1,
    F_TYPE = 1 << 2,         ///< a type (or another name) came before the declarator name
    F_AFTER_PARAMS = 1 << 3, ///< m_func's parameter list is closed
    F_FUNC_POINTER = 1 << 4, ///< the declarator was (*name)(...): a pointer, not a function
    F_IDENT_PARAMS = 1 << 5, ///< the parameter list holds identifiers and commas only (K&R)
    F_ATTRIBUTE = 1 << 6,    ///< the next '(' opens an attribute's group
    F_NAMESPACE = 1 << 7,
    F_EXTERN_C = 1 << 8,
    F_USING = 1 << 9,
    F_TEMPLATE = 1 << 10,    ///< the next '<' opens template parameters
    F_OPERATOR = 1 << 11,    ///< after 'operator', up to its parameter list
    F_HAS_PARAM = 1 << 12,
    F_IN_PARENS = 1 << 13,   ///< the declarator's name stood in parentheses: (*name)
    F_NAMELESS = 1 << 14,    ///< the parameter list names nothing: (8), ("text"): an attribute's
    F_DECLARED = 1 << 15,    ///< name[...] or (*name)(...) is complete: a name after it is an attribute
    F_AFTER_BODY = 1 << 16,  ///< the declarators after a struct's body: reserved names there are attributes
    F_MINUS = 1 << 17,       ///< a '-' after the parameter list: "->" may follow
    F_TRAILING = 1 << 18,    ///< after "->": a trailing return type, up to '{', ';', '=' or ','
};

/// The declaration statement being read at file, namespace or struct scope.
struct Stmt {
    std::uint32_t flags = 0;
    Mode mode = M_NORMAL;
    Group group = G_NONE;
    Prev prev = P_NONE;
    DefKind tagKind = DK_NONE;
    std::uint8_t tagState = 0; ///< 1: after struct/union/enum/class; 2: after its name
    std::uint8_t opState = 0;  ///< 1: just after 'operator'; 2: within its name
    std::int32_t name = NONE;     ///< the latest candidate for the declarator's name
    std::int32_t prevName = NONE; ///< the candidate before it, since the last type word
    bool nameReserved = false;    ///< name begins with "__": after a typed prevName, an attribute macro
    bool nameTyped = false;       ///< a type stood before name
    bool prevTyped = false;       ///< a type stood before prevName
    std::int32_t func = NONE;     ///< the name before the parameter list
    std::int32_t tag = NONE;
    std::int32_t space = NONE;    ///< a namespace's name
    std::int32_t depth = 0;       ///< of ( in the current group, or of ([{ in an initializer
    std::int32_t angles = 0;      ///< of < in template arguments
    std::int32_t squares = 0;
};

struct Scope {
    ScopeKind kind;
    std::uint32_t function; ///< the enclosing function inside a body
    Stmt saved;             ///< the statement around a struct or enum body
};

} // namespace

struct CClassifier::State {
    std::vector<Scope> scopes; ///< the outermost (file) scope is implicit
    Stmt stmt;
    bool expectEnumerator = false;
};

struct CClassifier::Impl {
    explicit Impl(std::vector<Occurrence>& occurrences, std::vector<IncludeDirective>& includes)
        : occ(occurrences), includes(includes)
    {
    }

    std::vector<Occurrence>& occ;
    std::vector<IncludeDirective>& includes;

    State state;

    PreprocessorTrack<State> pp;

    void Reset()
    {
        state.scopes.clear();
        state.stmt = Stmt();
        state.expectEnumerator = false;
        pp.Reset();
        pendingColon = false;
        Refresh();
    }

    // ---- results -------------------------------------------------------

    std::uint32_t Function() const
    {
        if (pp.directive == D_DEFINE_BODY)
            return pp.macro; // a macro's body: the macro, as cscope counts its callers
        return !state.scopes.empty() && state.scopes.back().kind == SC_BODY ? state.scopes.back().function
                                                                             : NO_FUNCTION;
    }
    void Mark(std::int32_t i, RefKind kind, DefKind defKind)
    {
        if (i == NONE || pp.Dead())
            return;
        occ[static_cast<std::size_t>(i)].kind = kind;
        occ[static_cast<std::size_t>(i)].defKind = defKind;
        occ[static_cast<std::size_t>(i)].call = false; // the '(' was its parameter list's
    }
    /// The last identifier is followed by '(': a call, unless it is a
    /// definition's or declaration's name (a macro's parameters).
    void MarkCall()
    {
        Occurrence& o = occ[static_cast<std::size_t>(lastIdent)];
        o.call = o.kind == REF_USE;
    }
    /// Whether occurrence i's name begins with two underscores: reserved
    /// to the implementation, an attribute macro after a struct's body.
    bool IsReservedName(std::int32_t i) const { return i == lastIdent && reservedName; }
    /// An operator function's name as the lexer joins it ("operator==",
    /// "operator bool"); only C++ files have them.
    static bool IsOperatorName(const char* text, std::size_t length)
    {
        return length > 8 && std::memcmp(text, "operator", 8) == 0 && !IsNameChar(static_cast<unsigned char>(text[8]));
    }
    ScopeKind CurrentScope() const { return state.scopes.empty() ? SC_DECL : state.scopes.back().kind; }

    // ---- scopes --------------------------------------------------------

    void Push(ScopeKind kind, std::uint32_t function, const Stmt& saved)
    {
        state.scopes.push_back(Scope{kind, function, saved});
        Refresh();
    }

    /// After every change of the scopes: whether the fast path of function
    /// bodies applies, and for which function.
    void Refresh()
    {
        inBody = CurrentScope() == SC_BODY;
        bodyFunction = inBody ? state.scopes.back().function : NO_FUNCTION;
    }

    void OpenBody(std::uint32_t function) { Push(SC_BODY, function, Stmt()); }

    /// A '}' at depth 0 of the current scope.
    void Close()
    {
        if (state.scopes.empty()) {
            state.stmt = Stmt(); // a stray '}': start over
            return;
        }
        Scope scope = state.scopes.back();
        state.scopes.pop_back();
        Refresh();
        if (scope.kind == SC_STRUCT || scope.kind == SC_ENUM) {
            // The statement goes on with declarators: "} name;" or "} Type;".
            state.stmt = scope.saved;
            state.stmt.prev = P_OTHER;
            state.stmt.flags |= F_AFTER_BODY;
        } else {
            state.stmt = Stmt();
        }
    }

    // ---- declaration statements ----------------------------------------

    void NewStatement()
    {
        state.stmt = Stmt();
        nestedSpaces.clear();
    }

    /// The declarator just ended (at ',' or ';'): what did it declare?
    void EndDeclarator()
    {
        Stmt& s = state.stmt;
        ScopeKind scope = CurrentScope();
        if (s.func == NONE && s.nameReserved && s.prevName != NONE && s.prevTyped) {
            // "bool early __initdata = 1;", "struct list_head node __rcu;":
            // the name came before the attribute macro
            s.name = s.prevName;
        }
        if (s.func != NONE && (s.flags & F_NAMELESS) && (s.flags & F_HAS_PARAM) && s.prevName != NONE) {
            // "int x __aligned(8);": the name came before the attribute
            s.name = s.prevName;
            s.func = NONE;
        }
        if (s.tagState == 2 && s.name == NONE && s.func == NONE) {
            // "struct X;": a forward declaration (in a struct, a friend's too)
            Mark(s.tag, REF_DECLARATION, s.tagKind);
        } else if (s.func != NONE && !(s.flags & F_FUNC_POINTER)) {
            bool typed = (s.flags & (F_TYPE | F_EXTERN | F_TYPEDEF)) || scope == SC_STRUCT;
            if (s.flags & F_TYPEDEF)
                Mark(s.func, REF_DEFINITION, DK_TYPEDEF);
            else if (typed)
                Mark(s.func, REF_DECLARATION, DK_FUNCTION);
            // else a macro's use at file scope: "EXPORT_SYMBOL(f);"
        } else if (s.name != NONE && (s.flags & (F_TYPE | F_TYPEDEF)) && !(s.flags & F_USING)) {
            if (s.flags & F_TYPEDEF)
                Mark(s.name, REF_DEFINITION, DK_TYPEDEF);
            else if (s.flags & F_EXTERN)
                Mark(s.name, REF_DECLARATION, DK_VARIABLE);
            else if (scope == SC_STRUCT)
                Mark(s.name, REF_DEFINITION, DK_MEMBER);
            else
                Mark(s.name, REF_DEFINITION, DK_VARIABLE);
        }
        // The declaration's specifiers stay for the next declarator.
        std::uint32_t keep = s.flags & (F_TYPEDEF | F_EXTERN | F_TYPE | F_AFTER_BODY);
        s = Stmt();
        s.flags = keep;
        s.prev = P_OTHER;
    }

    /// A name or a keyword of a declaration statement, by what is being read.
    void Identifier(std::int32_t i, Word word)
    {
        Stmt& s = state.stmt;
        if (s.mode != M_NORMAL) {
            // initializers and the like read every name alike
            s.prev = P_NAME;
            s.name = s.mode == M_CTOR_INIT ? i : s.name;
            return;
        }
        if (s.group != G_NONE) {
            IdentifierInGroup(i, word);
            return;
        }
        if (s.angles > 0 || s.squares > 0)
            return;
        if (s.flags & F_TRAILING) {
            // "auto f(int) -> std::vector<T> {": the words of the return type
            s.prev = P_OTHER;
            return;
        }
        if ((s.flags & F_AFTER_PARAMS)
            && ((s.flags & F_NAMELESS && s.flags & F_HAS_PARAM && word == W_PLAIN)
                || (!(s.flags & F_IDENT_PARAMS) && (word == W_TYPE || word == W_STRUCT || word == W_UNION || word == W_ENUM)))) {
            // "__printf(1, 2) void f(...)", "__compiletime_error("x") f(void)":
            // the parentheses were an attribute's, the declaration goes on.
            s.func = NONE;
            s.flags &= ~(F_AFTER_PARAMS | F_NAMELESS | F_HAS_PARAM);
            s.name = s.prevName = NONE;
        }
        if (s.flags & F_AFTER_PARAMS) {
            IdentifierAfterParams(i, word);
            return;
        }
        if (s.flags & F_OPERATOR) {
            s.opState = 2; // operator bool, operator new
            return;
        }
        if (!DeclarationWord(word, i))
            DeclaratorName(i);
    }

    /// A name inside a parenthesised group of the declarator.
    void IdentifierInGroup(std::int32_t i, Word word)
    {
        Stmt& s = state.stmt;
        if (s.group == G_DECLARATOR && s.depth == 1 && word == W_PLAIN)
            s.name = i;
        else if (s.group == G_PARAMS && word != W_PLAIN)
            s.flags &= ~F_IDENT_PARAMS;
        if (s.group == G_PARAMS)
            s.flags &= ~F_NAMELESS;
        s.flags |= F_HAS_PARAM;
        s.prev = word == W_PLAIN ? P_NAME : P_OTHER;
    }

    /// A word after a parameter list: const, override, a trailing macro,
    /// K&R declarations, or the next declaration.
    void IdentifierAfterParams(std::int32_t i, Word word)
    {
        Stmt& s = state.stmt;
        // After a parameter list: const, override, a trailing macro, or
        // the first of the K&R parameter declarations.
        if ((s.flags & F_IDENT_PARAMS) && (s.flags & F_HAS_PARAM) && CurrentScope() == SC_DECL
            && (word == W_TYPE || word == W_STRUCT || word == W_UNION || word == W_ENUM)) {
            // Tentatively: KnrLexeme confirms it or reads it again.
            s.mode = M_KNR;
            knrConfirmed = false;
            knrLexemes.clear();
            return;
        }
        // In a class, a keyword that only begins a declaration ends the
        // one before it: "Q_DECLARE_PRIVATE(X) public:", "M(x) enum E {".
        if (CurrentScope() == SC_STRUCT && i == NONE
            && (word == W_ACCESS || word == W_STRUCT || word == W_UNION || word == W_ENUM || word == W_CLASS
                || word == W_TYPEDEF || word == W_USING || word == W_TEMPLATE || word == W_FRIEND)) {
            NewStatement();
            Identifier(i, word);
            return;
        }
        // In a class, after a constructor's or a macro's parentheses, a
        // word that begins a declaration begins the next one ("Q_ENUM(E)
        // enum F {"); attributes and final stay with it.
        const bool trailing = word == W_PLAIN || word == W_ATTRIBUTE || word == W_FINAL;
        if (s.flags & (F_TYPE | F_EXTERN | F_TYPEDEF) || (CurrentScope() == SC_STRUCT && trailing)) {
            if (word == W_ATTRIBUTE || word == W_PLAIN)
                s.flags |= F_ATTRIBUTE; // its arguments, if any, are skipped
            s.prev = P_OTHER;
            return;
        }
        // "MACRO(args)" with no type before it and no ';' after it: a
        // macro's use that ends where the next declaration begins.
        NewStatement();
        Identifier(i, word);
        return;
    }

    /// A keyword's (or C++ word's) part in the declaration: true when that
    /// was all, false when word is a name like any other here.
    bool DeclarationWord(Word word, std::int32_t i)
    {
        Stmt& s = state.stmt;
        switch (word) {
        case W_STRUCT:
        case W_UNION:
        case W_ENUM:
        case W_CLASS:
            if (word == W_CLASS && i != NONE && s.tagKind != DK_ENUM && ((s.flags & F_TYPE) || s.name != NONE))
                return false; // a C identifier called "class"
            if (i == NONE && !(s.flags & F_TYPE))
                s.name = s.prevName = NONE; // the keyword: a name before it was a macro's ("QT_BEGIN_NAMESPACE")
            if (word == W_CLASS && s.tagKind == DK_ENUM)
                return true; // enum class
            s.tagKind = word == W_STRUCT ? DK_STRUCT
                        : word == W_UNION ? DK_UNION
                        : word == W_ENUM  ? DK_ENUM
                                          : DK_CLASS;
            s.tagState = 1;
            s.flags |= F_TYPE;
            s.prev = P_OTHER;
            return true;
        case W_TYPEDEF:
            s.flags |= F_TYPEDEF;
            s.prev = P_OTHER;
            return true;
        case W_EXTERN:
            s.flags |= F_EXTERN;
            s.prev = P_OTHER;
            return true;
        case W_TYPE:
            s.flags |= F_TYPE;
            s.name = s.prevName = NONE;
            s.prev = P_OTHER;
            s.tagState = s.tagState == 2 ? 0 : s.tagState;
            return true;
        case W_SPECIFIER:
        case W_FRIEND:
            s.prev = P_OTHER;
            return true;
        case W_NAMESPACE:
            s.flags |= F_NAMESPACE;
            s.prev = P_OTHER;
            return true;
        case W_TEMPLATE:
            s.flags |= F_TEMPLATE;
            s.prev = P_OTHER;
            return true;
        case W_OPERATOR:
            s.flags |= F_OPERATOR | F_TYPE;
            s.opState = 1;
            s.name = i;
            s.prev = P_OTHER;
            return true;
        case W_ATTRIBUTE:
            s.flags |= F_ATTRIBUTE;
            s.prev = P_OTHER;
            return true;
        case W_ACCESS:
            NewStatement(); // "public:" ends whatever came before it ("Q_OBJECT public:")
            s.prev = P_OTHER;
            return true;
        case W_USING:
            s.flags |= F_USING;
            s.prev = P_OTHER;
            return true;
        case W_STATEMENT:
            s.mode = M_SKIP; // not a declaration: read on to its end
            return true;
        case W_FINAL:
            if (s.tagState == 2) { // class X final {
                s.prev = P_OTHER;
                return true;
            }
            return false; // elsewhere a name like any other
        case W_PLAIN:
            return false;
        }
        return false;
    }

    /// A plain name outside any group: a namespace's, a tag's, an attribute
    /// macro, or the declarator's name.
    void DeclaratorName(std::int32_t i)
    {
        Stmt& s = state.stmt;
        if (s.flags & F_NAMESPACE) {
            // "namespace a::b::c {": each name defines a namespace; the
            // names before the last are kept in nestedSpaces.
            if (s.space != NONE && i != NONE)
                nestedSpaces.push_back(s.space);
            if (i != NONE)
                s.space = i;
            s.prev = P_OTHER;
            return;
        }
        if (s.tagState == 1) {
            s.tag = i;
            s.tagState = 2;
            s.prev = P_OTHER;
            return;
        }
        if (s.flags & F_DECLARED) {
            // "buf[N] __read_mostly", "(*fn)(int) __ro_after_init": an
            // attribute macro after a whole declarator
            s.flags |= F_ATTRIBUTE;
            s.prev = P_OTHER;
            return;
        }
        if ((s.flags & F_AFTER_BODY) && IsReservedName(i)) {
            // "} __packed __aligned(2);": attributes after a struct's body
            s.flags |= F_ATTRIBUTE;
            s.prev = P_OTHER;
            return;
        }
        if (s.tagState == 2) {
            // "struct X name": X was a use, and name is declared; or
            // "class EXPORT X {": the last name before the body is the class.
            // Which of the two, the lexeme after tells: '{', ':' or final
            // take the latest name as the tag.
            s.tag = i;
        }
        const bool typed = (s.flags & F_TYPE) || s.name != NONE; // a type stands before i
        if (s.name != NONE)
            s.flags |= F_TYPE; // the name before was a type
        s.prevName = s.name;
        s.prevTyped = s.nameTyped;
        s.name = i;
        s.nameTyped = typed;
        s.nameReserved = IsReservedName(i);
        s.prev = P_NAME;
    }

    void OpenBrace()
    {
        Stmt& s = state.stmt;
        if (s.mode == M_BASES || (s.tagState >= 1 && s.func == NONE)) {
            // struct X {, class X : public Y {, enum E : int {: the tag's body.
            // After it the statement goes on with its declarators.
            Mark(s.tag, REF_DEFINITION, s.tagKind);
            Stmt saved = s;
            saved.mode = M_NORMAL;
            saved.tagState = 0;
            saved.name = saved.prevName = NONE;
            saved.flags |= F_TYPE;
            Push(s.tagKind == DK_ENUM ? SC_ENUM : SC_STRUCT, NO_FUNCTION, saved);
            state.expectEnumerator = true;
            NewStatement();
            return;
        }
        if (s.flags & F_NAMESPACE) {
            for (std::int32_t outer : nestedSpaces)
                Mark(outer, REF_DEFINITION, DK_NAMESPACE);
            nestedSpaces.clear();
            Mark(s.space, REF_DEFINITION, DK_NAMESPACE);
            Push(SC_DECL, NO_FUNCTION, Stmt());
            NewStatement();
            return;
        }
        if (s.flags & F_EXTERN_C) {
            Push(SC_DECL, NO_FUNCTION, Stmt());
            NewStatement();
            return;
        }
        if (s.func != NONE && (s.flags & F_AFTER_PARAMS) && !(s.flags & F_FUNC_POINTER)) {
            Mark(s.func, REF_DEFINITION, DK_FUNCTION);
            OpenBody(static_cast<std::uint32_t>(s.func));
            return;
        }
        if (CurrentScope() == SC_STRUCT && s.prev == P_NAME && s.name != NONE && s.func == NONE && (s.flags & F_TYPE)
            && s.mode == M_NORMAL) {
            // "T name{1};", "static constexpr T name { ... };": a member's
            // brace initializer, read as after '='. (At file scope
            // "f PARAMS_MACRO {" is more common in C than "T name{1};".)
            s.mode = M_INIT;
            s.depth = 1;
            return;
        }
        // A macro's braces, or anything else: a block of statements that
        // belongs to no function.
        OpenBody(NO_FUNCTION);
    }

    /// A character of a declaration statement, by what is being read.
    void Other(char c)
    {
        const Stmt& s = state.stmt;
        if (s.mode != M_NORMAL)
            OtherInBrackets(c);
        else if (s.angles > 0)
            OtherInAngles(c);
        else if (s.squares > 0)
            OtherInSquares(c);
        else if (s.group != G_NONE)
            OtherInGroup(c);
        else
            OtherInDeclarator(c);
    }

    /// Initializers, K&R declarations, constructor initializers, base lists and
    /// skipped statements follow brackets only, up to their end at depth 0.
    void OtherInBrackets(char c)
    {
        Stmt& s = state.stmt;
        switch (c) {
        case '(':
        case '[':
            ++s.depth;
            if (s.mode == M_CTOR_INIT)
                s.prev = P_OTHER;
            return;
        case ')':
        case ']':
            s.depth = s.depth > 0 ? s.depth - 1 : 0;
            s.prev = P_OTHER;
            return;
        case '{':
            if (s.depth == 0 && (s.mode == M_KNR || s.mode == M_BASES
                                 || (s.mode == M_CTOR_INIT && s.prev != P_NAME))) {
                // the body (a member's brace initializer m{x} follows its name)
                if (s.mode != M_BASES)
                    s.mode = M_NORMAL;
                OpenBrace();
                return;
            }
            ++s.depth;
            return;
        case '}':
            if (s.depth > 0) {
                --s.depth;
                s.prev = P_OTHER;
                return;
            }
            Close();
            return;
        case ';':
            if (s.depth > 0 || s.mode == M_KNR)
                return;
            if (s.mode == M_INIT)
                EndDeclarator();
            NewStatement();
            return;
        case ',':
            if (s.mode == M_INIT && s.depth == 0)
                EndDeclarator();
            s.prev = P_OTHER;
            return;
        default:
            s.prev = P_OTHER;
            return;
        }
    }

    /// Template arguments or parameters.
    void OtherInAngles(char c)
    {
        Stmt& s = state.stmt;
        if (c == '<')
            ++s.angles;
        else if (c == '>' && --s.angles == 0)
            s.prev = s.name != NONE && !(s.flags & F_TEMPLATE) ? P_NAME : P_OTHER;
        else if (c == ';' || c == '{' || c == '}') {
            s.angles = 0; // not template arguments after all
            Other(c);
        }
        if (s.angles == 0)
            s.flags &= ~F_TEMPLATE;
    }

    /// A declarator's [...] or an attribute's [[...]].
    void OtherInSquares(char c)
    {
        Stmt& s = state.stmt;
        if (c == '[')
            ++s.squares;
        else if (c == ']' && --s.squares == 0 && s.name != NONE)
            s.flags |= F_DECLARED; // name[N]; before any name, [[attribute]]
    }

    /// A parenthesised group: parameters, a declarator, an attribute's arguments.
    void OtherInGroup(char c)
    {
        Stmt& s = state.stmt;
        if (c == '(') {
            ++s.depth;
        } else if (c == ')') {
            if (--s.depth == 0) {
                if (s.group == G_PARAMS)
                    s.flags |= F_AFTER_PARAMS;
                else if (s.group == G_SKIP && (s.flags & F_FUNC_POINTER))
                    s.flags |= F_DECLARED;
                s.group = G_NONE;
            }
        } else if (c == '{') {
            ++s.depth; // a GNU statement expression, or a compound literal
        } else if (c == '}') {
            if (s.depth <= 1) {
                Close();
                return;
            }
            --s.depth;
        } else if (c == ';') {
            s.group = G_NONE; // unbalanced: end the statement
            EndDeclarator();
            NewStatement();
            return;
        } else if (s.group == G_PARAMS && (c == '*' || c == '&' || c == '^') && !(s.flags & F_HAS_PARAM)
                   && s.depth == 1) {
            // "T (*name)(...)": not T's parameters but a declarator
            s.group = G_DECLARATOR;
            s.func = NONE;
            s.name = NONE;
            s.flags |= F_IN_PARENS | F_TYPE;
        } else if (c != ',' && s.group == G_PARAMS) {
            s.flags &= ~F_IDENT_PARAMS;
        }
        if (c != '(' && c != ')')
            s.flags |= F_HAS_PARAM;
        s.prev = P_OTHER;
    }

    /// The declarator itself: its name, parameter list, trailing parts.
    void OtherInDeclarator(char c)
    {
        Stmt& s = state.stmt;
        if (s.flags & F_TRAILING) {
            if (c == '<' || c == '>' || c == '*' || c == '&')
                return; // the return type's template arguments, pointer, reference
            if (c == '(') {
                s.group = G_SKIP; // decltype(...)
                s.depth = 1;
                return;
            }
            s.flags &= ~F_TRAILING; // '{', ';', '=', ',': as after any parameter list
        }
        if (s.flags & F_AFTER_PARAMS) {
            if (c == '>' && (s.flags & F_MINUS)) {
                s.flags = (s.flags & ~F_MINUS) | F_TRAILING | F_TYPE;
                return;
            }
            s.flags = c == '-' ? s.flags | F_MINUS : s.flags & ~F_MINUS;
        }
        if (s.flags & F_OPERATOR) {
            // operator==, operator(), operator new[], operator bool: the
            // name runs up to the parameter list's '('.
            if (c != '(' || s.opState == 1) {
                if (c == '(') { // operator(): "()" is the name
                    s.group = G_SKIP;
                    s.depth = 1;
                }
                s.opState = 2;
                return;
            }
            s.flags &= ~F_OPERATOR;
            s.func = s.name;
            s.group = G_PARAMS;
            s.depth = 1;
            s.prev = P_OTHER;
            return;
        }
        switch (c) {
        case '(':
            if (s.flags & F_ATTRIBUTE) {
                s.flags &= ~F_ATTRIBUTE;
                s.group = G_SKIP;
            } else if (s.flags & F_AFTER_PARAMS) {
                s.group = G_SKIP; // a trailing macro's arguments, or noexcept(...)
            } else if (s.prev == P_NAME && s.func == NONE) {
                s.func = s.name;
                s.group = G_PARAMS;
                s.flags |= F_IDENT_PARAMS | F_NAMELESS;
                knrParams.clear();
                s.flags &= ~F_HAS_PARAM;
            } else if (s.name != NONE && s.prev != P_NAME && (s.flags & F_IN_PARENS)) {
                // "(*name)(": the parameters of a function pointer
                s.group = G_SKIP;
                s.flags |= F_FUNC_POINTER;
            } else {
                s.group = G_DECLARATOR;
                s.flags |= F_IN_PARENS;
            }
            s.depth = 1;
            s.prev = P_OTHER;
            return;
        case ')':
            return;
        case '[':
            s.squares = 1;
            return;
        case '{':
            OpenBrace();
            return;
        case '}':
            Close();
            return;
        case ';':
            EndDeclarator();
            NewStatement();
            return;
        case ',':
            EndDeclarator();
            return;
        case '=':
            if (s.func != NONE && (s.flags & F_AFTER_PARAMS) && CurrentScope() != SC_STRUCT) {
                // "name ATTR(args) = value": the parentheses were an
                // attribute macro's, the name came before them.
                if (s.prevName != NONE) {
                    s.name = s.prevName;
                    s.func = NONE;
                    s.flags &= ~F_AFTER_PARAMS;
                }
            }
            if (s.flags & F_USING) {
                Mark(s.name, REF_DEFINITION, DK_TYPEDEF);
                s.mode = M_SKIP;
                return;
            }
            s.mode = M_INIT;
            s.depth = 0;
            return;
        case ':':
            if (s.flags & F_AFTER_PARAMS) {
                s.mode = M_CTOR_INIT;
                s.depth = 0;
            } else if (s.tagState == 2 || s.tagState == 1) {
                s.mode = M_BASES; // class X : public Y, enum E : int
                s.depth = 0;
            } else if (CurrentScope() == SC_STRUCT && s.name != NONE) {
                s.mode = M_INIT; // a bit-field's width
                s.depth = 0;
            } else if (s.name == NONE && s.func == NONE) {
                NewStatement(); // public:, a label
            }
            return;
        case '<':
            if (s.flags & F_TEMPLATE) {
                s.angles = 1;
            } else if (s.prev == P_NAME || s.tagState == 2) {
                s.angles = 1; // template arguments of a type or a specialisation
            }
            return;
        case '~':
            return; // a destructor's name follows
        default:
            if (s.tagState == 2 && c != ':')
                s.tagState = 0; // "struct X *": X was a use
            s.prev = P_OTHER;
            return;
        }
    }

    void EnumLexeme(int kind, char c, std::int32_t i)
    {
        Stmt& s = state.stmt;
        if (kind == TK_IDENTIFIER) {
            if (state.expectEnumerator && s.depth == 0) {
                Mark(i, REF_DEFINITION, DK_ENUMERATOR);
                state.expectEnumerator = false;
            }
            return;
        }
        if (kind != TK_OTHER)
            return;
        switch (c) {
        case '(':
        case '[':
        case '{':
            ++s.depth;
            break;
        case ')':
        case ']':
            s.depth = s.depth > 0 ? s.depth - 1 : 0;
            break;
        case '}':
            if (s.depth > 0)
                --s.depth;
            else
                Close();
            break;
        case ',':
            if (s.depth == 0)
                state.expectEnumerator = true;
            break;
        default:
            break;
        }
    }

    /// A lexeme in a macro's body or a directive that classifies nothing
    /// (#undef, #pragma, #error, ...): what Lexeme does there, in few steps,
    /// since headers hold long runs of them.
    [[gnu::always_inline]] void DirectiveBodyLexeme(int kind, const char* text)
    {
        switch (kind) {
        case TK_IDENTIFIER:
            lastIdent = static_cast<std::int32_t>(occ.size());
            occ.push_back(Occurrence{REF_USE, DK_NONE, false, Function()});
            prevWasIdent = true;
            break;
        case TK_NEWLINE:
            pp.End(includes);
            return;
        case TK_OTHER:
            if (text[0] == '\r')
                return; // a lone CR: blank
            if (text[0] == '(' && prevWasIdent)
                MarkCall();
            prevWasIdent = false;
            break;
        default:
            prevWasIdent = false;
            break;
        }
    }
    bool InDirectiveBody() const { return pp.directive == D_DEFINE_BODY || pp.directive == D_OTHER; }

    /// A lexeme inside a function body, outside directives: what Lexeme
    /// does there, in few steps, since most of a file is bodies. False for
    /// a '#' that may begin a directive, which takes the whole way.
    [[gnu::always_inline]] bool BodyLexeme(int kind, const char* text)
    {
        switch (kind) {
        case TK_IDENTIFIER:
            lastIdent = static_cast<std::int32_t>(occ.size());
            occ.push_back(Occurrence{REF_USE, DK_NONE, false, bodyFunction});
            prevWasIdent = true;
            break;
        case TK_NEWLINE:
            return true;
        case TK_HASH:
            return false; // a directive: the whole way
        case TK_OTHER:
            switch (text[0]) {
            case '\r':
                return true; // a lone CR: blank
            case '(':
                if (prevWasIdent)
                    MarkCall();
                break;
            case '{':
                OpenBody(bodyFunction);
                break;
            case '}':
                Close();
                break;
            default:
                break;
            }
            prevWasIdent = false;
            break;
        default:
            prevWasIdent = false;
            break;
        }
        return true;
    }

    /// A lexeme inside a directive.
    void DirectiveLexeme(int kind, const char* text, std::size_t length, std::int32_t i)
    {
        switch (pp.Lexeme(kind, text, length, state)) {
        case PP_MACRO_NAME:
            Mark(i, REF_DEFINITION, DK_MACRO);
            pp.macro = static_cast<std::uint32_t>(i);
            break;
        case PP_STATE_RESTORED:
            Refresh();
            break;
        default:
            break;
        }
    }

    // ---- one lexeme ----------------------------------------------------

    void Lexeme(int kind, const char* text, std::size_t length, std::uint64_t line)
    {
        std::int32_t i = NONE;
        if (kind == TK_IDENTIFIER) {
            i = static_cast<std::int32_t>(occ.size());
            occ.push_back(Occurrence{REF_USE, DK_NONE, false, Function()});
        }
        if (kind == TK_NEWLINE) {
            if (pp.directive != D_NONE)
                pp.End(includes);
            return;
        }
        if (kind == TK_OTHER && text[0] == '\r')
            return; // a lone CR: blank
        if (kind == TK_MESSAGE)
            return;
        if (kind == TK_OTHER && text[0] == '(' && prevWasIdent)
            MarkCall();
        prevWasIdent = kind == TK_IDENTIFIER;
        if (kind == TK_IDENTIFIER) {
            lastIdent = i;
            reservedName = length >= 2 && text[0] == '_' && text[1] == '_';
        }
        if (kind == TK_HASH) {
            pp.Hash(line);
            return;
        }
        if (pp.directive != D_NONE) {
            DirectiveLexeme(kind, text, length, i);
            return;
        }

        switch (CurrentScope()) {
        case SC_BODY:
            if (kind == TK_OTHER && text[0] == '{')
                OpenBody(bodyFunction);
            else if (kind == TK_OTHER && text[0] == '}')
                Close();
            return;
        case SC_ENUM:
            EnumLexeme(kind, text[0], i);
            return;
        default:
            break;
        }
        // A ':' waits for the next lexeme: "::" qualifies a name, changing
        // nothing here; a single ':' is a label, a bit-field, a base list.
        bool colon = kind == TK_OTHER && text[0] == ':';
        if (pendingColon) {
            pendingColon = false;
            if (colon)
                return;
            Other(':');
        }
        if (colon) {
            pendingColon = true;
            return;
        }
        Declaration(kind, text, length, i);
    }

    // ---- K&R parameter declarations ------------------------------------
    //
    // "int f(a, b) int a; char *b; {": after an identifier list, a type word
    // begins K&R declarations only if they declare a name of the list before
    // their first ';' (or '{'); otherwise ("module_init(x)\nstruct s {") the
    // parentheses were a macro's use, and the lexemes since the type word
    // are read again as a new statement.

    struct HeldLexeme {
        int kind;
        std::string text;
        std::int32_t i;
    };
    /// Beyond this many lexemes unconfirmed, the declarations are taken as they are.
    static constexpr std::size_t MAX_KNR_LEXEMES = 64;

    /// A lexeme of a declaration statement at file, namespace or struct scope.
    void Declaration(int kind, const char* text, std::size_t length, std::int32_t i)
    {
        const bool tentative = state.stmt.mode == M_KNR && !knrConfirmed;
        if (tentative && !KnrLexeme(kind, text, length, i))
            return;
        StatementLexeme(kind, text, length, i);
        if (!tentative && state.stmt.mode == M_KNR && !knrConfirmed)
            knrLexemes.push_back({kind, std::string(text, length), i}); // the type word that began them
    }

    /// A lexeme of unconfirmed K&R declarations: false when it ended them
    /// as no declarations and all was read again.
    bool KnrLexeme(int kind, const char* text, std::size_t length, std::int32_t i)
    {
        const std::string_view word(text, length);
        if (kind == TK_IDENTIFIER && std::find(knrParams.begin(), knrParams.end(), word) != knrParams.end()) {
            knrConfirmed = true;
            knrLexemes.clear();
            return true;
        }
        knrLexemes.push_back({kind, std::string(word), i});
        if (kind == TK_OTHER && (text[0] == ';' || text[0] == '{') && state.stmt.depth == 0) {
            ReadAgain();
            return false;
        }
        if (knrLexemes.size() > MAX_KNR_LEXEMES) {
            knrConfirmed = true;
            knrLexemes.clear();
        }
        return true;
    }

    void ReadAgain()
    {
        std::vector<HeldLexeme> lexemes = std::move(knrLexemes);
        knrLexemes.clear();
        knrConfirmed = true;
        NewStatement();
        for (const HeldLexeme& l : lexemes)
            Declaration(l.kind, l.text.data(), l.text.size(), l.i);
    }

    void StatementLexeme(int kind, const char* text, std::size_t length, std::int32_t i)
    {
        switch (kind) {
        case TK_IDENTIFIER:
            if (state.stmt.group == G_PARAMS && state.stmt.depth == 1 && state.stmt.mode == M_NORMAL
                && (state.stmt.flags & F_IDENT_PARAMS) && CurrentScope() == SC_DECL)
                knrParams.emplace_back(text, length);
            // A conversion operator's type is in its name ("operator bool"):
            // a function's name with its type before it.
            if (state.stmt.mode == M_NORMAL && IsOperatorName(text, length))
                state.stmt.flags |= F_TYPE;
            // Only a declaration's own words need looking up: initializers
            // and the like read every name alike.
            Identifier(i, state.stmt.mode == M_NORMAL ? RoleOf(text, length) : W_PLAIN);
            return;
        case TK_KEYWORD:
            Identifier(NONE, RoleOf(text, length));
            return;
        case TK_LITERAL:
            if ((state.stmt.flags & F_EXTERN) && state.stmt.mode == M_NORMAL && state.stmt.name == NONE)
                state.stmt.flags |= F_EXTERN_C; // extern "C"
            if (state.stmt.mode == M_NORMAL && state.stmt.group == G_PARAMS)
                state.stmt.flags = (state.stmt.flags & ~F_IDENT_PARAMS) | F_HAS_PARAM;
            state.stmt.prev = P_OTHER;
            return;
        case TK_NUMBER:
            if (state.stmt.mode == M_NORMAL && state.stmt.group == G_PARAMS)
                state.stmt.flags = (state.stmt.flags & ~F_IDENT_PARAMS) | F_HAS_PARAM;
            state.stmt.prev = P_OTHER;
            return;
        case TK_OTHER:
            Other(text[0]);
            return;
        default:
            return;
        }
    }

    std::vector<std::string> knrParams; ///< the identifier list of the latest parameter list at file scope
    std::vector<HeldLexeme> knrLexemes;  ///< since the type word of unconfirmed K&R declarations
    bool knrConfirmed = true;
    /// The outer names of a nested namespace definition being read.
    std::vector<std::int32_t> nestedSpaces;
    std::int32_t lastIdent = NONE;
    bool prevWasIdent = false;
    bool reservedName = false; ///< lastIdent begins with "__"
    bool pendingColon = false;
    bool inBody = false;                   ///< the innermost scope is a body
    std::uint32_t bodyFunction = NO_FUNCTION; ///< its function
};

CClassifier::CClassifier() : m_impl(new Impl(m_occurrences, m_includes)) {}

CClassifier::~CClassifier()
{
    delete m_impl;
}

void CClassifier::Begin()
{
    m_occurrences.clear();
    m_includes.clear();
    m_impl->Reset();
    m_impl->lastIdent = NONE;
    m_impl->prevWasIdent = false;
}

void CClassifier::Lexeme(int kind, const char* text, std::size_t length, std::uint64_t line)
{
    Impl& impl = *m_impl;
    if (impl.inBody && impl.pp.directive == D_NONE && impl.BodyLexeme(kind, text))
        return;
    if (impl.InDirectiveBody())
        impl.DirectiveBodyLexeme(kind, text);
    else
        impl.Lexeme(kind, text, length, line);
}

void CClassifier::Others(const char* begin, const char* end, std::uint64_t line)
{
    Impl& impl = *m_impl;
    for (const char* p = begin; p < end; ++p) {
        if (*p == ' ' || *p == '\t')
            continue;
        if (impl.inBody && impl.pp.directive == D_NONE && impl.BodyLexeme(TK_OTHER, p))
            continue;
        if (impl.InDirectiveBody())
            impl.DirectiveBodyLexeme(TK_OTHER, p);
        else
            impl.Lexeme(TK_OTHER, p, 1, line);
    }
}
