// The scrolling character-grid view with real widgets (offscreen): keys,
// clicks and scroll-bar actions at the edges of the text, the caret, and
// the pixels a scroll repaints.
#include "viewer/CScrTxtView.h"

#include "ViewerFixture.h"

#include <QFocusEvent>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace viewertest;

namespace {

// Opens the two count setters to the tests, which have no derived viewer to call them, and
// overrides no drawing, so what appears is the base class's own rows. The Recording wrapper adds
// the painted region that the repaint tests compare.
class TestView : public CScrTxtView {
public:
    using CScrTxtView::CScrTxtView;
    using CScrTxtView::SetColCount;
    using CScrTxtView::SetLineCount;
};
using View = Recording<TestView>;

// Each test starts with 100 lines in a viewport of 20 and a half rows. The last page holds only
// full rows, so the largest top line is 100 - 20 = 80, the number many cases below expect.
class ScrTxtViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<View>();
        view->SetFont(&TestFont());
        view->SetLineCount(100);
        view->ResetScrollBars();
        const QFontMetrics metrics(TestFont());
        lh = metrics.height();
        cw = metrics.averageCharWidth();
        // 80 full columns, 20 full rows and part of one more.
        SizeViewport(*view, 80 * cw, 20 * lh + lh / 2);
        // A page counts one cell more than fits whole, even when the size is an exact multiple:
        // 20.5 rows give 21, and exactly 80 columns give 81.
        ASSERT_EQ(Grid().PageLines(), 21);
        ASSERT_EQ(Grid().PageCols(), 81);
    }
    void TearDown() override
    {
        // The view has no parent and so is a top-level widget itself; it must go before the check
        // for leftover windows.
        view.reset();
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a test leaked a window";
    }
    const CTextGrid& Grid() const { return view->Grid(); }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(view.get(), key, mods); }
    // Sends the focus event straight to the view, so the caret tests don't depend on a window
    // really getting the focus.
    void Focus(bool in)
    {
        QFocusEvent event(in ? QEvent::FocusIn : QEvent::FocusOut);
        QApplication::sendEvent(view.get(), &event);
    }
    int Width() const { return view->viewport()->width(); }
    int Height() const { return view->viewport()->height(); }

    std::unique_ptr<View> view;
    int lh = 0, cw = 0;
};

// Plain arrows move the caret and scroll only when it is at the edge: Down on row 19 keeps the row
// and moves the top from 10 to 11. With Ctrl the text scrolls and the caret keeps its cell. Page
// Down adds the whole page, 10 + 21 = 31; where the text can't move any further, the caret goes to
// the first or last full row instead.
TEST_F(ScrTxtViewTest, KeysAtTheEdgesOfTheText)
{
    struct Case {
        const char* what;
        std::int32_t top, caretRow; // before
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        std::int32_t wantTop, wantLeft, wantCol, wantRow;
    } cases[] = {
        {"Page Up on the first page", 0, 5, Qt::Key_PageUp, {}, 0, 0, 3, 0},
        {"Page Down on the last page", 80, 3, Qt::Key_PageDown, {}, 80, 0, 3, 19},
        {"Page Down", 10, 3, Qt::Key_PageDown, {}, 31, 0, 3, 3},
        {"Ctrl+End: the last page", 0, 3, Qt::Key_End, Qt::ControlModifier, 80, 0, 3, 3},
        {"End on 80 columns", 10, 3, Qt::Key_End, {}, 10, 82, 79, 3},
        {"Home", 10, 3, Qt::Key_Home, {}, 10, 0, 0, 3},
        {"Ctrl+Home", 10, 3, Qt::Key_Home, Qt::ControlModifier, 0, 0, 3, 3},
        {"Down on the last full row", 10, 19, Qt::Key_Down, {}, 11, 0, 3, 19},
        {"Down on the last row of the last page", 80, 19, Qt::Key_Down, {}, 80, 0, 3, 19},
        {"Shift+Down: only Ctrl counts", 10, 19, Qt::Key_Down, Qt::ShiftModifier, 11, 0, 3, 19},
        {"Up on the top row", 10, 0, Qt::Key_Up, {}, 9, 0, 3, 0},
        {"Ctrl+Up", 10, 4, Qt::Key_Up, Qt::ControlModifier, 9, 0, 3, 4},
        {"Ctrl+Left at column 0", 10, 4, Qt::Key_Left, Qt::ControlModifier, 10, 0, 3, 4},
        {"Right", 10, 4, Qt::Key_Right, {}, 10, 0, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The End case leaves the view scrolled to the right, so each case sets column, line and
        // caret afresh.
        view->ScrollToColumn(0);
        view->ScrollToLine(c.top);
        view->SetCaret(3, c.caretRow);
        Key(c.key, c.mods);
        EXPECT_EQ(Grid().TopLine(), c.wantTop);
        EXPECT_EQ(Grid().LeftCol(), c.wantLeft);
        EXPECT_EQ(Grid().CaretCol(), c.wantCol);
        EXPECT_EQ(Grid().CaretRow(), c.wantRow);
        EXPECT_EQ(view->verticalScrollBar()->value(), Grid().TopLine());
    }
}

TEST_F(ScrTxtViewTest, FewerLinesThanRowsNeverScroll)
{
    // Ten lines in 20 full rows would put the last page's top at 10 - 20 = -10; it has to stop at
    // 0.
    view->SetLineCount(10);
    view->ResetScrollBars();
    // The list takes its element type from the first entry, so that one spells out the pair and
    // the modifiers type; the others convert to it.
    for (auto [key, mods] : {std::pair{Qt::Key_PageDown, Qt::KeyboardModifiers{}},
                             {Qt::Key_End, Qt::ControlModifier},
                             {Qt::Key_Down, Qt::ControlModifier}}) {
        Key(key, mods);
        EXPECT_EQ(Grid().TopLine(), 0) << key;
    }
    view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(Grid().TopLine(), 0);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
}

TEST_F(ScrTxtViewTest, CtrlRightScrollsPastTheColumnRange)
{
    // Ten columns fit well inside the 80 visible ones, so every scroll to the right here goes
    // beyond the text's width.
    view->SetColCount(10);
    view->ResetScrollBars();
    for (int i = 0; i < 15; ++i)
        Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(Grid().LeftCol(), 15);
    // The range grows with the text, so the bar shows where the text is and
    // its arrow moves from there.
    EXPECT_EQ(view->horizontalScrollBar()->value(), 15);
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 15);
    view->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(Grid().LeftCol(), 14);
    EXPECT_EQ(view->horizontalScrollBar()->value(), 14);
}

// A page step is 21 lines: down from 10 gives 31, up from 10 would give -11 and stops at 0. The
// bar's value is compared as well, since it must agree with the grid after each action.
TEST_F(ScrTxtViewTest, ScrollBarActions)
{
    QScrollBar* bar = view->verticalScrollBar();
    struct Case {
        QAbstractSlider::SliderAction action;
        std::int32_t top, wantTop;
    } cases[] = {
        {QAbstractSlider::SliderSingleStepAdd, 10, 11},
        {QAbstractSlider::SliderSingleStepSub, 10, 9},
        {QAbstractSlider::SliderPageStepAdd, 10, 31},
        {QAbstractSlider::SliderPageStepSub, 10, 0},
        {QAbstractSlider::SliderToMinimum, 10, 0},
        {QAbstractSlider::SliderToMaximum, 10, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        view->ScrollToLine(c.top);
        bar->triggerAction(c.action);
        EXPECT_EQ(Grid().TopLine(), c.wantTop);
        EXPECT_EQ(bar->value(), c.wantTop);
    }
}

TEST_F(ScrTxtViewTest, ThumbDraggedToTheEndShowsTheLastPage)
{
    QScrollBar* bar = view->verticalScrollBar();
    // While the slider is down, setting its position acts as a drag; letting go below ends it, and
    // only then is the final position checked.
    bar->setSliderDown(true);
    bar->setSliderPosition(50);
    EXPECT_EQ(Grid().TopLine(), 50); // the text follows the thumb
    bar->setSliderPosition(bar->maximum());
    bar->setSliderDown(false);
    EXPECT_EQ(Grid().TopLine(), 80);
    EXPECT_EQ(bar->value(), 80); // the thumb is set back to the last page
}

TEST_F(ScrTxtViewTest, ClicksPlaceTheCaret)
{
    view->ScrollToLine(10);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(3 * cw + 1, 4 * lh + 1));
    EXPECT_EQ(Grid().CaretCol(), 3);
    EXPECT_EQ(Grid().CaretRow(), 4);
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, QPoint(7 * cw, 2 * lh));
    EXPECT_EQ(Grid().CaretCol(), 7);
    EXPECT_EQ(Grid().CaretRow(), 2);
    // The partly visible last row: the caret goes one row higher and the text scrolls by one.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(cw, 20 * lh + 2));
    EXPECT_EQ(Grid().CaretRow(), 19);
    EXPECT_EQ(Grid().TopLine(), 11);
    EXPECT_EQ(Grid().PointToCell(cw, 20 * lh + 2).line, 31);
}

TEST_F(ScrTxtViewTest, CaretOnlyWithTheFocusAndRoomForACell)
{
    view->SetCaret(2, 1);
    // Taken before the focus arrives, as the picture without a caret to compare with.
    const QImage without = view->viewport()->grab().toImage();
    Focus(true);
    EXPECT_TRUE(view->IsCaretShown());
    const QImage with = view->viewport()->grab().toImage();
    const QPoint inCaret(2 * cw + cw / 2, lh + lh / 2);
    EXPECT_NE(with.pixel(inCaret), without.pixel(inCaret)); // the block inverts its cell
    EXPECT_EQ(with.pixel(QPoint(40 * cw, 15 * lh)), without.pixel(QPoint(40 * cw, 15 * lh)));
    Focus(false);
    EXPECT_FALSE(view->HasCaret());

    // One pixel narrower than a cell, so even with the focus no caret is made.
    SizeViewport(*view, cw - 1, 5 * lh);
    Focus(true);
    EXPECT_FALSE(view->HasCaret());
}

TEST_F(ScrTxtViewTest, PageSizesFollowResizes)
{
    SizeViewport(*view, 10 * cw + 1, 3 * lh);
    EXPECT_EQ(Grid().PageLines(), 4);
    EXPECT_EQ(Grid().PageCols(), 11);
}

TEST_F(ScrTxtViewTest, ScrollingRepaintsOnlyTheUncoveredStrip)
{
    view->ScrollToLine(10);
    view->ClearPaints();
    Key(Qt::Key_Down, Qt::ControlModifier);
    // The strip is measured from the bottom edge, not from a row boundary: with 20.5 rows it
    // starts at 19.5 rows and covers the half row and the lower half of the one above.
    EXPECT_EQ(view->painted, QRegion(0, Height() - lh, Width(), lh)); // painted before the key returned
    view->ClearPaints();
    Key(Qt::Key_Up, Qt::ControlModifier);
    Key(Qt::Key_Right, Qt::ControlModifier);
    // Two scrolls add up to two strips: Up uncovers the top row, Right the last column's width
    // over the full height.
    EXPECT_EQ(view->painted, QRegion(0, 0, Width(), lh) + QRegion(Width() - cw, 0, cw, Height()));

    view->ClearPaints();
    view->InvalidateLine(15);
    QApplication::processEvents();
    EXPECT_EQ(view->painted, QRegion(0, 5 * lh, Width(), lh));
}

TEST_F(ScrTxtViewTest, PlaceholderRowsWhenNothingDerivedDraws)
{
    const QImage image = view->viewport()->grab().toImage();
    // The far right end of the first row serves as the background colour; a row counts as drawn
    // once one pixel in its first ten columns differs from it.
    const QRgb background = image.pixel(Width() - 1, 0);
    for (int row = 0; row < 20; ++row) {
        bool inked = false;
        for (int y = row * lh; y < (row + 1) * lh && !inked; ++y)
            for (int x = 0; x < 10 * cw && !inked; ++x)
                inked = image.pixel(x, y) != background;
        EXPECT_TRUE(inked) << "row " << row;
    }
}

} // namespace
