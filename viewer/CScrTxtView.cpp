#include "viewer/CScrTxtView.h"

#include "platform/qt/CScrollBarStyle.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

std::optional<GridKey> GridKeyOf(int key)
{
    switch (key) {
    case Qt::Key_PageUp: return GridKey::PageUp;
    case Qt::Key_PageDown: return GridKey::PageDown;
    case Qt::Key_End: return GridKey::End;
    case Qt::Key_Home: return GridKey::Home;
    case Qt::Key_Left: return GridKey::Left;
    case Qt::Key_Up: return GridKey::Up;
    case Qt::Key_Right: return GridKey::Right;
    case Qt::Key_Down: return GridKey::Down;
    default: return std::nullopt;
    }
}

/// The scroll-bar code of a slider action; SB_ENDSCROLL for none.
int ScrollCodeOf(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK; // dragging, also the wheel
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    default: return SB_ENDSCROLL;
    }
}

/// The part of a w x h window left uncovered when its pixels move by (dx, dy).
QRect UncoveredStrip(int w, int h, int dx, int dy)
{
    if (dy > 0)
        return QRect(0, 0, w, dy);
    if (dy < 0)
        return QRect(0, h + dy, w, -dy);
    if (dx > 0)
        return QRect(0, 0, dx, h);
    if (dx < 0)
        return QRect(w + dx, 0, -dx, h);
    return {};
}

} // namespace

CScrTxtView::CScrTxtView(QWidget* parent) : QAbstractScrollArea(parent), m_grid(this)
{
    setFrameStyle(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    UseScrollBarStyle(*this);
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnScrollAction(true, action); });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnScrollAction(false, action); });
    ResetScrollBars();
}

CScrTxtView::~CScrTxtView() = default;

const QFont& CScrTxtView::ViewFont() const
{
    return m_pFont ? *m_pFont : font();
}

QFont CScrTxtView::CellFont() const
{
    QFont cellFont = ViewFont();
    const qreal advance = QFontMetricsF(cellFont).horizontalAdvance(QLatin1Char('0'));
    if (m_grid.CharWidth() > 0)
        cellFont.setLetterSpacing(QFont::AbsoluteSpacing, m_grid.CharWidth() - advance);
    return cellFont;
}

void CScrTxtView::SetFont(const QFont* font)
{
    m_pFont = font;
    MeasureFont();
    // The page sizes follow the new cell size at once, not only at the next resize.
    m_grid.OnSize(viewport()->width(), viewport()->height());
    UpdateHorzRange();
    InvalidateAll();
}

void CScrTxtView::MeasureFont()
{
    m_measuredFont = ViewFont();
    QFontMetrics metrics(m_measuredFont);
    const bool changed = metrics.height() != m_grid.LineHeight() || metrics.averageCharWidth() != m_grid.CharWidth();
    m_grid.SetMetrics(metrics.height(), metrics.averageCharWidth());
    if (changed)
        OnCellSizeChanged();
}

void CScrTxtView::InvalidateLine(std::int32_t line)
{
    viewport()->update(QRect(0, m_grid.LineTop(line), viewport()->width(), m_grid.LineHeight()));
}

void CScrTxtView::InvalidateAll()
{
    m_bAllInvalid = true;
    m_uncovered = QRegion();
    viewport()->update();
}

void CScrTxtView::ResetScrollBars()
{
    if (m_bVertBar) {
        verticalScrollBar()->setValue(0);
        verticalScrollBar()->setRange(0, m_grid.LineCount());
    }
    if (m_bHorzBar) {
        horizontalScrollBar()->setValue(0);
        UpdateHorzRange();
    }
}

void CScrTxtView::UpdateHorzRange()
{
    if (!m_bHorzBar)
        return;
    // At the bar's end the widest line's end is in view, with the cell after
    // it for the caret; the text may still stand further right (Ctrl+Right
    // has no limit), and the bar then shows where it is.
    const int whole = m_grid.CharWidth() > 0 ? viewport()->width() / m_grid.CharWidth() : 0;
    const std::int32_t last = std::max(m_grid.ColCount() - whole + 1, 0);
    horizontalScrollBar()->setRange(0, std::max(last, m_grid.LeftCol()));
}

void CScrTxtView::OnScrollAction(bool vertical, int action)
{
    // Called before the bar applies the action: value() is still the old position.
    QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    m_grid.OnScroll(vertical, ScrollCodeOf(action), bar->sliderPosition(), bar->value(), bar->maximum());
    // The bar then takes the slider position as its value: make that the grid's.
    bar->setSliderPosition(bar->value());
}

void CScrTxtView::OnDraw(QPainter& painter)
{
    const int ascent = painter.fontMetrics().ascent();
    char text[32];
    for (std::int32_t r = 0; r < m_grid.PageLines(); ++r) {
        std::snprintf(text, sizeof text, "Line %d", static_cast<int>(m_grid.TopLine() + r));
        painter.drawText(0, r * m_grid.LineHeight() + ascent, QString::fromLatin1(text));
    }
}

QRect CScrTxtView::CaretRect() const
{
    return QRect(m_nCaretX, m_nCaretY, m_grid.CharWidth(), m_grid.LineHeight());
}

void CScrTxtView::paintEvent(QPaintEvent*)
{
    // The Font command of another window changed the shared font: measure
    // the new cells before drawing, and draw the whole pane in them.
    if (ViewFont() != m_measuredFont) {
        MeasureFont();
        m_grid.OnSize(viewport()->width(), viewport()->height());
        UpdateHorzRange();
        InvalidateAll();
    }
    // Every paint after InvalidateAll is the whole area (nothing paints at
    // once meanwhile), so the pixels are current from here on.
    m_bAllInvalid = false;
    QPainter painter(viewport());
    painter.setFont(CellFont());
    painter.save();
    painter.translate(-m_grid.LeftCol() * m_grid.CharWidth(), 0);
    OnDraw(painter);
    painter.restore();
    if (IsCaretShown()) {
        // A solid block caret inverts its cell.
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
        painter.fillRect(CaretRect(), Qt::white);
    }
}

void CScrTxtView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    MeasureFont();
    UpdatePageSize();
}

void CScrTxtView::UpdatePageSize()
{
    m_grid.OnSize(viewport()->width(), viewport()->height());
    verticalScrollBar()->setPageStep(std::max(1, m_grid.PageLines()));
    horizontalScrollBar()->setPageStep(std::max(1, m_grid.PageCols()));
    UpdateHorzRange(); // the columns in view changed
}

void CScrTxtView::WidenColCount(std::int32_t n)
{
    if (n <= m_grid.ColCount())
        return;
    m_grid.SetColCount(n);
    UpdateHorzRange();
}

void CScrTxtView::keyPressEvent(QKeyEvent* event)
{
    if (auto key = GridKeyOf(event->key())) {
        m_grid.OnKey(*key, event->modifiers() & Qt::ControlModifier);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CScrTxtView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        const QPoint pos = event->position().toPoint();
        m_grid.OnClick(pos.x(), pos.y());
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void CScrTxtView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept(); // the press did all there is to do
}

void CScrTxtView::focusInEvent(QFocusEvent*)
{
    if (viewport()->height() < m_grid.LineHeight() || viewport()->width() < m_grid.CharWidth()
        || m_grid.LineHeight() <= 0)
        return; // no room for a caret
    m_bCaret = true;
    viewport()->update(CaretRect());
    m_grid.SetCaret(m_grid.CaretCol(), m_grid.CaretRow());
}

void CScrTxtView::focusOutEvent(QFocusEvent*)
{
    if (m_bCaret) {
        m_bCaret = false;
        viewport()->update(CaretRect());
    }
}

void CScrTxtView::scrollContentsBy(int, int)
{
}

// ---- effects of the grid's moves -------------------------------------------

void CScrTxtView::HideCaret()
{
    // Painted away at once, so the pixels about to be moved carry no caret.
    if (m_nCaretHide++ == 0 && m_bCaret && !m_bAllInvalid)
        viewport()->repaint(CaretRect());
}

void CScrTxtView::ShowCaret()
{
    if (m_nCaretHide > 0 && --m_nCaretHide == 0 && m_bCaret)
        viewport()->update(CaretRect());
}

void CScrTxtView::PlaceCaret(int x, int y)
{
    if (IsCaretShown())
        viewport()->update(CaretRect());
    m_nCaretX = x;
    m_nCaretY = y;
    if (IsCaretShown())
        viewport()->update(CaretRect());
    OnCaretMoved();
}

void CScrTxtView::ScrollPixels(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    if (m_bAllInvalid) {
        viewport()->update(); // the whole area is painted anew anyway: moving stale pixels is waste
        return;
    }
    viewport()->scroll(dx, dy);
    m_uncovered += UncoveredStrip(viewport()->width(), viewport()->height(), dx, dy);
}

void CScrTxtView::SetScrollPos(bool vertical, std::int32_t pos)
{
    // The text may scroll right past the column count (Ctrl+Right has no
    // limit): the range grows with it, so that the bar always shows where the
    // text is and its arrows and trough move from there.
    if (!vertical && pos > horizontalScrollBar()->maximum())
        horizontalScrollBar()->setMaximum(pos);
    (vertical ? verticalScrollBar() : horizontalScrollBar())->setValue(pos);
}

void CScrTxtView::UpdateNow()
{
    if (m_uncovered.isEmpty())
        return;
    const QRegion strip = m_uncovered;
    m_uncovered = QRegion();
    viewport()->repaint(strip);
}
