#include "platform/qt/CScrollBarStyle.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <algorithm>

CScrollBarStyle::CScrollBarStyle(QStyle* base) : QProxyStyle(base)
{
}

CScrollBarStyle::Key CScrollBarStyle::KeyOf(const QStyleOptionSlider& o)
{
    return {o.rect.x(),           o.rect.y(),       o.rect.width(),   o.rect.height(),
            o.state.toInt(),      o.direction,      o.palette.cacheKey(), o.subControls.toInt(),
            o.activeSubControls.toInt(), o.orientation, o.minimum,     o.maximum,
            o.upsideDown,         o.sliderPosition, o.sliderValue,    o.singleStep,
            o.pageStep,           o.tickPosition,   o.tickInterval,   o.keyboardModifiers.toInt()};
}

bool CScrollBarStyle::IsOpaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (!std::all_of(row, row + image.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; }))
            return false;
    }
    return true;
}

QImage CScrollBarStyle::Draw(const QStyleOptionSlider& option, const QWidget* widget) const
{
    const QRect whole = option.rect;
    QImage image(whole.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Each band is drawn into an image of its own and copied: the style may
    // set a clip of its own (Fusion does), so a clip cannot hold it to the band.
    const int band = std::min(BAND, whole.height());
    QImage strip(whole.width(), band, QImage::Format_ARGB32_Premultiplied);
    QPainter into(&image);
    into.setCompositionMode(QPainter::CompositionMode_Source);
    for (int top = 0; top < whole.height(); top += band) {
        strip.fill(Qt::transparent);
        QPainter painter(&strip);
        painter.translate(-whole.left(), -whole.top() - top);
        QProxyStyle::drawComplexControl(CC_ScrollBar, &option, &painter, widget);
        painter.end();
        into.drawImage(QPoint(0, top), strip, QRect(0, 0, whole.width(), std::min(band, whole.height() - top)));
    }
    into.end();
    // An opaque picture is copied onto the window as it is; one with alpha
    // is blended, which for a tall one goes to the threads again.
    return IsOpaque(image) ? image.convertToFormat(QImage::Format_RGB32) : image;
}

void CScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                         const QWidget* widget) const
{
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    // A device of more than one pixel a point would put the bands' edges
    // between its pixels, and a bar that fades in and out is a picture of
    // the moment: both drawn as the style draws them.
    if (control != CC_ScrollBar || !slider || !widget || option->rect.isEmpty()
        || painter->device()->devicePixelRatioF() != 1 || styleHint(SH_ScrollBar_Transient, option, widget)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const Key key = KeyOf(*slider);
    auto [it, added] = m_pictures.try_emplace(widget);
    if (added)
        QObject::connect(widget, &QObject::destroyed, this, [this, widget] { m_pictures.erase(widget); });
    Picture& picture = it->second;
    if (added || picture.key != key) {
        picture.image = Draw(*slider, widget);
        picture.key = key;
    }
    painter->drawImage(option->rect.topLeft(), picture.image);
}

void UseScrollBarStyle(QAbstractScrollArea& area)
{
    static const QString fusion = QStringLiteral("fusion");
    if (QApplication::style()->name().compare(fusion, Qt::CaseInsensitive) != 0)
        return;
    static QPointer<CScrollBarStyle> style;
    if (!style) {
        QStyle* base = QStyleFactory::create(fusion);
        if (!base)
            return;
        style = new CScrollBarStyle(base);
        style->setParent(qApp);
    }
    area.verticalScrollBar()->setStyle(style);
    area.horizontalScrollBar()->setStyle(style);
}
