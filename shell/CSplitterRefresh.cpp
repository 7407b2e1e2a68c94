// The Refresh command of the child window, and what every window of the
// document does when its database was replaced (a refresh, a large database
// made by Add Files): it lets go of the old one (the lists, the viewer and
// the back-and-forward trail point into it) and shows the new one at the
// place it showed, where that place remains: a place is a name and the k-th
// of its references in one file, found again by the name, the file's path
// and k (document/HistoryCarry.h), so it follows its token when lines move.
#include "shell/CSplitter.h"

#include "lists/CHistListView.h"
#include "lists/CRefListView.h"
#include "lists/CTokenListView.h"
#include "shell/CSourceWatcher.h"
#include "store/CBrowsableDatabase.h"
#include "document/CVexlorDoc.h"
#include "document/HistoryCarry.h"
#include "graph/CCallGraphView.h"
#include "viewer/CLineCache.h"
#include "viewer/FileViewer.h"

#include <optional>

void CSplitter::OnRefresh()
{
    if (m_pDoc)
        m_pDoc->Refresh();
}

void CSplitter::TakeDocumentDatabase()
{
    const CBrowsableDatabase* const old = m_pBrowse;
    const CBrowsableDatabase* const fresh = m_pDoc->GetBrowsable();
    if (fresh == old)
        return;
    const CFilesByPath freshFiles = FilesByPath(*fresh);
    // Reference r of the name word in old, as a position in fresh; -1: gone.
    auto follow = [&](const std::string& word, std::int32_t r) -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
        std::uint32_t n = 0;
        if (r < 0 || word.empty() || !old->FindName(word, n) || static_cast<std::uint32_t>(r) >= old->GetNameRefCount(n))
            return std::nullopt;
        return FindRefPlace(*fresh, freshFiles, RefPlaceOf(*old, n, static_cast<std::uint32_t>(r)));
    };

    // What the window shows now, found again below.
    std::string name;
    if (const std::int32_t t = m_pTokenView->GetCurSel(); t >= 0 && static_cast<std::uint32_t>(t) < old->GetNameCount())
        name = old->GetNameAt(static_cast<std::uint32_t>(t));
    const std::optional<std::pair<std::uint32_t, std::uint32_t>> shown = follow(name, m_pRefView->GetCurSel());

    CommitPlace();
    m_trail.ReplacePlaces([&](const ViewerPlace& place) -> std::optional<ViewerPlace> {
        if (place.file.GetDatabase() != old)
            return place; // a file of its own
        const auto file = freshFiles.find(place.file.GetPath());
        if (file == freshFiles.end())
            return std::nullopt; // a large database dropped the file
        ViewerPlace moved = place;
        moved.file = CViewedFile(fresh, file->second);
        const auto ref = follow(place.word, place.ref);
        moved.ref = ref ? static_cast<std::int32_t>(ref->second) : -1;
        return moved;
    });
    // Nothing may point into the old database once this returns.
    m_pViewer->SetFile(nullptr);
    m_pRefView->SetName(nullptr, 0);
    m_pBrowse = fresh;
    m_pHistory = &m_pDoc->GetHistory();
    // The cache may hold a changed file's old text under the same line starts.
    g_lineCache.Flush();

    m_pHistView->SetHistory(m_pHistory);
    m_pTokenView->SetDatabase(fresh);
    m_bReplaying = true; // the trail holds this place already
    UpdateTokenList();   // selects the first name, as after Add Files
    std::uint32_t n = 0;
    if (shown) {
        m_pTokenView->SelectToken(static_cast<std::int32_t>(shown->first), true);
        m_pRefView->SelectRef(static_cast<std::int32_t>(shown->second));
    } else if (!name.empty() && fresh->FindName(name, n)) {
        m_pTokenView->SelectToken(static_cast<std::int32_t>(n), true);
    }
    m_bReplaying = false;
    // The call graph's nodes are files of the old database: drawn again from the new one.
    if (m_pGraphView && m_pGraphView->isVisible())
        m_pGraphView->Reload();
    if (CSourceWatcher* watcher = CSourceWatcher::Of(m_pDoc))
        watcher->Rearm();
}
