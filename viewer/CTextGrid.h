// The character grid behind the scrolling text view: scroll position, page
// sizes, caret cell and the moves of keys, clicks and scroll bars, as plain
// arithmetic. It knows no window: every visible effect of a move goes to a
// CGridSurface, which the widget implements (and tests may fake).
//
// Lines and columns are 32-bit: a reference can name line 65535 and a file
// may be longer still, which 16-bit signed fields could not reach.
#pragma once

#include <cstdint>

/// What a move of the grid does to the window showing it.
class CGridSurface {
public:
    virtual ~CGridSurface() = default;
    virtual void HideCaret() = 0;             ///< nests: one ShowCaret per HideCaret
    virtual void ShowCaret() = 0;
    virtual void PlaceCaret(int x, int y) = 0; ///< caret's top-left pixel in the window
    /// Moves the pixels on screen by (dx, dy) and marks the uncovered strip dirty.
    virtual void ScrollPixels(int dx, int dy) = 0;
    /// Sets a scroll bar's position (the bar limits it to its range).
    virtual void SetScrollPos(bool vertical, std::int32_t pos) = 0;
    /// Paints what is dirty before returning.
    virtual void UpdateNow() = 0;
};

/// Scroll-bar request codes (the numbering of the old scroll-bar messages).
enum ScrollCode : int {
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_BOTTOM = 7,
    SB_ENDSCROLL = 8,
};

/// The eight keys the grid moves with.
enum class GridKey { PageUp, PageDown, End, Home, Left, Up, Right, Down };

struct GridCell {
    std::int32_t col; ///< text column (scroll position included)
    std::int32_t line; ///< text line, from 0
};

class CTextGrid {
public:
    explicit CTextGrid(CGridSurface* surface = nullptr) : m_pSurface(surface) {}

    /// Makes line n the top row (limited to the last page and to 0).
    void ScrollToLine(std::int32_t n);
    /// Makes column n the left edge (at least 0, no upper limit).
    void ScrollToColumn(std::int32_t n);
    /// Puts the caret on a window cell; one step past an edge scrolls by one.
    void SetCaret(std::int32_t col, std::int32_t row);

    /// A scroll-bar request; pos and max are the bar's position and range maximum.
    void OnScroll(bool vertical, int code, std::int32_t thumb, std::int32_t pos, std::int32_t max);
    void OnKey(GridKey key, bool ctrl);
    /// A button press at a window pixel: the caret goes to that cell.
    void OnClick(int x, int y);
    /// The window's client size changed: recompute the page sizes.
    void OnSize(int width, int height);
    /// Cell size in pixels (font height and average character width).
    void SetMetrics(int lineHeight, int charWidth);

    /// The text cell under a window pixel.
    GridCell PointToCell(int x, int y) const;
    /// The caret's cell in the text.
    GridCell CaretCell() const { return {m_nLeftCol + m_nCaretCol, m_nTopLine + m_nCaretRow}; }
    /// Top pixel of line's row (may lie outside the window).
    int LineTop(std::int32_t line) const { return (line - m_nTopLine) * m_nLineHeight; }

    void SetLineCount(std::int32_t n) { m_nLineCount = n; }
    void SetColCount(std::int32_t n) { m_nColCount = n; }

    std::int32_t TopLine() const { return m_nTopLine; }
    std::int32_t LeftCol() const { return m_nLeftCol; }
    std::int32_t LineCount() const { return m_nLineCount; }
    std::int32_t ColCount() const { return m_nColCount; }
    std::int32_t PageLines() const { return m_nPageLines; }
    std::int32_t PageCols() const { return m_nPageCols; }
    int LineHeight() const { return m_nLineHeight; }
    int CharWidth() const { return m_nCharWidth; }
    std::int32_t CaretCol() const { return m_nCaretCol; }
    std::int32_t CaretRow() const { return m_nCaretRow; }

private:
    void HideCaret() { if (m_pSurface) m_pSurface->HideCaret(); }
    void ShowCaret() { if (m_pSurface) m_pSurface->ShowCaret(); }

    CGridSurface* m_pSurface;          ///< not owned; null: arithmetic only
    std::int32_t m_nTopLine = 0;       ///< line in the top row; the vertical scroll position
    std::int32_t m_nLeftCol = 0;       ///< column at the left edge; the horizontal scroll position
    std::int32_t m_nLineCount = 32000; ///< vertical scroll range is 0 .. this
    std::int32_t m_nColCount = 512;    ///< horizontal scroll range is 0 .. this
    std::int32_t m_nPageLines = 0;     ///< rows in the window, the last one possibly cut
    std::int32_t m_nPageCols = 0;      ///< columns in the window, the last one possibly cut
    int m_nLineHeight = 0;             ///< pixels per row
    int m_nCharWidth = 0;              ///< pixels per column
    std::int32_t m_nCaretCol = 0;      ///< caret column from the window's left edge
    std::int32_t m_nCaretRow = 0;      ///< caret row from the window's top row
};
