#include "lists/CListLineDelegate.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace {

/// One line of text shaped once, for both its width and its drawing:
/// measuring with the font metrics and then drawing shaped it twice, which
/// was most of the cost of painting a row.
class ShapedLine {
public:
    ShapedLine(const QString& text, const QFont& font, QPaintDevice* device) : m_layout(text, font, device)
    {
        m_layout.setCacheEnabled(true); // the glyphs shaped for the width are the ones drawn
        m_layout.beginLayout();
        m_line = m_layout.createLine();
        m_layout.endLayout();
    }
    /// As QFontMetrics::horizontalAdvance rounds it.
    int Width() const { return m_line.isValid() ? qRound(m_line.horizontalAdvance()) : 0; }
    /// Draws the line with its baseline at (x, baseline), as QPainter::drawText does.
    void Draw(QPainter* painter, int x, int baseline) const
    {
        if (m_line.isValid())
            m_line.draw(painter, QPointF(x, baseline - m_line.ascent()));
    }

private:
    QTextLayout m_layout;
    QTextLine m_line;
};

} // namespace

CListLineDelegate::CListLineDelegate(bool highlightRow, QObject* parent)
    : QAbstractItemDelegate(parent), m_bHighlightRow(highlightRow)
{
}

const QFont& CListLineDelegate::FontOf(const QStyleOptionViewItem& option) const
{
    return m_pFont ? *m_pFont : option.font;
}

void CListLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    const QFont& font = FontOf(option);
    const QFontMetrics metrics(font);
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool selected = option.state & QStyle::State_Selected;
    // The list keeps showing its selection without the focus, as the
    // platform's list box did: always the active colours.
    const QPalette& palette = option.palette;
    const QColor ink = palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor paper = palette.color(QPalette::Active, selected ? QPalette::Highlight : QPalette::Base);

    const ShapedLine shaped(text, font, painter->device());
    const QRect textRect(option.rect.left() + TEXT_INDENT, option.rect.top(), shaped.Width(), metrics.height());
    painter->save();
    painter->fillRect(m_bHighlightRow ? option.rect : textRect, paper);
    painter->setFont(font);
    painter->setPen(ink);
    shaped.Draw(painter, textRect.left(), textRect.top() + metrics.ascent());
    // The mark, which of the items alike, then where the item is: each one blank after what comes
    // before it, so that it never touches it.
    int right = textRect.right();
    for (const int role : {MARK_ROLE, OCCURRENCE_ROLE, WHERE_ROLE}) {
        const QString more = index.data(role).toString();
        if (more.isEmpty())
            continue;
        QFont moreFont = font;
        moreFont.setBold(role == MARK_ROLE && index.data(MARK_STRONG_ROLE).toBool());
        const int left = right + 1 + metrics.horizontalAdvance(QLatin1Char(' '));
        const ShapedLine moreShaped(more, moreFont, painter->device());
        const QRect moreRect(left, option.rect.top(), moreShaped.Width(), metrics.height());
        if (!m_bHighlightRow)
            painter->fillRect(moreRect, paper);
        painter->setFont(moreFont);
        painter->setPen(MarkColour(ink, paper));
        moreShaped.Draw(painter, left, textRect.top() + metrics.ascent());
        right = moreRect.right();
    }
    painter->restore();
}

QColor CListLineDelegate::MarkColour(const QColor& ink, const QColor& paper)
{
    // Two thirds of the way from the paper to the ink: plainly weaker than
    // the text, yet far enough from the background to read.
    auto mix = [](int a, int b) { return (a + 2 * b) / 3; };
    return QColor(mix(paper.red(), ink.red()), mix(paper.green(), ink.green()), mix(paper.blue(), ink.blue()));
}

QSize CListLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFontMetrics metrics(FontOf(option));
    const QString text = index.data(Qt::DisplayRole).toString();
    return QSize(TEXT_INDENT + metrics.horizontalAdvance(text), metrics.height());
}
