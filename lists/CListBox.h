// The list box the three list panes are built on: a single-selection QListView
// that behaves like the platform's list box the panes were written against.
//
// - selChange() is the selection-change notification: it is sent when the user
//   moves the selection (keys, clicks), never for SetCurSel.
// - Characters reach OnChar (Tab and Shift+Tab included: they do not move the
//   focus by themselves); keys without a character keep the view's handling.
// - The right button never selects; its release reaches OnRButtonUp.
// - Items are one line of the pane's font high; the font is the one last given
//   to SetListFont and is read at every paint.
// - Row i is at i line heights, the width of the pane; the view scrolls by
//   rows. Its geometry is this arithmetic, not QListView's layout, which
//   visits every row (seconds for the millions of names of a large
//   database): showing, scrolling and selecting cost the same for any count.
#pragma once

#include <QListView>

#include <cstdint>

class CListLineDelegate;
class CPaneHost;
class QAbstractItemModel;

class CListBox : public QListView {
    Q_OBJECT
public:
    /// highlightRow: the selection colour fills the whole row (a plain list
    /// box) rather than the text only (the owner-drawn token list).
    explicit CListBox(bool highlightRow, QWidget* parent = nullptr);
    ~CListBox() override;

    void SetFrame(CPaneHost* frame) { m_pFrame = frame; }

    /// Items and positions are 32-bit: a large database's lists go past 32767.
    std::int32_t GetCount() const;
    /// The selected item, -1 when none.
    std::int32_t GetCurSel() const;
    /// Selects item i and scrolls it into view, without notification; an i
    /// outside the items clears the selection.
    void SetCurSel(std::int32_t i);
    /// Uses *font (kept, not copied) for drawing and item height; null keeps
    /// the current one.
    void SetListFont(const QFont* font);
    /// The text of row i as shown; empty outside the rows.
    QString ItemText(int i) const;
    /// The tool tip of row i: its whole text when the pane cuts it; empty: none.
    virtual QString ItemToolTip(int i) const;

signals:
    void selChange();

protected:
    /// One character typed into the list (ASCII code; Tab 9, Enter 13,
    /// Backspace 8, Escape 27; 0x80 for a character outside ASCII).
    /// Returns true when the character goes on to the default handling.
    virtual bool OnChar(int ch, bool shift);
    virtual void OnRButtonUp() {}
    /// Tab and Shift+Tab to the child window's pane order.
    void MovePane(bool shift);

    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void paintEvent(QPaintEvent* event) override;

    // ---- geometry: rows of one line -------------------------------------
public:
    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void verticalScrollbarValueChanged(int value) override;
    void horizontalScrollbarValueChanged(int value) override;
    void resizeEvent(QResizeEvent* event) override;

    CPaneHost* m_pFrame = nullptr; ///< the child window; null until set

private:
    void ApplyFont();
    int RowHeight() const;    ///< pixels; at least 1
    int TopRow() const;       ///< the row at the top of the pane
    int PageRows() const;     ///< rows wholly in the pane; at least 1

    CListLineDelegate* m_pDelegate;
    const QFont* m_pListFont = nullptr; ///< the font given to SetListFont; read at every paint
    QFont m_laidOutFont;                ///< the value of *m_pListFont the items were last laid out for
    bool m_bQuiet = false; ///< inside SetCurSel: no notification
};

/// Makes list show model and fill pane edge to edge, the pane passing its
/// focus on to the list, drawn with the shared viewer font: the common set-up
/// of the three list panes; name is what a screen reader calls the list.
void PlaceListInPane(QWidget* pane, CListBox& list, QAbstractItemModel* model, const QString& name);
