// Items with a name: tokens and source files.
#pragma once

#include "store/CCollection.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CRefList;
class CSourceFile;

/// "NAME : NUMBER": at most max bytes of name (a negative max counts as 0),
/// then the number left-justified in 10 columns. buf must hold max + 14 bytes.
/// The one layout of the token, reference and history lines.
void FormatListLine(char* buf, const char* name, int max, int number);

class CNamedItem {
public:
    CNamedItem() = default;
    explicit CNamedItem(const char* name) { SetName(name); }
    virtual ~CNamedItem();
    CNamedItem(const CNamedItem&) = delete;
    CNamedItem& operator=(const CNamedItem&) = delete;

    virtual CRefList* GetRefList() { return nullptr; }
    const char* GetName() const { return m_pszName; }
    /// Replaces the name by a heap copy of name (null clears it).
    void SetName(const char* name);
    void SetName(const char* name, std::size_t length);

protected:
    char* m_pszName = nullptr; ///< owned heap copy; null until a name is given
};

/// A token's references in recording order. Each value: bits 31..16 the file
/// index in the database's file table, bits 15..0 the 0-based line.
class CRefList : public CValueList {
public:
    CRefList(std::int16_t capacity, std::int16_t growBy) : CValueList(capacity, growBy) {}

    static std::uint32_t MakeRef(std::uint16_t file, std::uint16_t line)
    {
        return (static_cast<std::uint32_t>(file) << 16) | line;
    }
    std::uint16_t GetFileIndex(std::int16_t j) const { return static_cast<std::uint16_t>(Value(j) >> 16); }
    std::uint16_t GetLine(std::int16_t j) const { return static_cast<std::uint16_t>(Value(j) & 0xFFFF); }
    /// The file of reference j in the current file table (null if none is current).
    CSourceFile* GetFile(std::int16_t j) const;
    /// "BASENAME : LINE" with the 1-based line left-justified in 10 columns
    /// (trailing blanks kept). buf must hold max + 14 bytes.
    void FormatRefLine(std::int16_t j, char* buf, int max) const;
};

class CToken : public CNamedItem {
public:
    /// A token made by the scan: capacity 10, growth step 10. The loader makes
    /// empty ones with capacity 0.
    explicit CToken(const char* name = nullptr, std::int16_t capacity = 10)
        : CNamedItem(), m_refs(capacity, 10)
    {
        if (name)
            SetName(name);
    }
    CRefList* GetRefList() override { return &m_refs; }
    const CRefList& Refs() const { return m_refs; }
    std::int16_t GetRefCount() const { return m_refs.GetCount(); }

    CRefList m_refs; ///< references in the order they were recorded
};

/// What CSourceFile::RecordLineStart did with an offset.
enum class LineStartResult { Recorded, Ignored, Dropped };

class CSourceFile : public CNamedItem {
public:
    /// timeStamp 0 means "take the file's current modification time".
    CSourceFile(const char* path, std::int32_t timeStamp);

    const char* GetPath() const { return m_pszName; }
    const char* GetBaseName() const { return m_pszBaseName; }
    std::int32_t GetTimeStamp() const { return m_lTimeStamp; }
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

private:
    std::int32_t m_lTimeStamp;       ///< seconds since 1970 (signed 32 bits)
    const char* m_pszBaseName;       ///< points into m_pszName
    CValueList m_lineStarts;         ///< entry i: offset where line i+1 begins
};

/// The database's files in the order they were added; owns them.
class CFileTable : public CCollection {
public:
    CFileTable() : CCollection(10, 10) {}
    ~CFileTable() override { Purge(); }
    CSourceFile* GetFile(std::int16_t i) const { return reinterpret_cast<CSourceFile*>(At(i)); }
    void DeleteItem(Slot item) override;
};

/// History entries: (token position << 16) | reference position, each with
/// the text shown for it, built when it was added. Every history pane of the
/// database shows these texts, so all panes stay in step with the entries.
class CHistoryList : public CValueList {
public:
    CHistoryList() : CValueList(50, 50) {}
    /// Appends an entry; false when the list is full.
    bool AddEntry(std::int16_t tokenPos, std::int16_t refPos, std::string text = {});
    void GetEntry(std::int16_t k, std::int16_t& tokenPos, std::int16_t& refPos) const
    {
        std::uint32_t v = Value(k);
        tokenPos = static_cast<std::int16_t>(v >> 16);
        refPos = static_cast<std::int16_t>(v & 0xFFFF);
    }
    const std::string& GetText(std::int16_t k) const { return m_texts[static_cast<std::size_t>(k)]; }
    /// Removes entry k (value and text); a position out of range changes nothing.
    void RemoveEntry(std::int16_t k);
    /// Same as RemoveEntry: hides the collection's RemoveAt so texts stay in step.
    void RemoveAt(std::int16_t k) { RemoveEntry(k); }
    /// A token was inserted at position pos of the token table: entries naming
    /// tokens at or after pos move with them, so each keeps naming its token.
    void OnTokenInserted(std::int16_t pos);

    bool checkInvariants() const; ///< the collection's, and one text per entry

private:
    std::vector<std::string> m_texts; ///< parallel to the values
};
