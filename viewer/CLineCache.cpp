#include "viewer/CLineCache.h"

#include "platform/core/TextInput.h"
#include "store/CSourceFile.h"
#include "store/CViewedFile.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/stat.h>

CLineCache g_lineCache;

namespace {
constexpr std::uint16_t POOL_CHUNK = 1024;
constexpr std::size_t READ_PIECE = 4096; ///< characters per ReadLine call, then NUL

} // namespace

void ReadSourceLine(CTextInput& input, std::string& text, bool* atEnd)
{
    text.clear();
    char piece[READ_PIECE];
    for (bool first = true;; first = false) {
        bool end = false;
        const std::size_t n = input.ReadLine(piece, sizeof piece, &end);
        if (atEnd && first)
            *atEnd = end;
        if (text.size() < CCachedFile::MAX_LINE)
            text.append(piece, std::min(n, CCachedFile::MAX_LINE - text.size()));
        if (n < sizeof piece - 1)
            return; // the line feed or the end of the text was reached
    }
}

// ---- CLineList ------------------------------------------------------------

CLineList::CLineList(std::int32_t count)
    : CCollection(static_cast<std::int16_t>(std::clamp<std::int32_t>(count, 50, MAX_COLLECTION)), 0)
{
    m_bOwnsItems = false;
}

// ---- CCachedFile ----------------------------------------------------------

CCachedFile::CCachedFile() : m_pool(POOL_CHUNK) {}

const char* CCachedFile::StoreText(const std::string& text)
{
    if (text.size() < POOL_CHUNK)
        return m_pool.Store(text.c_str());
    return m_longLines.emplace_back(text).c_str(); // a deque never moves its strings
}

CCachedFile::~CCachedFile()
{
    delete m_pLines;
}

int CCachedFile::ComparePath(const char* key) const
{
    return std::strcmp(m_path.c_str(), key);
}

bool CCachedFile::TakeOver(const char* path)
{
    if (m_nUse == 0) {
        m_nUse = 1;
        m_path = path;
        return true;
    }
    --m_nUse;
    return false;
}

void CCachedFile::AddUse()
{
    // Saturates: a count that wrapped negative would never reach 0 in the sweep.
    if (m_nUse < std::numeric_limits<std::int16_t>::max())
        ++m_nUse;
}

std::size_t CLineStarts::Count() const
{
    return m_pList ? static_cast<std::size_t>(m_pList->GetCount()) : m_pDatabase->GetLineStartCount(m_nFile);
}

std::uint32_t CLineStarts::At(std::size_t k) const
{
    return m_pList ? m_pList->Value(static_cast<std::int16_t>(k))
                   : m_pDatabase->GetLineStart(m_nFile, static_cast<std::uint32_t>(k));
}

void CCachedFile::Assign(const char* path, const CLineStarts& lineStarts)
{
    m_path = path;
    // A line starts after a byte of the file: no more starts than the file
    // has bytes now, however many the store claims (a crafted database may
    // claim 10^9), before anything is allocated from the count.
    struct stat st;
    const std::uint64_t bytes = ::stat(path, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    m_nRecorded = static_cast<std::size_t>(std::min<std::uint64_t>(lineStarts.Count(), bytes));
    m_nStamp = lineStarts.Stamp();
    m_lineStarts.resize(m_nRecorded);
    for (std::size_t k = 0; k < m_nRecorded; ++k)
        m_lineStarts[k] = lineStarts.At(k);
    m_lFirst = -1;
    m_nError = 0;
    m_pool.Reset();
    m_longLines.clear();
    delete m_pLines; // its texts were in the pool
    m_pLines = nullptr;
    assert(checkInvariants());
}

bool CCachedFile::HasLineStarts(const CLineStarts& lineStarts) const
{
    // A stamp stands for contents that never change: no need to look at them.
    const std::uint64_t stamp = lineStarts.Stamp();
    if (stamp != 0 || m_nStamp != 0)
        return stamp == m_nStamp;
    const std::size_t count = lineStarts.Count();
    if (m_nRecorded != count)
        return false;
    for (std::size_t k = 0; k < count; ++k)
        if (m_lineStarts[k] != lineStarts.At(k))
            return false;
    return true;
}

bool CCachedFile::SeekToLine(CTextInput& input, std::int32_t line)
{
    if (line == 0)
        return true;
    const auto wanted = static_cast<std::size_t>(line); // entry line - 1 starts it
    if (wanted <= m_lineStarts.size())
        return input.Seek(m_lineStarts[wanted - 1]);

    // Past the last start known (the store keeps at most MAX_COLLECTION per
    // file): read on from there, keeping every start found, so the next
    // window down the file seeks straight to its line.
    if (!input.Seek(m_lineStarts.empty() ? 0 : m_lineStarts.back()))
        return false;
    while (m_lineStarts.size() < wanted) {
        int c = input.Get();
        if (c == CTextInput::END)
            return false;
        if (c == '\n')
            m_lineStarts.push_back(static_cast<std::uint32_t>(input.Tell()));
    }
    return true;
}

void CCachedFile::LoadLines(std::int32_t first, std::int32_t count)
{
    if (first < 0 || count < 0)
        return;
    count = std::min<std::int32_t>(count, MAX_COLLECTION);
    if (first == m_lFirst && count == m_lCount && m_nError == 0)
        return; // the window is loaded: nothing is read (a failed load is tried again)

    CTextInput input;
    const bool opened = input.Open(m_path.c_str());
    m_nError = opened ? 0 : (errno != 0 ? errno : EIO);
    m_lFirst = first;
    m_lCount = count;
    m_pool.Reset();
    m_longLines.clear();
    delete m_pLines;
    m_pLines = new CLineList(count);

    // A file that cannot be opened, or lines past its end, read as empty
    // texts. Every source line is one item, however long (up to MAX_LINE).
    bool readable = opened && SeekToLine(input, first);
    std::string text;
    for (std::int32_t i = 0; i < count; ++i) {
        text.clear();
        if (readable)
            ReadSourceLine(input, text);
        m_pLines->Insert(reinterpret_cast<CCollection::Slot>(StoreText(text)));
    }
    if (opened && input.HasError())
        m_nError = EIO;
    assert(checkInvariants());
}

bool CCachedFile::checkInvariants() const
{
    if (!m_pool.checkInvariants())
        return false;
    if (m_nUse < 0)
        return false; // the sweep lowers only positive counts
    if (m_nRecorded > m_lineStarts.size())
        return false; // the recorded starts come first
    if (m_lFirst >= 0) {
        if (!m_pLines || m_pLines->GetCount() != m_lCount)
            return false; // a loaded window holds exactly its lines
        for (std::int16_t i = 0; i < m_pLines->GetCount(); ++i)
            if (!m_pLines->GetLine(i) || std::strlen(m_pLines->GetLine(i)) > MAX_LINE)
                return false; // every item is one line of at most MAX_LINE characters
    }
    return m_lFirst >= -1;
}

// ---- CLineCache -----------------------------------------------------------

CLineCache::CLineCache() : CCollection(SLOTS, 0) {}

CLineCache::~CLineCache()
{
    DeleteAll();
}

void CLineCache::DeleteItem(Slot item)
{
    delete reinterpret_cast<CCachedFile*>(item);
}

void CLineCache::Select(const char* path, const CLineStarts& lineStarts)
{
    for (std::int16_t i = 0; i < m_nCount; ++i) {
        CCachedFile* entry = GetEntry(i);
        if (entry->ComparePath(path) == 0) {
            m_nHand = i;
            entry->AddUse();
            // Another database may have indexed the same path with other contents.
            if (!entry->HasLineStarts(lineStarts))
                entry->Assign(path, lineStarts);
            assert(checkInvariants());
            return;
        }
    }
    for (;;) {
        if (m_nHand >= m_nCount) { // an empty slot: the entries fill the slots in order
            auto* entry = new CCachedFile;
            if (Insert(reinterpret_cast<Slot>(entry)) < 0) {
                delete entry;
                return;
            }
            entry->Assign(path, lineStarts);
            entry->AddUse();
            break;
        }
        CCachedFile* entry = GetEntry(m_nHand);
        if (entry->TakeOver(path)) {
            entry->Assign(path, lineStarts);
            entry->AddUse();
            break;
        }
        m_nHand = static_cast<std::int16_t>((m_nHand + 1) % m_nSlots);
    }
    assert(checkInvariants());
}

void CLineCache::MakeCurrent(const char* path, const CLineStarts& lineStarts)
{
    CCachedFile* entry = Current();
    if (entry && entry->ComparePath(path) == 0 && entry->HasLineStarts(lineStarts))
        return;
    Select(path, lineStarts);
}

void CLineCache::LoadWindow(std::int32_t first, std::int32_t count)
{
    if (CCachedFile* entry = Current())
        entry->LoadLines(first, count);
}

const CLineList* CLineCache::GetWindowLines() const
{
    const CCachedFile* entry = Current();
    return entry ? entry->GetLines() : nullptr;
}

int CLineCache::GetWindowError() const
{
    const CCachedFile* entry = Current();
    return entry ? entry->GetError() : 0;
}

void CLineCache::Flush()
{
    DeleteAll();
    m_nHand = 0;
    assert(checkInvariants());
}

bool CLineCache::checkInvariants() const
{
    if (!CCollection::checkInvariants())
        return false;
    if (m_nSlots != SLOTS || m_nCapacity != SLOTS || m_nGrowBy != 0)
        return false; // five slots, never grown
    if (m_nHand < 0 || m_nHand >= m_nSlots || m_nHand > m_nCount)
        return false; // the hand is on an entry or on the first empty slot
    for (std::int16_t i = 0; i < m_nCount; ++i) {
        const CCachedFile* entry = GetEntry(i);
        if (!entry || !entry->checkInvariants())
            return false;
        for (std::int16_t j = 0; j < i; ++j)
            if (GetEntry(j)->ComparePath(entry->GetPath().c_str()) == 0)
                return false; // a path has one entry at most
    }
    return true;
}

namespace {
/// The line starts of a viewer's file, where they are kept.
CLineStarts LineStartsOf(const CViewedFile& file)
{
    if (const CSourceFile* own = file.GetSourceFile())
        return CLineStarts(own->GetLineStarts());
    return CLineStarts(*file.GetDatabase(), file.GetFileIndex());
}
} // namespace

void CLineCache::Select(const CViewedFile& file)
{
    if (file)
        Select(file.GetPath(), LineStartsOf(file));
}

void CLineCache::MakeCurrent(const CViewedFile& file)
{
    if (file)
        MakeCurrent(file.GetPath(), LineStartsOf(file));
}
