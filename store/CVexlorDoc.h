// The document of the one document type: a cross-reference database read from
// and written to a .vxr file. Owns its CXRefDatabase for as long as it is open.
#pragma once

#include "platform/core/CDocument.h"

#include <memory>

class CNameQueries;
class CXRefDatabase;

/// Update hints passed through CDocument::UpdateAllViews to every window of a
/// CVexlorDoc (a CSplitter answers them in OnDocumentUpdate).
enum VexlorDocHint : int {
    HINT_HISTORY_CHANGED = 1, ///< entries were added or removed: refill the history panes
    HINT_TOKENS_CHANGED = 2,  ///< files were added: refill the token lists
};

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

    /// What a name means (definitions, callers, includers), for every window
    /// of the document. A classic database stores none of it: its files are
    /// classified afresh on the first call (with the wait cursor and the
    /// status line saying so), and kept until ForgetQueries.
    const CNameQueries& GetQueries();
    bool HasQueries() const { return m_pQueries != nullptr; }
    /// The files changed (files were added): the next GetQueries classifies again.
    void ForgetQueries();

    bool OnNewDocument() override;
    /// False without a message when path cannot be opened (GetErrorText()
    /// says why, for the framework's message); false after the loader's
    /// message when it is not a sound database.
    bool OnOpenDocument(const char* path) override;
    /// Writes through a temporary file renamed over path; false (old file kept,
    /// GetErrorText() saying why, document still modified) on failure.
    bool OnSaveDocument(const char* path) override;

private:
    CXRefDatabase* m_pDatabase; ///< owned
    std::unique_ptr<CNameQueries> m_pQueries; ///< null until first asked for
    bool m_bEmpty = true;
};
