#include "viewer/FileViewer.h"

#include "platform/core/StatusText.h"
#include "platform/qt/SourceString.h"
#include "resources/CommandIds.h"
#include "scanner/IdentChars.h"
#include "scanner/LineClassifier.h"
#include "lists/CPaneHost.h"
#include "viewer/CLineCache.h"
#include "viewer/CViewerAccessible.h"
#include "viewer/FindInFile.h"
#include "viewer/ReadingSettings.h"
#include "viewer/SourceLine.h"

#include <QAccessible>
#include <QClipboard>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRawFont>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

/// Columns of the horizontal range before a wider line is seen.
constexpr std::int32_t FILE_COLUMNS = 100;
/// Lines read from the cache at once when a selection is copied.
constexpr std::int32_t COPY_CHUNK = 1000;

/// Colours of the lexeme classes, the marks and the selection, chosen for
/// the platform palette's base colour: one set for light backgrounds, one
/// for dark ones. Identifiers and plain text keep the palette's text colour.
struct LexPalette {
    QColor comment, literal, number, keyword, mark, selection;
};

LexPalette PaletteFor(const QPalette& platform)
{
    if (platform.color(QPalette::Base).lightness() >= 128)
        return {QColor(0x6A, 0x73, 0x7D), QColor(0xA3, 0x15, 0x15), QColor(0x09, 0x86, 0x58),
                QColor(0x00, 0x33, 0xB3), QColor(0xFF, 0xEB, 0x80), QColor(0xB3, 0xD4, 0xFC)};
    return {QColor(0x8B, 0x94, 0x9E), QColor(0xCE, 0x91, 0x78), QColor(0xB5, 0xCE, 0xA8),
            QColor(0x56, 0x9C, 0xD6), QColor(0x61, 0x55, 0x10), QColor(0x26, 0x4F, 0x78)};
}

/// The glyph of every character in one font: text is drawn as glyph runs
/// at the cells' positions, with no shaping, which is most of what drawing
/// text costs. Latin-1 characters are looked up once per font, others when
/// first drawn. A character the font has no glyph for is 0.
struct CellGlyphs {
    QFont font;
    QRawFont raw;
    std::array<quint32, 256> latin{};
    std::unordered_map<char32_t, quint32> other;

    void Prepare(const QFont& wanted)
    {
        if (raw.isValid() && font == wanted)
            return;
        font = wanted;
        raw = QRawFont::fromFont(wanted);
        other.clear();
        for (char32_t c = 0; c < 256; ++c)
            latin[c] = Lookup(c);
    }
    quint32 Lookup(char32_t c) const
    {
        const QList<quint32> glyphs = raw.isValid() ? raw.glyphIndexesForString(QString::fromUcs4(&c, 1)) : QList<quint32>();
        return glyphs.size() == 1 ? glyphs.front() : 0;
    }
    quint32 Of(char32_t c)
    {
        if (c < 256)
            return latin[c];
        const auto [it, added] = other.try_emplace(c, 0);
        if (added)
            it->second = Lookup(c);
        return it->second;
    }
};

/// Draws cells[from, to) with its first cell at x, baseline y: as one glyph
/// run, and each character the font has no glyph for as text in its own
/// cell (which finds another font).
void DrawCells(QPainter& painter, CellGlyphs& glyphs, const std::u32string& cells, std::int64_t from, std::int64_t to,
               int x, int y, int cell)
{
    glyphs.Prepare(painter.font());
    QList<quint32> indexes;
    QList<QPointF> positions;
    for (std::int64_t i = from; i < to; ++i) {
        const char32_t c = cells[static_cast<std::size_t>(i)];
        if (c == U' ' || c == sourceline::WIDE_TAIL)
            continue;
        const int left = x + static_cast<int>(i - from) * cell;
        if (const quint32 glyph = glyphs.Of(c)) {
            indexes.push_back(glyph);
            positions.push_back(QPointF(left, 0));
        } else {
            painter.drawText(left, y, QString::fromUcs4(&c, 1));
        }
    }
    if (indexes.isEmpty())
        return;
    QGlyphRun run;
    run.setRawFont(glyphs.raw);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    run.setUnderline(painter.font().underline());
    run.setStrikeOut(painter.font().strikeOut());
    painter.drawGlyphRun(QPointF(0, y), run);
}

/// The line-number gutter: drawn by its viewer.
class CLineNumberGutter : public QWidget {
public:
    explicit CLineNumberGutter(FileViewer* viewer) : QWidget(viewer), m_pViewer(viewer) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_pViewer->PaintGutter(painter);
    }

private:
    FileViewer* m_pViewer;
};

} // namespace

std::int16_t FileViewer::s_nViewers = 0;

QColor FileViewer::ClassColour(LexClass cls, const QPalette& platform)
{
    const LexPalette lex = PaletteFor(platform);
    switch (cls) {
    case LexClass::Comment: return lex.comment;
    case LexClass::Literal: return lex.literal;
    case LexClass::Number: return lex.number;
    case LexClass::Keyword:
    case LexClass::Directive: return lex.keyword; // a directive's words are the preprocessor's keywords
    default: return platform.color(QPalette::Text);
    }
}

QColor FileViewer::MarkColour(const QPalette& platform)
{
    return PaletteFor(platform).mark;
}

QColor FileViewer::SelectionColour(const QPalette& platform)
{
    return PaletteFor(platform).selection;
}

FileViewer::FileViewer(QWidget* parent) : CScrTxtView(parent)
{
    ++s_nViewers;
    InstallViewerAccessibility();
    m_nTabWidth = static_cast<std::int16_t>(g_reading.tabWidth);
    m_bLineNumbers = g_reading.lineNumbers;
    m_pHeader = new QLabel(this);
    m_pHeader->setObjectName(QStringLiteral("viewerHeader"));
    m_pHeader->setTextFormat(Qt::PlainText);
    m_pHeader->setIndent(4);
    m_pHeader->setAutoFillBackground(true);
    m_pHeader->setForegroundRole(QPalette::WindowText);
    m_pHeader->setBackgroundRole(QPalette::Window);
    m_pGutter = new CLineNumberGutter(this);
    m_pGutter->setObjectName(QStringLiteral("lineNumbers"));
    m_pGutter->setAutoFillBackground(true);
    m_pGutter->setBackgroundRole(QPalette::Window);
    LayOutMargins();
}

FileViewer::~FileViewer()
{
    if (--s_nViewers <= 0)
        g_lineCache.Flush();
}

void FileViewer::SetFile(const CViewedFile& file)
{
    if (file == m_file)
        return;
    m_file = file;
    m_readError.clear();
    ClearSelection();
    InvalidateAll();
    m_pGutter->update();
    if (!file)
        return;
    g_lineCache.Select(file);
    m_comments.Reset(file.GetPath());
    SetColCount(FILE_COLUMNS);
    SetLineCount(file.GetLineCount(FULL_LIST_LINE_COUNT));
    ResetScrollBars();
    // A new file starts at the left edge: the bar was just set to 0, and the
    // text must be where the bar says.
    ScrollToColumn(0);
    if (GutterWidth() != viewportMargins().left())
        LayOutMargins(); // the gutter's width follows the line count
    OnCaretMoved();
}

void FileViewer::SetMarkedWord(const std::string& word)
{
    if (word == m_markedWord)
        return;
    m_markedWord = word;
    InvalidateAll();
}

void FileViewer::GoToLine(std::int32_t line)
{
    m_nCurLine = line;
    const int height = Grid().LineHeight();
    const std::int32_t rows = height > 0 ? viewport()->height() / height : 0;
    CentreCurLine();

    const std::int32_t top = Grid().TopLine();
    auto onPage = [&](std::int32_t l) { return l >= top && l <= top + rows; };
    if (onPage(m_nPrevLine))
        InvalidateLine(m_nPrevLine);
    if (onPage(m_nCurLine))
        InvalidateLine(m_nCurLine);
    m_nPrevLine = m_nCurLine;

    // The caret goes to the chosen line, whether the text moved or not, so
    // that the header, the status line and Open in Editor name one line: on
    // the marked word when the line holds it, else at the left edge.
    std::int32_t col = Grid().LeftCol();
    std::string raw;
    if (!m_markedWord.empty() && ReadLine(line, raw)) {
        const sourceline::ShownLine shown = sourceline::ShowLine(raw, m_nTabWidth);
        for (std::size_t at = raw.find(m_markedWord); at != std::string::npos; at = raw.find(m_markedWord, at + 1)) {
            const std::int64_t c = shown.columns[at];
            if (sourceline::WordAt(shown, c) == m_markedWord) {
                col = static_cast<std::int32_t>(c);
                break;
            }
        }
    }
    const std::int32_t row = line - Grid().TopLine();
    if (row < 0 || row > std::max(Grid().PageLines() - 2, 0))
        return; // a pane too small to hold the line
    ClearSelection();
    ShowLineAt(line, col); // the line is on the page: only a column may need scrolling
}

void FileViewer::ShowLineAt(std::int32_t line, std::int32_t col)
{
    const int height = Grid().LineHeight();
    const std::int32_t rows = height > 0 ? viewport()->height() / height : 0;
    const std::int32_t top = Grid().TopLine();
    if (line < top || line > top + std::max(rows - 1, 0))
        ScrollToLine(line < rows / 2 ? 0 : line - rows / 2);
    const std::int32_t lastCol = std::max(Grid().PageCols() - 2, 0);
    if (col < Grid().LeftCol() || col > Grid().LeftCol() + lastCol)
        ScrollToColumn(std::max(0, col - lastCol / 2));
    SetCaret(col - Grid().LeftCol(), line - Grid().TopLine());
}

void FileViewer::GoToLineNumber(std::int32_t line)
{
    line = std::clamp(line, 0, std::max(Grid().LineCount() - 1, 0));
    ClearSelection();
    ShowLineAt(line, 0);
}

void FileViewer::CentreCurLine()
{
    const int height = Grid().LineHeight();
    const std::int32_t rows = height > 0 ? viewport()->height() / height : 0;
    ScrollToLine(m_nCurLine < rows / 2 ? 0 : m_nCurLine - rows / 2);
    m_nCentredTop = Grid().TopLine();
}

void FileViewer::resizeEvent(QResizeEvent* event)
{
    // The current line was brought to the middle of the size the pane had
    // then (a window still opening, or one being resized): it goes to the
    // middle of the new size, unless the user has scrolled away since.
    const bool centred = m_nCurLine >= 0 && Grid().TopLine() == m_nCentredTop;
    const GridCell caret = Grid().CaretCell();
    CScrTxtView::resizeEvent(event);
    LayOutMargins(); // the header and the gutter follow the pane
    if (!centred)
        return;
    // The caret's row may lie below a smaller page: brought inside first, or
    // the scroll's own caret step would move the text one line further.
    const std::int32_t lastRow = std::max(Grid().PageLines() - 2, 0);
    SetCaret(std::min(Grid().CaretCol(), std::max(Grid().PageCols() - 2, 0)), std::min(Grid().CaretRow(), lastRow));
    CentreCurLine();
    const std::int32_t row = caret.line - Grid().TopLine();
    if (row >= 0 && row <= lastRow)
        SetCaret(Grid().CaretCol(), row); // the caret stays on its line
}

bool FileViewer::SelectOwnFile()
{
    if (!m_file)
        return false;
    // Another viewer may have made its own file current since this one last drew.
    g_lineCache.MakeCurrent(m_file);
    return true;
}

bool FileViewer::IsDocumentEmpty() const
{
    return m_pFrame && m_pFrame->IsDocumentEmpty();
}

bool FileViewer::ReadLine(std::int32_t line, std::string& text)
{
    text.clear();
    if (line < 0 || line >= Grid().LineCount() || !SelectOwnFile())
        return false;
    g_lineCache.LoadWindow(line, 1); // replaces the painted window; the next paint reloads it
    const CLineList* lines = g_lineCache.GetWindowLines();
    if (!lines || lines->GetCount() == 0)
        return false;
    text = lines->GetLine(0);
    return true;
}

// ---- drawing ---------------------------------------------------------------

void FileViewer::NoteReadError(int error)
{
    std::string message;
    if (error != 0 && m_file)
        message = std::string("Cannot read ") + m_file.GetPath() + ": " + std::strerror(error);
    if (message == m_readError)
        return;
    m_readError = message;
    if (!message.empty())
        SetStatusText(message);
}

void FileViewer::DrawReadError(QPainter& painter)
{
    // Drawn at the left edge whatever the scroll, in the comment colour.
    painter.save();
    painter.resetTransform();
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(Grid().CharWidth(), 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     SourceString(m_readError));
    painter.restore();
}

/// What every line of one paint is drawn with.
struct FileViewer::PaintContext {
    int ascent;           ///< of the cell font, in pixels
    int height;           ///< of a row, in pixels
    int cell;             ///< width of a column, in pixels
    std::int64_t firstCol;///< the left edge's column
    std::int64_t endCol;  ///< one past the last column in the window: a line may be far wider
    LexPalette lex;
    QColor classColours[7]; ///< by LexClass
    QColor highlight, highlightedText;
    bool selected;        ///< there is a selection, from selBegin to selEnd
    GridCell selBegin, selEnd;
};

void FileViewer::OnDraw(QPainter& painter)
{
    if (IsDocumentEmpty() || !SelectOwnFile())
        return;
    const std::int32_t top = Grid().TopLine();
    const std::int32_t last = top + Grid().PageLines();
    g_lineCache.LoadWindow(top, last - top + 1);
    NoteReadError(g_lineCache.GetWindowError());
    if (!m_readError.empty()) {
        DrawReadError(painter);
        return;
    }
    const CLineList* lines = g_lineCache.GetWindowLines();
    if (!lines)
        return;

    const QPalette& colours = palette();
    PaintContext paint{};
    paint.ascent = painter.fontMetrics().ascent();
    paint.height = Grid().LineHeight();
    paint.cell = Grid().CharWidth();
    paint.firstCol = Grid().LeftCol();
    paint.endCol = paint.firstCol + Grid().PageCols() + 1;
    paint.lex = PaletteFor(colours);
    for (LexClass cls : {LexClass::Plain, LexClass::Identifier, LexClass::Keyword, LexClass::Number, LexClass::Literal,
                         LexClass::Comment, LexClass::Directive})
        paint.classColours[static_cast<std::size_t>(cls)] = ClassColour(cls, colours);
    paint.highlight = colours.color(QPalette::Highlight);
    paint.highlightedText = colours.color(QPalette::HighlightedText);
    paint.selected = SelectionCells(paint.selBegin, paint.selEnd);

    LexState lexState = m_comments.StateAt(top);
    for (std::int32_t i = top; i <= last && i - top < lines->GetCount(); ++i)
        DrawLine(painter, paint, i, lines->GetLine(static_cast<std::int16_t>(i - top)), lexState);
}

void FileViewer::DrawLine(QPainter& painter, const PaintContext& paint, std::int32_t line, std::string_view raw,
                          LexState& lexState)
{
    static CellGlyphs glyphs; // the font changes seldom: kept from paint to paint
    static std::vector<LexSpan> spans;
    const sourceline::ShownLine shown = sourceline::ShowLine(raw, m_nTabWidth);
    const std::vector<std::uint32_t>& columns = shown.columns;
    WidenColCount(static_cast<std::int32_t>(shown.Width())); // the bar reaches the widest line seen
    ClassifyLine(raw, lexState, spans);
    const bool highlighted = IsLineHighlighted(line);
    const int y = (line - Grid().TopLine()) * paint.height;
    auto cells = [&](std::int64_t from, std::int64_t to) {
        from = std::max(from, paint.firstCol);
        to = std::min(to, paint.endCol);
        return QRect(static_cast<int>(from * paint.cell), y, static_cast<int>(std::max<std::int64_t>(to - from, 0) * paint.cell),
                     paint.height);
    };

    // Backgrounds: the highlight behind the current line's text, marks
    // behind the chosen token's occurrences, then the selection.
    if (highlighted)
        painter.fillRect(cells(0, shown.Width()), paint.highlight);
    if (!m_markedWord.empty() && !highlighted)
        for (const LexSpan& s : spans)
            if (s.cls == LexClass::Identifier && raw.substr(s.begin, s.length) == m_markedWord)
                painter.fillRect(cells(columns[s.begin], columns[s.begin + s.length]), paint.lex.mark);
    if (paint.selected && line >= paint.selBegin.line && line <= paint.selEnd.line) {
        const std::int64_t from = line == paint.selBegin.line ? paint.selBegin.col : 0;
        const std::int64_t to = line == paint.selEnd.line ? paint.selEnd.col : shown.Width() + 1;
        painter.fillRect(cells(from, to), paint.lex.selection);
    }

    // One glyph run per run of spans of one colour (identifiers and plain
    // text share the text colour): text layout is what painting costs.
    for (std::size_t k = 0; k < spans.size();) {
        const QColor& colour = highlighted ? paint.highlightedText : paint.classColours[static_cast<std::size_t>(spans[k].cls)];
        std::size_t next = k + 1;
        while (next < spans.size() && !highlighted && paint.classColours[static_cast<std::size_t>(spans[next].cls)] == colour)
            ++next;
        if (highlighted)
            next = spans.size();
        const std::int64_t from = std::max<std::int64_t>(columns[spans[k].begin], paint.firstCol);
        const std::int64_t to = std::min<std::int64_t>(columns[spans[next - 1].begin + spans[next - 1].length], paint.endCol);
        k = next;
        if (from >= to)
            continue;
        painter.setPen(colour);
        DrawCells(painter, glyphs, shown.cells, from, to, static_cast<int>(from * paint.cell), y + paint.ascent, paint.cell);
    }
}

void FileViewer::PaintGutter(QPainter& painter)
{
    if (!m_file || IsDocumentEmpty() || Grid().LineHeight() <= 0)
        return;
    painter.setFont(CellFont());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const int height = Grid().LineHeight();
    const int top = viewport()->y() - m_pGutter->y();
    for (std::int32_t r = 0; r < Grid().PageLines(); ++r) {
        const std::int64_t line = static_cast<std::int64_t>(Grid().TopLine()) + r;
        if (line >= Grid().LineCount())
            break;
        painter.drawText(QRect(0, top + r * height, m_pGutter->width() - Grid().CharWidth(), height),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(line + 1));
    }
}

int FileViewer::GutterWidth() const
{
    if (!m_bLineNumbers)
        return 0;
    const int digits = static_cast<int>(std::to_string(std::max(Grid().LineCount(), 1)).size());
    return (std::max(digits, 3) + 1) * std::max(Grid().CharWidth(), 1);
}

void FileViewer::LayOutMargins()
{
    const int height = Grid().LineHeight() > 0 ? Grid().LineHeight() : fontMetrics().height();
    const int headerHeight = height + 4;
    const int gutterWidth = GutterWidth();
    setViewportMargins(gutterWidth, headerHeight, 0, 0);
    const QRect area = contentsRect();
    m_pHeader->setFont(ViewFont());
    m_pHeader->setGeometry(area.x(), area.y(), area.width(), headerHeight);
    m_pGutter->setGeometry(area.x(), area.y() + headerHeight, gutterWidth, viewport()->height());
    m_pGutter->setVisible(m_bLineNumbers);
    UpdatePageSize();
}

void FileViewer::OnCellSizeChanged()
{
    // The header's height and the gutter's width follow the cells; not laid
    // out inside a paint, which this may be called from.
    QMetaObject::invokeMethod(this, [this] { LayOutMargins(); }, Qt::QueuedConnection);
}

void FileViewer::SetLineNumbers(bool on)
{
    if (on == m_bLineNumbers)
        return;
    m_bLineNumbers = on;
    LayOutMargins();
    InvalidateAll();
}

void FileViewer::SetTabWidth(int width)
{
    m_nTabWidth = static_cast<std::int16_t>(std::clamp(width, 1, 32));
    InvalidateAll();
}

QString FileViewer::HeaderText() const
{
    if (!m_file)
        return {};
    return QStringLiteral("%1    line %2").arg(SourceString(m_file.GetPath())).arg(Grid().CaretCell().line + 1);
}

void FileViewer::OnCaretMoved()
{
    if (m_pHeader) {
        const QString text = HeaderText();
        if (m_pHeader->text() != text)
            m_pHeader->setText(text);
    }
    if (m_pGutter && m_bLineNumbers)
        m_pGutter->update();
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent moved(this, QAccessible::queryAccessibleInterface(this)->textInterface()->cursorPosition());
        QAccessible::updateAccessibility(&moved);
    }
}

// ---- words ---------------------------------------------------------------

std::string FileViewer::ExpandTabs(const char* text) const
{
    return sourceline::ExpandTabs(text, m_nTabWidth);
}

std::string FileViewer::WordAt(std::int32_t col, std::int32_t line)
{
    std::string raw;
    if (col < 0 || !ReadLine(line, raw))
        return {};
    return sourceline::WordAt(sourceline::ShowLine(raw, m_nTabWidth), col);
}

std::string FileViewer::WordAtPixel(const QPoint& pos)
{
    const GridCell cell = PointToCell(pos.x(), pos.y());
    return WordAt(cell.col, cell.line);
}

std::string FileViewer::WordAtCaret()
{
    const GridCell cell = Grid().CaretCell();
    return WordAt(cell.col, cell.line);
}

std::string FileViewer::QueryWord()
{
    if (HasSelection()) {
        const std::string selected = SelectedText();
        const bool identifier = !selected.empty() && IsIdentStart(static_cast<unsigned char>(selected[0]))
                                && std::all_of(selected.begin(), selected.end(),
                                               [](char c) { return IsIdentChar(static_cast<unsigned char>(c)); });
        if (identifier)
            return selected;
    }
    return WordAtCaret();
}

// ---- selection, copy, find ------------------------------------------------

bool FileViewer::HasSelection() const
{
    if (!m_anchor)
        return false;
    const GridCell caret = Grid().CaretCell();
    return caret.line != m_anchor->line || caret.col != m_anchor->col;
}

bool FileViewer::SelectionCells(GridCell& begin, GridCell& end) const
{
    if (!HasSelection())
        return false;
    begin = *m_anchor;
    end = Grid().CaretCell();
    if (end.line < begin.line || (end.line == begin.line && end.col < begin.col))
        std::swap(begin, end);
    return true;
}

std::vector<std::string> FileViewer::ShownLines()
{
    std::vector<std::string> rows;
    for (const sourceline::ShownLine& line : ShownCells())
        rows.push_back(line.Utf8());
    return rows;
}

std::vector<sourceline::ShownLine> FileViewer::ShownCells()
{
    std::vector<sourceline::ShownLine> rows;
    if (IsDocumentEmpty() || !SelectOwnFile())
        return rows;
    const std::int32_t top = Grid().TopLine();
    const std::int32_t count = std::min(Grid().PageLines(), std::max(Grid().LineCount() - top, 0));
    // The window the next paint loads too, so asking costs no extra read.
    g_lineCache.LoadWindow(top, Grid().PageLines() + 1);
    const CLineList* lines = g_lineCache.GetWindowLines();
    for (std::int32_t r = 0; lines && r < count && r < lines->GetCount(); ++r)
        rows.push_back(sourceline::ShowLine(lines->GetLine(static_cast<std::int16_t>(r)), m_nTabWidth));
    return rows;
}

void FileViewer::ClearSelection()
{
    if (m_anchor) {
        m_anchor.reset();
        InvalidateAll();
    }
}

void FileViewer::Select(std::int32_t col, std::int32_t line, std::int32_t endCol, std::int32_t endLine)
{
    ShowLineAt(endLine, endCol);
    m_anchor = GridCell{col, line};
    InvalidateAll();
    OfferSelection();
}

void FileViewer::OfferSelection()
{
    // As every X program does: what is selected is the PRIMARY selection,
    // pasted elsewhere with the middle button.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && HasSelection())
        clipboard->setText(SourceString(SelectedText()), QClipboard::Selection);
}

std::string FileViewer::SelectedText()
{
    GridCell a{}, b{};
    if (!SelectionCells(a, b) || !SelectOwnFile())
        return {};
    std::string out;
    for (std::int32_t first = a.line; first <= b.line; first += COPY_CHUNK) {
        const std::int32_t count = std::min(COPY_CHUNK, b.line - first + 1);
        g_lineCache.LoadWindow(first, count);
        const CLineList* lines = g_lineCache.GetWindowLines();
        if (!lines)
            break;
        for (std::int32_t k = 0; k < count && k < lines->GetCount(); ++k) {
            const std::int32_t line = first + k;
            const std::string_view raw(lines->GetLine(static_cast<std::int16_t>(k)));
            const sourceline::ShownLine shown = sourceline::ShowLine(raw, m_nTabWidth);
            const std::size_t from = line == a.line ? shown.ByteAt(a.col) : 0;
            const std::size_t to = line == b.line ? shown.ByteAt(b.col) : raw.size();
            if (from < to)
                out.append(raw.substr(from, to - from));
            if (line != b.line)
                out.push_back('\n');
        }
    }
    InvalidateAll(); // the painted window was replaced
    return out;
}

bool FileViewer::FindNext(const std::string& text, bool forward)
{
    if (!m_file || text.empty())
        return false;
    // From the selection's start (so that F3 moves past a match shown), else the caret.
    GridCell from = Grid().CaretCell();
    if (HasSelection() && (m_anchor->line < from.line || (m_anchor->line == from.line && m_anchor->col < from.col)))
        from = *m_anchor;
    std::string raw;
    ReadLine(from.line, raw);
    const TextPlace start{from.line, sourceline::ShowLine(raw, m_nTabWidth).ByteAt(from.col)};
    const std::optional<TextPlace> found = FindInFile(m_file.GetPath(), text, start, forward);
    if (!found) {
        SetStatusText("Cannot find \"" + text + "\"");
        return false;
    }
    ReadLine(found->line, raw);
    const std::vector<std::uint32_t> columns = sourceline::ShowLine(raw, m_nTabWidth).columns;
    const auto col = static_cast<std::int32_t>(columns[std::min(found->byte, raw.size())]);
    const auto endCol = static_cast<std::int32_t>(columns[std::min(found->byte + text.size(), raw.size())]);
    Select(col, found->line, endCol, found->line);
    return true;
}

// ---- through the child window (a pane without one acts alone) -------------

void FileViewer::FindToken(const std::string& word)
{
    if (m_pFrame)
        m_pFrame->FindToken(word.c_str());
}

void FileViewer::AddToHistory()
{
    if (m_pFrame)
        m_pFrame->AddToHistory();
}

void FileViewer::HelpOnWord(const std::string& word)
{
    if (m_pFrame)
        m_pFrame->HelpOnWord(word.c_str());
}

// ---- mouse, keys, commands -------------------------------------------------

void FileViewer::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    switch (event->button()) {
    case Qt::LeftButton:
        CScrTxtView::mousePressEvent(event);
        if (event->modifiers() & Qt::ShiftModifier) {
            if (!m_anchor)
                m_anchor = Grid().CaretCell();
        } else {
            ClearSelection();
            m_anchor = Grid().CaretCell();
        }
        m_bDragging = true;
        if (event->modifiers() & Qt::AltModifier)
            HelpOnWord(WordAtPixel(pos));
        else if ((event->modifiers() & Qt::ControlModifier) && m_pFrame) {
            // Ctrl+click: Go to Definition of the word clicked; it selects nothing.
            m_bDragging = false;
            m_pFrame->GoToDefinition(WordAtPixel(pos));
            ClearSelection();
        }
        break;
    case Qt::MiddleButton: // the caret stays
        FindToken(WordAtPixel(pos));
        event->accept();
        break;
    default:
        CScrTxtView::mousePressEvent(event);
        break;
    }
}

void FileViewer::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bDragging || !(event->buttons() & Qt::LeftButton)) {
        CScrTxtView::mouseMoveEvent(event);
        return;
    }
    // SetCaret scrolls by one when the mouse is past an edge.
    const QPoint pos = event->position().toPoint();
    const int w = std::max(Grid().CharWidth(), 1), h = std::max(Grid().LineHeight(), 1);
    const int col = pos.x() >= 0 ? pos.x() / w : -1;
    const int row = pos.y() >= 0 ? pos.y() / h : -1;
    SetCaret(col, row);
    InvalidateAll(); // the selection grew or shrank
    event->accept();
}

void FileViewer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bDragging = false;
        OfferSelection();
    }
    if (event->button() != Qt::RightButton) {
        CScrTxtView::mouseReleaseEvent(event);
        return;
    }
    FindToken(WordAtPixel(event->position().toPoint()));
    AddToHistory(); // also for an empty word
    event->accept();
}

void FileViewer::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event); // a fast second press of another button is a press
        return;
    }
    m_bDragging = false;
    ClearSelection();
    FindToken(WordAtPixel(event->position().toPoint()));
    event->accept();
}

void FileViewer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        if (m_pFrame)
            back ? m_pFrame->PrevPane() : m_pFrame->NextPane();
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
    case Qt::Key_Home: case Qt::Key_End: case Qt::Key_PageUp: case Qt::Key_PageDown:
        // Shift with a move selects from where the caret was.
        if (event->modifiers() & Qt::ShiftModifier) {
            if (!m_anchor)
                m_anchor = Grid().CaretCell();
            CScrTxtView::keyPressEvent(event);
            InvalidateAll(); // the selection grew or shrank
            OfferSelection();
            return;
        }
        ClearSelection();
        break;
    default:
        break;
    }
    CScrTxtView::keyPressEvent(event);
}

void FileViewer::keyReleaseEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        FindToken(WordAtCaret());
        if (event->modifiers() & Qt::ShiftModifier)
            AddToHistory();
    }
    CScrTxtView::keyReleaseEvent(event);
}

bool FileViewer::focusNextPrevChild(bool)
{
    return false;
}

bool FileViewer::OnCommand(int id)
{
    if (id != ID_HELP_CURRENT)
        return false;
    HelpOnWord(WordAtCaret());
    return true;
}

bool FileViewer::Handles(int id) const
{
    return id == ID_HELP_CURRENT;
}
