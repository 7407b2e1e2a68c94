#include "store/CXRefDatabase.h"

#include <cstring>
#include <memory>

CXRefDatabase* g_pScanTarget = nullptr;

CXRefDatabase::CXRefDatabase()
    : CSortedNameCollection(100, 500), m_pFileTable(new CFileTable)
{
}

CXRefDatabase::~CXRefDatabase()
{
    Purge(); // releases every token; DeleteItem is still this class's here
    if (g_pScanTarget == this)
        g_pScanTarget = nullptr;
    delete m_pFileTable; // its destructor releases every CSourceFile
}

void CXRefDatabase::DeleteItem(Slot item)
{
    delete reinterpret_cast<CToken*>(item);
}

void CXRefDatabase::Purge()
{
    m_index.Clear(); // before the tokens it points to go
    CSortedNameCollection::Purge();
}

bool CXRefDatabase::InsertToken(std::int16_t i, CToken* token)
{
    if (!InsertAt(i, reinterpret_cast<Slot>(token)))
        return false;
    m_index.Add(token);
    return true;
}

bool CXRefDatabase::AddFile(const char* path)
{
    return AddFile(path, 0);
}

bool CXRefDatabase::AddFile(const char* path, std::int32_t timeStamp)
{
    // A path the loader would refuse is never entered, so every database saves
    // to a file that loads again.
    if (!path || std::strlen(path) > MAX_STORED_NAME || m_pFileTable->GetCount() >= MAX_COLLECTION) {
        ++m_drops.files;
        m_bFileRefused = true;
        return false;
    }
    auto file = std::make_unique<CSourceFile>(path, timeStamp);
    if (m_pFileTable->Insert(reinterpret_cast<Slot>(file.get())) < 0) {
        ++m_drops.files;
        m_bFileRefused = true;
        return false;
    }
    file.release();
    ++m_nFiles;
    m_bFileRefused = false;
    return true;
}

void CXRefDatabase::AddReference(const char* text, std::uint64_t line)
{
    AddReference(text, std::strlen(text), line);
}

void CXRefDatabase::AddReference(const char* text, std::size_t length, std::uint64_t line)
{
    if (m_bFileRefused || m_nFiles == 0)
        return; // no current file to refer to
    if (line > 0xFFFF) {
        ++m_drops.lines;
        return;
    }
    std::uint32_t ref = CRefList::MakeRef(static_cast<std::uint16_t>(m_nFiles - 1),
                                          static_cast<std::uint16_t>(line));
    // A known text needs no position: its reference is appended. Only a new
    // text is looked up in the sorted table, for where it goes.
    if (CToken* known = m_index.Find(CTokenIndex::KeyOf(text, length), text)) {
        if (!known->m_refs.Append(ref))
            ++m_drops.references;
        return;
    }
    if (GetCount() >= MAX_COLLECTION || length > MAX_STORED_NAME) {
        ++m_drops.tokens;
        return;
    }
    std::int16_t i = 0;
    Search(text, i);
    auto token = std::make_unique<CToken>(text);
    token->m_refs.Append(ref);
    if (!InsertToken(i, token.get())) {
        ++m_drops.tokens;
        return;
    }
    token.release();
    m_history.OnTokenInserted(i);
}

void CXRefDatabase::RecordLineStart(std::uint64_t line, std::uint64_t offset)
{
    if (m_bFileRefused || m_nFiles == 0)
        return;
    CSourceFile* file = m_pFileTable->GetFile(static_cast<std::int16_t>(m_nFiles - 1));
    if (file->RecordLineStart(line, offset) == LineStartResult::Dropped)
        ++m_drops.lineStarts;
}

void CXRefDatabase::FormatTokenLine(std::int16_t i, char* buf, int max) const
{
    FormatNameLine(static_cast<std::uint32_t>(i), buf, max);
}

void CXRefDatabase::FormatTokenRefLine(std::int16_t i, char* buf, std::int16_t j, int max) const
{
    FormatRefLine(GetRef(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)), buf, max);
}

std::string_view CXRefDatabase::GetNameAt(std::uint32_t i) const
{
    return GetToken(static_cast<std::int16_t>(i))->GetName();
}

std::uint32_t CXRefDatabase::GetNameRefCount(std::uint32_t i) const
{
    return static_cast<std::uint32_t>(GetToken(static_cast<std::int16_t>(i))->GetRefCount());
}

std::uint32_t CXRefDatabase::LowerBound(std::string_view key) const
{
    const std::string text(key); // the sorted collection compares NUL-terminated texts
    std::int16_t i = 0;
    const_cast<CXRefDatabase*>(this)->CSortedCollection::Search(text.c_str(), i); // Search changes nothing
    return static_cast<std::uint32_t>(i);
}

CRefEntry CXRefDatabase::GetRef(std::uint32_t i, std::uint32_t k) const
{
    const CRefList& refs = GetToken(static_cast<std::int16_t>(i))->Refs();
    CRefEntry ref;
    ref.file = refs.GetFileIndex(static_cast<std::int16_t>(k));
    ref.line = refs.GetLine(static_cast<std::int16_t>(k));
    return ref;
}

std::string_view CXRefDatabase::GetFilePath(std::uint32_t f) const
{
    return m_pFileTable->GetFile(static_cast<std::int16_t>(f))->GetPath();
}

std::int64_t CXRefDatabase::GetFileTime(std::uint32_t f) const
{
    return std::int64_t{m_pFileTable->GetFile(static_cast<std::int16_t>(f))->GetTimeStamp()} * 1000000000;
}

std::uint32_t CXRefDatabase::GetLineStartCount(std::uint32_t f) const
{
    return static_cast<std::uint32_t>(m_pFileTable->GetFile(static_cast<std::int16_t>(f))->GetLineStarts().GetCount());
}

std::uint32_t CXRefDatabase::GetLineStart(std::uint32_t f, std::uint32_t i) const
{
    return m_pFileTable->GetFile(static_cast<std::int16_t>(f))->GetLineStarts().Value(static_cast<std::int16_t>(i));
}

bool CXRefDatabase::IsLineListCut(std::uint32_t f) const
{
    return m_pFileTable->GetFile(static_cast<std::int16_t>(f))->IsLineListFull();
}

bool CXRefDatabase::checkInvariants() const
{
    if (!CCollection::checkInvariants() || !m_pFileTable->checkInvariants() || !m_history.checkInvariants())
        return false;
    if (m_bAllowDups)
        return false; // each text occurs once
    if (m_nFiles != m_pFileTable->GetCount())
        return false; // the current file is the last one in the table
    for (std::int16_t f = 0; f < m_nFiles; ++f) {
        const CSourceFile* file = m_pFileTable->GetFile(f);
        if (!file || !file->GetPath() || !file->GetLineStarts().checkInvariants())
            return false; // every entry is a file with a path
    }
    if (m_index.GetCount() != static_cast<std::size_t>(GetCount()))
        return false; // the index holds the table's tokens, no more
    for (std::int16_t i = 0; i < GetCount(); ++i) {
        const CToken* token = GetToken(i);
        if (!token || !token->GetName() || std::strlen(token->GetName()) > MAX_STORED_NAME)
            return false; // every token has a text the loader accepts
        std::size_t length = std::strlen(token->GetName());
        if (m_index.Find(CTokenIndex::KeyOf(token->GetName(), length), token->GetName()) != token)
            return false; // the index finds every token by its text
        if (i > 0 && CompareNames(GetToken(i - 1)->GetName(), token->GetName()) >= 0)
            return false; // strictly increasing byte order
        const CRefList& refs = token->Refs();
        if (!refs.checkInvariants())
            return false;
        for (std::int16_t j = 0; j < refs.GetCount(); ++j)
            if (refs.GetFileIndex(j) >= m_nFiles)
                return false; // every reference names a file of this database
    }
    for (std::int16_t k = 0; k < m_history.GetCount(); ++k) {
        std::int16_t tokenPos = 0;
        std::int16_t refPos = 0;
        m_history.GetEntry(k, tokenPos, refPos);
        if (tokenPos < 0 || tokenPos >= GetCount() || refPos < 0 || refPos >= GetToken(tokenPos)->GetRefCount())
            return false; // every entry names a token and one of its references
    }
    return true;
}
