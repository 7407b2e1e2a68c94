// Fusion, Qt's own style (a Linux desktop's without a style of its own),
// with its scroll bars drawn at the cost of what changed. Qt's raster engine (6.4) hands a large enough fill to a thread
// pool and waits for it (a 14 x 100 pixel bar's fills, not a 14 x 24 one's),
// so a bar drawn whole costs a round of thread wake-ups, at every step of
// the panes' type-ahead, for a bar that moved or for one merely painted
// again because a region around it was. Two things make it cheap, with the
// same pixels:
//
// - each bar's last picture is kept with the option it was drawn from; the
//   same option again is the same picture, copied;
// - a picture taller than BAND rows is drawn band by band into an image of
//   one band, so that no fill is tall enough to go to the threads. (Bands
//   side by side would cut the rows: a gradient along a row, stepped from
//   its first pixel, would then come out a shade different.)
//
// Everything but a scroll bar's drawing is the style's own. Fusion draws a
// bar from its option alone and its pictures come out the same in bands
// (tests/platform/CScrollBarStyle_test.cpp); another style may animate a
// bar from state of its own, or draw edges and patterns that bands change
// (the Windows style's do), so it is left to draw its bars itself.
#pragma once

#include <QImage>
#include <QProxyStyle>

#include <array>
#include <unordered_map>

class QAbstractScrollArea;
class QStyleOptionSlider;

class CScrollBarStyle : public QProxyStyle {
    Q_OBJECT
public:
    /// base: owned; a Fusion style, whose scroll bars are drawn.
    explicit CScrollBarStyle(QStyle* base);

    static constexpr int BAND = 24; ///< pixel rows drawn at once: a band's fills stay below what goes to the threads

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

private:
    /// Every field of a slider's option that its picture may depend on.
    using Key = std::array<qint64, 20>;
    struct Picture {
        Key key{};
        QImage image;
    };
    static Key KeyOf(const QStyleOptionSlider& option);
    /// True when every pixel of image (premultiplied ARGB) is opaque.
    static bool IsOpaque(const QImage& image);
    /// The bar of option drawn by the style into an image of its size: RGB
    /// when the bar covers it all, premultiplied ARGB otherwise.
    QImage Draw(const QStyleOptionSlider& option, const QWidget* widget) const;

    mutable std::unordered_map<const QWidget*, Picture> m_pictures; ///< by bar, while it lives
};

/// Gives both scroll bars of area the Fusion style in this form (one for the
/// run) when the application's style is Fusion; leaves them as they are
/// otherwise.
void UseScrollBarStyle(QAbstractScrollArea& area);
