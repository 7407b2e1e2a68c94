/*
 * Both answers come from whichever source is set, a file of its own before a database's file, and
 * fall back to "" and 0 when neither is.
 */
#include "store/CViewedFile.h"

#include "store/CBrowsableDatabase.h"
#include "store/CSourceFile.h"

#include <algorithm>
#include <limits>

const char* CViewedFile::GetPath() const
{
    if (m_pFile)
        return m_pFile->GetPath();
    return m_pDatabase ? m_pDatabase->GetFilePath(m_nFile).data() : ""; // followed by a NUL
}

std::int32_t CViewedFile::GetLineCount(std::int32_t cutLineCount) const
{
    if (m_pFile)
        return m_pFile->IsLineListFull() ? cutLineCount : m_pFile->GetLineCount();
    if (!m_pDatabase)
        return 0;
    if (m_pDatabase->IsLineListCut(m_nFile))
        return cutLineCount;
    // A view counts lines in 32 signed bits.
    const std::uint64_t lines = std::uint64_t{m_pDatabase->GetLineStartCount(m_nFile)} + 1;
    // The sum is made in 64 bits, so 4294967295 starts cannot wrap to 0 and give 2147483647.
    return static_cast<std::int32_t>(std::min<std::uint64_t>(lines, std::numeric_limits<std::int32_t>::max()));
}
