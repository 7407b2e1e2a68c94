// The framework's recent-file list: the last documents opened or saved, most
// recent first, kept in section "Recent File List" of the profile file under
// "File1" .. "FileN". Read at start-up, written at exit.
#pragma once

#include <string>
#include <vector>

class CProfileFile;

class CRecentFileList {
public:
    static constexpr int DEFAULT_SIZE = 4;

    explicit CRecentFileList(int size = DEFAULT_SIZE,
                             std::string section = "Recent File List",
                             std::string keyPrefix = "File");

    /// Puts path first; an equal entry (compared exactly: paths keep their
    /// case) moves there instead of appearing twice; the oldest falls off.
    void Add(const std::string& path);
    void Remove(int index);

    int GetSize() const { return m_nSize; }
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const std::string& operator[](int index) const { return m_entries[static_cast<std::size_t>(index)]; }

    /// Reads File1 .. FileN; empty values are skipped.
    void ReadList(const CProfileFile& profile);
    /// Writes File1 .. FileN; keys past the last entry that the profile
    /// already has are emptied so an older, longer list does not come back.
    void WriteList(CProfileFile& profile) const;

private:
    std::string Key(int index) const { return m_keyPrefix + std::to_string(index + 1); }

    int m_nSize;
    std::string m_section;
    std::string m_keyPrefix;
    std::vector<std::string> m_entries; ///< most recent first, at most m_nSize
};
