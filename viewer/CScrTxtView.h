// The scrolling character-grid view: a thin widget over CTextGrid. It turns
// keys, clicks, resizes and scroll-bar actions into grid moves, carries out
// the grid's effects (pixels moved, scroll bars set, the block caret drawn)
// and leaves the rows to OnDraw, which a derived class replaces.
#pragma once

#include "platform/qt/CmdTarget.h"
#include "viewer/CTextGrid.h"

#include <QAbstractScrollArea>
#include <QRegion>

#include <cstdint>

class QFont;
class QPainter;

class CScrTxtView : public QAbstractScrollArea, public CCmdTarget, private CGridSurface {
    Q_OBJECT
public:
    explicit CScrTxtView(QWidget* parent = nullptr);
    ~CScrTxtView() override;

    /// Keeps font (not owned) and measures it; the page sizes follow the new cell size.
    void SetFont(const QFont* font);
    void ScrollToLine(std::int32_t line) { m_grid.ScrollToLine(line); }
    void ScrollToColumn(std::int32_t col) { m_grid.ScrollToColumn(col); }
    void SetCaret(std::int32_t col, std::int32_t row) { m_grid.SetCaret(col, row); }
    /// Marks the strip of one line for repainting.
    void InvalidateLine(std::int32_t line);
    /// Marks the whole text area for repainting at the next paint. Until then
    /// its pixels are stale, so scrolls neither move them nor paint at once.
    void InvalidateAll();
    GridCell PointToCell(int x, int y) const { return m_grid.PointToCell(x, y); }
    /// Both bars back to position 0 with the ranges of the line and column counts.
    void ResetScrollBars();

    const CTextGrid& Grid() const { return m_grid; }
    /// True while the caret is made (focus, window at least one cell).
    bool HasCaret() const { return m_bCaret; }
    /// True when the caret is drawn now.
    bool IsCaretShown() const { return m_bCaret && m_nCaretHide == 0; }

protected:
    /// Draws the rows; the painter is already shifted by the horizontal scroll.
    /// This one writes "Line %d" for each row.
    virtual void OnDraw(QPainter& painter);
    /// The font to measure with: the one given, else the widget's.
    const QFont& ViewFont() const;
    /// The font to draw with: ViewFont spaced so that every character takes
    /// exactly one cell (the font's own advance is rarely a whole pixel).
    QFont CellFont() const;

    void SetLineCount(std::int32_t n) { m_grid.SetLineCount(n); }
    void SetColCount(std::int32_t n) { m_grid.SetColCount(n); }
    /// Widens the horizontal range to n columns (the position stays).
    void WidenColCount(std::int32_t n);
    /// The viewport's size changed without a resize of the view (margins):
    /// the page sizes follow.
    void UpdatePageSize();
    /// Sets the horizontal bar's range from the column count and the columns in view.
    void UpdateHorzRange();
    /// After every placement of the caret (also the one that ends each scroll).
    virtual void OnCaretMoved() {}
    /// The cells took another size (a new font); may come during a paint.
    virtual void OnCellSizeChanged() {}

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    /// Scrolling is ours (ScrollPixels); the scroll area must not move anything.
    void scrollContentsBy(int dx, int dy) override;

    const QFont* m_pFont = nullptr; ///< not owned; null: the widget's font

private:
    void MeasureFont();
    void OnScrollAction(bool vertical, int action);
    QRect CaretRect() const;

    // CGridSurface
    void HideCaret() override;
    void ShowCaret() override;
    void PlaceCaret(int x, int y) override;
    void ScrollPixels(int dx, int dy) override;
    void SetScrollPos(bool vertical, std::int32_t pos) override;
    void UpdateNow() override;

    CTextGrid m_grid;
    QFont m_measuredFont;       ///< the value of ViewFont() the cells were last measured for
    QRegion m_uncovered;        ///< strips scrolled into view, painted by UpdateNow
    bool m_bAllInvalid = false; ///< InvalidateAll since the last paint: the whole area is due
    bool m_bCaret = false;      ///< a caret is made: set on focus when the window holds a cell
    int m_nCaretHide = 0;       ///< HideCaret calls not yet matched by ShowCaret
    int m_nCaretX = 0;          ///< caret's top-left pixel
    int m_nCaretY = 0;
    bool m_bVertBar = true;     ///< the view has a vertical scroll bar
    bool m_bHorzBar = true;     ///< the view has a horizontal scroll bar
};
