// A scroll bar drawn band by band, or copied from its last picture, must be
// the bar the style draws whole.
#include "platform/qt/CScrollBarStyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>

#include <memory>
#include <string>

namespace {

// Puts each state of a table on two scroll bars, one with the plain fusion style and one with a
// CScrollBarStyle built on a second fusion style, and compares their pictures pixel by pixel. The
// second bar is drawn twice in each state, to check a repeated drawing as well as a fresh one.
// Both bars live through the whole table and a palette change, so the order of the cases matters.
// A separate test checks which style UseScrollBarStyle leaves on a list view and on its two bars.
struct BarCase {
    const char* name;
    Qt::Orientation orientation;
    QSize size;
    int maximum, page, value;
    bool enabled;
};

QImage Picture(QScrollBar& bar)
{
    QImage image(bar.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta); // what the bar leaves unpainted shows
    bar.render(&image);
    return image;
}

/// Where two pictures of one size differ: the count and the first pixel; empty when they do not.
std::string Difference(const QImage& a, const QImage& b)
{
    int count = 0;
    // Describes up to three pixels. The counter is only reached for a pixel that differs, so with
    // 5 differences count ends at 5 and the first three are listed.
    QString first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && count++ < 3)
                first += QStringLiteral("(%1, %2): %3 against %4; ").arg(x).arg(y).arg(a.pixelColor(x, y).name(), b.pixelColor(x, y).name());
    return count ? std::to_string(count) + " pixels, the first at " + first.toStdString() : std::string();
}

TEST(ScrollBarStyle, DrawsTheBarsTheStyleDrawsWhole)
{
    // The third case moves the value by 1 where each of the 586 pixels stands for more than 7,300
    // rows, so the thumb has no pixel to move by.
    const BarCase cases[] = {
        {"tall, at the top of 4.3 million rows", Qt::Vertical, {16, 586}, 4'305'000, 30, 0, true},
        {"the same bar again", Qt::Vertical, {16, 586}, 4'305'000, 30, 0, true},
        {"one row down: the thumb stays on its pixel", Qt::Vertical, {16, 586}, 4'305'000, 30, 1, true},
        {"tall, in the middle", Qt::Vertical, {16, 586}, 4'305'000, 30, 2'000'000, true},
        {"tall, at the end", Qt::Vertical, {16, 586}, 4'305'000, 30, 4'305'000, true},
        {"tall, a long thumb", Qt::Vertical, {16, 586}, 10, 40, 7, true},
        {"a height not a whole number of bands", Qt::Vertical, {15, 201}, 500, 20, 250, true},
        {"disabled", Qt::Vertical, {16, 300}, 100, 10, 50, false},
        {"horizontal, wide", Qt::Horizontal, {900, 16}, 300, 100, 120, true},
    };
    // One pair of bars goes through every case, so that each case finds the
    // last one's picture kept, and must not show it.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("fusion")));
    ASSERT_TRUE(fusion);
    CScrollBarStyle style(QStyleFactory::create(QStringLiteral("fusion")));
    QScrollBar whole(Qt::Vertical);
    QScrollBar drawn(Qt::Vertical);
    // setStyle does not take ownership, so both styles are declared before the bars and outlive
    // them.
    whole.setStyle(fusion.get());
    drawn.setStyle(&style);
    for (const BarCase& c : cases) {
        for (QScrollBar* bar : {&whole, &drawn}) {
            bar->setOrientation(c.orientation);
            bar->resize(c.size);
            // The range goes in before the value, because setValue clamps to the current range:
            // with the maximum of 10 left by the long thumb case, a value of 250 would become 10.
            bar->setRange(0, c.maximum);
            bar->setPageStep(c.page);
            bar->setValue(c.value);
            bar->setEnabled(c.enabled);
        }
        const QImage expected = Picture(whole);
        EXPECT_EQ(Difference(Picture(drawn), expected), "") << c.name;
        EXPECT_EQ(Difference(Picture(drawn), expected), "") << c.name << ", from the picture kept";
        // Two bars that painted nothing would both be magenta and compare equal, so the middle
        // pixel, (8, 293) for the tall bar, must have been painted over.
        EXPECT_NE(expected.pixelColor(c.size.width() / 2, c.size.height() / 2), QColor(Qt::magenta))
            << c.name << ": the style drew the bar";
    }
    QPalette dark = whole.palette();
    dark.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    whole.setPalette(dark);
    drawn.setPalette(dark);
    // Size, range and value are still those of the last case, so the colours alone tell this
    // picture from the one kept.
    EXPECT_EQ(Difference(Picture(drawn), Picture(whole)), "") << "another palette";
    whole.setStyle(nullptr);
}

TEST(ScrollBarStyle, GivesAPaneBothBarsUnderFusion)
{
    ASSERT_EQ(QApplication::style()->name().toLower(), "fusion") << "the offscreen platform's style";
    QListView pane;
    UseScrollBarStyle(pane);
    EXPECT_TRUE(qobject_cast<CScrollBarStyle*>(pane.verticalScrollBar()->style()));
    EXPECT_TRUE(qobject_cast<CScrollBarStyle*>(pane.horizontalScrollBar()->style()));
    EXPECT_EQ(pane.style(), QApplication::style()) << "the pane itself keeps the application's style";
}

} // namespace
