// The in-memory cross-reference database of one document: the sorted token
// table (this object's sorted-collection part), the file table and the history.
//
// Process-wide state of the store: the scan target, the database into which
// the scan driver records. A reference's file index is resolved against its
// own database's file table (CBrowsableDatabase), never a process-wide one.
#pragma once

#include "store/CBrowsableDatabase.h"
#include "store/CDropCounts.h"
#include "store/CFileTable.h"
#include "store/CHistoryList.h"
#include "store/CNamedItem.h"
#include "store/CSortedCollection.h"
#include "store/CToken.h"
#include "store/CTokenIndex.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CFileLock;
class CXRefDatabase;

extern CXRefDatabase* g_pScanTarget; ///< set by the document's MakeScanTarget

class CXRefDatabase : public CSortedNameCollection, public CBrowsableDatabase {
public:
    CXRefDatabase(); ///< token table capacity 100, growth 500
    ~CXRefDatabase() override;

    CToken* GetToken(std::int16_t i) const { return reinterpret_cast<CToken*>(At(i)); }
    void DeleteItem(Slot item) override; ///< destroys a CToken
    void Purge() override;               ///< releases every token, and empties the index

    /// Enters a new file; it becomes the current file. False when the file
    /// table is full: the file is counted as dropped and, until the next
    /// successful AddFile, references and line starts are ignored.
    bool AddFile(const char* path);
    /// The same, with the file's modification time already known (0: look it up).
    bool AddFile(const char* path, std::int32_t timeStamp);
    /// Records one identifier occurrence in the current file (0-based line).
    /// One on a line a reference value cannot hold is dropped and counted.
    void AddReference(const char* text, std::uint64_t line);
    /// The same for a text whose length (bytes before its NUL) is known.
    void AddReference(const char* text, std::size_t length, std::uint64_t line);
    /// Records where line + 1 of the current file begins. A line start the
    /// file's list cannot hold (the list is full, or the offset does not fit
    /// in 32 bits) is dropped and counted.
    void RecordLineStart(std::uint64_t line, std::uint64_t offset);

    bool Search(const char* key, std::int16_t& index)
    {
        return CSortedCollection::Search(key, index);
    }
    using CSortedCollection::Search;

    /// "NAME : COUNT" with trailing blanks removed; at most max bytes of the
    /// name. buf must hold max + 14 bytes.
    void FormatTokenLine(std::int16_t i, char* buf, int max) const;
    void FormatTokenRefLine(std::int16_t i, char* buf, std::int16_t j, int max) const;

    CFileTable* GetFileTable() const { return m_pFileTable; }
    CHistoryList& GetHistory() { return m_history; }
    std::int16_t GetFileCount() const { return m_nFiles; }
    const CDropCounts& GetDropCounts() const { return m_drops; }

    /// Writes the database to a binary stream. Returns the offset of the token
    /// offset table (56), or -1 when a write or seek failed.
    long Save(std::FILE* stream);
    /// Writes path through CSafeSave: the old file is replaced only when
    /// everything was written and synced. On failure the old file is
    /// untouched, nothing is left behind, and error (if given) says why.
    /// held: the writers' lock of path when the caller already holds it.
    bool SaveToPath(const char* path, std::string* error = nullptr, const CFileLock* held = nullptr);
    /// Reads a database into this freshly constructed one. False after a
    /// message explaining the damage has been shown; the caller must then
    /// discard the database. The messages naming source files newer than
    /// the database are shown in one box after a sound load, or, with
    /// newer given, handed to the caller to tell instead.
    bool Load(std::FILE* stream, std::vector<std::string>* newer = nullptr);

    // The browsing interface, over the token table and this database's own
    // file table (not the current one).
    std::uint32_t GetNameCount() const override { return static_cast<std::uint32_t>(GetCount()); }
    std::string_view GetNameAt(std::uint32_t i) const override;
    std::uint32_t GetNameRefCount(std::uint32_t i) const override;
    std::uint32_t LowerBound(std::string_view key) const override;
    CRefEntry GetRef(std::uint32_t i, std::uint32_t k) const override;
    std::uint32_t GetSourceFileCount() const override { return static_cast<std::uint32_t>(m_nFiles); }
    std::string_view GetFilePath(std::uint32_t f) const override;
    std::int64_t GetFileTime(std::uint32_t f) const override;
    std::uint64_t GetFileSize(std::uint32_t) const override { return 0; }
    std::uint32_t GetLineStartCount(std::uint32_t f) const override;
    std::uint32_t GetLineStart(std::uint32_t f, std::uint32_t i) const override;
    bool IsLineListCut(std::uint32_t f) const override;

    /// The invariants: sorted strictly, every reference names a file, the
    /// index finds every token.
    bool checkInvariants() const;

private:
    /// Inserts a named token at position i of the table and enters it into
    /// the index; false (nothing changed) when the table is full. Every token
    /// enters the table this way, so that the index knows every one.
    bool InsertToken(std::int16_t i, CToken* token);

    CFileTable* m_pFileTable;   ///< owned
    CHistoryList m_history;     ///< not saved
    std::int16_t m_nFiles = 0;  ///< files in the table; the current file is m_nFiles - 1
    bool m_bFileRefused = false; ///< the last AddFile was refused
    CDropCounts m_drops;
    CTokenIndex m_index;        ///< every token of the table, by its text
};

/// The message that names a source file newer than the database being opened.
std::string NewerFileMessage(const char* path);

/// The loader's message for a file that does not begin as a database does.
constexpr const char* HEADER_FAILURE = "Fail Token Collection Header!";

/// The longest token text or path the loader accepts (bytes, without the NUL).
constexpr std::size_t MAX_STORED_NAME = 4095;
