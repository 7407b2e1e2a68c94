// The Refresh command of the child window, and what every window of the
// document does when a refresh replaced its database: it lets go of the old
// one (the lists, the viewer and the back-and-forward trail point into it)
// and shows the new one at the place it showed, where that place remains.
#include "shell/CSplitter.h"

#include "lists/CHistListView.h"
#include "lists/CRefListView.h"
#include "lists/CTokenListView.h"
#include "shell/CSourceWatcher.h"
#include "store/CBrowsableDatabase.h"
#include "store/CVexlorDoc.h"
#include "store/HistoryCarry.h"
#include "viewer/CLineCache.h"
#include "viewer/FileViewer.h"

#include <optional>
#include <string_view>
#include <unordered_map>

void CSplitter::OnRefresh()
{
    if (m_pDoc)
        m_pDoc->Refresh();
}

void CSplitter::OnDatabaseReplaced()
{
    const CBrowsableDatabase* const fresh = m_pDoc->GetBrowsable();
    if (fresh == m_pBrowse)
        return;

    // The place shown, to be found again in the new database by name and order.
    std::optional<CRefPlace> shown;
    std::string name;
    const std::int32_t t = m_pTokenView->GetCurSel();
    if (t >= 0 && static_cast<std::uint32_t>(t) < m_pBrowse->GetNameCount()) {
        const auto n = static_cast<std::uint32_t>(t);
        name = m_pBrowse->GetNameAt(n);
        const std::int32_t r = m_pRefView->GetCurSel();
        if (r >= 0 && static_cast<std::uint32_t>(r) < m_pBrowse->GetNameRefCount(n))
            shown = RefPlaceOf(*m_pBrowse, n, static_cast<std::uint32_t>(r));
    }

    // Nothing may point into the old database once this returns.
    m_pViewer->SetFile(nullptr);
    m_pRefView->SetName(nullptr, 0);
    // Files by path: a refreshed classic database keeps every file's
    // position, a large one drops the files that are gone.
    std::unordered_map<std::string_view, std::uint32_t> freshFiles;
    for (std::uint32_t f = 0; f < fresh->GetSourceFileCount(); ++f)
        freshFiles.emplace(fresh->GetFilePath(f), f);
    const CBrowsableDatabase* const old = m_pBrowse;
    m_trail.ReplaceFiles([&](const CViewedFile& file) -> CViewedFile {
        if (file.GetDatabase() != old)
            return file; // a file of its own
        const auto it = freshFiles.find(file.GetPath());
        return it == freshFiles.end() ? CViewedFile() : CViewedFile(fresh, it->second);
    });
    m_pendingPlace.reset();
    m_pDatabase = m_pDoc->GetDatabase();
    m_pBrowse = fresh;
    m_pHistory = &m_pDoc->GetHistory();
    // The cache may hold a changed file's old text under the same line starts.
    g_lineCache.Flush();

    m_pHistView->SetHistory(m_pHistory);
    m_pTokenView->SetDatabase(fresh);
    m_bReplaying = true; // the trail holds this place already
    m_pTokenView->FillList();
    std::uint32_t n = 0;
    if (const auto found = shown ? FindRefPlace(*fresh, *shown) : std::nullopt) {
        m_pTokenView->SelectToken(static_cast<std::int32_t>(found->first), true);
        m_pRefView->SelectRef(static_cast<std::int32_t>(found->second));
    } else if (!name.empty() && fresh->FindName(name, n)) {
        m_pTokenView->SelectToken(static_cast<std::int32_t>(n), true);
    }
    m_bReplaying = false;
    if (CSourceWatcher* watcher = CSourceWatcher::Of(m_pDoc))
        watcher->Rearm();
}
