// The character grid's arithmetic without a window: scroll-bar codes, the
// pixels a scroll moves, and the caret hidden around every scroll.
#include "viewer/CTextGrid.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

/// Records what the grid asks of its window; the scroll bars clamp like real ones.
class FakeSurface : public CGridSurface {
public:
    void HideCaret() override { ++hidden; maxHidden = std::max(maxHidden, hidden); }
    void ShowCaret() override { --hidden; }
    void PlaceCaret(int x, int y) override { caretX = x; caretY = y; caretPlacedHidden = hidden > 0; }
    void ScrollPixels(int dx, int dy) override { scrolls.push_back({dx, dy}); }
    void SetScrollPos(bool vertical, std::int32_t pos) override { (vertical ? vpos : hpos) = pos; }
    void UpdateNow() override { ++updates; }

    int hidden = 0, maxHidden = 0, updates = 0;
    int caretX = 0, caretY = 0;
    bool caretPlacedHidden = false;
    std::int32_t vpos = 0, hpos = 0;
    struct Move { int dx, dy; };
    std::vector<Move> scrolls;
};

class TextGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid.SetMetrics(LH, CW);
        grid.OnSize(80 * CW, 20 * LH + LH / 2); // 21 rows (the last cut), 81 columns
        grid.SetLineCount(1000);
    }
    static constexpr int LH = 14, CW = 7;
    FakeSurface surface;
    CTextGrid grid{&surface};
};

TEST_F(TextGridTest, PageSizesFromTheWindow)
{
    EXPECT_EQ(grid.PageLines(), 21);
    EXPECT_EQ(grid.PageCols(), 81);
}

TEST_F(TextGridTest, ScrollBarCodes)
{
    struct Case {
        bool vertical;
        int code;
        std::int32_t thumb, pos, max;
        std::int32_t top, left; // after the request
    } cases[] = {
        {true, SB_LINEUP, 0, 50, 1000, 49, 0},
        {true, SB_LINEDOWN, 0, 50, 1000, 51, 0},
        {true, SB_PAGEUP, 0, 50, 1000, 29, 0},
        {true, SB_PAGEUP, 0, 10, 1000, 0, 0},     // limited to 0
        {true, SB_PAGEDOWN, 0, 50, 1000, 71, 0},
        {true, SB_THUMBTRACK, 333, 50, 1000, 333, 0},
        {true, SB_THUMBTRACK, 1000, 50, 1000, 980, 0}, // the last page, not the range end
        {true, SB_TOP, 0, 50, 1000, 0, 0},
        {true, SB_BOTTOM, 0, 50, 1000, 980, 0},
        {true, SB_THUMBPOSITION, 333, 50, 1000, 50, 0}, // ignored
        {true, SB_ENDSCROLL, 0, 50, 1000, 50, 0},
        {true, SB_LINEDOWN, 0, 50, 0, 50, 0},           // a bar without range ignores all
        {false, SB_PAGEDOWN, 0, 5, 512, 50, 21},        // a fifth of 81 columns
        {false, SB_PAGEUP, 0, 5, 512, 50, 0},
        {false, SB_LINEDOWN, 0, 5, 512, 50, 6},
        {false, SB_BOTTOM, 0, 5, 512, 50, 512},         // columns have no last-page limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.vertical ? "v" : "h") << " code " << c.code << " pos " << c.pos);
        grid.ScrollToLine(c.vertical ? c.pos : 50);
        grid.ScrollToColumn(c.vertical ? 0 : c.pos);
        grid.OnScroll(c.vertical, c.code, c.thumb, c.vertical ? grid.TopLine() : grid.LeftCol(), c.max);
        EXPECT_EQ(grid.TopLine(), c.top);
        EXPECT_EQ(grid.LeftCol(), c.left);
        EXPECT_EQ(surface.vpos, grid.TopLine());
    }
}

TEST_F(TextGridTest, ScrollMovesPixelsWithTheCaretHidden)
{
    grid.SetCaret(3, 4);
    surface.scrolls.clear();
    grid.ScrollToLine(10);
    grid.ScrollToColumn(2);
    grid.ScrollToLine(7);
    ASSERT_EQ(surface.scrolls.size(), 3u);
    EXPECT_EQ(surface.scrolls[0].dy, -10 * LH);
    EXPECT_EQ(surface.scrolls[1].dx, -2 * CW);
    EXPECT_EQ(surface.scrolls[2].dy, 3 * LH);
    EXPECT_EQ(surface.updates, 3);
    EXPECT_EQ(surface.hidden, 0);         // every hide matched by a show
    EXPECT_TRUE(surface.caretPlacedHidden); // placed while hidden, shown afterwards
    EXPECT_EQ(surface.caretX, 3 * CW);
    EXPECT_EQ(surface.caretY, 4 * LH);
    EXPECT_EQ(grid.CaretCell().col, 5);
    EXPECT_EQ(grid.CaretCell().line, 11);
}

TEST_F(TextGridTest, CaretStepsPastEachEdgeScrollByOne)
{
    grid.ScrollToLine(100);
    grid.ScrollToColumn(10);
    struct Case {
        std::int32_t col, row;       // asked for
        std::int32_t caretCol, caretRow, top, left;
    } cases[] = {
        {-1, 5, 0, 5, 100, 9},
        {80, 5, 79, 5, 100, 11},
        {5, -1, 5, 0, 99, 10},
        {5, 20, 5, 19, 101, 10},
        {5, 19, 5, 19, 100, 10}, // the last full row is still inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.col << "," << c.row);
        grid.ScrollToLine(100);
        grid.ScrollToColumn(10);
        grid.SetCaret(c.col, c.row);
        EXPECT_EQ(grid.CaretCol(), c.caretCol);
        EXPECT_EQ(grid.CaretRow(), c.caretRow);
        EXPECT_EQ(grid.TopLine(), c.top);
        EXPECT_EQ(grid.LeftCol(), c.left);
    }
}

TEST_F(TextGridTest, NoCellsBeforeTheFontIsMeasured)
{
    CTextGrid bare;
    bare.OnSize(100, 100);
    bare.OnClick(50, 50);
    EXPECT_EQ(bare.PageLines(), 0);
    EXPECT_EQ(bare.PointToCell(50, 50).line, 0);
}

} // namespace

// A pane dragged down to less than two rows or columns has no full row or
// column for the caret: placing it must end (the nested scrolls once called
// each other without end) and leave the caret in the window's first cell.
TEST_F(TextGridTest, CaretInAWindowWithoutAFullRowOrColumn)
{
    grid.OnSize(CW / 2, LH / 2); // one partial row, one partial column
    ASSERT_EQ(grid.PageLines(), 1);
    ASSERT_EQ(grid.PageCols(), 1);
    grid.SetCaret(5, 7);
    EXPECT_EQ(grid.CaretCol(), 0);
    EXPECT_EQ(grid.CaretRow(), 0);
    grid.ScrollToLine(40);
    EXPECT_EQ(grid.TopLine(), 40);
    EXPECT_EQ(grid.CaretRow(), 0);
    EXPECT_EQ(surface.hidden, 0) << "every hide is matched by a show";
}
