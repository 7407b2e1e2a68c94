#include "shell/CSourceWatcher.h"

#include "platform/core/StatusText.h"
#include "platform/qt/QtServices.h"
#include "store/CBrowsableDatabase.h"
#include "document/CVexlorDoc.h"
#include "viewer/ReadingSettings.h"

#include <QApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <map>
#include <memory>

namespace {
std::map<CVexlorDoc*, std::unique_ptr<CSourceWatcher>>& Watchers()
{
    static std::map<CVexlorDoc*, std::unique_ptr<CSourceWatcher>> watchers;
    return watchers;
}
} // namespace

CSourceWatcher::CSourceWatcher(CVexlorDoc* doc)
    : m_pDoc(doc)
{
    m_due.setSingleShot(true);
    connect(&m_due, &QTimer::timeout, this, &CSourceWatcher::OnDue);
    if (m_watch.IsOpen()) {
        m_pNotifier = new QSocketNotifier(m_watch.Descriptor(), QSocketNotifier::Read, this);
        connect(m_pNotifier, &QSocketNotifier::activated, this, &CSourceWatcher::OnEvents);
    }
}

void CSourceWatcher::Attach(CVexlorDoc* doc)
{
    std::unique_ptr<CSourceWatcher>& watcher = Watchers()[doc];
    if (!watcher) {
        watcher.reset(new CSourceWatcher(doc));
        watcher->Rearm();
    }
    ++watcher->m_nUsers;
}

void CSourceWatcher::Detach(CVexlorDoc* doc)
{
    const auto it = Watchers().find(doc);
    // The count drops only when an entry exists; erasing the entry destroys the watcher with its
    // timer and notifier.
    if (it != Watchers().end() && --it->second->m_nUsers <= 0)
        Watchers().erase(it);
}

CSourceWatcher* CSourceWatcher::Of(CVexlorDoc* doc)
{
    const auto it = Watchers().find(doc);
    return it == Watchers().end() ? nullptr : it->second.get();
}

bool CSourceWatcher::IsEnabled()
{
    return g_reading.watchFiles;
}

void CSourceWatcher::SetEnabled(bool on)
{
    g_reading.watchFiles = on;
    for (auto& [doc, watcher] : Watchers()) {
        // With no remembered database, Rearm cannot take its early return, so the watches are
        // rebuilt even if the files are the same.
        watcher->m_pArmedFor = nullptr; // watch again from scratch, or stop
        watcher->m_written.clear();
        watcher->m_due.stop();
        watcher->Rearm();
    }
}

void CSourceWatcher::Rearm()
{
    if (!g_reading.watchFiles) {
        m_watch.Clear();
        m_paths.clear();
        m_pArmedFor = nullptr;
        return;
    }
    const CBrowsableDatabase* db = m_pDoc->GetBrowsable();
    if (db == m_pArmedFor && db->GetSourceFileCount() == m_nArmedFiles)
        return;
    std::vector<std::string> paths;
    paths.reserve(db->GetSourceFileCount());
    for (std::uint32_t f = 0; f < db->GetSourceFileCount(); ++f)
        paths.emplace_back(db->GetFilePath(f));
    std::unordered_set<std::string> now(paths.begin(), paths.end());
    // A file the last refresh dropped (gone from its folder, perhaps for a
    // moment as checkouts and editors do) is listened for: when it comes
    // back, the folder's next listing takes it in again.
    for (const std::string& path : m_paths)
        if (!now.count(path))
            m_missing.insert(path);
    std::erase_if(m_missing, [&](const std::string& path) { return now.count(path) > 0; });
    paths.insert(paths.end(), m_missing.begin(), m_missing.end());
    std::string error;
    if (m_watch.WatchFoldersOf(paths, &error) > 0)
        SetStatusText("Not every file of the database is watched: " + error);
    m_paths = std::move(now);
    m_pArmedFor = db;
    m_nArmedFiles = db->GetSourceFileCount();
}

void CSourceWatcher::OnEvents()
{
    std::vector<std::string> paths;
    const bool overflow = m_watch.ReadChanges(paths);
    if (!g_reading.watchFiles)
        return;
    bool relevant = overflow; // events were lost: any file may have changed
    for (std::string& path : paths)
        if (m_paths.count(path) || m_missing.count(path)) {
            m_written.insert(std::move(path));
            relevant = true;
        }
    if (!relevant)
        return; // the database file itself, an editor's temporary file, ...
    if (!m_sinceFirst.isValid())
        m_sinceFirst.start();
    // Each event puts the refresh off by the quiet time, but not past the
    // latest time after the burst's first event.
    const qint64 left = LATEST_MS - m_sinceFirst.elapsed();
    m_due.start(static_cast<int>(std::max({qint64{0}, std::min<qint64>(QUIET_MS, left), BackOffLeft()})));
}

qint64 CSourceWatcher::BackOffLeft() const
{
    return m_sinceLast.isValid() ? std::max<qint64>(0, m_lastTookMs - m_sinceLast.elapsed()) : 0;
}

bool CSourceWatcher::MustWait() const
{
    return QApplication::activeModalWidget() || m_pDoc->IsSaving() || CQtServices::IsBusy();
}

void CSourceWatcher::OnDue()
{
    if (!g_reading.watchFiles)
        return;
    if (MustWait()) {
        m_due.start(RETRY_MS);
        return;
    }
    if (const qint64 wait = BackOffLeft(); wait > 0) {
        m_due.start(static_cast<int>(wait));
        return;
    }
    // Every file is compared with what was recorded (after lost events too);
    // the files heard written are scanned again whatever their time.
    std::vector<std::string> written(m_written.begin(), m_written.end());
    m_written.clear();
    m_sinceFirst.invalidate();
    QElapsedTimer took;
    took.start();
    const std::string text = m_pDoc->Refresh(written);
    m_lastTookMs = took.elapsed();
    m_sinceLast.start();
    Rearm();
    emit refreshed(QString::fromStdString(text));
}
