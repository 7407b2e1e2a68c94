// Call Graph in the window, with the real widgets: the nodes drawn and
// listed in call order, a click showing a function's definition in the
// viewer, a double click re-centring the graph, Back returning, a
// "+ N more" node expanding, zoom by keys, the palette followed, export.
#include "SplitterFixture.h"

#include "graph/CCallGraphView.h"
#include "resources/CommandIds.h"
#include "viewer/FileViewer.h"

#include <QGraphicsItem>
#include <QGraphicsView>
#include <QTest>

#include <chrono>
#include <filesystem>

using namespace liststest;

namespace {

// Lines from 1 as in the comments; the window counts from 0.
const std::vector<std::pair<std::string, std::string>> SOURCES = {
    {"a.c", "int leaf(int v)\n"                    // 1
            "{\n"
            "    return v;\n"
            "}\n"
            "int mid(int v)\n"                     // 5
            "{\n"
            "    return leaf(v) + leaf(1);\n"
            "}\n"
            "int top(void)\n"                      // 9
            "{\n"
            "    return mid(2);\n"
            "}\n"},
};

// Works on a small chain of calls: top calls mid once, and mid calls leaf twice. Tests open a
// window, get the graph with GraphOf, and turn a function's name into a node index with NodeNamed
// and that into a point to click. Shown then tells where the viewer went.
class CallGraphWindowTest : public SplitterTest {
protected:
    // The scan comes before any window is opened, so each window starts on a filled database.
    void SetUp() override { Scan(SOURCES); }

    // Selects the name and gives the token list the focus before the command, so that the graph is
    // asked for that name. Events are processed in between to let the window settle. The view
    // belongs to the window and must not be used after it.
    CCallGraphView& GraphOf(CSplitter& w, const char* name)
    {
        w.FindToken(name);
        QApplication::processEvents();
        w.GetTokenView()->setFocus();
        w.OnCommand(ID_CALL_GRAPH);
        QApplication::processEvents();
        EXPECT_TRUE(w.GetGraphView());
        return *w.GetGraphView();
    }
    std::uint32_t NodeNamed(const CCallGraphView& view, const std::string& name)
    {
        for (std::uint32_t i = 0; i < view.Graph().nodes.size(); ++i)
            if (view.Graph().nodes[i].name == name)
                return i;
        // The failure is recorded but the test runs on with node 0, so later messages of the same
        // test may only follow from this one.
        ADD_FAILURE() << "no node " << name;
        return 0;
    }
    // A graphics view takes its mouse input through its viewport, and NodePoint gives points in
    // the viewport's coordinates, so clicks must be sent there and not to the canvas itself.
    QWidget* Viewport(CCallGraphView& view) { return static_cast<QGraphicsView*>(view.Canvas())->viewport(); }
    std::string Shown(CSplitter& w)
    {
        const std::string path = w.GetViewer()->GetFile()->GetPath();
        return path.substr(path.rfind('/') + 1) + ":" + std::to_string(w.GetViewer()->GetCurLine() + 1);
    }
};

TEST_F(CallGraphWindowTest, TheNodesAreDrawnAndListedInCallOrder)
{
    CSplitter& w = OpenWindow();
    CCallGraphView& view = GraphOf(w, "mid");
    ASSERT_TRUE(view.isVisible());
    EXPECT_EQ(view.Caption(), "Call graph of mid: 1 call from 1 function; it makes 2 calls");
    // The count in a row is the calls along the edge to that node: leaf has 2 because mid calls it
    // twice in one line, and the centre has 0.
    EXPECT_EQ(view.NodeRows(), QStringList({"top, a.c (caller, depth 1, 1 calls)", "mid, a.c (centre, depth 0, 0 calls)",
                                            "leaf, a.c (callee, depth 1, 2 calls)"}));
    // Each node is drawn where the layout put it: the item there is its box.
    auto* canvas = static_cast<QGraphicsView*>(view.Canvas());
    for (std::uint32_t i = 0; i < 3; ++i) {
        QGraphicsItem* item = canvas->itemAt(view.NodePoint(i));
        // The topmost item at the point may be a part of the node, such as its text. The node's
        // index is stored under key 0 of the box, so the search climbs through the parents until
        // it finds it.
        while (item && !item->data(0).isValid())
            item = item->parentItem();
        ASSERT_TRUE(item) << i;
        EXPECT_EQ(item->data(0).toUInt(), i);
    }
    // Callers left, callees right.
    EXPECT_LT(view.NodePoint(0).x(), view.NodePoint(1).x());
    EXPECT_LT(view.NodePoint(1).x(), view.NodePoint(2).x());

    // No callers asked for: the centre and its callees.
    view.SetDepths(0, 1);
    EXPECT_EQ(view.NodeRows(), QStringList({"mid, a.c (centre, depth 0, 0 calls)", "leaf, a.c (callee, depth 1, 2 calls)"}));
}

TEST_F(CallGraphWindowTest, ClickShowsTheDefinitionDoubleClickRecentresAndBackReturns)
{
    CSplitter& w = OpenWindow();
    CCallGraphView& view = GraphOf(w, "mid");
    QTest::mouseClick(Viewport(view), Qt::LeftButton, {}, view.NodePoint(NodeNamed(view, "top")));
    QApplication::processEvents();
    EXPECT_EQ(Shown(w), "a.c:9");

    // Re-centring builds another graph with its own node indexes, so the click on mid below looks
    // its node up again.
    QTest::mouseDClick(Viewport(view), Qt::LeftButton, {}, view.NodePoint(NodeNamed(view, "leaf")));
    QApplication::processEvents();
    EXPECT_EQ(view.Graph().name, "leaf");
    EXPECT_EQ(view.Caption(), "Call graph of leaf: 2 calls from 1 function; it makes 0 calls");

    QTest::mouseClick(Viewport(view), Qt::LeftButton, {}, view.NodePoint(NodeNamed(view, "mid")));
    QApplication::processEvents();
    EXPECT_EQ(Shown(w), "a.c:5");

    // Back goes from mid's definition straight to top's, the one clicked before; the double click
    // in between left no place of its own.
    w.OnCommand(ID_NAV_BACK);
    QApplication::processEvents();
    EXPECT_EQ(Shown(w), "a.c:9");
}

TEST_F(CallGraphWindowTest, AMoreNodeExpandsZoomFollowsTheKeysAndExportWrites)
{
    std::string text;
    // 250 callers on a line each, well past the 200 nodes that a graph shows at first, so some
    // must be gathered in a "+ N more" node.
    for (int i = 0; i < 250; ++i)
        text += "int f" + std::to_string(i) + "(void) { return target(); }\n";
    Scan({{"many.c", "int target(void) { return 0; }\n" + text}});
    CSplitter& w = OpenWindow();
    CCallGraphView& view = GraphOf(w, "target");
    ASSERT_LE(view.Graph().nodes.size(), 200u);
    std::uint32_t more = 0;
    while (more < view.Graph().nodes.size() && !view.Graph().nodes[more].IsMore())
        ++more;
    // Without such a node the loop ends at the size of the list; stopping here keeps the index
    // below within bounds.
    ASSERT_LT(more, view.Graph().nodes.size());
    EXPECT_EQ(view.NodeRows()[static_cast<int>(more)], QString::fromStdString(MoreText(view.Graph().nodes[more])));
    QTest::mouseClick(Viewport(view), Qt::LeftButton, {}, view.NodePoint(more));
    QApplication::processEvents();
    EXPECT_EQ(view.Graph().nodes.size(), 251u); // every caller and the centre, no "+ N more"

    const double zoom = view.Zoom();
    QTest::keyClick(view.Canvas(), Qt::Key_Plus);
    EXPECT_GT(view.Zoom(), zoom);
    // The key 0 returns to exactly 1.0, whatever zoom the graph had before.
    QTest::keyClick(view.Canvas(), Qt::Key_0);
    EXPECT_DOUBLE_EQ(view.Zoom(), 1.0);

    const std::string svg = m_dir.File("g.svg"), png = m_dir.File("g.png");
    ASSERT_TRUE(view.ExportSvg(QString::fromStdString(svg)));
    ASSERT_TRUE(view.ExportPng(QString::fromStdString(png)));
    EXPECT_NE(testutil::ReadFile(svg).find("<svg"), std::string::npos);
    // A PNG file begins with a byte that is not text, followed by the letters PNG, hence the start
    // at 1.
    EXPECT_EQ(testutil::ReadFile(png).substr(1, 3), "PNG");
}

TEST_F(CallGraphWindowTest, RefreshDrawsTheGraphAgainFromTheNewDatabase)
{
    CSplitter& w = OpenWindow();
    CCallGraphView& view = GraphOf(w, "mid");
    const std::string path = m_dir.File("a.c");
    testutil::WriteFile(path, "\n\n" + SOURCES[0].second); // every line two further down
    // The rewrite may fall within the same tick of the file system's clock as the first one, so
    // the time is moved on to make the file clearly newer.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    ASSERT_TRUE(w.OnCommand(ID_REFRESH));
    QApplication::processEvents();
    QTest::mouseClick(Viewport(view), Qt::LeftButton, {}, view.NodePoint(NodeNamed(view, "top")));
    QApplication::processEvents();
    EXPECT_EQ(Shown(w), "a.c:11");
}

TEST_F(CallGraphWindowTest, TheDrawingFollowsThePalette)
{
    CSplitter& w = OpenWindow();
    CCallGraphView& view = GraphOf(w, "mid");
    // Changes only the two colours the test needs in a copy of the current palette, so the rest
    // stays as it was.
    QPalette dark = view.palette();
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    view.setPalette(dark);
    QApplication::processEvents();
    const QImage image = view.Canvas()->grab().toImage();
    // A corner is the background, dark now.
    EXPECT_EQ(image.pixelColor(2, 2).rgb(), QColor(20, 20, 20).rgb());
}

} // namespace
