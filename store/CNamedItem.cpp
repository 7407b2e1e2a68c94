#include "store/CNamedItem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

void FormatListLine(char* buf, const char* name, int max, int number)
{
    std::size_t limit = static_cast<std::size_t>(std::max(max, 0));
    std::size_t length = name ? strnlen(name, limit) : 0;
    std::memcpy(buf, name ? name : "", length);
    // " : " (3) + the number padded to 10 columns + NUL = 14 bytes.
    std::snprintf(buf + length, 14, " : %-10d", number);
}

// ---- CNamedItem --------------------------------------------------------------

CNamedItem::~CNamedItem()
{
    delete[] m_pszName;
}

void CNamedItem::SetName(const char* name)
{
    if (name) {
        SetName(name, std::strlen(name));
        return;
    }
    delete[] m_pszName;
    m_pszName = nullptr;
}

void CNamedItem::SetName(const char* name, std::size_t length)
{
    char* copy = new char[length + 1];
    if (length)
        std::memcpy(copy, name, length);
    copy[length] = '\0';
    delete[] m_pszName;
    m_pszName = copy;
}
