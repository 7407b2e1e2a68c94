// A source file of the database: its path, time stamp and line starts.
#pragma once

#include "store/CCollection.h"
#include "store/CNamedItem.h"

#include <cstdint>

/// What CSourceFile::RecordLineStart did with an offset.
enum class LineStartResult { Recorded, Ignored, Dropped };

class CSourceFile : public CNamedItem {
public:
    /// timeStamp 0 means "take the file's current modification time".
    CSourceFile(const char* path, std::int32_t timeStamp);

    const char* GetPath() const { return m_pszName; }
    const char* GetBaseName() const { return m_pszBaseName; }
    std::int32_t GetTimeStamp() const { return m_lTimeStamp; }
    /// Made with time stamp 0 (a file that could not be examined when it
    /// was recorded): GetTimeStamp is then the file's time when this entry
    /// was made, not what was recorded.
    bool HadNoTimeStamp() const { return m_bNoTimeStamp; }
    CValueList& GetLineStarts() { return m_lineStarts; }
    const CValueList& GetLineStarts() const { return m_lineStarts; }
    /// Number of line starts + 1.
    std::int32_t GetLineCount() const { return m_lineStarts.GetCount() + 1; }
    /// True when the line-start list reached its limit: the file may have more
    /// lines than GetLineCount says.
    bool IsLineListFull() const { return m_lineStarts.GetCount() >= MAX_COLLECTION; }

    /// Appends offset when line equals the number of entries recorded. An
    /// offset the list's 32-bit values cannot hold is dropped.
    LineStartResult RecordLineStart(std::uint64_t line, std::uint64_t offset);
    /// The file on disk was modified after m_lTimeStamp (false if it cannot be examined).
    bool IsNewerOnDisk() const;

    /// Current modification time of path in 32-bit seconds; 0 when it cannot be examined.
    static std::int32_t ModificationTime(const char* path);
    /// Start of the base name inside path: after the last '\\', ':' or '/'.
    static const char* BaseName(const char* path);
    /// The same for a path of known length.
    static const char* BaseName(const char* path, std::size_t length);

private:
    std::int32_t m_lTimeStamp;       ///< seconds since 1970 (signed 32 bits)
    bool m_bNoTimeStamp;             ///< made with time stamp 0
    const char* m_pszBaseName;       ///< points into m_pszName
    CValueList m_lineStarts;         ///< entry i: offset where line i+1 begins
};
