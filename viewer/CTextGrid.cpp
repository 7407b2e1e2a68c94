/*
 * Turns keys, clicks and scroll-bar requests into a scroll position and a caret cell, then has the
 * surface show them. OnKey, OnScroll and OnClick work out targets; ScrollToLine, ScrollToColumn
 * and SetCaret store them. Those three call each other: a scroll ends by placing the caret, and a
 * caret past an edge scrolls. SetMetrics must come before OnSize, whose page sizes limit vertical
 * scrolling and the caret.
 */
#include "viewer/CTextGrid.h"

#include <algorithm>

void CTextGrid::ScrollToLine(std::int32_t n)
{
    HideCaret();
    // Page Up on the first page and Page Down on the last move the caret instead.
    if (n == -m_nPageLines)
        m_nCaretRow = 0;
    // On the last page of 100 lines with 11 page rows, Page Down asks for 90 + 11 = 101, and the
    // caret goes to row 9.
    if (n == m_nLineCount + 1)
        m_nCaretRow = m_nPageLines - 2;
    if (n > m_nLineCount - m_nPageLines)
        n = m_nLineCount - m_nPageLines + 1;
    n = std::max(n, 0);

    const std::int32_t old = m_nTopLine;
    // Stored before the surface is called, because UpdateNow paints at once and must see the new
    // top.
    m_nTopLine = n;
    if (m_pSurface) {
        m_pSurface->ScrollPixels(0, (old - n) * m_nLineHeight);
        m_pSurface->SetScrollPos(true, n);
        m_pSurface->UpdateNow();
    }
    SetCaret(m_nCaretCol, m_nCaretRow);
    ShowCaret();
}

void CTextGrid::ScrollToColumn(std::int32_t n)
{
    HideCaret();
    n = std::max(n, 0);
    const std::int32_t old = m_nLeftCol;
    m_nLeftCol = n;
    if (m_pSurface) {
        m_pSurface->ScrollPixels((old - n) * m_nCharWidth, 0);
        m_pSurface->SetScrollPos(false, n);
        m_pSurface->UpdateNow();
    }
    SetCaret(m_nCaretCol, m_nCaretRow);
    ShowCaret();
}

void CTextGrid::SetCaret(std::int32_t col, std::int32_t row)
{
    // The nested scrolls place the caret at the old stored cell. That cell is
    // brought inside the window first (a shrunken window, or one not laid out
    // yet, with no full row or column), so a nested call never scrolls again:
    // otherwise the scrolls would call each other without end.
    const std::int32_t lastCol = std::max(m_nPageCols - 2, 0);
    const std::int32_t lastRow = std::max(m_nPageLines - 2, 0);
    m_nCaretCol = std::clamp(m_nCaretCol, 0, lastCol);
    m_nCaretRow = std::clamp(m_nCaretRow, 0, lastRow);
    if (col < 0) {
        ScrollToColumn(m_nLeftCol - 1);
        col = 0;
    }
    if (col > lastCol) {
        col = lastCol;
        ScrollToColumn(m_nLeftCol + 1);
    }
    if (row < 0) {
        row = 0;
        ScrollToLine(m_nTopLine - 1);
    }
    if (row > lastRow) {
        row = lastRow;
        ScrollToLine(m_nTopLine + 1);
    }
    // Stored after the scrolls, since a nested call has written the old cell here.
    m_nCaretCol = col;
    m_nCaretRow = row;
    if (m_pSurface)
        m_pSurface->PlaceCaret(col * m_nCharWidth, row * m_nLineHeight);
}

void CTextGrid::OnScroll(bool vertical, int code, std::int32_t thumb, std::int32_t pos, std::int32_t max)
{
    if (max <= 0)
        return;
    // A horizontal page is a fifth of the window: 16 columns when 81 fit.
    const std::int32_t page = vertical ? m_nPageLines : m_nPageCols / 5;
    std::int32_t next;
    switch (code) {
    case SB_LINEUP: next = pos - 1; break;
    case SB_LINEDOWN: next = pos + 1; break;
    case SB_PAGEUP: next = pos - page; break;
    case SB_PAGEDOWN: next = pos + page; break;
    case SB_THUMBTRACK: next = thumb; break;
    case SB_TOP: next = 0; break;
    case SB_BOTTOM: next = max; break;
    default: return;
    }
    next = std::clamp(next, 0, max);
    if (next == pos)
        return;
    if (vertical)
        ScrollToLine(next);
    else
        ScrollToColumn(next);
}

void CTextGrid::OnKey(GridKey key, bool ctrl)
{
    // Each key may set any of the four; what is not set stays.
    bool setTop = false, setLeft = false, setCol = false, setRow = false;
    std::int32_t top = m_nTopLine, left = m_nLeftCol, col = m_nCaretCol, row = m_nCaretRow;
    auto newTop = [&](std::int32_t v) { top = v; setTop = true; };
    auto newLeft = [&](std::int32_t v) { left = v; setLeft = true; };
    auto newCol = [&](std::int32_t v) { col = v; setCol = true; };
    auto newRow = [&](std::int32_t v) { row = v; setRow = true; };

    switch (key) {
    // Passed on unlimited: ScrollToLine recognises Page Up on the first page by this exact
    // negative value.
    case GridKey::PageUp: ctrl ? newLeft(m_nLeftCol - m_nPageCols) : newTop(m_nTopLine - m_nPageLines); break;
    case GridKey::PageDown: ctrl ? newLeft(m_nLeftCol + m_nPageCols) : newTop(m_nTopLine + m_nPageLines); break;
    case GridKey::End:
        if (ctrl)
            newTop(m_nLineCount);
        else {
            // End goes to a fixed place, whatever the line's length. With 81 page columns the left
            // edge becomes 81, then SetCaret finds 81 beyond column 79 and scrolls once more, to
            // 82.
            newLeft(m_nPageCols);
            newCol(m_nPageCols);
        }
        break;
    case GridKey::Home:
        if (ctrl)
            newTop(0);
        else {
            newLeft(0);
            newCol(0);
        }
        break;
    case GridKey::Left: ctrl ? newLeft(m_nLeftCol - 1) : newCol(m_nCaretCol - 1); break;
    case GridKey::Up: ctrl ? newTop(m_nTopLine - 1) : newRow(m_nCaretRow - 1); break;
    case GridKey::Right: ctrl ? newLeft(m_nLeftCol + 1) : newCol(m_nCaretCol + 1); break;
    case GridKey::Down: ctrl ? newTop(m_nTopLine + 1) : newRow(m_nCaretRow + 1); break;
    }

    if (setTop)
        ScrollToLine(top);
    if (setLeft)
        ScrollToColumn(left);
    // The scrolls above may have changed the caret cell, so a coordinate the key did not set is
    // read again here.
    if (setCol || setRow)
        SetCaret(setCol ? col : m_nCaretCol, setRow ? row : m_nCaretRow);
}

void CTextGrid::OnClick(int x, int y)
{
    if (m_nCharWidth <= 0 || m_nLineHeight <= 0)
        return; // no font measured yet: there are no cells
    // A click on the cut bottom row lies one past the last full row, so the text scrolls by one
    // line.
    SetCaret(x / m_nCharWidth, y / m_nLineHeight);
}

void CTextGrid::OnSize(int width, int height)
{
    if (m_nCharWidth <= 0 || m_nLineHeight <= 0)
        return;
    // The extra one counts the cut row: 165 pixels of 16-pixel rows give 11, of which 10 are full.
    m_nPageLines = height / m_nLineHeight + 1;
    m_nPageCols = width / m_nCharWidth + 1;
}

// Leaves the page sizes as they were; OnSize has to follow.
void CTextGrid::SetMetrics(int lineHeight, int charWidth)
{
    m_nLineHeight = lineHeight;
    m_nCharWidth = charWidth;
}

GridCell CTextGrid::PointToCell(int x, int y) const
{
    if (m_nCharWidth <= 0 || m_nLineHeight <= 0)
        return {m_nLeftCol, m_nTopLine};
    // Not limited to the text: the line may lie past the last one, so callers must check it.
    return {x / m_nCharWidth + m_nLeftCol, y / m_nLineHeight + m_nTopLine};
}
