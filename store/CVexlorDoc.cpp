#include "store/CVexlorDoc.h"

#include "platform/core/FileLock.h"
#include "platform/core/MessageBox.h"
#include "platform/core/ProfileFile.h"
#include "platform/core/RegularFile.h"
#include "platform/core/SafeSave.h"
#include "platform/core/StatusText.h"
#include "platform/core/WaitCursor.h"
#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "store/CXRefDatabase.h"
#include "store/LargeTemporary.h"
#include "store/TranslatePlace.h"

#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <utility>
#include <vector>

namespace {
constexpr int LOCK_WAIT_MS = 3000; ///< how long a save waits for another writer

/// "classic", the default, or "large": what File > New gives.
bool NewDatabasesAreLarge()
{
    return CProfileFile::App().GetString("Tessaly", "NewDatabaseKind", "classic") == "large";
}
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
    if (g_pCurFileTable == m_pDatabase->GetFileTable())
        g_pCurFileTable = nullptr;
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
    m_pDatabase->MakeCurrent();
    g_pScanTarget = m_pDatabase;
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

void CVexlorDoc::TakeLargeDatabase(std::unique_ptr<CLargeDatabase> large)
{
    // The history's entries, found again in the new database.
    const CBrowsableDatabase& from = *GetBrowsable();
    CHistoryList& history = GetHistory();
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> entries;
    for (std::int16_t k = 0; k < history.GetCount(); ++k) {
        std::uint32_t name = 0, ref = 0;
        history.GetEntry(k, name, ref);
        if (TranslatePlace(from, *large, name, ref))
            entries.emplace_back(name, ref, history.GetText(k));
    }

    // The old database lives until every window has let go of it.
    std::unique_ptr<CLargeDatabase> oldLarge = std::move(m_pLarge);
    std::unique_ptr<CXRefDatabase> oldClassic = ReleaseClassic();
    m_pLarge = std::move(large);
    while (m_largeHistory.GetCount() > 0)
        m_largeHistory.RemoveEntry(0);
    for (auto& [name, ref, text] : entries)
        m_largeHistory.AddEntry(name, ref, std::move(text));
    m_bEmpty = false;
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, HINT_DATABASE_REPLACED);
}

bool CVexlorDoc::OnOpenDocument(const char* path)
{
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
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
    if (CLargeDatabase::IsLargeDatabaseFile(path)) {
        if (!OpenLarge(path))
            return false;
    } else {
        if (!m_pDatabase)
            return false; // a document opens one file only
        bool ok;
        {
            CWaitCursor wait;
            ok = m_pDatabase->Load(stream.get());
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
    return true;
}

bool CVexlorDoc::OpenLarge(const char* path)
{
    std::string error;
    std::unique_ptr<CLargeDatabase> large;
    {
        CWaitCursor wait;
        large = CLargeDatabase::Open(path, error);
        SetStatusText("Ready");
    }
    if (!large) {
        ShowMessage("\"" + std::string(path) + "\" cannot be opened: " + error);
        return false;
    }
    // Nothing of the empty classic database was shown yet: it gives way.
    DropClassic();
    m_pLarge = std::move(large);
    return true;
}

bool CVexlorDoc::SaveTo(const char* path, std::string* error, const CFileLock& lock) const
{
    if (m_pDatabase)
        return m_pDatabase->SaveToPath(path, error, &lock);
    // The mapping stays valid while the file is replaced: it keeps the old one.
    const CLargeDatabase& large = *m_pLarge;
    return SaveFileSafely(
        path,
        [&large](std::FILE* stream) {
            return std::fwrite(large.GetBytes(), 1, large.GetByteCount(), stream) == large.GetByteCount();
        },
        error, &lock);
}

bool CVexlorDoc::OnSaveDocument(const char* path)
{
    std::string error;
    bool ok;
    {
        CWaitCursor wait;
        // Another writer (vxr index --append) holds the file for a while at
        // most; the window waits a little, then says so instead of freezing.
        CFileLock lock;
        ok = lock.AcquireWithin(path, LOCK_WAIT_MS, &error) && SaveTo(path, &error, lock);
        if (ok)
            RememberDiskFile(path); // still under the lock: no other writer came between
        SetStatusText("Ready");
    }
    if (!ok) {
        SetErrorText(error);
        return false;
    }
    SetErrorText({});
    SetModifiedFlag(false);
    return true;
}
