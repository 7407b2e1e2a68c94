#include "help/CHelpFileList.h"

#include "platform/core/ProfileFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr const char* kSection = "Help File";
constexpr const char* kCurrentKey = "Current Index";
constexpr const char* kCountKey = "Max File";

/// "Help FileName" followed by the position in decimal ("%s%d").
std::string FileKey(int i)
{
    return "Help FileName" + std::to_string(i);
}

} // namespace

CHelpFileList g_helpFiles;

CHelpFileList::CHelpFileList() : CCollection(5, 5)
{
    m_bOwnsItems = true;
}

CHelpFileList::~CHelpFileList()
{
    DeleteAll();
}

bool CHelpFileList::Add(const char* path)
{
    const std::size_t n = std::strlen(path);
    char* copy = new char[n + 1];
    std::memcpy(copy, path, n + 1);
    if (Insert(reinterpret_cast<Slot>(copy)) >= 0)
        return true;
    delete[] copy; // full at MAX_COLLECTION: the path is not kept
    return false;
}

const char* CHelpFileList::GetCurrent() const
{
    if (m_nCurrent < 0 || m_nCurrent >= GetCount())
        return nullptr;
    return Path(m_nCurrent);
}

void CHelpFileList::DeleteItem(Slot item)
{
    delete[] reinterpret_cast<char*>(item);
}

void CHelpFileList::Load(const CProfileFile& profile)
{
    // A position the 16-bit member cannot hold names no path: -1 rather than
    // a wrapped value that might.
    const int current = profile.GetInt(kSection, kCurrentKey, 0);
    m_nCurrent = current >= INT16_MIN && current <= INT16_MAX ? static_cast<std::int16_t>(current) : -1;
    // Positions are 16-bit: a damaged "Max File" must not make start-up spin.
    const int n = std::min(profile.GetInt(kSection, kCountKey, 0), int{INT16_MAX});
    for (int i = 0; i < n && GetCount() < MAX_COLLECTION; ++i) {
        // Empty or missing entries are skipped: later paths move down.
        std::string path = profile.GetString(kSection, FileKey(i), "");
        if (!path.empty())
            Add(path.c_str());
    }
}

void CHelpFileList::Load()
{
    Load(CProfileFile::App());
}

void CHelpFileList::Save(CProfileFile& profile) const
{
    profile.WriteInt(kSection, kCurrentKey, m_nCurrent);
    profile.WriteInt(kSection, kCountKey, GetCount());
    for (std::int16_t i = 0; i < GetCount(); ++i)
        profile.WriteString(kSection, FileKey(i), Path(i));
}

void CHelpFileList::Save()
{
    Save(CProfileFile::App());
}
