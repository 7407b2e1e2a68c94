// The file viewer's reading aids on their own (no child window): one row per
// source line however long, the horizontal bar after another file, colours of
// each lexeme class and the marks of the chosen token in painted pixels, the
// header line and the gutter, the message for a file that cannot be read,
// selection by keys and mouse, find and go to line, and what a screen reader
// is told.
#include "viewer/FileViewer.h"

#include "ViewerFixture.h"
#include "viewer/CLineCache.h"

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <filesystem>
#include <memory>
#include <vector>

using namespace viewertest;

namespace {

class FileViewerReadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        viewer = std::make_unique<FileViewer>();
        viewer->SetFont(&TestFont());
        const QFontMetrics metrics(TestFont());
        lh = metrics.height();
        cw = metrics.averageCharWidth();
        SizeViewport(*viewer, 80 * cw, 20 * lh + lh / 2); // 20 full rows (the header lies outside)
    }
    void TearDown() override { viewer.reset(); }
    /// Writes a file and shows its line; the store entry lives as long as the test.
    const SourceOnDisk& Show(const std::string& name, const std::string& bytes, std::int32_t line)
    {
        sources.push_back(WriteSource(dir, name, bytes));
        viewer->SetFile(sources.back().file.get());
        viewer->GoToLine(line);
        QApplication::processEvents();
        return sources.back();
    }
    QImage Picture() const { return viewer->viewport()->grab().toImage(); }
    /// Pixels of colour c in the cells [col0, col1) of row r.
    int Count(const QImage& image, int row, int col0, int col1, QColor c) const
    {
        int n = 0;
        for (int y = row * lh; y < (row + 1) * lh; ++y)
            for (int x = col0 * cw; x < col1 * cw; ++x)
                n += image.pixelColor(x, y) == c;
        return n;
    }
    /// The pixel of the cells [col0, col1) of row r farthest from the base colour: the ink.
    QColor Ink(const QImage& image, int row, int col0, int col1) const
    {
        const QColor base = viewer->palette().color(QPalette::Base);
        QColor ink = base;
        int best = -1;
        for (int y = row * lh; y < (row + 1) * lh; ++y)
            for (int x = col0 * cw; x < col1 * cw; ++x) {
                const QColor c = image.pixelColor(x, y);
                const int d = std::abs(c.red() - base.red()) + std::abs(c.green() - base.green()) + std::abs(c.blue() - base.blue());
                if (d > best) {
                    best = d;
                    ink = c;
                }
            }
        return ink;
    }
    /// The class whose colour lies nearest the ink (glyph edges are blended
    /// with the background, so the ink is near its colour, seldom exactly it).
    LexClass NearestClass(QColor ink) const
    {
        LexClass nearest = LexClass::Plain;
        int best = 1 << 30;
        for (LexClass cls : {LexClass::Identifier, LexClass::Keyword, LexClass::Number, LexClass::Literal, LexClass::Comment}) {
            const QColor c = FileViewer::ClassColour(cls, viewer->palette());
            const int d = std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue());
            if (d < best) {
                best = d;
                nearest = cls;
            }
        }
        EXPECT_LE(best, 40) << "the ink is that colour, give or take the blending";
        return nearest;
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(viewer.get(), key, mods); }

    testutil::TempDir dir;
    std::vector<SourceOnDisk> sources;
    std::unique_ptr<FileViewer> viewer;
    int lh = 0, cw = 0;
};

TEST_F(FileViewerReadingTest, OneRowPerLineHoweverLong)
{
    // Lines of 255 characters and more above the current line used to push
    // the rows below them down while the highlight stayed at line - top.
    const std::string text = "top\n" + std::string(255, 'a') + "\n" + std::string(600, 'b') + "\nafter line\nlast\n";
    Show("long.c", text, 3);
    ASSERT_EQ(viewer->Grid().TopLine(), 0);
    const QImage image = Picture();
    const QColor highlight = viewer->palette().color(QPalette::Highlight);
    EXPECT_EQ(Count(image, 3, 0, 10, highlight) > 0, true) << "the highlight is on row 3";
    for (int row : {0, 1, 2, 4})
        EXPECT_EQ(Count(image, row, 0, 80, highlight), 0) << row;
    EXPECT_EQ(viewer->WordAt(0, 3), "after"); // what row 3 shows
    EXPECT_EQ(viewer->WordAt(0, 4), "last");
    EXPECT_EQ(viewer->WordAt(599, 2), std::string(600, 'b'));
    // The rows hold their text: row 4 has ink, row 5 (past the end) none.
    const QColor base = viewer->palette().color(QPalette::Base);
    EXPECT_LT(Count(image, 4, 0, 4, base), 4 * cw * lh);
    EXPECT_EQ(Count(image, 5, 0, 80, base), 80 * cw * lh);
    // Long lines are reached by the horizontal bar: at its end the widest line's end is in view.
    EXPECT_EQ(viewer->horizontalScrollBar()->maximum(), 600 - 80 + 1);
}

TEST_F(FileViewerReadingTest, AnotherFileStartsAtTheLeftEdgeWithTheBar)
{
    Show("wide.c", std::string(300, 'w') + "\n", 0);
    for (int i = 0; i < 7; ++i)
        Key(Qt::Key_Right, Qt::ControlModifier);
    ASSERT_EQ(viewer->Grid().LeftCol(), 7);
    ASSERT_EQ(viewer->horizontalScrollBar()->value(), 7);
    Show("other.c", "other\n", 0);
    EXPECT_EQ(viewer->Grid().LeftCol(), 0);
    EXPECT_EQ(viewer->horizontalScrollBar()->value(), 0);
    // The bar's arrow and trough move the text from where both are.
    viewer->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(viewer->Grid().LeftCol(), 1);
    viewer->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(viewer->Grid().LeftCol(), 0);
    EXPECT_EQ(viewer->horizontalScrollBar()->value(), 0);
}

// The horizontal bar ends where the widest line's end is in view, not one
// page further on a blank pane.
TEST_F(FileViewerReadingTest, TheBarsEndShowsTheWidestLinesEnd)
{
    Show("wide.c", "short\n" + std::string(299, 'w') + "e\n", 0);
    QScrollBar* bar = viewer->horizontalScrollBar();
    EXPECT_EQ(bar->maximum(), 300 - 80 + 1) << "80 columns in view, and the cell after the end for the caret";
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(viewer->Grid().LeftCol(), 221);
    const std::string row = viewer->ShownLines()[1].substr(static_cast<std::size_t>(viewer->Grid().LeftCol()));
    EXPECT_EQ(row.back(), 'e');
    const QImage image = Picture();
    const QColor base = viewer->palette().color(QPalette::Base);
    EXPECT_LT(Count(image, 1, 78, 79, base), cw * lh) << "the line's last character is drawn in the last column";
    // A narrower pane shows fewer columns: the range grows.
    SizeViewport(*viewer, 40 * cw, 20 * lh + lh / 2);
    EXPECT_EQ(bar->maximum(), 300 - 40 + 1);
}

TEST_F(FileViewerReadingTest, EachLexemeClassInItsColour)
{
    // Columns:     0         1         2         3
    //              0123456789012345678901234567890123456
    Show("colours.c", "int x = 42; /* note */ \"str\" 'c';\nend\n", 1);
    viewer->clearFocus();
    const QImage image = Picture();
    const QPalette& p = viewer->palette();
    struct Case {
        const char* what;
        int col0, col1;
        LexClass cls;
    } cases[] = {
        {"keyword", 0, 3, LexClass::Keyword},   {"identifier", 4, 5, LexClass::Identifier},
        {"number", 8, 10, LexClass::Number},    {"comment", 12, 22, LexClass::Comment},
        {"string", 23, 28, LexClass::Literal},  {"character", 29, 32, LexClass::Literal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NearestClass(Ink(image, 0, c.col0, c.col1)), c.cls) << c.what;
    // The classes really differ from the plain text colour.
    for (LexClass cls : {LexClass::Keyword, LexClass::Number, LexClass::Comment, LexClass::Literal})
        EXPECT_NE(FileViewer::ClassColour(cls, p), p.color(QPalette::Text));
}

TEST_F(FileViewerReadingTest, ColoursFollowADarkPalette)
{
    QPalette dark = viewer->palette();
    dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::Text, QColor(0xD4, 0xD4, 0xD4));
    viewer->setPalette(dark);
    Show("dark.c", "/* c */ x\n", 5);
    viewer->clearFocus();
    const QImage image = Picture();
    EXPECT_EQ(NearestClass(Ink(image, 0, 0, 7)), LexClass::Comment);
    EXPECT_NE(FileViewer::ClassColour(LexClass::Comment, viewer->palette()),
              FileViewer::ClassColour(LexClass::Comment, QPalette(Qt::white)));
    EXPECT_GT(Count(image, 0, 8, 9, QColor(0x1E, 0x1E, 0x1E)), 0) << "the dark base shows";
}

TEST_F(FileViewerReadingTest, EveryOccurrenceOfTheChosenTokenIsMarked)
{
    viewer->SetMarkedWord("val");
    Show("marks.c", "val = 1;\nx = val + val;\n/* val */ value;\n", 0);
    viewer->clearFocus();
    const QImage image = Picture();
    const QColor mark = FileViewer::MarkColour(viewer->palette());
    EXPECT_EQ(Count(image, 1, 4, 7, mark) > 0, true);
    EXPECT_EQ(Count(image, 1, 10, 13, mark) > 0, true);
    EXPECT_EQ(Count(image, 1, 0, 3, mark), 0) << "x is not the token";
    EXPECT_EQ(Count(image, 2, 0, 20, mark), 0) << "not in a comment, not a longer name";
    EXPECT_EQ(Count(image, 0, 0, 3, mark), 0) << "the highlighted line keeps the highlight";
}

TEST_F(FileViewerReadingTest, HeaderNamesTheFileAndTheCaretsLine)
{
    auto* header = viewer->findChild<QLabel*>(QStringLiteral("viewerHeader"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), "");
    const SourceOnDisk& source = Show("header.c", NumberedLines(100), 50);
    const QString path = QString::fromStdString(source.path);
    EXPECT_EQ(header->text(), path + "    line 51") << "the caret went to the current line";
    viewer->setFocus();
    Key(Qt::Key_Down);
    EXPECT_EQ(header->text(), path + "    line 52");
    EXPECT_TRUE(header->isVisible());
    EXPECT_LE(header->geometry().bottom(), viewer->viewport()->geometry().top()) << "above the text";

    // A larger font: the header grows with it, and still sits above the text.
    QFont large = TestFont();
    large.setPixelSize(24);
    viewer->SetFont(&large);
    QApplication::processEvents();
    EXPECT_GE(header->height(), QFontMetrics(large).height());
    EXPECT_LE(header->geometry().bottom(), viewer->viewport()->geometry().top());
    viewer->SetFont(&TestFont()); // the view keeps a pointer to its font
}

TEST_F(FileViewerReadingTest, GutterOfLineNumbers)
{
    Show("gutter.c", NumberedLines(2000), 0);
    const int left = viewer->viewport()->x();
    QWidget* gutter = viewer->findChild<QWidget*>(QStringLiteral("lineNumbers"));
    ASSERT_NE(gutter, nullptr);
    EXPECT_FALSE(gutter->isVisible());
    viewer->SetLineNumbers(true);
    EXPECT_TRUE(gutter->isVisible());
    EXPECT_EQ(viewer->viewport()->x(), left + 5 * cw) << "four digits and a blank";
    EXPECT_EQ(viewer->Grid().PageCols(), (80 * cw - 5 * cw) / cw + 1) << "the page shrank with the text area";
    const QImage image = gutter->grab().toImage();
    bool ink = false;
    for (int y = 0; y < lh; ++y)
        for (int x = 0; x < image.width(); ++x)
            ink |= image.pixelColor(x, y) != gutter->palette().color(QPalette::Window);
    EXPECT_TRUE(ink) << "the number 1 is drawn";
    viewer->SetLineNumbers(false);
    EXPECT_EQ(viewer->viewport()->x(), left);
}

TEST_F(FileViewerReadingTest, AFileThatCannotBeReadSaysWhy)
{
    testutil::StatusRecorder status;
    SourceOnDisk source = WriteSource(dir, "gone.c", "a\nb\n");
    std::filesystem::remove(source.path);
    viewer->SetFile(source.file.get());
    viewer->GoToLine(1);
    viewer->viewport()->repaint();
    const std::string message = "Cannot read " + source.path + ": No such file or directory";
    EXPECT_EQ(viewer->ReadError(), message);
    ASSERT_FALSE(status.Texts().empty());
    EXPECT_EQ(status.Texts().back(), message);
    const QColor base = viewer->palette().color(QPalette::Base);
    EXPECT_LT(Count(Picture(), 0, 0, 40, base), 40 * cw * lh) << "the message is in the pane";

    // Back on disk: shown again, the message gone.
    testutil::WriteFile(source.path, "a\nb\n");
    viewer->viewport()->repaint();
    EXPECT_EQ(viewer->ReadError(), "");
    EXPECT_EQ(viewer->WordAt(0, 1), "b");
}

TEST_F(FileViewerReadingTest, SelectWithShiftAndArrowsOrTheMouse)
{
    Show("sel.c", "int\talpha;\nbeta gamma\nlast\n", 0);
    viewer->setFocus();
    QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {}, QPoint(8 * cw + 1, lh / 2)); // on "alpha"
    for (int i = 0; i < 5; ++i)
        Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(viewer->HasSelection());
    EXPECT_EQ(viewer->CaretCell().col, 13) << viewer->CaretCell().line;
    EXPECT_EQ(viewer->SelectedText(), "alpha");
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(viewer->SelectedText(), "alpha;\nbeta gamma") << "to column 13 of the next line: past its end";
    Key(Qt::Key_Left);
    EXPECT_FALSE(viewer->HasSelection()) << "a move without Shift ends the selection";

    // From the tab's cells: the tab itself, as in the file.
    QTest::mousePress(viewer->viewport(), Qt::LeftButton, {}, QPoint(3 * cw + 1, lh / 2));
    QTest::mouseMove(viewer->viewport(), QPoint(10 * cw + 1, lh / 2));
    QTest::mouseRelease(viewer->viewport(), Qt::LeftButton, {}, QPoint(10 * cw + 1, lh / 2));
    EXPECT_EQ(viewer->SelectedText(), "\tal");
    const QColor selection = FileViewer::SelectionColour(viewer->palette());
    EXPECT_GT(Count(Picture(), 0, 3, 10, selection), 0);
}

TEST_F(FileViewerReadingTest, FindAndGoToLine)
{
    Show("find.c", "one\ntwo key\nthree\n\tkey four\nkey\n" + NumberedLines(100), 0);
    testutil::StatusRecorder status;
    ASSERT_TRUE(viewer->FindNext("key", true));
    EXPECT_EQ(viewer->SelectedText(), "key");
    EXPECT_EQ(viewer->CaretCell().line, 1);
    EXPECT_EQ(viewer->CaretCell().col, 7); // the caret at the match's end
    ASSERT_TRUE(viewer->FindNext("key", true));
    EXPECT_EQ(viewer->CaretCell().line, 3);
    EXPECT_EQ(viewer->CaretCell().col, 11) << "columns as drawn: after the tab";
    ASSERT_TRUE(viewer->FindNext("key", false));
    EXPECT_EQ(viewer->CaretCell().line, 1);
    ASSERT_TRUE(viewer->FindNext("key", false)); // round the start to the last one
    EXPECT_EQ(viewer->CaretCell().line, 4);
    EXPECT_FALSE(viewer->FindNext("absent", true));
    EXPECT_EQ(status.Texts().back(), "Cannot find \"absent\"");
    EXPECT_EQ(viewer->CaretCell().line, 4) << "nothing moved";

    viewer->GoToLineNumber(80);
    EXPECT_EQ(viewer->CaretCell().line, 80);
    EXPECT_EQ(viewer->CaretCell().col, 0);
    EXPECT_LE(viewer->Grid().TopLine(), 80);
    EXPECT_GT(viewer->Grid().TopLine() + 19, 80) << "on the page";
    EXPECT_EQ(viewer->GetCurLine(), 0) << "the highlight stays on the reference's line";
}

TEST_F(FileViewerReadingTest, AScreenReaderReadsTheTextAndTheCaret)
{
    Show("a11y.c", "int\tone;\ntwo;\nthree;\n", 0);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(viewer.get());
    ASSERT_NE(a11y, nullptr);
    QAccessibleTextInterface* text = a11y->textInterface();
    ASSERT_NE(text, nullptr) << "the viewer offers the text interface";
    EXPECT_EQ(a11y->text(QAccessible::Name), "Source viewer");
    EXPECT_TRUE(a11y->text(QAccessible::Description).endsWith("a11y.c    line 1"));
    const QString page = "int     one;\ntwo;\nthree;\n";
    EXPECT_EQ(text->text(0, text->characterCount()), page) << "the rows as drawn, the empty one past the end too";
    viewer->setFocus();
    QTest::keyClick(viewer.get(), Qt::Key_Down);
    QTest::keyClick(viewer.get(), Qt::Key_Right);
    EXPECT_EQ(text->cursorPosition(), 14) << "line 1, column 1";
    EXPECT_EQ(text->text(text->cursorPosition(), text->cursorPosition() + 3), "wo;");
    text->setSelection(0, 13, 17);
    EXPECT_EQ(viewer->SelectedText(), "two;");
    int start = 0, end = 0;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 13);
    EXPECT_EQ(end, 17);
    EXPECT_EQ(text->offsetAtPoint(viewer->viewport()->mapToGlobal(QPoint(cw * 2 + 1, lh * 2 + 1))), 20);
}

// A file of UTF-8 lines, a Latin-1 line, tabs and wide characters: each
// line read as it is written, and the caret, the selection, find, the word
// under the mouse, copying and what a screen reader hears counted in
// characters (a wide character in two cells).
TEST_F(FileViewerReadingTest, UtfEightAndLatinOneLinesInCharacters)
{
    const std::string file = "/* \xC3\x86var Arnfj\xC3\xB6r\xC3\xB0 */\n" // UTF-8
                             "s = \"Gr\xFC\xDF" "e\";\tend\n"                 // Latin-1
                             "\xE6\x97\xA5\xE6\x9C\xAC\tkey x;\n";             // two wide characters, then a tab
    Show("utf8.c", file, 0);
    const std::vector<std::string> rows = viewer->ShownLines();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], "/* \xC3\x86var Arnfj\xC3\xB6r\xC3\xB0 */");
    EXPECT_EQ(rows[1], "s = \"Gr\xC3\xBC\xC3\x9F" "e\";    end") << "Latin-1, the tab to column 16";
    EXPECT_EQ(rows[2], "\xE6\x97\xA5\xE6\x9C\xAC    key x;") << "two wide characters are four cells";

    EXPECT_EQ(viewer->WordAt(8, 2), "key");
    EXPECT_EQ(viewer->WordAt(16, 1), "end");
    EXPECT_EQ(viewer->WordAt(4, 0), "\xC3\x86var") << "\xC3\x86 is one cell and, valid UTF-8, a name character";
    ASSERT_TRUE(viewer->FindNext("key", true));
    EXPECT_EQ(viewer->CaretCell().line, 2);
    EXPECT_EQ(viewer->CaretCell().col, 11);
    viewer->Select(0, 2, 4, 2); // both wide characters
    EXPECT_EQ(viewer->SelectedText(), "\xE6\x97\xA5\xE6\x9C\xAC");
    viewer->Select(1, 2, 3, 2); // from the second cell of the first to the second cell of the second
    EXPECT_EQ(viewer->SelectedText(), "\xE6\x97\xA5") << "a cell of a wide character selects all of it";
    viewer->Select(7, 1, 9, 1);
    EXPECT_EQ(viewer->SelectedText(), "\xFC\xDF") << "the file's bytes";

    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(viewer.get())->textInterface();
    const QString page = text->text(0, text->characterCount());
    EXPECT_TRUE(page.startsWith(QString::fromUtf8("/* \xC3\x86var Arnfj\xC3\xB6r\xC3\xB0 */\ns = \"Gr\xC3\xBC\xC3\x9F" "e\";")))
        << page.toStdString();
    viewer->Select(0, 2, 7, 2);
    int start = 0, end = 0;
    text->selection(0, &start, &end);
    const QString lines01 = page.section('\n', 0, 1) + '\n';
    EXPECT_EQ(start, lines01.size());
    EXPECT_EQ(text->text(start, end), QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC   ")) << "7 cells: 2 characters and 3 blanks";

    // The painted row is as wide as its characters: nothing drawn past the text.
    const QImage image = Picture();
    const QColor base = viewer->palette().color(QPalette::Base);
    EXPECT_EQ(Count(image, 0, 24, 40, base), 16 * cw * lh) << "line 0 is 24 cells";
    EXPECT_LT(Count(image, 0, 18, 24, base), 6 * cw * lh);
}

} // namespace
