// The history list pane: the places the user chose to remember. Its items are
// the texts of the database's CHistoryList, so item k is entry k in every
// window of the database. Selecting an entry recalls it; a right click or the
// Delete key removes the selected one.
#pragma once

#include "lists/CListBox.h"
#include "platform/qt/CmdTarget.h"

#include <QWidget>

#include <cstdint>

class CHistListView;
class CHistoryList;
class CPaneHost;
class QStringListModel;

class CHistListBox : public CListBox {
    Q_OBJECT
public:
    explicit CHistListBox(CHistListView* view);

protected:
    void OnRButtonUp() override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    CHistListView* m_pView;
};

class CHistListView : public QWidget, public CCmdTarget {
    Q_OBJECT
public:
    explicit CHistListView(QWidget* parent = nullptr);

    void SetFrame(CPaneHost* frame);
    /// The history shown (null: none); refills at once.
    void SetHistory(CHistoryList* history);
    /// Rebuilds the items from the history's entries; the selected item stays
    /// selected when it still exists.
    void Refill();
    /// Entry k was removed: rebuilds, and the selection follows its entry
    /// (none when it was entry k).
    void OnEntryRemoved(std::int16_t k);
    /// Recalls the selected entry.
    void OnSelChange();
    /// Removes the selected entry (nothing when none is selected).
    void DeleteSelected();
    std::int16_t GetCurSel() const { return m_list.GetCurSel(); }
    void SetListFont(const QFont* font) { m_list.SetListFont(font); }

    CHistListBox& ListBox() { return m_list; }

private:
    /// Rebuilds the items and selects item select (out of range: none).
    void Rebuild(std::int16_t select);

    QStringListModel* m_pModel;
    CHistListBox m_list;
    CHistoryList* m_pHistory = nullptr; ///< the database's; not owned
    CPaneHost* m_pFrame = nullptr;
};
