// The token lists' typed-search text: one for the whole program, shared by the
// token lists of all child windows, at most 79 characters.
#pragma once

#include <cstdint>

class CSearchBuffer {
public:
    static constexpr std::int16_t MAX_LENGTH = 79;

    /// Appends ch; a character beyond MAX_LENGTH is ignored (returns false).
    bool Append(char ch);
    /// Removes the last character; false when the buffer was empty.
    bool RemoveLast();
    void Clear();

    bool IsEmpty() const { return m_nLength == 0; }
    std::int16_t GetLength() const { return m_nLength; }
    const char* GetText() const { return m_szText; } ///< NUL-terminated

private:
    char m_szText[MAX_LENGTH + 1] = {}; ///< always NUL-terminated at m_nLength
    std::int16_t m_nLength = 0;
};

extern CSearchBuffer g_searchBuffer;
