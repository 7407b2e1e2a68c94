// The reference list pane: the file and line of every reference of the token
// selected in the token list, in recording order. Selecting one shows it in
// the viewer through the child window.
#pragma once

#include "lists/CListBox.h"
#include "platform/qt/CmdTarget.h"

#include <QWidget>

#include <cstdint>

class CRefList;
class CSplitter;
class CRefListModel;

/// Enter and a right click add the current place to the history; other
/// characters select the next item beginning with them.
class CRefListBox : public CListBox {
    Q_OBJECT
public:
    explicit CRefListBox(QWidget* parent = nullptr) : CListBox(true, parent) {}
    /// The reference's full path and line.
    QString ItemToolTip(int i) const override;

protected:
    bool OnChar(int ch, bool shift) override;
    void OnRButtonUp() override;
};

class CRefListView : public QWidget, public CCmdTarget {
    Q_OBJECT
public:
    explicit CRefListView(QWidget* parent = nullptr);

    void SetFrame(CSplitter* frame);
    /// Shows list (null: empty), selects item 0 and notifies.
    void SetRefList(CRefList* list);
    /// Shows the selected reference in the viewer.
    void OnSelChange();
    void SelectRef(std::int16_t j);
    std::int16_t GetCurSel() const { return m_list.GetCurSel(); }
    void SetListFont(const QFont* font) { m_list.SetListFont(font); }
    /// Row j as shown, then the file's full path ("FILE : LINE  PATH"); empty outside the rows.
    QString LineWithPath(int j) const;
    /// "PATH : LINE" of reference j (line from 1); empty outside the rows.
    QString FullPlace(int j) const;

    CRefListBox& ListBox() { return m_list; }

private:
    CRefListModel* m_pModel;
    CRefListBox m_list;
    CRefList* m_pRefList = nullptr; ///< belongs to its token in the database
    CSplitter* m_pFrame = nullptr;
};
