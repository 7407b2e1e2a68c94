// The document of the one document type: a cross-reference database read from
// and written to a .vxr file. Owns its CXRefDatabase for as long as it is open.
#pragma once

#include "platform/core/CDocument.h"

#include <string>
#include <vector>

class CXRefDatabase;

/// Update hints passed through CDocument::UpdateAllViews to every window of a
/// CVexlorDoc (a CSplitter answers them in OnDocumentUpdate).
enum VexlorDocHint : int {
    HINT_HISTORY_CHANGED = 1, ///< entries were added or removed: refill the history panes
    HINT_TOKENS_CHANGED = 2,  ///< files were added: refill the token lists
    /// Refresh replaced the database: let go of every pointer into the old
    /// one (which is destroyed once every window has been told) and show the
    /// new one, the same places where they still exist.
    HINT_DATABASE_REPLACED = 3,
};

/// The question after the messages that name source files newer than a
/// database being opened.
constexpr const char* REFRESH_NOW_QUESTION = "Refresh the database now (scan the changed files again)?";

class CVexlorDoc : public CDocument {
public:
    CVexlorDoc();  ///< creates an empty database, which becomes current
    ~CVexlorDoc() override;

    CXRefDatabase* GetDatabase() const { return m_pDatabase; }
    /// True until a database file was loaded or files were added.
    bool IsEmpty() const { return m_bEmpty; }
    void SetEmpty(bool empty) { m_bEmpty = empty; }
    /// Makes this document's database current and the scan driver's target.
    void MakeScanTarget();

    /// Scans again the files that changed since they were scanned and drops
    /// what was recorded of files that are gone (scanner/Refresh.h). When
    /// anything changed, the refreshed database takes the old one's place:
    /// the history is carried over (store/HistoryCarry.h), every window is
    /// told (HINT_DATABASE_REPLACED) and the document becomes modified.
    /// written: files seen written since (by the watcher), scanned again even
    /// when their time looks unchanged: a classic database keeps whole
    /// seconds, so a save in the second of the last scan would go unseen.
    /// Returns what it did, as it also says it in the status line.
    std::string Refresh(const std::vector<std::string>& written = {});
    /// A save is under way (it may let timers run while it reports progress).
    bool IsSaving() const { return m_bSaving; }

    bool OnNewDocument() override;
    /// False without a message when path cannot be opened (GetErrorText()
    /// says why, for the framework's message); false after the loader's
    /// message when it is not a sound database. Files newer than the
    /// database are named in one message that offers to refresh them now.
    bool OnOpenDocument(const char* path) override;
    /// Writes through a temporary file renamed over path; false (old file kept,
    /// GetErrorText() saying why, document still modified) on failure.
    bool OnSaveDocument(const char* path) override;

private:
    CXRefDatabase* m_pDatabase; ///< owned
    bool m_bEmpty = true;
    bool m_bSaving = false;
};
