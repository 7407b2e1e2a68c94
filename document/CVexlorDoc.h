// The document of the one document type: a cross-reference database read from
// and written to a .vxr file, of either kind: a classic CXRefDatabase (new
// documents, classic files), or a large database mapped read-only. Owns its
// database and the history of places for as long as it is open.
#pragma once

#include "platform/core/BackgroundJob.h"
#include "platform/core/CDocument.h"
#include "platform/core/DiskSnapshot.h"
#include "store/CHistoryList.h"

#include <memory>
#include <string>
#include <vector>

class CBrowsableDatabase;
class CFileLock;
class CLargeReader;
class CNameQueries;
class CXRefDatabase;
struct CRefreshResult;

/// Update hints passed through CDocument::UpdateAllViews to every window of a
/// CVexlorDoc (a CSplitter answers them in OnDocumentUpdate).
enum VexlorDocHint : int {
    HINT_HISTORY_CHANGED = 1, ///< entries were added or removed: refill the history panes
    HINT_TOKENS_CHANGED = 2,  ///< files were added: refill the token lists
    /// The document holds another database (Refresh, TakeLargeDatabase):
    /// every window lets go of the old one, which lives until all were told,
    /// and shows the new one, at the same places where they still exist.
    HINT_DATABASE_REPLACED = 3,
};

/// The question after the messages that name source files newer than a
/// database being opened.
constexpr const char* REFRESH_NOW_QUESTION = "Refresh the database now (scan the changed files again)?";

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
    CLargeReader* GetLargeDatabase() const { return m_pLarge.get(); }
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

    /// Scans again the files that changed since they were scanned and drops
    /// what was recorded of files that are gone (indexer/Refresh.h). When
    /// anything changed, the refreshed database takes the old one's place
    /// (a large one that is saved gets a segment beside its file, the
    /// document staying unmodified; an unsaved one is written to an unnamed
    /// file and mapped, Save writing it): the history is carried over (document/HistoryCarry.h), every window
    /// is told (HINT_DATABASE_REPLACED) and, unless a segment was written, the document becomes modified.
    /// written: files seen written since (by the watcher), scanned again even
    /// when their time looks unchanged: a classic database keeps whole
    /// seconds, so a save in the second of the last scan would go unseen.
    /// Returns what it did, as it also says it in the status line; while a
    /// compaction runs, it is queued (IsCompacting).
    std::string Refresh(const std::vector<std::string>& written = {});
    /// What a window's activation does: when the database's file (of
    /// either kind; of a large one, also its list of segments) changed on
    /// disk since the database shown was read from it (or saved to it), an
    /// unmodified document opens it again (as whichever kind it is now),
    /// the history and the windows' places carried over as a refresh
    /// carries them; a modified one keeps what it shows, and a save asks
    /// before it replaces the file. The status line says which, or why it
    /// could not be opened again (the database shown stays). False when
    /// nothing changed.
    bool ReopenChangedOnDisk();
    /// A save is under way (it may let timers run while it reports progress).
    bool IsSaving() const { return m_bSaving; }
    /// A refresh that left the segments past their share compacts them on a
    /// thread of its own (holding the writers' lock), the status line saying
    /// what the refresh did, then "Compacting..." and then what came of it
    /// (the refresh's text kept before each); meanwhile the document shows
    /// the merged database (the same content), and once it is done, the
    /// compacted base mapped in its place (HINT_DATABASE_REPLACED). A Refresh
    /// asked for meanwhile is queued and runs when it is done; a save waits
    /// for it. Closing the document does not wait: the compaction is
    /// cancelled at its next step (the base and its segments left whole),
    /// or, once its base has replaced the old one, finishes on its own.
    bool IsCompacting() const { return m_compaction.IsRunning(); }
    /// Blocks until a compaction under way is done and taken in (it may run a
    /// queued Refresh, which may compact again: waits for that as well).
    void WaitForCompaction();
    /// What a name means (definitions, callers, includers), for every window
    /// of the document. A classic database stores none of it: its files are
    /// classified afresh on the first call (with the wait cursor and the
    /// status line saying so), and kept until ForgetQueries; a large one is
    /// answered from what it stores.
    const CNameQueries& GetQueries();
    bool HasQueries() const { return m_pQueries != nullptr; }
    /// The files changed (files were added): the next GetQueries classifies again.
    void ForgetQueries();

    /// Holds large in place of the database open now (either kind), which it
    /// was indexed from: the same files at the same positions, and more. The
    /// history's entries follow their names and references into it
    /// (document/HistoryCarry.h: one gone is kept, marked vanished); the
    /// windows are told (HINT_DATABASE_REPLACED) before the old database goes.
    /// The document is then modified, and not empty.
    void TakeLargeDatabase(std::unique_ptr<CLargeReader> large);

    /// A new document: an empty classic database, or an empty large one when
    /// the profile says "[Tessaly] NewDatabaseKind=large" (a classic one,
    /// after a message, when no temporary file can be made for it).
    bool OnNewDocument() override;
    /// False without a message when path cannot be opened (GetErrorText()
    /// says why, for the framework's message); false after the loader's
    /// message when it is not a sound database. Files newer than the
    /// database are named in one message that offers to refresh them now.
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
    bool SaveTo(const char* path, std::string* error, const CFileLock& lock, std::string& warning) const;
    /// Hands over the classic database (null when none), leaving no
    /// process-wide pointer to it.
    std::unique_ptr<CXRefDatabase> ReleaseClassic();
    /// Deletes the classic database, leaving no process-wide pointer to it.
    void DropClassic();
    /// The classic database refreshed; null when nothing changed.
    std::unique_ptr<CXRefDatabase> RefreshClassicDatabase(const std::vector<std::string>& written,
                                                          CRefreshResult& result);
    /// The large database refreshed, mapped from a file that has no name;
    /// null when nothing changed or it could not be written (error says why).
    std::unique_ptr<CLargeReader> RefreshLargeDatabase(CRefreshResult& result, std::string& error);
    /// Whether a refresh of the large database writes a segment beside its
    /// file (store/LargeParts.h) instead of a new database to be saved: when
    /// the file is saved and what the document shows.
    bool RefreshesOnDisk() const;
    /// The large database refreshed by a segment written beside its file
    /// (compacted when the segments have grown), read back merged; null
    /// when nothing changed or it could not be written (error says why).
    std::unique_ptr<CLargeReader> RefreshLargeOnDisk(CRefreshResult& result, std::string& error);
    bool m_bRefreshedOnDisk = false; ///< the last refresh wrote its segment: nothing is left to save
    /// Compacts the segments of the file at path on m_compaction's thread,
    /// under lock (held until what it made is taken in); told is what the
    /// refresh before it said, kept on the status line beside its state.
    void StartCompaction(const std::string& path, std::shared_ptr<CFileLock> lock, const std::string& told);
    /// The status line while compacting: what the refresh said, then state.
    std::string CompactionText(const std::string& state) const;
    std::string m_compactionTold; ///< what the refresh that started the compaction said
    /// On the window's thread: maps compacted (null: error says why the
    /// segments stay) in place of the merged database shown, when the
    /// document still shows path as it is on disk; then a queued Refresh.
    void TakeCompacted(const std::string& path, std::unique_ptr<CLargeReader> compacted, const std::string& error);
    /// Set by a refresh whose segments call for a compaction: the lock it
    /// held, for the compaction to hold in turn.
    std::shared_ptr<CFileLock> m_pCompactLock;
    bool m_bRefreshQueued = false; ///< a Refresh was asked for while compacting
    std::vector<std::string> m_queuedWritten; ///< what those refreshes were told was written

    CXRefDatabase* m_pDatabase; ///< owned; null while m_pLarge is open
    /// Shared so that the reader of the next state read from the disk may
    /// read its base as well (CLargeReader::LendBase).
    std::shared_ptr<CLargeReader> m_pLarge;
    CHistoryList m_largeHistory; ///< the history while m_pLarge is open
    /// The file and segments m_pLarge was read from or saved to, as they were
    /// then (empty: never on disk).
    CDiskSnapshot m_largeOnDisk;
    /// Holds large, read from the disk as it is now, in place of the
    /// database shown (either kind): the history carried, every window told.
    void ShowLargeFromDisk(std::unique_ptr<CLargeReader> large);
    /// The same for a classic database read from the disk.
    void ShowClassicFromDisk(std::unique_ptr<CXRefDatabase> classic);
    /// Whether the file the database shown was read from (or saved to) is
    /// no longer what it was.
    bool ChangedOnDisk() const;
    /// Reads the database at path as it is now, of whichever kind, and shows
    /// it in place of the one shown; false with error (the one shown kept).
    bool ReadFromDisk(const std::string& path, std::string& error);
    /// Null until first asked for; over a large database it reads m_pLarge,
    /// so it is forgotten whenever that changes.
    std::unique_ptr<CNameQueries> m_pQueries;
    bool m_bEmpty = true;
    bool m_bSaving = false;
    /// Last: destroyed first, it cancels a compaction under way (which reads
    /// nothing of the document) and lets it end on its own thread.
    CBackgroundJob m_compaction;
};
