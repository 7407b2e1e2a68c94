// The file viewer inside a child window: the words it hands to the
// switchboard (token lookup, history, help, pane focus), a blank pane while
// the document is empty, and two database windows each painting its own file.
#include "viewer/FileViewer.h"

#include "shell/SplitterFixture.h"
#include "resources/CommandIds.h"
#include "viewer/CLineCache.h"

#include <QImage>
#include <QTest>

#include <functional>

using namespace liststest;

namespace {

constexpr const char* NO_HELP = "You have to setup the helpfile first!";

class ViewerActionsTest : public SplitterTest {
protected:
    void SetUp() override
    {
        // Tokens in order: count (lines 2, 3), limit (2), main (0). The first
        // reference shown is count's on line 2, so line n is in row n.
        Scan({{"a.c", "int main(void)\n{\n\tcount = limit;\n\treturn count;\n}\n"}});
    }
    FileViewer& Viewer(CSplitter& w) { return *w.GetViewer(); }
    /// The centre of text cell (col, line) in the viewer's viewport.
    QPoint Cell(CSplitter& w, int col, int line)
    {
        // Takes the scroll position off first, then adds half a cell so that rounding cannot hit a
        // neighbour. Unscrolled, cell (17, 2) lies 17.5 character widths across and 2.5 line
        // heights down.
        const CTextGrid& g = Viewer(w).Grid();
        return QPoint((col - g.LeftCol()) * g.CharWidth() + g.CharWidth() / 2,
                      (line - g.TopLine()) * g.LineHeight() + g.LineHeight() / 2);
    }
    void Mouse(CSplitter& w, Qt::MouseButton button, int col, int line, Qt::KeyboardModifiers mods = {})
    {
        // Mouse events go to the viewport, since a scroll area receives them there; key events go
        // to the viewer itself.
        QTest::mouseClick(Viewer(w).viewport(), button, mods, Cell(w, col, line));
    }
    bool ShowsLine(CSplitter& w, int line) { return Viewer(w).GetCurLine() == line; }

    testutil::MessageRecorder m_messages;
};

// The actions run in order in one window, each starting from the token and history the one before
// it left, so moving a row changes what the later ones must expect.
TEST_F(ViewerActionsTest, WordActions)
{
    CSplitter& w = OpenWindow();
    ASSERT_EQ(SelectedToken(w), "count");
    ASSERT_TRUE(ShowsLine(w, 2));
    ASSERT_EQ(Viewer(w).Grid().TopLine(), 0);

    struct Action {
        const char* name;
        std::function<void()> act;
        const char* token;   // selected afterwards
        int historyAdded;
    } actions[] = {
        {"double click", [&] { QTest::mouseDClick(Viewer(w).viewport(), Qt::LeftButton, {}, Cell(w, 17, 2)); }, "limit", 0},
        {"middle click", [&] { Mouse(w, Qt::MiddleButton, 5, 0); }, "main", 0},
        {"right click", [&] { Mouse(w, Qt::RightButton, 18, 2); }, "limit", 1},
        {"right click on a blank", [&] { Mouse(w, Qt::RightButton, 30, 1); }, "limit", 1},
        {"Return", [&] { Mouse(w, Qt::LeftButton, 6, 0); QTest::keyClick(&Viewer(w), Qt::Key_Return); }, "main", 0},
        {"Shift+Return", [&] {
             // Return works on the word at the caret, so a plain click puts the caret there first.
             // The last row shows that such a click alone selects nothing.
             Mouse(w, Qt::LeftButton, 9, 2);
             QTest::keyClick(&Viewer(w), Qt::Key_Return, Qt::ShiftModifier);
         }, "count", 1},
        {"a plain left click", [&] { Mouse(w, Qt::LeftButton, 17, 2); }, "count", 0},
    };
    // A running total, since the history is not cleared between rows: 0, 0, 1, 2, 2, 3, 3. The
    // right click on a blank adds an entry although the token stays "limit".
    int history = 0;
    for (const Action& a : actions) {
        SCOPED_TRACE(a.name);
        a.act();
        history += a.historyAdded;
        EXPECT_EQ(SelectedToken(w), a.token);
        EXPECT_EQ(HistoryItems(w).size(), history);
    }
    EXPECT_TRUE(m_messages.Texts().empty());
}

// The middle button looks the word up without putting the caret at the
// click: the caret goes where the lookup shows, the name's first reference.
TEST_F(ViewerActionsTest, MiddleClickPutsTheCaretOnTheChosenReferenceNotTheClick)
{
    CSplitter& w = OpenWindow();
    Mouse(w, Qt::LeftButton, 3, 1);
    Mouse(w, Qt::MiddleButton, 16, 3); // "count" of "\treturn count;"; its first reference is line 2
    ASSERT_EQ(SelectedToken(w), "count");
    EXPECT_EQ(Viewer(w).CaretCell().line, 2);
    EXPECT_EQ(Viewer(w).CaretCell().col, 8) << "on the word";
}

TEST_F(ViewerActionsTest, HelpOnTheWord)
{
    CSplitter& w = OpenWindow();
    // No help file is set up: asking for help on a word says so; an empty word asks nothing.
    Mouse(w, Qt::LeftButton, 30, 1, Qt::AltModifier);
    EXPECT_TRUE(m_messages.Texts().empty());
    Mouse(w, Qt::LeftButton, 10, 2, Qt::AltModifier);
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string>{NO_HELP});
    EXPECT_EQ(Viewer(w).Grid().CaretCol(), 10) << "the caret moved to the word";

    // Without this the message of the Alt+click would still be recorded and the comparison below
    // would see two.
    m_messages.Clear();
    EXPECT_TRUE(Viewer(w).Handles(ID_HELP_CURRENT));
    EXPECT_TRUE(Viewer(w).OnCommand(ID_HELP_CURRENT)); // the caret is on "count"
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string>{NO_HELP});
    // False tells the caller that the viewer did not take the command.
    EXPECT_FALSE(Viewer(w).OnCommand(ID_ADD_FILES));
}

TEST_F(ViewerActionsTest, TabMovesBetweenPanes)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        std::int16_t pane;
    } cases[] = {
        {Qt::Key_Tab, {}, 1},                       // to the token list
        {Qt::Key_Backtab, Qt::ShiftModifier, 3},    // back round to the history
    };
    for (const Case& c : cases) {
        // A new window for each key, so that both moves start from the viewer and not from where
        // the last one ended.
        CSplitter& w = OpenWindow();
        // A widget gets the real keyboard focus only in the active window, and the check below
        // asks the application who has it.
        QApplication::setActiveWindow(&w);
        Viewer(w).setFocus();
        QTest::keyClick(&Viewer(w), c.key, c.mods);
        EXPECT_EQ(w.GetCurPane(), c.pane);
        QWidget* pane = c.pane == 1 ? static_cast<QWidget*>(w.GetTokenView()) : w.GetHistView();
        QWidget* focus = QApplication::focusWidget();
        // The focus may land on a child widget of the pane, which counts as well.
        EXPECT_TRUE(focus && (focus == pane || pane->isAncestorOf(focus)));
    }
}

TEST_F(ViewerActionsTest, AnEmptyDocumentLeavesThePaneBlank)
{
    CSplitter& w = OpenWindow();
    const QColor base = Viewer(w).palette().color(QPalette::Base);
    Viewer(w).clearFocus(); // the caret is no text
    // True only if every pixel has the base colour; a single dot of text is enough to fail. The
    // grab paints the viewport anew, so no event loop has to run after SetEmpty.
    auto blank = [&] {
        const QImage image = Viewer(w).viewport()->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != base)
                    return false;
        return true;
    };
    // Shows that there was text to lose; otherwise a viewer that never paints would pass.
    EXPECT_FALSE(blank());
    m_doc->SetEmpty(true);
    EXPECT_TRUE(blank());
}

TEST_F(ViewerActionsTest, TwoDatabaseWindowsPaintTheirOwnFiles)
{
    CSplitter& first = OpenWindow();
    CVexlorDoc otherDoc;
    otherDoc.MakeScanTarget();
    const std::string otherPath = m_dir.File("b.c");
    testutil::WriteFile(otherPath, "zebra;\nyak;\nxerus;\n");
    ASSERT_TRUE(ScanFile(otherPath.c_str()));
    otherDoc.SetEmpty(false);

    Viewer(first).clearFocus(); // pictures without the caret
    const QImage firstPicture = Viewer(first).viewport()->grab().toImage();
    {
        CSplitter second(&otherDoc);
        second.resize(900, 600);
        second.show();
        second.UpdateTokenList();
        QApplication::processEvents();
        EXPECT_EQ(g_lineCache.Current()->GetPath(), otherPath);
        EXPECT_NE(second.GetViewer()->viewport()->grab().toImage(), firstPicture);
        EXPECT_EQ(Viewer(first).viewport()->grab().toImage(), firstPicture);
        EXPECT_EQ(Viewer(first).WordAt(8, 2), "count");
        EXPECT_EQ(second.GetViewer()->WordAt(1, 2), "xerus");
    }
    EXPECT_EQ(Viewer(first).WordAt(8, 3), "return");
}

} // namespace
