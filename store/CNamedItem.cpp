#include "store/CNamedItem.h"

#include "store/CXRefDatabase.h" // g_pCurFileTable

#include <algorithm>
#include <cstdio>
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

// ---- CRefList ----------------------------------------------------------------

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

// ---- CSourceFile -------------------------------------------------------------

CSourceFile::CSourceFile(const char* path, std::int32_t timeStamp)
    : CNamedItem(path ? path : ""),
      m_lTimeStamp(timeStamp != 0 ? timeStamp : ModificationTime(path)),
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
    const char* p = path + std::strlen(path);
    while (p != path && *p != '\\' && *p != ':' && *p != '/')
        --p;
    // The first character is never taken as a separator: "\X.H" stays whole.
    return p == path ? path : p + 1;
}

// ---- CFileTable --------------------------------------------------------------

void CFileTable::DeleteItem(Slot item)
{
    delete reinterpret_cast<CSourceFile*>(item);
}

// ---- CHistoryList ------------------------------------------------------------

bool CHistoryList::AddEntry(std::int16_t tokenPos, std::int16_t refPos, std::string text)
{
    std::uint32_t value = (static_cast<std::uint32_t>(static_cast<std::uint16_t>(tokenPos)) << 16)
                          | static_cast<std::uint16_t>(refPos);
    if (!Append(value))
        return false;
    m_texts.push_back(std::move(text));
    return true;
}

void CHistoryList::RemoveEntry(std::int16_t k)
{
    if (k < 0 || k >= GetCount())
        return;
    CCollection::RemoveAt(k);
    m_texts.erase(m_texts.begin() + k);
}

void CHistoryList::OnTokenInserted(std::int16_t pos)
{
    for (std::int16_t k = 0; k < m_nCount; ++k) {
        std::int16_t tokenPos = 0;
        std::int16_t refPos = 0;
        GetEntry(k, tokenPos, refPos);
        if (tokenPos >= pos)
            m_pSlots[k] = (static_cast<Slot>(static_cast<std::uint16_t>(tokenPos + 1)) << 16)
                          | static_cast<std::uint16_t>(refPos);
    }
}

bool CHistoryList::checkInvariants() const
{
    return CCollection::checkInvariants()
           && m_texts.size() == static_cast<std::size_t>(m_nCount); // one text per entry
}
