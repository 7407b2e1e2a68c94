/*
 * Resolves a packed reference to its source file and its list line, going through the global
 * current file table, so the database owning the references must be current.
 */
#include "store/CRefList.h"

#include "store/CFileTable.h"
#include "store/CNamedItem.h"
#include "store/CXRefDatabase.h" // g_pCurFileTable

CSourceFile* CRefList::GetFile(std::int16_t j) const
{
    std::uint16_t file = GetFileIndex(j);
    if (!g_pCurFileTable || file >= static_cast<std::uint16_t>(g_pCurFileTable->GetCount()))
        return nullptr;
    return g_pCurFileTable->GetFile(static_cast<std::int16_t>(file));
}

void CRefList::FormatRefLine(std::int16_t j, char* buf, int max) const
{
    const CSourceFile* file = GetFile(j);
    FormatListLine(buf, file ? file->GetBaseName() : "", max, GetLine(j) + 1);
}
