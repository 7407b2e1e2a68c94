/*
 * Shows the texts of a history as list rows, with row k standing for entry k. Selecting a row
 * passes its index to the frame, and deleting goes through the frame or, without one, straight to
 * the history. Either kind of change to the rows ends in a full rebuild that restores a selection
 * by row number.
 */
#include "lists/CHistListView.h"

#include "lists/CPaneHost.h"
#include "platform/qt/SourceString.h"
#include "store/CHistoryList.h"

#include <QKeyEvent>
#include <QStringListModel>

// ---- CHistListBox -----------------------------------------------------------

CHistListBox::CHistListBox(CHistListView* view) : CListBox(true, view), m_pView(view) {}

void CHistListBox::OnRButtonUp()
{
    // The right button does not select: the entry removed is the one selected
    // before the click, wherever the click lands.
    m_pView->DeleteSelected();
}

void CHistListBox::keyReleaseEvent(QKeyEvent* event)
{
    // Holding the key down sends auto-repeat releases too; skipping them gives one removal per key
    // press.
    if (event->key() == Qt::Key_Delete && !event->isAutoRepeat())
        m_pView->DeleteSelected();
    CListBox::keyReleaseEvent(event);
}

// ---- CHistListView ----------------------------------------------------------

CHistListView::CHistListView(QWidget* parent)
    : QWidget(parent), m_pModel(new QStringListModel(this)), m_list(this)
{
    PlaceListInPane(this, m_list, m_pModel, QStringLiteral("History list"));
    connect(&m_list, &CListBox::selChange, this, &CHistListView::OnSelChange);
}

void CHistListView::SetFrame(CPaneHost* frame)
{
    m_pFrame = frame;
    m_list.SetFrame(frame);
}

void CHistListView::SetHistory(CHistoryList* history)
{
    m_pHistory = history;
    Refill();
}

void CHistListView::Rebuild(std::int16_t select)
{
    QStringList texts;
    if (m_pHistory) {
        texts.reserve(m_pHistory->GetCount());
        for (std::int16_t k = 0; k < m_pHistory->GetCount(); ++k)
            texts << SourceString(m_pHistory->GetText(k));
    }
    // The new string list resets the model and drops the selection, so callers work out the row to
    // select beforehand. SetCurSel emits no selChange, so a rebuild recalls nothing.
    m_pModel->setStringList(texts);
    m_list.SetCurSel(select); // out of range: no selection
}

void CHistListView::Refill()
{
    Rebuild(GetCurSel());
}

void CHistListView::OnEntryRemoved(std::int16_t k)
{
    // The rows are still the old ones here: with row 4 selected and entry 2 removed, row 3 is
    // selected afterwards.
    const std::int16_t selected = GetCurSel();
    if (selected == k)
        Rebuild(-1);
    else
        Rebuild(selected > k ? selected - 1 : selected);
}

void CHistListView::OnSelChange()
{
    const std::int16_t k = GetCurSel();
    if (m_list.GetCount() > 0 && k >= 0 && m_pFrame)
        m_pFrame->GoToHistoryEntry(k);
}

void CHistListView::DeleteSelected()
{
    const std::int16_t k = GetCurSel();
    if (k < 0)
        return;
    if (m_pFrame) {
        m_pFrame->RemoveHistoryEntry(k); // removes it here and in every window
    } else if (m_pHistory) {
        // The entry goes first, because the rebuild reads the texts back from the history.
        m_pHistory->RemoveEntry(k);
        OnEntryRemoved(k);
    }
}
