// The file a viewer shows and the place trail records: file f of a browsable
// database (classic or large), or a source file outside any database. A
// small value, compared by what it names; it reads the path and the line
// starts where they are kept and copies nothing.
#pragma once

#include <cstddef>
#include <cstdint>

class CBrowsableDatabase;
class CSourceFile;

class CViewedFile {
public:
    CViewedFile() = default;
    CViewedFile(std::nullptr_t) {}
    /// A source file of its own (not owned); null: none.
    CViewedFile(const CSourceFile* file) : m_pFile(file) {}
    /// File f (< GetSourceFileCount) of database (not owned).
    CViewedFile(const CBrowsableDatabase* database, std::uint32_t f) : m_pDatabase(database), m_nFile(f) {}

    explicit operator bool() const { return m_pFile || m_pDatabase; }
    /// Lets a viewer's GetFile()->GetPath() read as it does for a CSourceFile.
    const CViewedFile* operator->() const { return this; }

    /// The full path; "" for none.
    const char* GetPath() const;
    /// Lines the viewer scrolls over: the line starts plus one, or
    /// cutLineCount when the file has lines past its recorded starts.
    std::int32_t GetLineCount(std::int32_t cutLineCount) const;
    /// The classic file named, or null (a file of a database, or none).
    const CSourceFile* GetSourceFile() const { return m_pFile; }

    const CBrowsableDatabase* GetDatabase() const { return m_pDatabase; }
    /// The file's position in GetDatabase; 0 for a file of its own.
    std::uint32_t GetFileIndex() const { return m_nFile; }

    friend bool operator==(const CViewedFile&, const CViewedFile&) = default;

private:
    const CSourceFile* m_pFile = nullptr;
    const CBrowsableDatabase* m_pDatabase = nullptr;
    std::uint32_t m_nFile = 0;
};
