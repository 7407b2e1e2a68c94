// Draws one list item as one line of text in the pane's font: the text starts
// 2 pixels right of the item's left edge at its top edge, with an opaque
// background behind it, and no focus rectangle. The item is exactly one line
// of the font high. An item may carry a mark (MARK_ROLE: a short text such as
// "definition (function)"), drawn after its text in a colour between the
// text's and the background's, bold when MARK_STRONG_ROLE holds; the item's
// own text is never changed for it. Which of several items alike it is
// (OCCURRENCE_ROLE) and where it is (WHERE_ROLE: the folders that tell its
// file apart) follow in the same colour.
#pragma once

#include <QAbstractItemDelegate>
#include <QColor>

class QFontMetrics;

class CListLineDelegate : public QAbstractItemDelegate {
public:
    /// highlightRow: fill the whole item rectangle, not only behind the text.
    CListLineDelegate(bool highlightRow, QObject* parent);

    /// The font to draw with; kept as a pointer and read at every paint.
    void SetFont(const QFont* font) { m_pFont = font; }
    const QFont* Font() const { return m_pFont; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int TEXT_INDENT = 2; ///< pixels between item edge and text
    static constexpr int MARK_ROLE = Qt::UserRole + 1;        ///< QString; empty: no mark
    static constexpr int MARK_STRONG_ROLE = Qt::UserRole + 2; ///< bool: the mark in bold
    static constexpr int WHERE_ROLE = Qt::UserRole + 3;       ///< QString: where the item is, dimmed after the mark; empty: nothing
    static constexpr int OCCURRENCE_ROLE = Qt::UserRole + 4;  ///< QString: which of the items alike it is ("2 of 3"), dimmed after the mark
    /// The mark's colour: ink and paper mixed, so it reads on light and dark palettes alike.
    static QColor MarkColour(const QColor& ink, const QColor& paper);

private:
    const QFont& FontOf(const QStyleOptionViewItem& option) const;
    // A row's text is mostly printable ASCII: drawn and measured without
    // shaping where the font allows (CAsciiGlyphs), the usual way elsewhere.
    /// text's advance in font, whose metrics are given.
    static int TextWidth(const QFont& font, const QFontMetrics& metrics, const QString& text);
    /// Draws text in font (the painter's) from x on baseline y.
    static void DrawText(QPainter& painter, const QFont& font, int x, int y, const QString& text);

    bool m_bHighlightRow;
    const QFont* m_pFont = nullptr; ///< null: the view's own font
};
