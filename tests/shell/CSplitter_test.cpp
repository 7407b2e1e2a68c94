// The cross-reference child window: pane layout, the list row's height on
// resize, Tab order from m_nCurPane, the focus after a splitter drag, and the
// current database following the active window.
#include "ShellFixture.h"

#include "lists/CHistListView.h"
#include "lists/CRefListView.h"
#include "lists/CTokenListView.h"
#include "shell/CPaneSplitterWnd.h"
#include "store/CXRefDatabase.h"
#include "font/ViewerFont.h"
#include "viewer/FileViewer.h"

#include <QFontMetrics>
#include <QSplitter>
#include <QSplitterHandle>

#include <functional>

namespace {

using shelltest::ShellTest;

/// The splitters of a child window: outer (viewer over lists) and inner.
QSplitter* Outer(CSplitter* child)
{
    // The splitter is reached as the viewer's direct parent, so this holds only while no widget
    // sits between them; the cast yields null if the parent is not a QSplitter.
    return qobject_cast<QSplitter*>(child->GetViewer()->parentWidget());
}
QSplitter* Inner(CSplitter* child)
{
    // The token list stands in for all three lists, which share this splitter as siblings.
    return qobject_cast<QSplitter*>(child->GetTokenView()->parentWidget());
}

/// Which pane (0 viewer, 1 tokens, 2 references, 3 history) holds the focus; -1 none.
int FocusedPane(CSplitter* child)
{
    QWidget* focus = QApplication::focusWidget();
    const QWidget* panes[] = {child->GetViewer(), child->GetTokenView(), child->GetRefView(), child->GetHistView()};
    // A pane can hold the focus itself or through a child widget. isAncestorOf is false for the
    // widget itself, so both tests are needed.
    for (int i = 0; i < 4; ++i)
        if (focus && (focus == panes[i] || panes[i]->isAncestorOf(focus)))
            return i;
    return -1;
}

// Sends each Tab to the widget that holds the focus at that moment and notes the pane reached
// after it. Some widget must hold the focus before the call and after each press.
std::vector<int> PressTab(CSplitter* child, int times, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    std::vector<int> visited;
    for (int i = 0; i < times; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        visited.push_back(FocusedPane(child));
    }
    return visited;
}

class SplitterTest : public ShellTest {
protected:
    void StartWithDatabase()
    {
        const std::string path = MakeDatabase("db.vxr", {{"one.c", "int alpha;\nint beta;\nalpha = beta;\n"},
                                                         {"two.c", "int gamma;\nalpha = gamma;\n"}});
        Start({QString::fromStdString(path)});
        // A failed ASSERT returns from this function only; the calling test body goes on.
        ASSERT_NE(Active(), nullptr);
    }
};

TEST_F(SplitterTest, ViewerTakesTheTopThreeQuartersListsAThirdEach)
{
    StartWithDatabase();
    CSplitter* child = Active();
    const int h = child->height();
    const int w = child->width();
    // The handle takes its pixels from the panes, and the integer division may round. For a height
    // of 600 the target is 450, give or take the handle's width and one pixel.
    EXPECT_NEAR(child->GetViewer()->height(), h * 3 / 4, Outer(child)->handleWidth() + 1);
    // Three lists have two handles between them, hence twice the handle's width in the tolerance.
    // The casts give the braced list a single element type.
    for (QWidget* list : {static_cast<QWidget*>(child->GetTokenView()), static_cast<QWidget*>(child->GetRefView()),
                          static_cast<QWidget*>(child->GetHistView())})
        EXPECT_NEAR(list->width(), w / 3, 2 * Inner(child)->handleWidth() + 2);
    // The outer splitter stacks its panes vertically, so no handle takes any width and the match
    // is exact.
    EXPECT_EQ(child->GetViewer()->width(), w);
}

TEST_F(SplitterTest, ResizeChangesOnlyTheViewersHeight)
{
    StartWithDatabase();
    CSplitter* child = Active();
    const int listHeight = child->GetTokenView()->height();
    const int viewerHeight = child->GetViewer()->height();
    QSize size = Frame()->size();
    // The steps add up, because size is carried from one to the next: 120 pixels taller than at
    // the start, then 80 shorter.
    for (int delta : {+120, -200}) {
        size.rheight() += delta;
        Frame()->resize(size);
        QApplication::processEvents();
        EXPECT_EQ(child->GetTokenView()->height(), listHeight) << delta;
        EXPECT_EQ(child->GetHistView()->height(), listHeight) << delta;
    }
    // 120 - 200 = -80. The lists kept their height, so the viewer absorbs the whole difference.
    EXPECT_EQ(child->GetViewer()->height(), viewerHeight - 80);
}

TEST_F(SplitterTest, TabVisitsThePanesInOrder)
{
    StartWithDatabase();
    CSplitter* child = Active();
    child->RestorePaneFocus(); // the viewer: no Tab yet
    ASSERT_EQ(FocusedPane(child), 0);
    // The fourth press wraps from the history list to the viewer, and the fifth ends on the token
    // list, where the backward run starts.
    EXPECT_EQ(PressTab(child, 5), (std::vector<int>{1, 2, 3, 0, 1}));
    // Five steps back from pane 1 wrap from 0 to 3 and end on the viewer, the pane the F6 checks
    // start from.
    EXPECT_EQ(PressTab(child, 5, Qt::ShiftModifier), (std::vector<int>{0, 3, 2, 1, 0}));
    // F6 and Shift+F6 are the same moves.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    EXPECT_EQ(FocusedPane(child), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(FocusedPane(child), 0);
}

TEST_F(SplitterTest, TabCountsFromThePaneLastReachedWithTab)
{
    StartWithDatabase();
    CSplitter* child = Active();
    // Mouse events of a scroll area arrive at its viewport, so the click goes there and not to the
    // list box.
    QTest::mouseClick(child->GetHistView()->ListBox().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_EQ(FocusedPane(child), 3);
    // A click moves the keyboard focus but leaves the current pane as it was.
    EXPECT_EQ(child->GetCurPane(), 0);
    // Counted from current pane 0, Tab goes to 1. Counted from the focused pane 3, it would have
    // wrapped to 0.
    EXPECT_EQ(PressTab(child, 1), std::vector<int>{1});
}

TEST_F(SplitterTest, AZeroWidthPaneStopsTab)
{
    StartWithDatabase();
    CSplitter* child = Active();
    const int w = Inner(child)->width();
    // QSplitter takes a size of 0 as a collapse only for a collapsible child; another child would
    // get its minimum size. The width is therefore asserted before the test relies on it.
    Inner(child)->setSizes({w / 2, 0, w / 2});
    QApplication::processEvents();
    ASSERT_EQ(child->GetRefView()->width(), 0);

    child->NextPane(); // to the token list
    ASSERT_EQ(child->GetCurPane(), 1);
    // Tab does not skip the collapsed pane to reach the history list: both presses stay on pane 1,
    // and the current pane does not advance either.
    EXPECT_EQ(PressTab(child, 2), (std::vector<int>{1, 1})) << "the empty reference list is not entered";
    EXPECT_EQ(child->GetCurPane(), 1);

    child->PrevPane(); // the viewer
    child->PrevPane(); // the history list
    ASSERT_EQ(child->GetCurPane(), 3);
    // Going back from 3 would enter the collapsed pane 2, so the move is refused from this side
    // too.
    EXPECT_EQ(PressTab(child, 1, Qt::ShiftModifier), std::vector<int>{3});
    EXPECT_EQ(child->GetCurPane(), 3);
}

TEST_F(SplitterTest, SplitterDragGivesTheFocusBackToTheCurrentPane)
{
    StartWithDatabase();
    CSplitter* child = Active();
    // The click puts the focus on pane 3 while the current pane stays 0. Only with the two apart
    // can the end of the test tell focus given back from focus left alone.
    QTest::mouseClick(child->GetHistView()->ListBox().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_EQ(FocusedPane(child), 3);

    // Handle 1 lies between the first and second list; QSplitter keeps handle 0, before the first
    // widget, hidden.
    QSplitterHandle* bar = Inner(child)->handle(1);
    const QPoint middle = bar->rect().center();
    const int before = child->GetTokenView()->width();
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, middle);
    // The handle follows a move only while the event reports the left button as held, so that goes
    // in the buttons argument. The button argument is NoButton, since a move changes no button.
    // The handle works from the global position.
    QMouseEvent move(QEvent::MouseMove, QPointF(middle + QPoint(30, 0)), bar->mapToGlobal(QPointF(middle + QPoint(30, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, middle + QPoint(30, 0));
    EXPECT_GT(child->GetTokenView()->width(), before) << "the bar moved";
    EXPECT_EQ(FocusedPane(child), 0) << "the viewer: Tab was never used";
}

TEST_F(SplitterTest, EachWindowShowsTheFilesOfItsOwnDatabase)
{
    const std::string first = MakeDatabase("first.vxr", {{"first.c", "int shared;\n"}});
    const std::string second = MakeDatabase("second.vxr", {{"second.c", "\n\nint shared;\n"}});
    Start({QString::fromStdString(first)});
    Frame()->OpenDocumentFile(second);
    std::vector<CSplitter*> children = Children();
    ASSERT_EQ(children.size(), 2u);

    const char* names[] = {"first.c", "second.c", "first.c"};
    int step = 0;
    // Returning to the first window shows that the switch works in both directions, not just
    // towards the window opened last.
    for (CSplitter* child : {children[0], children[1], children[0]}) {
        Area()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(child->parentWidget()));
        QApplication::processEvents();
        // The refilled reference list names the file of this window's database.
        const QString line = child->GetRefView()->ListBox().model()->index(0, 0).data().toString();
        EXPECT_TRUE(line.startsWith(names[step])) << line.toStdString();
        EXPECT_EQ(child->GetViewer()->GetCurLine(), step == 1 ? 2 : 0);
        ++step;
    }

    // A failed open in between changes nothing the active window shows.
    ExpectMessageBox();
    Frame()->OpenDocumentFile(m_dir.File("missing.vxr"));
    // This window is already the active one from the loop's last step, so its activation handler
    // is called directly.
    children[0]->OnActivated();
    const QString line = children[0]->GetRefView()->ListBox().model()->index(0, 0).data().toString();
    EXPECT_TRUE(line.startsWith("first.c")) << line.toStdString();
}

TEST_F(SplitterTest, ActivationAgainResetsTheReferenceList)
{
    StartWithDatabase();
    CSplitter* child = Active();
    std::int16_t alpha = -1;
    ASSERT_TRUE(child->GetDocument()->GetDatabase()->Search("alpha", alpha));
    child->GetTokenView()->SelectToken(alpha, true);
    child->GetRefView()->SelectRef(1);
    ASSERT_EQ(child->GetRefView()->GetCurSel(), 1);

    // Moving between its own panes leaves the reference list alone.
    QTest::mouseClick(child->GetRefView()->ListBox().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    child->NextPane();
    EXPECT_EQ(child->GetTokenView()->GetCurSel(), alpha);

    // Another window must become active first, or activating this one again would change nothing.
    Frame()->Router().Dispatch(ID_FILE_NEW);
    QApplication::processEvents();
    Area()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(child->parentWidget()));
    QApplication::processEvents();
    EXPECT_EQ(child->GetTokenView()->GetCurSel(), alpha);
    EXPECT_EQ(child->GetRefView()->GetCurSel(), 0);
    EXPECT_EQ(child->GetViewer()->GetCurLine(), 0) << "alpha's first reference";
}

// Fails before: the new window showed the first name, "alpha" of one.c.
TEST_F(SplitterTest, NewWindowOpensOnTheCurrentNameAndPlace)
{
    StartWithDatabase();
    CSplitter* first = Active();
    std::int16_t gamma = 0;
    // Gamma is not the first name, so a new window that merely opened on its default would be
    // noticed.
    ASSERT_TRUE(first->GetDocument()->GetDatabase()->Search("gamma", gamma));
    first->GetTokenView()->SelectToken(gamma, true);
    first->GetRefView()->SelectRef(0); // two.c line 1
    QApplication::processEvents();
    Frame()->Router().Dispatch(ID_WINDOW_NEW);
    QApplication::processEvents();
    CSplitter* second = Active();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->GetTokenView()->GetCurSel(), gamma);
    EXPECT_EQ(second->GetRefView()->GetCurSel(), 0);
    // Two viewers without a file would also compare equal, so the file's presence is checked
    // first.
    ASSERT_TRUE(second->GetViewer()->GetFile());
    EXPECT_EQ(second->GetViewer()->GetFile(), first->GetViewer()->GetFile());
    EXPECT_EQ(second->GetViewer()->GetCurLine(), 0);

    // A place chosen below the first reference, and a line gone to in the viewer.
    std::int16_t alpha = 0;
    ASSERT_TRUE(first->GetDocument()->GetDatabase()->Search("alpha", alpha));
    // The second window is active by now, and New Window takes its place from the active one.
    Area()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(first->parentWidget()));
    QApplication::processEvents();
    first->GetTokenView()->SelectToken(alpha, true);
    first->GetRefView()->SelectRef(2); // two.c line 1
    QApplication::processEvents();
    Frame()->Router().Dispatch(ID_WINDOW_NEW);
    QApplication::processEvents();
    CSplitter* third = Active();
    EXPECT_EQ(third->GetTokenView()->GetCurSel(), alpha);
    EXPECT_EQ(third->GetRefView()->GetCurSel(), 2);
    EXPECT_EQ(third->GetViewer()->GetFile(), first->GetViewer()->GetFile());
    EXPECT_EQ(third->GetViewer()->GetCurLine(), 1);
}

TEST_F(SplitterTest, HistoryEntriesReachEveryWindowOfTheDocument)
{
    StartWithDatabase();
    Frame()->Router().Dispatch(ID_WINDOW_NEW);
    std::vector<CSplitter*> children = Children();
    ASSERT_EQ(children.size(), 2u);
    children[1]->AddToHistory();
    // Both windows share the document's single history, so one call stores one entry and each list
    // shows one row.
    ASSERT_EQ(children[1]->GetDocument()->GetDatabase()->GetHistory().GetCount(), 1);
    EXPECT_EQ(children[0]->GetHistView()->ListBox().model()->rowCount(), 1);
    EXPECT_EQ(children[1]->GetHistView()->ListBox().model()->rowCount(), 1);
}

} // namespace

namespace {

/// A pane is usable when it holds at least one line of the font in both directions.
void ExpectPanesUsable(CMainFrame* frame, const char* step)
{
    const QFontMetrics metrics(*g_fontView.Font());
    QWidget* area = frame->MdiArea()->viewport();
    for (QMdiSubWindow* sub : frame->MdiArea()->subWindowList(QMdiArea::CreationOrder)) {
        auto* child = qobject_cast<CSplitter*>(sub->widget());
        ASSERT_NE(child, nullptr);
        const std::string where = std::string(step) + ", " + sub->windowTitle().toStdString();
        const QWidget* panes[] = {child->GetViewer(), child->GetTokenView(), child->GetRefView(), child->GetHistView()};
        for (const QWidget* pane : panes) {
            const std::string name = where + ", " + pane->metaObject()->className();
            EXPECT_GE(pane->height(), metrics.height()) << name;
            EXPECT_GE(pane->width(), metrics.averageCharWidth() * 4) << name;
            // A pane may be large enough and still be pushed outside its window, so its rectangle
            // is checked in the child's coordinates as well.
            const QRect inChild(pane->mapTo(child, QPoint(0, 0)), pane->size());
            EXPECT_TRUE(child->rect().contains(inChild)) << name;
            if (sub->isVisible() && !sub->isMinimized()) {
                // Overlap is enough here, since an ordinary subwindow may hang partly over the
                // area's edge.
                const QRect onArea(pane->mapTo(area, QPoint(0, 0)), pane->size());
                EXPECT_TRUE(area->rect().intersects(onArea)) << name << " is off the area";
            }
        }
    }
}

} // namespace

TEST_F(SplitterTest, EveryWindowKeepsItsFourPanesThroughTheWindowMenu)
{
    StartWithDatabase();
    Frame()->resize(1000, 700);
    ExpectPanesUsable(Frame(), "first window");
    // Each step starts from the state the previous one left, so their order matters. The window
    // count runs 1, 2, 3, then 2 after the first close, and 1 in the last step.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"New Window", [&] { Frame()->Router().Dispatch(ID_WINDOW_NEW); }},
        {"switching to window 1", [&] { Area()->setActiveSubWindow(Area()->subWindowList(QMdiArea::CreationOrder)[0]); }},
        {"a third window", [&] { Frame()->Router().Dispatch(ID_WINDOW_NEW); }},
        {"closing one of three", [&] { Area()->activeSubWindow()->close(); }},
        {"Tile", [&] { Frame()->Router().Dispatch(ID_WINDOW_TILE_HORZ); }},
        {"maximising", [&] { Area()->activeSubWindow()->showMaximized(); }},
        {"Cascade", [&] { Frame()->Router().Dispatch(ID_WINDOW_CASCADE); }},
        {"maximising again", [&] { Area()->activeSubWindow()->showMaximized(); }},
        {"restoring", [&] { Area()->activeSubWindow()->showNormal(); }},
        {"switching after restore", [&] { Area()->activatePreviousSubWindow(); }},
        {"Tile of one window", [&] {
             Area()->activeSubWindow()->close();
             // The closed window is deleted through a posted event. Without this, the list on the
             // next line could still hold it as its first entry.
             shelltest::ProcessDeferredEvents();
             Area()->subWindowList()[0]->showMaximized();
             Frame()->Router().Dispatch(ID_WINDOW_TILE_HORZ);
         }},
    };
    for (const auto& [step, act] : steps) {
        act();
        // Closed windows must be gone and layouts settled before the panes are measured.
        shelltest::ProcessDeferredEvents();
        ExpectPanesUsable(Frame(), step);
    }
}
