// The document of the one document type: a cross-reference database read from
// and written to a .vxr file, of either kind: a classic CXRefDatabase (new
// documents, classic files), or a large database mapped read-only. Owns its
// database and the history of places for as long as it is open.
#pragma once

#include "platform/core/CDocument.h"
#include "store/CHistoryList.h"

#include <memory>
#include <string>

class CBrowsableDatabase;
class CFileLock;
class CLargeDatabase;
class CXRefDatabase;

/// Update hints passed through CDocument::UpdateAllViews to every window of a
/// CVexlorDoc (a CSplitter answers them in OnDocumentUpdate).
enum VexlorDocHint : int {
    HINT_HISTORY_CHANGED = 1, ///< entries were added or removed: refill the history panes
    HINT_TOKENS_CHANGED = 2,  ///< files were added: refill the token lists
    /// The document holds another database (TakeLargeDatabase): the windows
    /// take it, while the one they showed still lives.
    HINT_DATABASE_REPLACED = 3,
};

class CVexlorDoc : public CDocument {
public:
    CVexlorDoc();  ///< creates an empty database, which becomes current
    ~CVexlorDoc() override;

    /// What the panes browse, whichever kind is open; never null.
    CBrowsableDatabase* GetBrowsable() const;
    /// The classic database, for what only it does (Add Files, scanning into
    /// it, saving it); null while a large database is open.
    CXRefDatabase* GetDatabase() const { return m_pDatabase; }
    /// The large database; null for a classic one.
    CLargeDatabase* GetLargeDatabase() const { return m_pLarge.get(); }
    bool IsLarge() const { return m_pLarge != nullptr; }
    /// The places the user chose to remember: the classic database's own
    /// list, or the document's for a large database. Never saved.
    CHistoryList& GetHistory();
    /// True until a database file was loaded or files were added.
    bool IsEmpty() const { return m_bEmpty; }
    void SetEmpty(bool empty) { m_bEmpty = empty; }
    /// Makes this document's classic database current and the scan driver's
    /// target; nothing for a large database.
    void MakeScanTarget();

    /// Holds large in place of the database open now (either kind), which it
    /// was indexed from: the same files at the same positions, and more. The
    /// history's entries follow their names and references into it; the
    /// windows are told (HINT_DATABASE_REPLACED) before the old database goes.
    /// The document is then modified, and not empty.
    void TakeLargeDatabase(std::unique_ptr<CLargeDatabase> large);

    /// A new document: an empty classic database, or an empty large one when
    /// the profile says "[Tessaly] NewDatabaseKind=large" (a classic one,
    /// after a message, when no temporary file can be made for it).
    bool OnNewDocument() override;
    /// False without a message when path cannot be opened (GetErrorText()
    /// says why, for the framework's message); false after the loader's
    /// message when it is not a sound database.
    bool OnOpenDocument(const char* path) override;
    /// Writes through a temporary file renamed over path; false (old file kept,
    /// GetErrorText() saying why, document still modified) on failure. A large
    /// database is written as the bytes that were opened.
    bool OnSaveDocument(const char* path) override;

private:
    /// Opens path as a large database in place of the empty classic one;
    /// false after a message saying what is wrong with it.
    bool OpenLarge(const char* path);
    /// Writes whichever database is open to path, under lock.
    bool SaveTo(const char* path, std::string* error, const CFileLock& lock) const;
    /// Hands over the classic database (null when none), leaving no
    /// process-wide pointer to it.
    std::unique_ptr<CXRefDatabase> ReleaseClassic();
    /// Deletes the classic database, leaving no process-wide pointer to it.
    void DropClassic();

    CXRefDatabase* m_pDatabase; ///< owned; null while m_pLarge is open
    std::unique_ptr<CLargeDatabase> m_pLarge;
    CHistoryList m_largeHistory; ///< the history while m_pLarge is open
    bool m_bEmpty = true;
};
