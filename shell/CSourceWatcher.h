// Watching a document's source files while it is open: a save to any of them
// refreshes the document by itself, within a second, a burst of events (an
// editor writing a file in steps, a checkout touching many) coalesced into
// one refresh. A refresh rewrites the whole database: the next one waits at
// least as long after it as it took (one at a time, as they run on the
// window's thread), so watching never spends more than half the time
// rewriting, however fast the files change. One watcher per document, made with its first window and
// destroyed with its last. The setting ("WatchFiles" in the profile's
// Tessaly section, Vexlor > Watch Files) turns every watcher on or off.
#pragma once

#include "platform/core/DirectoryWatch.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

class CVexlorDoc;
class CBrowsableDatabase;
class QSocketNotifier;

class CSourceWatcher : public QObject {
    Q_OBJECT
public:
    /// Quiet time that ends a burst of events (ms).
    static constexpr int QUIET_MS = 100;
    /// Longest time from the first event of a burst to its refresh, however
    /// long the burst goes on (ms).
    static constexpr int LATEST_MS = 500;
    /// How long a refresh waits before trying again while a dialog or a save
    /// is under way (ms).
    static constexpr int RETRY_MS = 200;

    /// A window of doc was made (or closed): the first one makes its
    /// watcher, the last one destroys it.
    static void Attach(CVexlorDoc* doc);
    static void Detach(CVexlorDoc* doc);
    /// doc's watcher; null when it has no window.
    static CSourceWatcher* Of(CVexlorDoc* doc);

    /// The setting, for every document: off, no watcher refreshes (and none
    /// holds watches).
    static void SetEnabled(bool on);
    static bool IsEnabled();

    /// Watches the folders of the database's files afresh when the database
    /// or its files changed since the last time.
    void Rearm();
    /// Folders watched now.
    std::size_t FolderCount() const { return m_watch.FolderCount(); }
    /// How long the last refresh took (ms; -1 before the first), and how
    /// long from now the next one must still wait because of it.
    qint64 LastRefreshMs() const { return m_lastTookMs; }
    qint64 BackOffLeft() const;

signals:
    /// A refresh by the watcher is over; text is what the status line says.
    void refreshed(const QString& text);

private:
    explicit CSourceWatcher(CVexlorDoc* doc);
    void OnEvents();
    void OnDue();
    /// A dialog or a save (or another long operation) is under way.
    bool MustWait() const;

    CVexlorDoc* m_pDoc;
    CDirectoryWatch m_watch;
    QSocketNotifier* m_pNotifier = nullptr;
    QTimer m_due;                             ///< fires when the burst is over
    QElapsedTimer m_sinceFirst;               ///< since the first event of the burst
    std::unordered_set<std::string> m_paths;  ///< the database's files
    std::unordered_set<std::string> m_written; ///< the burst's files of the database
    std::unordered_set<std::string> m_missing; ///< files a refresh dropped, listened for
    QElapsedTimer m_sinceLast;                ///< since the last refresh ended
    qint64 m_lastTookMs = -1;
    const CBrowsableDatabase* m_pArmedFor = nullptr; ///< the database last watched
    std::int64_t m_nArmedFiles = -1;          ///< its file count then
    int m_nUsers = 0;                         ///< windows of the document
};
