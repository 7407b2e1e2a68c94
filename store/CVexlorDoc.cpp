#include "store/CVexlorDoc.h"

#include "platform/core/FileLock.h"
#include "platform/core/MessageBox.h"
#include "platform/core/ParallelFor.h"
#include "platform/core/RegularFile.h"
#include "platform/core/StatusText.h"
#include "platform/core/WaitCursor.h"
#include "scanner/ParallelIndex.h"
#include "scanner/Refresh.h"
#include "store/CLargeDatabase.h"
#include "store/CXRefDatabase.h"
#include "store/HistoryCarry.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>
#include <sys/stat.h>

namespace {
constexpr int LOCK_WAIT_MS = 3000; ///< how long a save waits for another writer
constexpr std::size_t NAMES_TOLD = 3; ///< files a refresh names in the status line; more are counted

/// "Refreshed 2 files: a.c, b.h (gone)", or that nothing changed.
std::string DescribeRefresh(const CRefreshResult& result)
{
    if (!result.Changed())
        return "Nothing changed: the database is up to date";
    std::vector<std::string> names;
    for (const std::string& path : result.changed)
        names.push_back(CSourceFile::BaseName(path.c_str()));
    for (const std::string& path : result.gone)
        names.push_back(std::string(CSourceFile::BaseName(path.c_str())) + " (gone)");
    std::string text = "Refreshed " + std::to_string(names.size()) + (names.size() == 1 ? " file: " : " files: ");
    for (std::size_t i = 0; i < names.size() && i < NAMES_TOLD; ++i)
        text += (i ? ", " : "") + names[i];
    if (names.size() > NAMES_TOLD)
        text += " and " + std::to_string(names.size() - NAMES_TOLD) + " more";
    // A file that is gone cannot be opened either; it is told as gone.
    const std::size_t unread = static_cast<std::size_t>(std::count_if(
        result.unopened.begin(), result.unopened.end(), [&](const std::string& path) {
            return std::find(result.gone.begin(), result.gone.end(), path) == result.gone.end();
        }));
    if (unread > 0)
        text += "; " + std::to_string(unread) + " could not be read";
    return text;
}
} // namespace

CVexlorDoc::CVexlorDoc()
    : m_pDatabase(new CXRefDatabase)
{
}

CVexlorDoc::~CVexlorDoc()
{
    if (g_pScanTarget == m_pDatabase)
        g_pScanTarget = nullptr;
    if (g_pCurFileTable == m_pDatabase->GetFileTable())
        g_pCurFileTable = nullptr;
    delete m_pDatabase;
}

void CVexlorDoc::MakeScanTarget()
{
    m_pDatabase->MakeCurrent();
    g_pScanTarget = m_pDatabase;
}

bool CVexlorDoc::OnNewDocument()
{
    return CDocument::OnNewDocument();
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

    // A large database is for vxr until the window browses that kind too;
    // the classic loader would only call it "Fail Token Collection Header!".
    if (CLargeDatabase::IsLargeDatabaseFile(path)) {
        ShowMessage("\"" + std::string(path) + "\" is a large database, which this window cannot show yet.\n"
                    "vxr tokens, vxr refs and vxr dump read it; vxr convert makes a classic database of it.");
        return false;
    }

    struct stat opened;
    bool known = ::fstat(::fileno(stream.get()), &opened) == 0;
    bool ok;
    std::vector<std::string> newer;
    {
        CWaitCursor wait;
        ok = m_pDatabase->Load(stream.get(), &newer);
        SetStatusText("Ready");
    }
    if (!ok)
        return false;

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

std::string CVexlorDoc::Refresh(const std::vector<std::string>& written)
{
    CRefreshResult result;
    std::unique_ptr<CXRefDatabase> fresh;
    CFileTable* const current = g_pCurFileTable;
    {
        CWaitCursor wait;
        SetStatusText("Refreshing...");
        fresh = RefreshClassic(*m_pDatabase, DefaultThreadCount(), result);
        if (!fresh && !written.empty()) {
            const std::unordered_set<std::string_view> seen(written.begin(), written.end());
            std::vector<std::string> paths;
            for (std::uint32_t f = 0; f < m_pDatabase->GetSourceFileCount(); ++f) {
                paths.emplace_back(m_pDatabase->GetFilePath(f));
                if (seen.count(paths.back()))
                    result.changed.push_back(paths.back());
            }
            if (result.Changed()) { // indexed afresh, as a refresh of a changed file does
                fresh = std::make_unique<CXRefDatabase>();
                fresh->MakeCurrent();
                result.unopened = IndexFilesInOrder(*fresh, paths, DefaultThreadCount()).unopened;
            }
        }
    }
    const std::string text = DescribeRefresh(result);
    if (fresh) {
        // The new database is current while the history is carried and the
        // windows fill their lists from it; it is this document's.
        fresh->MakeCurrent();
        CarryHistory(*m_pDatabase, *fresh);
        const std::unique_ptr<CXRefDatabase> old(std::exchange(m_pDatabase, fresh.release()));
        if (g_pScanTarget == old.get())
            g_pScanTarget = m_pDatabase;
        UpdateAllViews(nullptr, HINT_DATABASE_REPLACED);
        // Another document's window may be the active one: its file table
        // stays current.
        g_pCurFileTable = current == old->GetFileTable() || !current ? m_pDatabase->GetFileTable() : current;
        SetModifiedFlag(true);
    }
    SetStatusText(text);
    return text;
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
        // Another writer (vxr index --append) holds the file for a while at
        // most; the window waits a little, then says so instead of freezing.
        CFileLock lock;
        ok = lock.AcquireWithin(path, LOCK_WAIT_MS, &error) && m_pDatabase->SaveToPath(path, &error, &lock);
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
