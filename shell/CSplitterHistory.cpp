// The child window's history switchboard: adding the current place, recalling
// and removing entries. The texts live in the database's CHistoryList beside
// the entries, so every window of the document shows the same items: after a
// change this window refills its own pane and tells the document's other
// windows (HINT_HISTORY_CHANGED), which refill theirs.
#include "shell/CSplitter.h"

#include "lists/CHistListView.h"
#include "lists/CRefListView.h"
#include "lists/CTokenListView.h"
#include "platform/core/StatusText.h"
#include "store/CBrowsableDatabase.h"
#include "document/CVexlorDoc.h"
#include "document/HistoryCarry.h"

#include <algorithm>
#include <cstdint>
#include <string>

void CSplitter::AddToHistory()
{
    if (!m_pTokenView || !m_pRefView || !m_pHistory || !m_pBrowse)
        return;
    const std::int32_t t = m_pTokenView->GetCurSel();
    const std::int32_t r = m_pRefView->TokenRef();
    if (t < 0 || r < 0)
        return;
    const auto name = static_cast<std::uint32_t>(t);
    const auto ref = static_cast<std::uint32_t>(r);
    if (!m_pHistory->AddEntry(name, ref, HistoryText(*m_pBrowse, name, ref)))
        return; // the history is full: nothing was added
    if (m_pHistView)
        m_pHistView->Refill();
    if (m_pDoc)
        m_pDoc->UpdateAllViews(this, HINT_HISTORY_CHANGED);
}

void CSplitter::GoToHistoryEntry(std::int16_t k)
{
    if (!m_pHistory || k < 0 || k >= m_pHistory->GetCount() || !m_pTokenView || !m_pRefView)
        return;
    std::uint32_t t = 0;
    std::uint32_t r = 0;
    m_pHistory->GetEntry(k, t, r);
    if (m_pHistory->IsVanished(k)) {
        // A refresh took its place away; the lists stay where they are.
        SetStatusText("This place is gone since the files changed: " + m_pHistory->GetText(k));
        return;
    }
    RecordViewerPlace();
    // Positions past a list's rows select nothing there (SetCurSel).
    m_pTokenView->SelectToken(static_cast<std::int32_t>(std::min<std::uint32_t>(t, INT32_MAX)), true);
    m_pRefView->SelectRef(static_cast<std::int32_t>(std::min<std::uint32_t>(r, INT32_MAX)));
}

void CSplitter::RemoveHistoryEntry(std::int16_t k)
{
    if (!m_pHistory || k < 0 || k >= m_pHistory->GetCount())
        return;
    m_pHistory->RemoveEntry(k);
    if (m_pHistView)
        m_pHistView->OnEntryRemoved(k);
    if (m_pDoc)
        m_pDoc->UpdateAllViews(this, HINT_HISTORY_CHANGED);
}
