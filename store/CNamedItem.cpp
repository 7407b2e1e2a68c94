#include "store/CNamedItem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

void FormatListLine(char* buf, const char* name, int max, int number)
{
    std::size_t limit = static_cast<std::size_t>(std::max(max, 0));
    std::size_t length = name ? strnlen(name, limit) : 0;
    std::memcpy(buf, name ? name : "", length);
    // " : " (3) + the number left-justified in 10 columns, as " : %-10d" would
    // put it into 14 bytes (a longer number is cut at 13 characters), + NUL.
    // Written by hand: the reference list formats thousands of lines at once.
    char digits[12];
    char* d = digits + sizeof digits;
    unsigned magnitude = number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
    do {
        *--d = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (number < 0)
        *--d = '-';
    char* out = buf + length;
    char* const end = out + 13;
    for (const char* c = " : "; *c; ++c)
        *out++ = *c;
    for (; d != digits + sizeof digits && out != end; ++d)
        *out++ = *d;
    while (out < buf + length + 13)
        *out++ = ' ';
    *out = '\0';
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
