// The application's list of help files, given by full path, and which one is
// current. One process-wide list (g_helpFiles) is shared by every window; it
// lives in section "Help File" of the profile file: read once at start-up,
// written at exit. The list only grows: nothing removes a help file.
#pragma once

#include "store/CCollection.h"

#include <cstdint>

class CProfileFile;

class CHelpFileList : public CCollection {
public:
    CHelpFileList(); ///< capacity 5, growth step 5, owns its paths
    ~CHelpFileList() override;

    /// Appends a heap copy of path at the end; false (nothing kept) when the list is full.
    bool Add(const char* path);
    /// The path at position m_nCurrent, or null when that is not a position of a path.
    const char* GetCurrent() const;
    /// The path at position i (0 <= i < GetCount()).
    const char* Path(std::int16_t i) const { return reinterpret_cast<const char*>(At(i)); }

    /// Reads section "Help File" of profile (the application's by default) into the empty list.
    void Load(const CProfileFile& profile);
    void Load();
    /// Writes section "Help File"; keys of an earlier, longer list stay.
    void Save(CProfileFile& profile) const;
    void Save();

    void DeleteItem(Slot item) override; ///< releases the path's memory

    std::int16_t m_nCurrent = 0; ///< position of the current help file; may be out of range
};

extern CHelpFileList g_helpFiles;
