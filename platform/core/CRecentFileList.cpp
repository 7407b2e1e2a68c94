/*
 * Keeps a bounded list of distinct paths, newest at index 0, and moves it to and from numbered
 * profile keys. Both ReadList and WriteList walk all m_nSize keys, whatever the number of entries.
 */
#include "platform/core/CRecentFileList.h"

#include "platform/core/ProfileFile.h"

#include <algorithm>

CRecentFileList::CRecentFileList(int size, std::string section, std::string keyPrefix)
    : m_nSize(size), m_section(std::move(section)), m_keyPrefix(std::move(keyPrefix))
{
}

void CRecentFileList::Add(const std::string& path)
{
    if (path.empty())
        return;
    // Erasing before inserting keeps the paths distinct: adding B to A, B, C gives B, A, C.
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), path), m_entries.end());
    m_entries.insert(m_entries.begin(), path);
    if (GetCount() > m_nSize)
        m_entries.resize(static_cast<std::size_t>(m_nSize));
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < GetCount())
        m_entries.erase(m_entries.begin() + index);
}

void CRecentFileList::ReadList(const CProfileFile& profile)
{
    m_entries.clear();
    for (int i = 0; i < m_nSize; ++i) {
        std::string path = profile.GetString(m_section, Key(i), "");
        // Entries close up over skipped keys: with File1 empty, the path in File2 lands at index
        // 0. Of equal paths the first, most recent one stays.
        if (!path.empty() && std::find(m_entries.begin(), m_entries.end(), path) == m_entries.end())
            m_entries.push_back(std::move(path));
    }
}

void CRecentFileList::WriteList(CProfileFile& profile) const
{
    for (int i = 0; i < m_nSize; ++i) {
        if (i < GetCount())
            profile.WriteString(m_section, Key(i), m_entries[static_cast<std::size_t>(i)]);
        else if (profile.HasKey(m_section, Key(i)))
            profile.WriteString(m_section, Key(i), "");
    }
}
