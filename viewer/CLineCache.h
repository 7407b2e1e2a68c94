// The shared cache of source-file lines. Five slots, each a CCachedFile: one
// file's path, its line starts and the window of lines read last from it.
// One slot is the current entry; a viewer selects its file, loads the window
// it is about to paint and reads that window's lines. When every slot is
// taken, a clock sweep over use counts picks the entry to reuse.
//
// An entry copies the path and the line starts it was given, so it never
// points into a database that has since been closed.
#pragma once

#include "store/CBrowsableDatabase.h"
#include "store/CCollection.h"
#include "viewer/CStringPool.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class CTextInput;
class CViewedFile;

/// The line starts given to the cache for a file: a classic line-start list,
/// or file f of a browsable database. The cache copies them, never keeps this.
class CLineStarts {
public:
    CLineStarts(const CValueList& list) : m_pList(&list) {}
    CLineStarts(const CBrowsableDatabase& database, std::uint32_t f) : m_pDatabase(&database), m_nFile(f) {}

    std::size_t Count() const;
    /// Offset at which line k + 1 begins (k < Count).
    std::uint32_t At(std::size_t k) const;
    /// The database's content stamp (CBrowsableDatabase::GetContentStamp); 0
    /// for a list, whose starts may change and are compared.
    std::uint64_t Stamp() const { return m_pDatabase ? m_pDatabase->GetContentStamp() : 0; }

private:
    const CValueList* m_pList = nullptr;
    const CBrowsableDatabase* m_pDatabase = nullptr;
    std::uint32_t m_nFile = 0;
};

/// The lines of one loaded window: item i is the text of line first + i,
/// owned by the entry (its pool, or its store of long lines).
class CLineList : public CCollection {
public:
    /// Holds count lines (at least 50, at most MAX_COLLECTION); never grows.
    explicit CLineList(std::int32_t count);
    const char* GetLine(std::int16_t i) const { return reinterpret_cast<const char*>(At(i)); }
    void DeleteItem(Slot) override {} ///< the texts belong to the pool
};

class CCachedFile {
public:
    /// Characters kept of one line; the rest of a longer line is not shown.
    static constexpr std::size_t MAX_LINE = 65536;

    CCachedFile();
    virtual ~CCachedFile();
    CCachedFile(const CCachedFile&) = delete;
    CCachedFile& operator=(const CCachedFile&) = delete;

    /// Byte-wise, case-sensitive comparison of the entry's path with key; 0 when equal.
    virtual int ComparePath(const char* key) const;
    /// The sweep's test: with use count 0 the entry takes path and returns
    /// true; otherwise the count drops by 1 and the result is false.
    bool TakeOver(const char* path);
    /// Gives the entry a new file: copies path and line starts; nothing loaded.
    void Assign(const char* path, const CLineStarts& lineStarts);
    /// True when lineStarts holds the line starts the entry copied: the same
    /// nonzero stamp, or else the same starts.
    bool HasLineStarts(const CLineStarts& lineStarts) const;
    /// Makes the loaded window the count lines from line first.
    void LoadLines(std::int32_t first, std::int32_t count);

    /// The loaded window, or null when nothing is loaded.
    const CLineList* GetLines() const { return m_lFirst < 0 ? nullptr : m_pLines; }
    const std::string& GetPath() const { return m_path; }
    std::int32_t GetFirst() const { return m_lFirst; }
    std::int32_t GetCount() const { return m_lCount; }
    std::int16_t GetUseCount() const { return m_nUse; }
    /// errno of the last LoadLines that could not open or read the file; 0 when it read.
    int GetError() const { return m_nError; }
    void AddUse();
    /// Line starts known now: the recorded ones and those found reading on.
    std::size_t KnownLineStarts() const { return m_lineStarts.size(); }
    bool checkInvariants() const;

private:
    bool SeekToLine(CTextInput& input, std::int32_t line);
    /// Keeps a copy of text until the next load: in the pool when it fits a chunk.
    const char* StoreText(const std::string& text);

    CLineList* m_pLines = nullptr;         ///< the loaded window; null before the first load
    std::vector<std::uint32_t> m_lineStarts; ///< entry k: offset of line k+1; recorded ones first, then found ones
    std::size_t m_nRecorded = 0;           ///< how many of m_lineStarts came from the store
    std::uint64_t m_nStamp = 0;            ///< the content stamp they came with; 0: compare them
    std::int32_t m_lFirst = -1;            ///< first line of the loaded window; -1: nothing loaded
    std::int32_t m_lCount = -1;            ///< lines in the loaded window
    CStringPool m_pool;                    ///< the window's texts, 1024-byte chunks
    std::deque<std::string> m_longLines;   ///< the window's texts too long for a chunk
    int m_nError = 0;                      ///< errno of the last load; 0: it read
    std::string m_path;                    ///< path of the file, as selected
    std::int16_t m_nUse = 0;               ///< use count of the clock sweep
};

class CLineCache : public CCollection {
public:
    static constexpr std::int16_t SLOTS = 5;

    CLineCache();
    ~CLineCache() override;

    /// Makes the entry for path current: a hit adds one use; otherwise the
    /// sweep fills an empty slot or reuses an entry whose use count ran out.
    void Select(const char* path, const CLineStarts& lineStarts);
    /// Select, except that an entry already current for path with these line
    /// starts stays as it is (no use added): for viewers that re-select their
    /// own file before each paint.
    void MakeCurrent(const char* path, const CLineStarts& lineStarts);
    /// Select and MakeCurrent for a viewer's file; nothing for none.
    void Select(const CViewedFile& file);
    void MakeCurrent(const CViewedFile& file);
    /// Loads a window into the current entry (nothing when there is none).
    void LoadWindow(std::int32_t first, std::int32_t count);
    /// The current entry's loaded window, or null.
    const CLineList* GetWindowLines() const;
    /// The current entry's GetError (0 when there is no entry).
    int GetWindowError() const;
    /// Destroys every entry and puts the hand back on slot 0.
    void Flush();

    void DeleteItem(Slot item) override;
    CCachedFile* GetEntry(std::int16_t i) const { return reinterpret_cast<CCachedFile*>(At(i)); }
    /// The current entry, or null.
    CCachedFile* Current() const { return m_nHand < m_nCount ? GetEntry(m_nHand) : nullptr; }
    std::int16_t GetHand() const { return m_nHand; }
    bool checkInvariants() const;

private:
    std::int16_t m_nHand = 0;      ///< slot of the current entry; at most the entry count
    std::int16_t m_nSlots = SLOTS; ///< number of slots
};

/// Reads the rest of the current line into text: at most CCachedFile::MAX_LINE
/// characters, the rest of a longer line passed over. The line feed is
/// consumed and not stored. *atEnd, when given, tells whether the text had
/// ended before the line.
void ReadSourceLine(CTextInput& input, std::string& text, bool* atEnd = nullptr);

/// The one cache of the program, shared by every file viewer.
extern CLineCache g_lineCache;
