#include "store/CSourceFile.h"

#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace {

std::optional<std::int32_t> StatTime(const char* path)
{
    struct stat st;
    if (!path || ::stat(path, &st) != 0)
        return std::nullopt;
    return static_cast<std::int32_t>(st.st_mtime);
}

} // namespace

CSourceFile::CSourceFile(const char* path, std::int32_t timeStamp)
    : CNamedItem(path ? path : ""),
      m_lTimeStamp(timeStamp != 0 ? timeStamp : ModificationTime(path)),
      m_bNoTimeStamp(timeStamp == 0),
      m_pszBaseName(BaseName(m_pszName)),
      m_lineStarts(50, 150)
{
}

LineStartResult CSourceFile::RecordLineStart(std::uint64_t line, std::uint64_t offset)
{
    std::uint64_t recorded = static_cast<std::uint64_t>(m_lineStarts.GetCount());
    if (line < recorded)
        return LineStartResult::Ignored; // seen before
    // Offsets only grow along a file: from the first that does not fit in a
    // 32-bit value on, none does.
    if (offset > UINT32_MAX)
        return LineStartResult::Dropped;
    if (line == recorded)
        return m_lineStarts.Append(static_cast<std::uint32_t>(offset)) ? LineStartResult::Recorded
                                                                       : LineStartResult::Dropped;
    // Past a full list every further line start is one that did not fit.
    if (line > recorded && IsLineListFull())
        return LineStartResult::Dropped;
    return LineStartResult::Ignored;
}

bool CSourceFile::IsNewerOnDisk() const
{
    std::optional<std::int32_t> now = StatTime(m_pszName);
    return now && *now > m_lTimeStamp;
}

std::int32_t CSourceFile::ModificationTime(const char* path)
{
    return StatTime(path).value_or(0);
}

const char* CSourceFile::BaseName(const char* path)
{
    return BaseName(path, std::strlen(path));
}

const char* CSourceFile::BaseName(const char* path, std::size_t length)
{
    const char* p = path + length;
    while (p != path && *p != '\\' && *p != ':' && *p != '/')
        --p;
    // The first character is never taken as a separator: "\X.H" stays whole.
    return p == path ? path : p + 1;
}
