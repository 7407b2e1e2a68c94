// The token list pane: every token of the database in sort order, one line
// each (name and reference count), with the typed incremental search. Selecting
// a token shows its references through the child window. It reads either kind
// of database through the browsing interface; positions are 32-bit.
#pragma once

#include "lists/CListBox.h"
#include "lists/CPaneHost.h"
#include "platform/qt/CmdTarget.h"

#include <QWidget>

#include <cstdint>

class CTokenListModel;
class CTokenListView;
class CBrowsableDatabase;

/// The list box of the token list: one row per token, drawn from the database.
/// Letters, digits and '_' extend the shared search buffer; it answers Help On
/// Current Item (Alt+F1) with the selected token's name.
class CTokenListBox : public CListBox, public CCmdTarget {
    Q_OBJECT
public:
    explicit CTokenListBox(CTokenListView* view);

    void SetDatabase(const CBrowsableDatabase* database) { m_pDatabase = database; }
    /// The whole name and count when the row cuts the name (or the pane the row).
    QString ItemToolTip(int i) const override;

    bool OnCommand(int id) override;
    bool Handles(int id) const override;

protected:
    bool OnChar(int ch, bool shift) override;
    void OnRButtonUp() override;
    /// Leaving the list ends the typed search: its message gives way to "Ready".
    void focusOutEvent(QFocusEvent* event) override;

private:
    const CBrowsableDatabase* m_pDatabase = nullptr; ///< same as the view's
    CTokenListView* m_pView;              ///< the view holding this list box
    bool m_bSearchMessage = false;        ///< the status line shows a message of the typed search
};

class CTokenListView : public QWidget, public CCmdTarget {
    Q_OBJECT
public:
    explicit CTokenListView(QWidget* parent = nullptr);
    ~CTokenListView() override;

    /// The database shown (not owned; null: none). FillList shows its names.
    void SetDatabase(const CBrowsableDatabase* database);
    void SetFrame(CPaneHost* frame);
    /// Rebuilds the list from the database, selects item 0 and notifies.
    void FillList();
    /// Shows the selected token's references (nothing without tokens or selection).
    void OnSelChange();
    /// Selects name position i (out of range: no selection); notify shows its references.
    void SelectToken(std::int32_t i, bool notify);
    /// The selected name's position; -1 when none.
    std::int32_t GetCurSel() const { return m_list.GetCurSel(); }
    /// Searches text: exact, or the first token not less than text when
    /// partial (a binary search of the database: LowerBound); step says
    /// whether the choice revises the one a typed search made before it.
    void Find(const char* text, bool partial, CPaneHost::Step step = CPaneHost::Step::New);
    void SetListFont(const QFont* font) { m_list.SetListFont(font); }

    CTokenListBox& ListBox() { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    /// The host shows the selected token's references.
    void ShowChosen(CPaneHost::Step step);

    CTokenListModel* m_pModel;
    CTokenListBox m_list;
    const CBrowsableDatabase* m_pDatabase = nullptr;
    CPaneHost* m_pFrame = nullptr;
    bool m_bInitialUpdateDone = false;
};
