#include "lists/CListLineDelegate.h"

#include "platform/qt/CAsciiGlyphs.h"

#include <QFontMetrics>
#include <QPainter>

CListLineDelegate::CListLineDelegate(bool highlightRow, QObject* parent)
    : QAbstractItemDelegate(parent), m_bHighlightRow(highlightRow)
{
}

const QFont& CListLineDelegate::FontOf(const QStyleOptionViewItem& option) const
{
    return m_pFont ? *m_pFont : option.font;
}

int CListLineDelegate::TextWidth(const QFont& font, const QFontMetrics& metrics, const QString& text)
{
    const CAsciiGlyphs* glyphs = CAsciiGlyphs::IsPlain(text) ? CAsciiGlyphs::Of(font) : nullptr;
    return glyphs ? glyphs->Width(text) : metrics.horizontalAdvance(text);
}

void CListLineDelegate::DrawText(QPainter& painter, const QFont& font, int x, int y, const QString& text)
{
    if (const CAsciiGlyphs* glyphs = CAsciiGlyphs::IsPlain(text) ? CAsciiGlyphs::Of(font) : nullptr)
        glyphs->Draw(painter, x, y, text);
    else
        painter.drawText(x, y, text);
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

    const QRect textRect(option.rect.left() + TEXT_INDENT, option.rect.top(), TextWidth(font, metrics, text),
                         metrics.height());
    painter->save();
    painter->fillRect(m_bHighlightRow ? option.rect : textRect, paper);
    painter->setFont(font);
    painter->setPen(ink);
    DrawText(*painter, font, textRect.left(), textRect.top() + metrics.ascent(), text);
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
        const QFontMetrics moreMetrics(moreFont);
        const QRect moreRect(left, option.rect.top(), TextWidth(moreFont, moreMetrics, more), metrics.height());
        if (!m_bHighlightRow)
            painter->fillRect(moreRect, paper);
        painter->setFont(moreFont);
        painter->setPen(MarkColour(ink, paper));
        DrawText(*painter, moreFont, left, textRect.top() + metrics.ascent(), more);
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
    return QSize(TEXT_INDENT + TextWidth(FontOf(option), metrics, text), metrics.height());
}
