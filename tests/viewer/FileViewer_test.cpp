// The file viewer on its own (no child window): the current line in the
// middle, what each change repaints, the highlight behind the text, words
// under the mouse, and viewers that share the one line cache.
#include "viewer/FileViewer.h"

#include "ViewerFixture.h"
#include "viewer/CLineCache.h"

#include <QImage>
#include <QScrollBar>

#include <memory>

using namespace viewertest;

namespace {

using Viewer = Recording<FileViewer>;

class FileViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        viewer = std::make_unique<Viewer>();
        viewer->SetFont(&TestFont());
        const QFontMetrics metrics(TestFont());
        lh = metrics.height();
        cw = metrics.averageCharWidth();
        SizeViewport(*viewer, 80 * cw, 20 * lh + lh / 2); // 20 full rows
        numbered = WriteSource(dir, "numbered.c", NumberedLines(200));
    }
    void TearDown() override
    {
        viewer.reset();
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a test leaked a window";
        EXPECT_EQ(g_lineCache.GetCount(), 0) << "the last viewer flushes the cache";
    }
    void Show(FileViewer& v, const SourceOnDisk& source, std::int32_t line)
    {
        v.SetFile(source.file.get());
        v.GoToLine(line);
    }
    QRegion Strip(std::int32_t line) const
    {
        return QRegion(0, (line - viewer->Grid().TopLine()) * lh, viewer->viewport()->width(), lh);
    }
    QImage Picture(FileViewer& v) const { return v.viewport()->grab().toImage(); }
    /// Pixels of colour c in row r between x0 and x1.
    int CountInRow(const QImage& image, int row, int x0, int x1, QColor c) const
    {
        int n = 0;
        for (int y = row * lh; y < (row + 1) * lh; ++y)
            for (int x = x0; x < x1; ++x)
                n += image.pixelColor(x, y) == c;
        return n;
    }

    testutil::TempDir dir;
    SourceOnDisk numbered;
    std::unique_ptr<Viewer> viewer;
    int lh = 0, cw = 0;
};

TEST_F(FileViewerTest, TheCurrentLineComesToTheMiddle)
{
    viewer->SetFile(numbered.file.get());
    EXPECT_EQ(viewer->Grid().LineCount(), 200);
    EXPECT_EQ(viewer->Grid().ColCount(), 100);
    struct Case {
        std::int32_t line, top;
    } cases[] = {
        {5, 0},     // below the middle of the first page
        {50, 40},
        {195, 180}, // the scroll stops at the last page: the line lies below the middle
        {10, 0},
    };
    for (const Case& c : cases) {
        viewer->GoToLine(c.line);
        EXPECT_EQ(viewer->Grid().TopLine(), c.top) << c.line;
        EXPECT_EQ(viewer->GetCurLine(), c.line);
    }
}

TEST_F(FileViewerTest, TheCurrentLineStaysInTheMiddleOfTheSizeThePaneTakes)
{
    // A window opens (or is resized) after the line was brought to the
    // middle: the line goes to the middle of each new size.
    Show(*viewer, numbered, 100);
    ASSERT_EQ(viewer->Grid().TopLine(), 90);
    for (int rows : {40, 10, 31}) {
        SizeViewport(*viewer, 80 * cw, rows * lh + lh / 2);
        EXPECT_EQ(viewer->Grid().TopLine(), 100 - rows / 2) << rows << " rows";
    }
    // Once the user has scrolled away, a resize leaves the text where it is.
    viewer->ScrollToLine(20);
    SizeViewport(*viewer, 80 * cw, 20 * lh + lh / 2);
    EXPECT_EQ(viewer->Grid().TopLine(), 20);
}

TEST_F(FileViewerTest, AnotherLineOfTheSameFileRepaintsOnlyTheChangedStrips)
{
    Show(*viewer, numbered, 50);
    CCachedFile* entry = g_lineCache.Current();
    const std::int16_t uses = entry->GetUseCount();
    viewer->ClearPaints();

    Show(*viewer, numbered, 52); // top 40 -> 42
    EXPECT_EQ(entry->GetUseCount(), uses) << "not selected again";
    EXPECT_EQ(viewer->verticalScrollBar()->value(), 42) << "scroll bars not reset";
    QApplication::processEvents();
    const QRegion uncovered(0, viewer->viewport()->height() - 2 * lh, viewer->viewport()->width(), 2 * lh);
    EXPECT_EQ(viewer->painted, uncovered + Strip(50) + Strip(52));

    // Near the end: a previous current line still on the page loses its highlight.
    Show(*viewer, numbered, 190);
    Show(*viewer, numbered, 195);
    ASSERT_EQ(viewer->Grid().TopLine(), 180);
    viewer->ClearPaints();
    Show(*viewer, numbered, 193);
    QApplication::processEvents();
    EXPECT_EQ(viewer->painted, Strip(195) + Strip(193));
    const QImage image = Picture(*viewer);
    const QColor highlight = viewer->palette().color(QPalette::Highlight);
    EXPECT_GT(CountInRow(image, 193 - 180, 0, 10 * cw, highlight), 0);
    EXPECT_EQ(CountInRow(image, 195 - 180, 0, 10 * cw, highlight), 0);
}

TEST_F(FileViewerTest, AnotherFileAtTheSameTopRepaintsEverything)
{
    SourceOnDisk other = WriteSource(dir, "other.c", NumberedLines(200));
    Show(*viewer, numbered, 50);
    viewer->ClearPaints();
    Show(*viewer, other, 50);
    QApplication::processEvents();
    EXPECT_EQ(viewer->painted, QRegion(viewer->viewport()->rect()));
    EXPECT_EQ(g_lineCache.Current()->GetPath(), other.path);
}

TEST_F(FileViewerTest, AnotherFileAtAnotherLineIsPaintedOnceByTheEventLoop)
{
    // A new file is painted whole: its scrolls to the column and the line
    // paint nothing at once, and the one paint shows what a viewer that
    // starts there shows.
    SourceOnDisk other = WriteSource(dir, "other.c", NumberedLines(200));
    Show(*viewer, numbered, 50);
    viewer->ClearPaints();
    Show(*viewer, other, 150);
    EXPECT_EQ(viewer->paints, 0) << "nothing painted inside the move";
    QApplication::processEvents();
    EXPECT_EQ(viewer->paints, 1);
    EXPECT_EQ(viewer->painted, QRegion(viewer->viewport()->rect()));

    Viewer fresh;
    fresh.SetFont(&TestFont());
    SizeViewport(fresh, viewer->viewport()->width(), viewer->viewport()->height());
    Show(fresh, other, 150);
    QApplication::processEvents();
    ASSERT_EQ(fresh.Grid().TopLine(), viewer->Grid().TopLine());
    EXPECT_TRUE(Picture(fresh) == Picture(*viewer));

    // Scrolled within the file afterwards: the pixels move again, as before.
    viewer->ClearPaints();
    Show(*viewer, other, 152);
    QApplication::processEvents();
    EXPECT_NE(viewer->painted, QRegion(viewer->viewport()->rect())) << "only the strips";
}

TEST_F(FileViewerTest, HighlightLiesBehindTheTextOnly)
{
    SourceOnDisk source = WriteSource(dir, "short.c", "abc\n\nxyz\n");
    const QColor highlight = viewer->palette().color(QPalette::Highlight);
    Show(*viewer, source, 0);
    QImage image = Picture(*viewer);
    EXPECT_GT(CountInRow(image, 0, 0, 3 * cw, highlight), 0);
    EXPECT_EQ(CountInRow(image, 0, 3 * cw, 20 * cw, highlight), 0);
    EXPECT_EQ(CountInRow(image, 2, 0, 20 * cw, highlight), 0);

    Show(*viewer, source, 1); // an empty current line shows no highlight
    image = Picture(*viewer);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(CountInRow(image, row, 0, 20 * cw, highlight), 0) << row;
}

TEST_F(FileViewerTest, CharactersSitInTheirCells)
{
    // Far to the right a font advance of a fraction above a whole pixel would show.
    SourceOnDisk source = WriteSource(dir, "cells.c", std::string(78, ' ') + ":\n");
    Show(*viewer, source, 5);
    const QImage image = Picture(*viewer);
    const QColor base = viewer->palette().color(QPalette::Base);
    const int cells = 80 * cw;
    EXPECT_EQ(CountInRow(image, 0, 0, 78 * cw, base), 78 * cw * lh);
    EXPECT_LT(CountInRow(image, 0, 78 * cw, 79 * cw, base), cw * lh); // the ink is in cell 78
    EXPECT_EQ(CountInRow(image, 0, 79 * cw, cells, base), cw * lh);
}

TEST_F(FileViewerTest, NothingIsPaintedWithoutAFile)
{
    const QImage image = Picture(*viewer);
    const QColor base = viewer->palette().color(QPalette::Base);
    EXPECT_EQ(CountInRow(image, 0, 0, 80 * cw, base), 80 * cw * lh);
}

TEST_F(FileViewerTest, WordsUnderTheMouse)
{
    SourceOnDisk source = WriteSource(dir, "words.c", "a\tb\n\tfoo bar\nx_1 123;\n\xE9x\n" + std::string(150, 'w'));
    Show(*viewer, source, 0);
    struct Case {
        std::int32_t col, line;
        std::string word;
    } cases[] = {
        {0, 0, "a"}, {1, 0, ""}, {7, 0, ""}, {8, 0, "b"},   // a tab goes to the next tab stop of 8
        {8, 1, "foo"}, {10, 1, "foo"}, {7, 1, ""}, {12, 1, "bar"},
        {0, 2, "x_1"}, {1, 2, "x_1"}, {2, 2, "x_1"}, {4, 2, "123"}, {7, 2, ""},
        {0, 3, ""}, {1, 3, "x"},                            // bytes above 127 are no identifier
        {8, 2, ""},                                         // right of the end of the line
        {149, 4, std::string(150, 'w')}, {150, 4, ""}, // not cut: the whole line
        {0, 5, ""}, {0, 500, ""},                           // below the last line
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer->WordAt(c.col, c.line), c.word) << c.col << "," << c.line;
}

TEST_F(FileViewerTest, TwoViewersPaintTheirOwnFiles)
{
    SourceOnDisk alpha = WriteSource(dir, "alpha.c", "alpha one\nalpha two\n");
    SourceOnDisk beta = WriteSource(dir, "beta.c", "beta one\nbeta two\n");
    Viewer second;
    second.SetFont(&TestFont());
    SizeViewport(second, 80 * cw, 20 * lh + lh / 2);

    Show(*viewer, alpha, 0);
    const QImage alphaPicture = Picture(*viewer);
    Show(second, beta, 0); // beta is now the cache's current entry
    const QImage betaPicture = Picture(second);
    EXPECT_NE(alphaPicture, betaPicture);
    EXPECT_EQ(Picture(*viewer), alphaPicture);
    EXPECT_EQ(viewer->WordAt(0, 1), "alpha");
    EXPECT_EQ(second.WordAt(0, 1), "beta");
    EXPECT_EQ(Picture(second), betaPicture);
}

TEST_F(FileViewerTest, TheLastViewerFlushesTheCache)
{
    auto extra = std::make_unique<FileViewer>();
    EXPECT_EQ(FileViewer::ViewerCount(), 2);
    extra->SetFile(numbered.file.get());
    extra.reset();
    EXPECT_EQ(g_lineCache.GetCount(), 1) << "one viewer is still alive";
    // TearDown destroys the last one and checks the cache is empty.
}

TEST_F(FileViewerTest, LinesPastTheRecordedStartsOfALongFile)
{
    SourceOnDisk big = WriteSource(dir, "big.c", NumberedLines(70000));
    ASSERT_TRUE(big.file->IsLineListFull());
    Show(*viewer, big, 65000);
    EXPECT_EQ(viewer->Grid().LineCount(), FileViewer::FULL_LIST_LINE_COUNT);
    EXPECT_EQ(viewer->Grid().TopLine(), 64990);
    EXPECT_EQ(viewer->WordAt(5, 65000), "65000");
    EXPECT_EQ(viewer->WordAt(5, 65535), "65535");
}

} // namespace
