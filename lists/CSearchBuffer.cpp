/*
 * Edits one fixed array in place, rewriting the terminator with every change, so GetText is a
 * valid string between calls.
 */
#include "lists/CSearchBuffer.h"

CSearchBuffer g_searchBuffer;

bool CSearchBuffer::Append(char ch)
{
    if (m_nLength >= MAX_LENGTH)
        return false;
    m_szText[m_nLength++] = ch;
    m_szText[m_nLength] = '\0';
    return true;
}

bool CSearchBuffer::RemoveLast()
{
    if (m_nLength == 0)
        return false;
    m_szText[--m_nLength] = '\0';
    return true;
}

void CSearchBuffer::Clear()
{
    m_nLength = 0;
    m_szText[0] = '\0';
}
