// The Refresh command of the child window, and what every window of the
// document does when a refresh replaced its database: it lets go of the old
// one (the lists, the viewer and the back-and-forward trail hold pointers into
// it) and shows the new one at the place it showed, where that place remains.
#include "shell/CSplitter.h"

#include "lists/CHistListView.h"
#include "lists/CRefListView.h"
#include "lists/CTokenListView.h"
#include "shell/CSourceWatcher.h"
#include "store/CSourceFile.h"
#include "store/CVexlorDoc.h"
#include "store/CXRefDatabase.h"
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
    CXRefDatabase* const fresh = m_pDoc->GetDatabase();
    if (fresh == m_pDatabase)
        return;

    // The place shown, found again in the new database by name and order.
    std::optional<CRefPlace> shown;
    std::string tokenName;
    const std::int16_t t = m_pTokenView->GetCurSel();
    if (t >= 0 && t < m_pDatabase->GetCount()) {
        tokenName = m_pDatabase->GetToken(t)->GetName();
        const std::int16_t r = m_pRefView->GetCurSel();
        if (r >= 0 && r < m_pDatabase->GetToken(t)->GetRefCount())
            shown = RefPlaceOf(*m_pDatabase, t, r);
    }

    // Nothing may point into the old database once this returns.
    m_pViewer->SetFile(nullptr);
    m_pRefView->SetRefList(nullptr);
    // Files by path: a refreshed classic database keeps every file's position,
    // a large one drops the files that are gone.
    std::unordered_map<std::string_view, CSourceFile*> freshByPath;
    for (std::int16_t f = 0; f < fresh->GetFileCount(); ++f)
        freshByPath.emplace(fresh->GetFilePath(static_cast<std::uint32_t>(f)), fresh->GetFileTable()->GetFile(f));
    m_trail.ReplaceFiles([&](CSourceFile* file) -> CSourceFile* {
        const auto it = freshByPath.find(file->GetPath());
        return it == freshByPath.end() ? nullptr : it->second;
    });
    if (m_pendingPlace)
        m_pendingPlace.reset();
    m_pDatabase = fresh;
    m_pHistory = &fresh->GetHistory();
    // The cache may hold the old text of a changed file under the same line starts.
    g_lineCache.Flush();

    m_pHistView->SetHistory(m_pHistory);
    m_pTokenView->SetDatabase(fresh);
    m_bReplaying = true; // the trail already holds this place
    m_pTokenView->FillList();
    std::int16_t nt = 0;
    if (std::optional<std::pair<std::int16_t, std::int16_t>> found = shown ? FindRefPlace(*fresh, *shown) : std::nullopt) {
        m_pTokenView->SelectToken(found->first, true);
        m_pRefView->SelectRef(found->second);
    } else if (!tokenName.empty() && fresh->Search(tokenName.c_str(), nt)) {
        m_pTokenView->SelectToken(nt, true);
    }
    m_bReplaying = false;
    if (CSourceWatcher* watcher = CSourceWatcher::Of(m_pDoc))
        watcher->Rearm();
}
