#include "lists/CListBox.h"

#include "font/ViewerFont.h"
#include "lists/CListLineDelegate.h"
#include "lists/CPaneHost.h"
#include "platform/qt/CScrollBarStyle.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QKeyEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>
#include <QMouseEvent>

#include <algorithm>

namespace {

constexpr int NOT_A_CHARACTER = -1;
constexpr int NON_ASCII = 0x80;

/// The character a key press types, as the platform's character message
/// would carry it; NOT_A_CHARACTER for keys that type nothing (arrows, Delete,
/// function keys, Alt combinations, which belong to the menus).
int CharacterOf(const QKeyEvent& event)
{
    if (event.modifiers() & Qt::AltModifier)
        return NOT_A_CHARACTER;
    switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Delete: return NOT_A_CHARACTER;
    default: break;
    }
    const QString text = event.text();
    if (text.isEmpty())
        return NOT_A_CHARACTER;
    const char16_t c = text.at(0).unicode();
    return (text.size() == 1 && c < 0x80) ? c : NON_ASCII;
}

} // namespace

CListBox::CListBox(bool highlightRow, QWidget* parent)
    : QListView(parent), m_pDelegate(new CListLineDelegate(highlightRow, this))
{
    setItemDelegate(m_pDelegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    UseScrollBarStyle(*this);
}

CListBox::~CListBox() = default;

std::int32_t CListBox::GetCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

std::int32_t CListBox::GetCurSel() const
{
    // The selection, not the current index: while a click or key moves the
    // selection, the two differ for a moment, and the notification comes
    // when the selection has moved.
    const QModelIndexList selected = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void CListBox::SetCurSel(std::int32_t i)
{
    if (!selectionModel())
        return;
    m_bQuiet = true;
    if (i >= 0 && i < GetCount()) {
        const QModelIndex item = model()->index(i, 0, rootIndex());
        selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
        scrollTo(item);
    } else {
        selectionModel()->clear();
    }
    m_bQuiet = false;
}

void CListBox::SetListFont(const QFont* font)
{
    if (!font)
        return;
    m_pListFont = font;
    m_pDelegate->SetFont(font);
    ApplyFont();
}

void CListBox::ApplyFont()
{
    m_laidOutFont = *m_pListFont;
    setFont(m_laidOutFont);
    // Uniform item sizes cache the first item's height: lay out again so
    // every item is one line of the new font high.
    doItemsLayout();
    viewport()->update();
}

void CListBox::paintEvent(QPaintEvent* event)
{
    // The Font command of another window changed the shared font: lay the
    // items out for it before drawing, so no row keeps the old height.
    if (m_pListFont && *m_pListFont != m_laidOutFont)
        ApplyFont();
    if (!model())
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int height = RowHeight();
    const int first = TopRow() + std::max(0, event->rect().top()) / height;
    const int last = std::min(GetCount() - 1, TopRow() + event->rect().bottom() / height);
    const QModelIndex current = currentIndex();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        option.state = QStyle::State_Enabled;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (index == current && hasFocus())
            option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

// ---- geometry: rows of one line --------------------------------------------

int CListBox::RowHeight() const
{
    // The font the items were laid out for: the one given may be changing.
    return std::max(1, QFontMetrics(m_pListFont ? m_laidOutFont : font()).height());
}

int CListBox::TopRow() const
{
    return verticalScrollBar()->value();
}

int CListBox::PageRows() const
{
    return std::max(1, viewport()->height() / RowHeight());
}

QRect CListBox::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != model() || index.row() >= GetCount())
        return {};
    const int height = RowHeight();
    // Rows far above or below the pane are outside any pixel range that matters;
    // kept within int so that a million rows down does not overflow.
    const qint64 top = qint64{index.row() - TopRow()} * height;
    const int y = static_cast<int>(std::clamp<qint64>(top, -(1 << 24), 1 << 24));
    return {0, y, viewport()->width(), height};
}

QModelIndex CListBox::indexAt(const QPoint& point) const
{
    if (!model() || point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    const qint64 row = qint64{TopRow()} + point.y() / RowHeight();
    return row < GetCount() ? model()->index(static_cast<int>(row), 0, rootIndex()) : QModelIndex();
}

void CListBox::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    const int page = PageRows();
    int top = TopRow();
    switch (hint) {
    case PositionAtTop: top = row; break;
    case PositionAtBottom: top = row - page + 1; break;
    case PositionAtCenter: top = row - page / 2; break;
    case EnsureVisible:
        if (row < top)
            top = row;
        else if (row >= top + page)
            top = row - page + 1;
        break;
    }
    verticalScrollBar()->setValue(top); // the bar keeps it within its range
}

void CListBox::doItemsLayout()
{
    // QAbstractItemView's: geometries and a repaint; no per-row layout.
    QAbstractItemView::doItemsLayout();
}

void CListBox::updateGeometries()
{
    const int count = GetCount();
    const int page = PageRows();
    QScrollBar* bar = verticalScrollBar();
    bar->setSingleStep(1);
    bar->setPageStep(page);
    bar->setRange(0, std::max(0, count - page));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void CListBox::resizeEvent(QResizeEvent* event)
{
    QAbstractItemView::resizeEvent(event);
    updateGeometries();
}

int CListBox::verticalOffset() const
{
    return TopRow() * RowHeight();
}

// QListView's own versions of these three read the layout it no longer
// makes (its row positions stay empty): the item view's, or ours, instead.

void CListBox::scrollContentsBy(int dx, int dy)
{
    (void)dx; // no horizontal scrolling
    viewport()->scroll(0, dy * RowHeight()); // dy in rows: the bar counts rows
}

void CListBox::verticalScrollbarValueChanged(int value)
{
    QAbstractItemView::verticalScrollbarValueChanged(value);
}

void CListBox::horizontalScrollbarValueChanged(int value)
{
    QAbstractItemView::horizontalScrollbarValueChanged(value);
}

QModelIndex CListBox::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    (void)modifiers;
    const int count = GetCount();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    int row = current.isValid() ? current.row() : -1;
    const int page = PageRows();
    switch (action) {
    case MoveUp:
    case MovePrevious: row = row < 0 ? 0 : row - 1; break;
    case MoveDown:
    case MoveNext: row = row + 1; break;
    case MovePageUp: row = row < 0 ? 0 : row - page; break;
    case MovePageDown: row = row < 0 ? page - 1 : row + page; break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = count - 1; break;
    default: return current;
    }
    return model()->index(std::clamp(row, 0, count - 1), 0, rootIndex());
}

void CListBox::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags)
{
    if (!selectionModel() || !model())
        return;
    const QRect within = rect.normalized();
    const QModelIndex first = indexAt(QPoint(std::max(0, within.left()), std::max(0, within.top())));
    QModelIndex last = indexAt(QPoint(std::max(0, within.left()), std::max(0, within.bottom())));
    if (!first.isValid()) {
        selectionModel()->select(QItemSelection(), flags);
        return;
    }
    if (!last.isValid())
        last = model()->index(GetCount() - 1, 0, rootIndex());
    selectionModel()->select(QItemSelection(first, last), flags);
}

QRegion CListBox::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const int top = TopRow();
    const int bottom = top + PageRows() + 1;
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex())
            continue;
        const int first = std::max(range.top(), top);
        const int last = std::min(range.bottom(), bottom);
        if (first > last)
            continue;
        const QRect a = visualRect(model()->index(first, 0, rootIndex()));
        const QRect b = visualRect(model()->index(last, 0, rootIndex()));
        region += a.united(b);
    }
    return region;
}

bool CListBox::OnChar(int ch, bool shift)
{
    if (ch == 9)
        MovePane(shift);
    return true;
}

void CListBox::MovePane(bool shift)
{
    if (!m_pFrame)
        return;
    if (shift)
        m_pFrame->PrevPane();
    else
        m_pFrame->NextPane();
}

bool CListBox::event(QEvent* event)
{
    // Tab and Shift+Tab are characters of the list, not focus moves of the
    // widget system: the child window owns the pane order.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            keyPressEvent(key);
            return true;
        }
    }
    return QListView::event(event);
}

QString CListBox::ItemText(int i) const
{
    if (!model() || i < 0 || i >= model()->rowCount())
        return {};
    return model()->index(i, 0).data(Qt::DisplayRole).toString();
}

QString CListBox::ItemToolTip(int i) const
{
    const QString text = ItemText(i);
    const QRect rect = visualRect(model()->index(i, 0));
    const int width = QFontMetrics(m_pListFont ? *m_pListFont : font()).horizontalAdvance(text);
    return rect.left() + width > viewport()->width() ? text : QString();
}

bool CListBox::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString tip = index.isValid() ? ItemToolTip(index.row()) : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            // Plain text, whatever it holds: a path or a source line such as
            // "#include <b.h>" would otherwise be taken for markup.
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal), viewport(),
                               visualRect(index));
        return true;
    }
    return QListView::viewportEvent(event);
}

void CListBox::keyPressEvent(QKeyEvent* event)
{
    // A key typed right after a refill acts on the new items.
    executeDelayedItemsLayout();
    const int ch = CharacterOf(*event);
    if (ch == NOT_A_CHARACTER) {
        // With nothing selected the view still has a current row (it makes
        // row 0 current on focus), so Down would skip row 0. Moving from no
        // selection starts at the first item, as a list box does; End still
        // goes to the last.
        if (GetCurSel() < 0 && GetCount() > 0) {
            const QModelIndex start = event->key() == Qt::Key_End ? model()->index(0, 0, rootIndex()) : QModelIndex();
            selectionModel()->setCurrentIndex(start, QItemSelectionModel::NoUpdate);
        }
        QListView::keyPressEvent(event);
        return;
    }
    const bool passOn = OnChar(ch, event->modifiers() & Qt::ShiftModifier);
    // The default handling of a printable character selects the next item
    // beginning with it; control characters have no default handling here.
    if (passOn && ch >= 0x20 && ch != 0x7F)
        QListView::keyPressEvent(event);
    else
        event->accept();
}

void CListBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept(); // the right button never selects
        return;
    }
    executeDelayedItemsLayout();
    QListView::mousePressEvent(event);
}

void CListBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        OnRButtonUp();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void CListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

void CListBox::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QListView::selectionChanged(selected, deselected);
    if (!m_bQuiet && !selected.isEmpty())
        emit selChange();
}

void PlaceListInPane(QWidget* pane, CListBox& list, QAbstractItemModel* model, const QString& name)
{
    list.setModel(model);
    list.setAccessibleName(name);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&list);
    pane->setFocusProxy(&list);
    list.SetListFont(g_fontView.Font());
}
