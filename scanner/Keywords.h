// The one table of the words that shape C and C++ text: for each, in which
// language it is a keyword (never recorded as a name there) and what it
// means to the definitions classifier. The scanner asks IsKeyword; the
// classifier asks RoleOf; both read this table, so a word cannot be a keyword
// to one and a name to the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

/// What a word means to the declaration heuristics. Most names are
/// W_PLAIN; keywords and the compiler words that shape a declaration have
/// their own.
enum Word : std::uint8_t {
    W_PLAIN,
    W_STRUCT,
    W_UNION,
    W_ENUM,
    W_CLASS,
    W_TYPEDEF,
    W_EXTERN,
    W_SPECIFIER, ///< static, inline, const, ...: not a type of their own
    W_TYPE,      ///< int, char, bool, ...: a type
    W_NAMESPACE,
    W_TEMPLATE,
    W_OPERATOR,
    W_ATTRIBUTE, ///< followed by a parenthesised group that names nothing
    W_ACCESS,    ///< public, private, protected
    W_USING,
    W_FRIEND,
    W_STATEMENT, ///< if, return, new, this, ...: never in a declaration
    W_FINAL,     ///< final, override: after a class's name or a declarator
};

/// The languages a word is a keyword of.
enum KeywordIn : std::uint8_t {
    IN_NONE = 0, ///< a name everywhere; only its role counts
    IN_C = 1,    ///< C11 (.c, and headers unless they are taken as C++)
    IN_CPP = 2,  ///< C++23, alternative tokens included
    IN_BOTH = IN_C | IN_CPP,
};

struct KeywordEntry {
    std::string_view text;
    Word role;
    KeywordIn in;
};

inline constexpr KeywordEntry KEYWORDS[] = {
    // C11's 44 keywords; those also in C++ are keywords of both.
    {"auto", W_TYPE, IN_BOTH}, {"break", W_STATEMENT, IN_BOTH}, {"case", W_STATEMENT, IN_BOTH},
    {"char", W_TYPE, IN_BOTH}, {"const", W_SPECIFIER, IN_BOTH}, {"continue", W_STATEMENT, IN_BOTH},
    {"default", W_STATEMENT, IN_BOTH}, {"do", W_STATEMENT, IN_BOTH}, {"double", W_TYPE, IN_BOTH},
    {"else", W_STATEMENT, IN_BOTH}, {"enum", W_ENUM, IN_BOTH}, {"extern", W_EXTERN, IN_BOTH},
    {"float", W_TYPE, IN_BOTH}, {"for", W_STATEMENT, IN_BOTH}, {"goto", W_STATEMENT, IN_BOTH},
    {"if", W_STATEMENT, IN_BOTH}, {"inline", W_SPECIFIER, IN_BOTH}, {"int", W_TYPE, IN_BOTH},
    {"long", W_TYPE, IN_BOTH}, {"register", W_TYPE, IN_BOTH}, {"restrict", W_SPECIFIER, IN_C},
    {"return", W_STATEMENT, IN_BOTH}, {"short", W_TYPE, IN_BOTH}, {"signed", W_TYPE, IN_BOTH},
    {"sizeof", W_STATEMENT, IN_BOTH}, {"static", W_SPECIFIER, IN_BOTH}, {"struct", W_STRUCT, IN_BOTH},
    {"switch", W_STATEMENT, IN_BOTH}, {"typedef", W_TYPEDEF, IN_BOTH}, {"union", W_UNION, IN_BOTH},
    {"unsigned", W_TYPE, IN_BOTH}, {"void", W_TYPE, IN_BOTH}, {"volatile", W_SPECIFIER, IN_BOTH},
    {"while", W_STATEMENT, IN_BOTH}, {"_Alignas", W_ATTRIBUTE, IN_C}, {"_Alignof", W_STATEMENT, IN_C},
    {"_Atomic", W_SPECIFIER, IN_C}, {"_Bool", W_TYPE, IN_C}, {"_Complex", W_TYPE, IN_C},
    {"_Generic", W_STATEMENT, IN_C}, {"_Imaginary", W_TYPE, IN_C}, {"_Noreturn", W_SPECIFIER, IN_C},
    {"_Static_assert", W_STATEMENT, IN_C}, {"_Thread_local", W_SPECIFIER, IN_C},
    // C++23's other keywords and its alternative tokens.
    {"alignas", W_ATTRIBUTE, IN_CPP}, {"alignof", W_STATEMENT, IN_CPP}, {"and", W_STATEMENT, IN_CPP},
    {"and_eq", W_STATEMENT, IN_CPP}, {"asm", W_ATTRIBUTE, IN_CPP}, {"bitand", W_STATEMENT, IN_CPP},
    {"bitor", W_STATEMENT, IN_CPP}, {"bool", W_TYPE, IN_CPP}, {"catch", W_STATEMENT, IN_CPP},
    {"char8_t", W_TYPE, IN_CPP}, {"char16_t", W_TYPE, IN_CPP}, {"char32_t", W_TYPE, IN_CPP},
    {"class", W_CLASS, IN_CPP}, {"compl", W_STATEMENT, IN_CPP}, {"concept", W_STATEMENT, IN_CPP},
    {"consteval", W_SPECIFIER, IN_CPP}, {"constexpr", W_SPECIFIER, IN_CPP},
    {"constinit", W_SPECIFIER, IN_CPP}, {"const_cast", W_STATEMENT, IN_CPP},
    {"co_await", W_STATEMENT, IN_CPP}, {"co_return", W_STATEMENT, IN_CPP},
    {"co_yield", W_STATEMENT, IN_CPP}, {"decltype", W_ATTRIBUTE, IN_CPP}, {"delete", W_STATEMENT, IN_CPP},
    {"dynamic_cast", W_STATEMENT, IN_CPP}, {"explicit", W_SPECIFIER, IN_CPP},
    {"export", W_SPECIFIER, IN_CPP}, {"false", W_STATEMENT, IN_CPP}, {"friend", W_FRIEND, IN_CPP},
    {"mutable", W_SPECIFIER, IN_CPP}, {"namespace", W_NAMESPACE, IN_CPP}, {"new", W_STATEMENT, IN_CPP},
    {"noexcept", W_ATTRIBUTE, IN_CPP}, {"not", W_STATEMENT, IN_CPP}, {"not_eq", W_STATEMENT, IN_CPP},
    {"nullptr", W_STATEMENT, IN_CPP}, {"operator", W_OPERATOR, IN_CPP}, {"or", W_STATEMENT, IN_CPP},
    {"or_eq", W_STATEMENT, IN_CPP}, {"private", W_ACCESS, IN_CPP}, {"protected", W_ACCESS, IN_CPP},
    {"public", W_ACCESS, IN_CPP}, {"reinterpret_cast", W_STATEMENT, IN_CPP},
    {"requires", W_ATTRIBUTE, IN_CPP}, {"static_assert", W_STATEMENT, IN_CPP},
    {"static_cast", W_STATEMENT, IN_CPP}, {"template", W_TEMPLATE, IN_CPP}, {"this", W_STATEMENT, IN_CPP},
    {"thread_local", W_SPECIFIER, IN_CPP}, {"throw", W_ATTRIBUTE, IN_CPP}, {"true", W_STATEMENT, IN_CPP},
    {"try", W_STATEMENT, IN_CPP}, {"typeid", W_STATEMENT, IN_CPP}, {"typename", W_SPECIFIER, IN_CPP},
    {"using", W_USING, IN_CPP}, {"virtual", W_SPECIFIER, IN_CPP}, {"wchar_t", W_TYPE, IN_CPP},
    {"xor", W_STATEMENT, IN_CPP}, {"xor_eq", W_STATEMENT, IN_CPP},
    // GCC's underscored spellings, keywords of both.
    {"__attribute__", W_ATTRIBUTE, IN_BOTH}, {"__attribute", W_ATTRIBUTE, IN_BOTH},
    {"__asm__", W_ATTRIBUTE, IN_BOTH}, {"__asm", W_ATTRIBUTE, IN_BOTH},
    {"__typeof__", W_ATTRIBUTE, IN_BOTH}, {"__typeof", W_ATTRIBUTE, IN_BOTH},
    {"__inline__", W_SPECIFIER, IN_BOTH}, {"__inline", W_SPECIFIER, IN_BOTH},
    {"__volatile__", W_SPECIFIER, IN_BOTH}, {"__volatile", W_SPECIFIER, IN_BOTH},
    {"__const__", W_SPECIFIER, IN_BOTH}, {"__const", W_SPECIFIER, IN_BOTH},
    {"__signed__", W_TYPE, IN_BOTH}, {"__signed", W_TYPE, IN_BOTH},
    {"__restrict__", W_SPECIFIER, IN_BOTH}, {"__restrict", W_SPECIFIER, IN_BOTH},
    {"__alignof__", W_STATEMENT, IN_BOTH}, {"__alignof", W_STATEMENT, IN_BOTH},
    {"__extension__", W_SPECIFIER, IN_BOTH},
    // Names to the scanner everywhere that the classifier reads as words of
    // a declaration. (The C++ keywords above have their role in C files too,
    // where they are names.)
    {"__declspec", W_ATTRIBUTE, IN_NONE}, {"typeof", W_ATTRIBUTE, IN_NONE},
    {"final", W_FINAL, IN_NONE}, {"override", W_FINAL, IN_NONE},
};

/// An open-addressing table over KEYWORDS for one use (the scanner's
/// keywords of a language, or every role), keyed by the length and a few
/// letters: most names miss at the first probe without a comparison.
class KeywordLookup {
public:
    /// want: the languages whose keywords it holds; IN_NONE: every word with
    /// a role, the first entry of a spelling winning.
    constexpr explicit KeywordLookup(KeywordIn want)
    {
        for (std::size_t e = 0; e < std::size(KEYWORDS); ++e) {
            const KeywordEntry& entry = KEYWORDS[e];
            if (want != IN_NONE && !(entry.in & want))
                continue;
            std::size_t slot = Hash(entry.text.data(), entry.text.size());
            while (m_slots[slot] && KEYWORDS[m_slots[slot] - 1].text != entry.text)
                slot = (slot + 1) % SLOTS;
            if (!m_slots[slot])
                m_slots[slot] = static_cast<std::uint16_t>(e + 1);
        }
    }
    /// The entry spelt text, or nullptr.
    [[gnu::always_inline]] const KeywordEntry* Find(const char* text, std::size_t length) const
    {
        if (length < 2 || length > 16)
            return nullptr;
        for (std::size_t slot = Hash(text, length);; slot = (slot + 1) % SLOTS) {
            std::uint16_t e = m_slots[slot];
            if (!e)
                return nullptr;
            const KeywordEntry& entry = KEYWORDS[e - 1];
            if (entry.text.size() == length && std::memcmp(entry.text.data(), text, length) == 0)
                return &entry;
        }
    }

private:
    static constexpr std::size_t SLOTS = 512;
    static constexpr std::size_t Hash(const char* text, std::size_t length)
    {
        auto c = [](char ch) { return static_cast<std::size_t>(static_cast<unsigned char>(ch)); };
        return (c(text[0]) * 31 + c(text[length - 1]) * 7 + c(text[1]) * 3 + length * 101) % SLOTS;
    }
    std::uint16_t m_slots[SLOTS] = {}; ///< entry index + 1; 0: empty
};

inline constexpr KeywordLookup C_KEYWORDS{IN_C};
inline constexpr KeywordLookup CPP_KEYWORDS{IN_CPP};
inline constexpr KeywordLookup WORD_ROLES{IN_NONE};

/// Whether the name text is a keyword of C (cplusplus false) or C++.
[[gnu::always_inline]] inline bool IsKeyword(const char* text, std::size_t length, bool cplusplus)
{
    return (cplusplus ? CPP_KEYWORDS : C_KEYWORDS).Find(text, length) != nullptr;
}

/// What a word means to the classifier, in either language.
inline Word RoleOf(const char* text, std::size_t length)
{
    const KeywordEntry* entry = WORD_ROLES.Find(text, length);
    return entry ? entry->role : W_PLAIN;
}
