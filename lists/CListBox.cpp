#include "lists/CListBox.h"

#include "font/ViewerFont.h"
#include "lists/CListLineDelegate.h"
#include "shell/CSplitter.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>
#include <QMouseEvent>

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
    QListView::paintEvent(event);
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

void PlaceListInPane(QWidget* pane, CListBox& list, QAbstractItemModel* model)
{
    list.setModel(model);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&list);
    pane->setFocusProxy(&list);
    list.SetListFont(g_fontView.Font());
}
