// The child window's history switchboard: adding the current place, recalling
// and removing entries. The texts live in the database's CHistoryList beside
// the entries, so every window of the document shows the same items: after a
// change this window refills its own pane and tells the document's other
// windows (HINT_HISTORY_CHANGED), which refill theirs.
#include "shell/CSplitter.h"

#include "lists/CHistListView.h"
#include "lists/CRefListView.h"
#include "lists/CTokenListView.h"
#include "store/CBrowsableDatabase.h"
#include "store/CVexlorDoc.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

/// The longest part of a history text: the name in the token part, and the
/// whole text before the reference part's file name is cut.
constexpr int HISTORY_TEXT_MAX = 80;

/// "NAME : COUNT : BASENAME : LINE". The reference part gets what is left of
/// HISTORY_TEXT_MAX, never less than nothing; a long name gives a longer text
/// rather than a text written past its buffer.
std::string HistoryText(const CBrowsableDatabase& database, std::uint32_t t, std::uint32_t r)
{
    char part[HISTORY_TEXT_MAX + 14]; // the formatters' stated need for max = 80
    database.FormatNameLine(t, part, HISTORY_TEXT_MAX);
    std::string text = part;
    text += " : ";
    const int room = std::max(0, HISTORY_TEXT_MAX - static_cast<int>(text.size()));
    database.FormatRefLine(database.GetRef(t, r), part, room);
    return text + part;
}

} // namespace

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
