#include "viewer/FileViewer.h"

#include "resources/CommandIds.h"
#include "shell/CSplitter.h"
#include "store/CSourceFile.h"
#include "viewer/CLineCache.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr std::int32_t FILE_COLUMNS = 100; ///< columns of every file: lines are cut there

/// Identifier characters: underscore, ASCII letters and digits; nothing above 127.
bool IsIdentChar(char c)
{
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

std::int16_t FileViewer::s_nViewers = 0;

FileViewer::FileViewer(QWidget* parent) : CScrTxtView(parent)
{
    ++s_nViewers;
}

FileViewer::~FileViewer()
{
    if (--s_nViewers <= 0)
        g_lineCache.Flush();
}

void FileViewer::SetFile(CSourceFile* file)
{
    if (file == m_pFile)
        return;
    m_pFile = file;
    viewport()->update();
    if (!file)
        return;
    g_lineCache.Select(file->GetPath(), file->GetLineStarts());
    SetColCount(FILE_COLUMNS);
    SetLineCount(file->IsLineListFull() ? FULL_LIST_LINE_COUNT : file->GetLineCount());
    ResetScrollBars();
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
    CScrTxtView::resizeEvent(event);
    if (centred)
        CentreCurLine();
}

bool FileViewer::SelectOwnFile()
{
    if (!m_pFile)
        return false;
    // Another viewer may have made its own file current since this one last drew.
    g_lineCache.MakeCurrent(m_pFile->GetPath(), m_pFile->GetLineStarts());
    return true;
}

bool FileViewer::IsDocumentEmpty() const
{
    return m_pFrame && m_pFrame->IsDocumentEmpty();
}

void FileViewer::OnDraw(QPainter& painter)
{
    if (IsDocumentEmpty() || !SelectOwnFile())
        return;
    const std::int32_t top = Grid().TopLine();
    const std::int32_t last = top + Grid().PageLines();
    g_lineCache.LoadWindow(top, last - top + 1);
    const CLineList* lines = g_lineCache.GetWindowLines();
    if (!lines)
        return;

    const int ascent = painter.fontMetrics().ascent();
    const int height = Grid().LineHeight();
    const QPalette& colours = palette();
    for (std::int32_t i = top; i <= last && i - top < lines->GetCount(); ++i) {
        const bool highlighted = IsLineHighlighted(i);
        // Latin-1: one byte, one cell, as the grid and WordAt count them.
        const QString text = QString::fromLatin1(ExpandTabs(lines->GetLine(static_cast<std::int16_t>(i - top))));
        const int y = (i - top) * height;
        // The background colour lies behind the text's cells only.
        painter.fillRect(0, y, static_cast<int>(text.size()) * Grid().CharWidth(), height,
                         colours.color(highlighted ? QPalette::Highlight : QPalette::Base));
        painter.setPen(colours.color(highlighted ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(0, y + ascent, text);
    }
}

std::string FileViewer::ExpandTabs(const char* text) const
{
    std::string out;
    for (std::int32_t i = 0; i < Grid().ColCount() && text[i] != '\0'; ++i) {
        if (text[i] == '\t')
            out.append(static_cast<std::size_t>(m_nTabWidth), ' ');
        else
            out.push_back(text[i]);
    }
    return out;
}

std::string FileViewer::WordAt(std::int32_t col, std::int32_t line)
{
    if (line < 0 || line >= Grid().LineCount() || col < 0 || !SelectOwnFile())
        return {};
    g_lineCache.LoadWindow(line, 1); // replaces the painted window; the next paint reloads it
    const CLineList* lines = g_lineCache.GetWindowLines();
    if (!lines || lines->GetCount() == 0)
        return {};
    const std::string text = ExpandTabs(lines->GetLine(0));
    const auto at = static_cast<std::size_t>(col);
    if (at >= text.size() || !IsIdentChar(text[at]))
        return {};
    std::size_t begin = at;
    while (begin > 0 && IsIdentChar(text[begin - 1]))
        --begin;
    std::size_t end = at;
    while (end < text.size() && IsIdentChar(text[end]))
        ++end;
    return text.substr(begin, end - begin);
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
        if (event->modifiers() & Qt::AltModifier)
            HelpOnWord(WordAtPixel(pos));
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

void FileViewer::mouseReleaseEvent(QMouseEvent* event)
{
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
