/*
 * Translates between the text offsets a screen reader uses and the viewer's cells of line and
 * column. Each query that needs offsets or text builds a fresh PageText from the rows now on
 * screen, converts through it and adds or subtracts the grid's top line. Nothing is kept between
 * calls, so an offset holds only until the view scrolls or its text changes. Changes to the caret
 * or the selection go through FileViewer::Select, which may itself scroll.
 */
#include "viewer/CViewerAccessible.h"

#include "viewer/FileViewer.h"
#include "viewer/SourceLine.h"

#include <QAccessible>

#include <algorithm>

namespace {

/// The rows on screen and the offsets where each begins in their joined
/// text. Offsets count UTF-16 units of that text; cells count columns (a tab
/// is several, a wide character two).
struct PageText {
    std::vector<QString> rows;
    std::vector<std::vector<int>> offsets; ///< per row: the offset in the row of each column, and of its end
    std::vector<int> starts; ///< one more than rows: the end of the text

    // Rows "ab" and "c" give starts {0, 3, 4} and offsets {0, 1, 2} and {0, 1}. The second cell of
    // a wide character adds no text but still gets an entry, so that offsets can be indexed by
    // column.
    explicit PageText(FileViewer& viewer)
    {
        int at = 0;
        for (const sourceline::ShownLine& line : viewer.ShownCells()) {
            std::vector<int> cols;
            QString row;
            for (char32_t c : line.cells) {
                cols.push_back(static_cast<int>(row.size()));
                if (c != sourceline::WIDE_TAIL)
                    row += QString::fromUcs4(&c, 1);
            }
            cols.push_back(static_cast<int>(row.size()));
            starts.push_back(at);
            at += static_cast<int>(row.size()) + 1; // the line feed after it
            rows.push_back(row);
            offsets.push_back(std::move(cols));
        }
        // The loop counted a line feed after the last row too, which Joined does not write. With
        // no rows the end is 0, not -1.
        starts.push_back(std::max(at - 1, 0));
    }
    QString Joined() const
    {
        QString text;
        for (std::size_t r = 0; r < rows.size(); ++r)
            text += (r ? QStringLiteral("\n") : QString()) + rows[r];
        return text;
    }
    /// Offset of a cell given as row (from the top row) and column (from the line's start).
    int OffsetOf(std::int32_t row, std::int32_t col) const
    {
        // Cells off the page are clamped: above it to offset 0, below it to the end of the text,
        // past a row's end to that row's end.
        if (rows.empty() || row < 0)
            return 0;
        if (row >= static_cast<std::int32_t>(rows.size()))
            return starts.back();
        const auto r = static_cast<std::size_t>(row);
        const std::vector<int>& cols = offsets[r];
        return starts[r] + cols[static_cast<std::size_t>(std::clamp<int>(col, 0, static_cast<int>(cols.size()) - 1))];
    }
    /// Row and column of an offset (the first column at or past it).
    std::pair<std::int32_t, std::int32_t> CellOf(int offset) const
    {
        std::size_t r = 0;
        // The last entry of starts is the end of the text, not a row, so the search stops one
        // short of it. In "ab\nc" offset 2, the line feed, is column 2 of row 0, and offset 3
        // begins row 1.
        while (r + 1 < rows.size() && starts[r + 1] <= offset)
            ++r;
        if (rows.empty())
            return {0, std::max(offset, 0)};
        const int inRow = std::max(offset - starts[r], 0);
        const std::vector<int>& cols = offsets[r];
        const auto it = std::lower_bound(cols.begin(), cols.end(), inRow);
        // Only an offset past the whole text gets beyond the last entry; it counts on as if one
        // unit were one column. With "c" as last row starting at 3, offset 6 is 3 units in and
        // gives column 2 - 1 + (3 - 1) = 3.
        const auto col = it == cols.end() ? static_cast<std::int32_t>(cols.size()) - 1 + (inRow - cols.back())
                                          : static_cast<std::int32_t>(it - cols.begin());
        return {static_cast<std::int32_t>(r), col};
    }
};

// Qt asks the installed factories by class name; a null answer leaves the object to the others.
QAccessibleInterface* ViewerFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("FileViewer") && object && object->isWidgetType())
        return new CViewerAccessible(static_cast<FileViewer*>(object));
    return nullptr;
}

} // namespace

void InstallViewerAccessibility()
{
    // The initialiser of a local static runs once, so the constructor of each FileViewer can call
    // this.
    static const bool installed = [] {
        QAccessible::installFactory(ViewerFactory);
        return true;
    }();
    (void)installed;
}

CViewerAccessible::CViewerAccessible(FileViewer* viewer) : QAccessibleWidget(viewer, QAccessible::EditableText) {}

FileViewer* CViewerAccessible::Viewer() const
{
    // The cast holds because the constructor accepts only a FileViewer.
    return static_cast<FileViewer*>(widget());
}

void* CViewerAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The caller casts the void pointer straight back to the text interface, so it must point to
    // that base and not to the start of the object. FileViewer::OnCaretMoved uses the result
    // without a null check.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString CViewerAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name: return QStringLiteral("Source viewer");
    case QAccessible::Description: return Viewer()->HeaderText();
    case QAccessible::Value: return PageText(*Viewer()).Joined();
    default: return QAccessibleWidget::text(t);
    }
}

void CViewerAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    GridCell a{}, b{};
    if (selectionIndex != 0 || !Viewer()->SelectionCells(a, b))
        return;
    // An end that lies off the page is clamped by OffsetOf: if the selection begins above the top
    // row, it is reported from offset 0.
    const PageText page(*Viewer());
    const std::int32_t top = Viewer()->Grid().TopLine();
    *startOffset = page.OffsetOf(a.line - top, a.col);
    *endOffset = page.OffsetOf(b.line - top, b.col);
}

int CViewerAccessible::selectionCount() const
{
    return Viewer()->HasSelection() ? 1 : 0;
}

void CViewerAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

// An anchor equal to the caret counts as no selection. There is at most one, so the index is
// ignored.
void CViewerAccessible::removeSelection(int)
{
    const GridCell caret = Viewer()->CaretCell();
    Viewer()->Select(caret.col, caret.line, caret.col, caret.line);
}

void CViewerAccessible::setSelection(int, int startOffset, int endOffset)
{
    // Both ends are converted before Select is called, since it may scroll and change the top
    // line. The caret lands on the end offset, the anchor on the start; a reversed pair is
    // allowed, as SelectionCells puts them in order.
    const PageText page(*Viewer());
    const std::int32_t top = Viewer()->Grid().TopLine();
    const auto [r0, c0] = page.CellOf(startOffset);
    const auto [r1, c1] = page.CellOf(endOffset);
    Viewer()->Select(c0, top + r0, c1, top + r1);
}

int CViewerAccessible::cursorPosition() const
{
    const PageText page(*Viewer());
    // CaretRow already counts from the top row, so the top line is not subtracted here.
    return page.OffsetOf(Viewer()->Grid().CaretRow(), Viewer()->CaretCell().col);
}

void CViewerAccessible::setCursorPosition(int position)
{
    const PageText page(*Viewer());
    const auto [row, col] = page.CellOf(position);
    const std::int32_t line = Viewer()->Grid().TopLine() + row;
    // Both ends on one cell move the caret and leave nothing selected.
    Viewer()->Select(col, line, col, line);
}

QString CViewerAccessible::text(int startOffset, int endOffset) const
{
    // QString::mid takes a negative length as "to the end", so a reversed range is cut to length
    // 0.
    return PageText(*Viewer()).Joined().mid(startOffset, std::max(endOffset - startOffset, 0));
}

int CViewerAccessible::characterCount() const
{
    return static_cast<int>(PageText(*Viewer()).Joined().size());
}

QRect CViewerAccessible::characterRect(int offset) const
{
    const PageText page(*Viewer());
    const auto [row, col] = page.CellOf(offset);
    const CTextGrid& grid = Viewer()->Grid();
    // With the view scrolled to column 10 and cells 8 pixels wide, column 14 lies at x = 32. A
    // column left of the edge gives a negative x.
    const QPoint topLeft((col - grid.LeftCol()) * grid.CharWidth(), row * grid.LineHeight());
    return QRect(Viewer()->viewport()->mapToGlobal(topLeft), QSize(grid.CharWidth(), grid.LineHeight()));
}

int CViewerAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint local = Viewer()->viewport()->mapFromGlobal(point);
    const GridCell cell = Viewer()->PointToCell(local.x(), local.y());
    return PageText(*Viewer()).OffsetOf(cell.line - Viewer()->Grid().TopLine(), cell.col);
}

// The offset already refers to the page on screen, so it is chiefly a column that may need
// bringing into view. The caret moves there and a selection is dropped.
void CViewerAccessible::scrollToSubstring(int startIndex, int)
{
    setCursorPosition(startIndex);
}

QString CViewerAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}
