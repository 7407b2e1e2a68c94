// The base of the items with a name (tokens and source files), and the one
// layout of the list lines that show them.
#pragma once

#include <cstddef>

class CRefList;

/// "NAME : NUMBER": at most max bytes of name (a negative max counts as 0),
/// then the number left-justified in 10 columns. buf must hold max + 14 bytes.
/// The one layout of the token, reference and history lines.
void FormatListLine(char* buf, const char* name, int max, int number);

class CNamedItem {
public:
    CNamedItem() = default;
    explicit CNamedItem(const char* name) { SetName(name); }
    virtual ~CNamedItem();
    CNamedItem(const CNamedItem&) = delete;
    CNamedItem& operator=(const CNamedItem&) = delete;

    virtual CRefList* GetRefList() { return nullptr; }
    const char* GetName() const { return m_pszName; }
    /// Replaces the name by a heap copy of name (null clears it).
    void SetName(const char* name);
    void SetName(const char* name, std::size_t length);

protected:
    char* m_pszName = nullptr; ///< owned heap copy; null until a name is given
};
