#include "document/CVexlorDoc.h"

#include "platform/core/FileLock.h"
#include "platform/core/MessageBox.h"
#include "platform/core/ParallelFor.h"
#include "platform/core/ProfileFile.h"
#include "platform/core/RegularFile.h"
#include "platform/core/SafeSave.h"
#include "platform/core/StatusText.h"
#include "platform/core/WaitCursor.h"
#include "indexer/ParallelIndex.h"
#include "indexer/Refresh.h"
#include "query/CNameQueries.h"
#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "store/LargeParts.h"
#include "store/CXRefDatabase.h"
#include "document/HistoryCarry.h"
#include "store/LargeTemporary.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {
constexpr int LOCK_WAIT_MS = 3000; ///< how long a save waits for another writer

/// "classic", the default, or "large": what File > New gives.
bool NewDatabasesAreLarge()
{
    return CProfileFile::App().GetString("Tessaly", "NewDatabaseKind", "classic") == "large";
}
constexpr std::size_t NAMES_TOLD = 3; ///< files a refresh names in the status line; more are counted

/// "Refreshed 3 files: a.c, b.h (gone), c.c (new)", or that nothing changed.
std::string DescribeRefresh(const CRefreshResult& result)
{
    if (!result.Changed())
        return "Nothing changed: the database is up to date";
    std::vector<std::string> names;
    for (const std::string& path : result.changed)
        names.push_back(CSourceFile::BaseName(path.c_str()));
    for (const std::string& path : result.gone)
        names.push_back(std::string(CSourceFile::BaseName(path.c_str())) + " (gone)");
    for (const std::string& path : result.added)
        names.push_back(std::string(CSourceFile::BaseName(path.c_str())) + " (new)");
    std::string text = "Refreshed " + std::to_string(names.size()) + (names.size() == 1 ? " file: " : " files: ");
    for (std::size_t i = 0; i < names.size() && i < NAMES_TOLD; ++i)
        text += (i ? ", " : "") + names[i];
    if (names.size() > NAMES_TOLD)
        text += " and " + std::to_string(names.size() - NAMES_TOLD) + " more";
    // A file that is gone cannot be opened either; it is told as gone.
    const auto unread = std::count_if(result.unopened.begin(), result.unopened.end(), [&](const std::string& path) {
        return std::find(result.gone.begin(), result.gone.end(), path) == result.gone.end();
    });
    if (unread > 0)
        text += "; " + std::to_string(unread) + " could not be read";
    return text;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

CVexlorDoc::CVexlorDoc()
    : m_pDatabase(new CXRefDatabase)
{
}

CVexlorDoc::~CVexlorDoc()
{
    DropClassic();
}

std::unique_ptr<CXRefDatabase> CVexlorDoc::ReleaseClassic()
{
    if (!m_pDatabase)
        return nullptr;
    if (g_pScanTarget == m_pDatabase)
        g_pScanTarget = nullptr;
    return std::unique_ptr<CXRefDatabase>(std::exchange(m_pDatabase, nullptr));
}

void CVexlorDoc::DropClassic()
{
    ReleaseClassic();
}

CBrowsableDatabase* CVexlorDoc::GetBrowsable() const
{
    if (m_pLarge)
        return m_pLarge.get();
    return m_pDatabase;
}

CHistoryList& CVexlorDoc::GetHistory()
{
    return m_pDatabase ? m_pDatabase->GetHistory() : m_largeHistory;
}

void CVexlorDoc::MakeScanTarget()
{
    if (!m_pDatabase)
        return;
    g_pScanTarget = m_pDatabase;
}

const CNameQueries& CVexlorDoc::GetQueries()
{
    if (!m_pQueries && m_pLarge) {
        m_pQueries = std::make_unique<CNameQueries>(*m_pLarge);
    } else if (!m_pQueries) {
        CWaitCursor wait;
        const std::uint32_t count = m_pDatabase->GetSourceFileCount();
        SetStatusText("Classifying " + std::to_string(count) + (count == 1 ? " file" : " files")
                      + " for definitions and callers (a classic database does not store them)...");
        std::vector<std::string> paths;
        paths.reserve(count);
        for (std::uint32_t f = 0; f < count; ++f)
            paths.emplace_back(m_pDatabase->GetFilePath(f));
        m_pQueries = std::make_unique<CNameQueries>(std::move(paths));
        SetStatusText("Ready");
    }
    return *m_pQueries;
}

void CVexlorDoc::ForgetQueries()
{
    m_pQueries.reset();
}

bool CVexlorDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return false;
    if (!NewDatabasesAreLarge() || m_pLarge)
        return true;
    CLargeTemporary file;
    std::unique_ptr<CLargeDatabase> empty = file.Map(CLargeWriter());
    if (!empty) {
        // Nothing is lost: the classic database holds what is added until it is full.
        ShowMessage("A new large database cannot be made: " + file.Error() + "\nThis new database is a classic one.",
                    {}, MsgIcon::Exclamation);
        return true;
    }
    DropClassic(); // no window shows it yet
    m_pLarge = std::move(empty);
    return true;
}

void CVexlorDoc::TakeLargeDatabase(std::unique_ptr<CLargeReader> large)
{
    // The history's entries, found again in the new database; those that
    // are not there are kept, marked vanished (the list carried may be
    // m_largeHistory itself).
    CarryHistory(GetHistory(), *GetBrowsable(), m_largeHistory, *large);

    // The old database lives until every window has let go of it.
    const std::shared_ptr<CLargeReader> oldLarge = std::move(m_pLarge);
    std::unique_ptr<CXRefDatabase> oldClassic = ReleaseClassic();
    ForgetQueries(); // they answer for the old database, and may read it
    m_pLarge = std::move(large);
    m_bEmpty = false;
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, HINT_DATABASE_REPLACED);
}

bool CVexlorDoc::OnOpenDocument(const char* path)
{
    std::string reason;
    // Only a regular file: a FIFO or a device would hang the window for good.
    std::unique_ptr<std::FILE, FileCloser> stream(OpenRegularStream(path, &reason));
    if (!stream) {
        // No message from the document; the framework shows this one.
        SetErrorText("Cannot open \"" + std::string(path) + "\": " + reason);
        return false;
    }

    struct stat opened;
    bool known = ::fstat(::fileno(stream.get()), &opened) == 0;
    std::vector<std::string> newer; // told at the end, with the offer to refresh
    if (CLargeDatabase::IsLargeDatabaseFile(path)) {
        if (!OpenLarge(path))
            return false;
        // Its times are kept to the nanosecond, with the sizes.
        for (const std::string& changed : FindChangedFiles(*m_pLarge, true).changed)
            newer.push_back(NewerFileMessage(changed.c_str()));
    } else {
        if (!m_pDatabase)
            return false; // a document opens one file only
        bool ok;
        {
            CWaitCursor wait;
            ok = m_pDatabase->Load(stream.get(), &newer);
            SetStatusText("Ready");
        }
        if (!ok)
            return false;
    }

    // What was read, so that a save can tell whether another program changed the file since.
    RememberDiskFile(path, known ? &opened : nullptr);
    SetPathName(path);
    SetModifiedFlag(false);
    m_bEmpty = false;
    if (!newer.empty()) {
        newer.push_back(REFRESH_NOW_QUESTION);
        if (AskMessages(std::move(newer)))
            Refresh();
    }
    return true;
}

std::unique_ptr<CXRefDatabase> CVexlorDoc::RefreshClassicDatabase(const std::vector<std::string>& written,
                                                                  CRefreshResult& result)
{
    std::unique_ptr<CXRefDatabase> fresh = RefreshClassic(*m_pDatabase, DefaultThreadCount(), result);
    if (fresh || written.empty())
        return fresh;
    const std::unordered_set<std::string_view> seen(written.begin(), written.end());
    std::vector<std::string> paths;
    for (std::uint32_t f = 0; f < m_pDatabase->GetSourceFileCount(); ++f) {
        paths.emplace_back(m_pDatabase->GetFilePath(f));
        if (seen.count(paths.back()))
            result.changed.push_back(paths.back());
    }
    if (!result.Changed())
        return nullptr;
    // Indexed afresh, as a refresh of a changed file is.
    fresh = std::make_unique<CXRefDatabase>();
    result.unopened = IndexFilesInOrder(*fresh, paths, DefaultThreadCount()).unopened;
    return fresh;
}

std::unique_ptr<CLargeReader> CVexlorDoc::RefreshLargeDatabase(CRefreshResult& result, std::string& error)
{
    // A view of segments is merged once into one file first: the refresh
    // copies its encoded streams.
    const CLargeDatabase* whole = m_pLarge->Whole(error);
    if (!whole)
        return nullptr;
    CLargeWriter writer;
    if (!RefreshLarge(*whole, writer, DefaultThreadCount(), result)) {
        error = result.error; // a remembered folder that cannot be listed; empty: nothing changed
        return nullptr;
    }
    // Beside the database, on the file system it is saved to; else in the
    // system's temporary folder. The writer borrows from the open database,
    // which lives until the new one is mapped.
    const std::string& saved = GetPathName();
    const std::size_t slash = saved.rfind('/');
    auto file = std::make_unique<CLargeTemporary>(slash == std::string::npos ? std::string() : saved.substr(0, slash));
    if (!file->IsReady())
        file = std::make_unique<CLargeTemporary>();
    std::unique_ptr<CLargeDatabase> fresh = file->IsReady() ? file->Map(writer) : nullptr;
    if (!fresh)
        error = file->Error();
    return fresh;
}

bool CVexlorDoc::RefreshesOnDisk() const
{
    return !IsModified() && !GetPathName().empty() && CLargeDatabase::IsLargeDatabaseFile(GetPathName().c_str());
}

std::unique_ptr<CLargeReader> CVexlorDoc::RefreshLargeOnDisk(CRefreshResult& result, std::string& error)
{
    const std::string path = GetPathName();
    auto lock = std::make_shared<CFileLock>();
    if (!lock->AcquireWithin(path, LOCK_WAIT_MS, &error))
        return nullptr;
    bool compact = false;
    const std::shared_ptr<const CLargeDatabase> base = m_pLarge->LendBase(m_pLarge);
    if (!RefreshLargeBySegment(path, *lock, DefaultThreadCount(), result, error, &compact, base))
        return nullptr; // error empty: nothing changed
    // The new state read merged on the fly: nothing is merged in memory
    // (the windows read every part: each checked), and the base shown is
    // read again as it is, not mapped and checked anew.
    std::unique_ptr<CLargeReader> fresh =
        OpenLargeDatabase(path, error, CLargeDatabase::Scope::Whole, 0, base);
    if (fresh) {
        RememberDiskFile(path); // still under the lock: the file shown is the one on disk
        m_bRefreshedOnDisk = true;
        if (compact)
            m_pCompactLock = std::move(lock); // no other writer comes between the segment and the compaction
    }
    return fresh;
}

void CVexlorDoc::ShowLargeFromDisk(std::unique_ptr<CLargeReader> large)
{
    ForgetQueries(); // they answer for the old database, and may read it
    CarryHistory(GetHistory(), *GetBrowsable(), m_largeHistory, *large);
    m_largeOnDisk = large->OnDisk();
    // The old database lives until every window has let go of it.
    const std::shared_ptr<CLargeReader> old = std::exchange(m_pLarge, std::move(large));
    const std::unique_ptr<CXRefDatabase> oldClassic = ReleaseClassic(); // a classic file replaced by a large one
    UpdateAllViews(nullptr, HINT_DATABASE_REPLACED);
}

void CVexlorDoc::ShowClassicFromDisk(std::unique_ptr<CXRefDatabase> classic)
{
    ForgetQueries();
    CarryHistory(GetHistory(), *GetBrowsable(), classic->GetHistory(), *classic);
    const bool target = m_pDatabase && g_pScanTarget == m_pDatabase;
    // The old database lives until every window has let go of it.
    const std::unique_ptr<CXRefDatabase> old(std::exchange(m_pDatabase, classic.release()));
    const std::shared_ptr<CLargeReader> oldLarge = std::move(m_pLarge); // a large file replaced by a classic one
    m_largeOnDisk = {};
    if (target)
        g_pScanTarget = m_pDatabase;
    UpdateAllViews(nullptr, HINT_DATABASE_REPLACED);
}

bool CVexlorDoc::ChangedOnDisk() const
{
    if (m_pLarge)
        return m_largeOnDisk.Changed(); // the base, or its list of segments
    return !GetPathName().empty() && HasDiskFileChanged(GetPathName());
}

bool CVexlorDoc::ReadFromDisk(const std::string& path, std::string& error)
{
    CWaitCursor wait;
    if (CLargeDatabase::IsLargeDatabaseFile(path.c_str())) {
        std::unique_ptr<CLargeReader> fresh = OpenLargeDatabase(path, error);
        if (!fresh)
            return false;
        ShowLargeFromDisk(std::move(fresh));
        return true;
    }
    const std::unique_ptr<std::FILE, FileCloser> stream(OpenRegularStream(path.c_str(), &error));
    if (!stream)
        return false;
    auto fresh = std::make_unique<CXRefDatabase>();
    std::vector<std::string> newer; // not asked about again: watching or Refresh scans them
    const bool loaded = fresh->Load(stream.get(), &newer);
    SetStatusText("Ready");
    if (!loaded) {
        error = "it is not a sound database (the message said why).";
        return false;
    }
    ShowClassicFromDisk(std::move(fresh));
    return true;
}

bool CVexlorDoc::ReopenChangedOnDisk()
{
    // A compaction of the window's own replaces the base: not another
    // program; nor does a save of its own, which remembers the file it wrote.
    if (m_compaction.IsRunning() || m_bSaving || !ChangedOnDisk())
        return false;
    const std::string path = GetPathName();
    const std::string changed = "The database file \"" + path + "\" was changed on disk by another program";
    if (IsModified()) {
        SetStatusText(changed + ": this window keeps your changes and shows the database as it was (save to "
                                "replace the file, or open it again to see the change)");
        return true;
    }
    struct stat seen;
    const bool known = ::stat(path.c_str(), &seen) == 0; // before it is read: a later change reads as one
    std::string error;
    if (!ReadFromDisk(path, error)) {
        SetStatusText(changed + " and cannot be opened again: " + error
                      + " This window shows it as it was when opened.");
        return true;
    }
    RememberDiskFile(path, known ? &seen : nullptr);
    SetStatusText(changed + ": opened it again");
    return true;
}

void CVexlorDoc::StartCompaction(const std::string& path, std::shared_ptr<CFileLock> lock, const std::string& told)
{
    m_compactionTold = told;
    SetStatusText(CompactionText("Compacting..."));
    m_compaction.Start([this, path, lock](std::stop_token stop) -> std::function<void()> {
        // Off the window's thread: nothing here reads the document, which
        // may be closed meanwhile (then stop is requested).
        struct CCompacted {
            std::unique_ptr<CLargeReader> db;
            std::string error;
        };
        const auto made = std::make_shared<CCompacted>();
        const bool compacted = CompactLargeDatabase(path, *lock, DefaultThreadCount(), made->error, stop);
        if (stop.stop_requested())
            return {}; // no document takes it in; the lock goes with the work
        if (compacted)
            made->db = OpenLargeDatabase(path, made->error);
        // The lock is let go once the compacted base is taken in.
        return [this, path, lock, made] { TakeCompacted(path, std::move(made->db), made->error); };
    });
}

void CVexlorDoc::TakeCompacted(const std::string& path, std::unique_ptr<CLargeReader> compacted,
                               const std::string& error)
{
    if (!compacted) {
        // The segments hold every change: the next refresh or save compacts.
        SetStatusText(CompactionText("Cannot compact the database (its segments are kept): " + error));
    } else if (m_pLarge && !IsModified() && GetPathName() == path) {
        // The same content as the merged database shown, read from the file.
        ShowLargeFromDisk(std::move(compacted));
        RememberDiskFile(path); // still under the lock
        SetStatusText(CompactionText("Compacted the database"));
    } else {
        SetStatusText(CompactionText("Compacted the database")); // the document shows another one now
    }
    if (std::exchange(m_bRefreshQueued, false))
        Refresh(std::exchange(m_queuedWritten, {}));
}

std::string CVexlorDoc::CompactionText(const std::string& state) const
{
    return m_compactionTold.empty() ? state : m_compactionTold + ". " + state;
}

void CVexlorDoc::WaitForCompaction()
{
    while (m_compaction.IsRunning()) {
        CWaitCursor wait;
        m_compaction.Wait();
    }
}

std::string CVexlorDoc::Refresh(const std::vector<std::string>& written)
{
    if (m_compaction.IsRunning()) {
        m_bRefreshQueued = true;
        m_queuedWritten.insert(m_queuedWritten.end(), written.begin(), written.end());
        return "Compacting...: the refresh follows";
    }
    m_bRefreshedOnDisk = false;
    CRefreshResult result;
    std::unique_ptr<CXRefDatabase> classic;
    std::unique_ptr<CLargeReader> large;
    std::string error;
    {
        CWaitCursor wait;
        SetStatusText("Refreshing...");
        if (m_pLarge && RefreshesOnDisk())
            large = RefreshLargeOnDisk(result, error);
        else if (m_pLarge)
            large = RefreshLargeDatabase(result, error);
        else
            classic = RefreshClassicDatabase(written, result);
    }
    if (!error.empty()) {
        // The database shown stays as it was.
        const std::string text = "Cannot refresh: " + error;
        SetStatusText(text);
        return text;
    }
    const std::string text = DescribeRefresh(result);
    if (classic || large)
        ForgetQueries(); // they answer for the files as they were, and may read the old database
    if (classic) {
        CarryHistory(m_pDatabase->GetHistory(), *m_pDatabase, classic->GetHistory(), *classic);
        const std::unique_ptr<CXRefDatabase> old(std::exchange(m_pDatabase, classic.release()));
        if (g_pScanTarget == old.get())
            g_pScanTarget = m_pDatabase;
        UpdateAllViews(nullptr, HINT_DATABASE_REPLACED);
        SetModifiedFlag(true);
    } else if (large && m_bRefreshedOnDisk) {
        ShowLargeFromDisk(std::move(large));
    } else if (large) {
        CarryHistory(m_largeHistory, *m_pLarge, m_largeHistory, *large);
        const std::shared_ptr<CLargeReader> old = std::exchange(m_pLarge, std::move(large));
        UpdateAllViews(nullptr, HINT_DATABASE_REPLACED);
        SetModifiedFlag(true);
    }
    SetStatusText(text);
    if (std::shared_ptr<CFileLock> lock = std::move(m_pCompactLock))
        StartCompaction(GetPathName(), std::move(lock), text);
    return text;
}

bool CVexlorDoc::OpenLarge(const char* path)
{
    std::string error;
    std::unique_ptr<CLargeReader> large;
    {
        CWaitCursor wait;
        large = OpenLargeDatabase(path, error);
        SetStatusText("Ready");
    }
    if (!large) {
        ShowMessage("\"" + std::string(path) + "\" cannot be opened: " + error);
        return false;
    }
    // Nothing of the empty classic database was shown yet: it gives way.
    DropClassic();
    ForgetQueries(); // they would read the database given way
    m_pLarge = std::move(large);
    m_largeOnDisk = m_pLarge->OnDisk();
    return true;
}

bool CVexlorDoc::SaveTo(const char* path, std::string* error, const CFileLock& lock, std::string& warning) const
{
    if (m_pDatabase)
        return m_pDatabase->SaveToPath(path, error, &lock);
    // The mapping stays valid while the file is replaced: it keeps the old one.
    // The database shown is the base with its segments merged: what is
    // saved is compacted, and the segments beside the file replaced go.
    const CLargeDatabase* whole = m_pLarge->Whole(*error);
    if (!whole)
        return false;
    const CLargeDatabase& large = *whole;
    // Readers map the file: it is replaced, never rewritten under them.
    CSafeSave save(path, 0644, CSafeSave::InPlace::NEVER);
    const bool saved = SaveFileSafely(
        save,
        [&large](std::FILE* stream) {
            return std::fwrite(large.GetBytes(), 1, large.GetByteCount(), stream) == large.GetByteCount();
        },
        error, &lock);
    warning = save.Warning();
    if (saved)
        RemoveLargeParts(path);
    return saved;
}

bool CVexlorDoc::OnSaveDocument(const char* path)
{
    std::string error;
    bool ok;
    {
        m_bSaving = true;
        struct SavingEnds {
            bool& saving;
            ~SavingEnds() { saving = false; }
        } ends{m_bSaving};
        CWaitCursor wait;
        WaitForCompaction(); // it holds the writers' lock, and changes what is saved
        // Another writer (vxr index --append) holds the file for a while at
        // most; the window waits a little, then says so instead of freezing.
        CFileLock lock;
        std::string warning;
        ok = lock.AcquireWithin(path, LOCK_WAIT_MS, &error) && SaveTo(path, &error, lock, warning);
        if (ok) {
            RememberDiskFile(path); // still under the lock: no other writer came between
            if (m_pLarge)
                m_largeOnDisk = LargeDatabaseOnDisk(path); // what it shows is what is there now
        }
        SetStatusText(warning.empty() ? "Ready" : warning);
    }
    if (!ok) {
        SetErrorText(error);
        return false;
    }
    SetErrorText({});
    SetModifiedFlag(false);
    return true;
}
