// The child window's reading commands with the real panes: Back and Forward
// after a mix of jumps (the mouse's buttons too), the caret after a lookup,
// Copy from the viewer and from each list, Find and Go to Line through their
// dialogs, the editor started from its template (a path with blanks and
// quotes, no shell), line numbers for every viewer, and the lists' tool tips.
#include "SplitterFixture.h"

#include "platform/qt/ModalHook.h"
#include "resources/CommandIds.h"
#include "store/CSourceFile.h"
#include "viewer/FileViewer.h"
#include "viewer/ReadingSettings.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QThread>

#include <filesystem>

using namespace liststest;

namespace {

/// Lines of a.c: "int vK;" on line K, but line 50 calls target and line 90 sets it.
std::string SourceA()
{
    std::string text;
    for (int k = 0; k < 100; ++k)
        text += k == 50 ? "\tcall(target);\n" : k == 90 ? "target = 1;\n" : "int v" + std::to_string(k) + ";\n";
    return text;
}

class ReadingTest : public SplitterTest {
protected:
    void SetUp() override
    {
        Scan({{"a.c", SourceA()}, {"b.c", "other\n\ntarget;\n"}});
        m_saved = g_reading;
    }
    void TearDown() override
    {
        g_reading = m_saved;
        CSplitter::SetLauncher({});
    }
    FileViewer& Viewer(CSplitter& w) { return *w.GetViewer(); }
    std::string ShownFile(CSplitter& w)
    {
        const std::string path = Viewer(w).GetFile()->GetPath();
        return path.substr(path.rfind('/') + 1);
    }
    /// "FILE:LINE token ref" of what the window shows now.
    std::string Place(CSplitter& w)
    {
        return ShownFile(w) + ":" + std::to_string(Viewer(w).GetCurLine()) + " " + SelectedToken(w) + " "
               + std::to_string(w.GetRefView()->GetCurSel());
    }
    QPoint Cell(CSplitter& w, int col, int line)
    {
        const CTextGrid& g = Viewer(w).Grid();
        return QPoint((col - g.LeftCol()) * g.CharWidth() + g.CharWidth() / 2,
                      (line - g.TopLine()) * g.LineHeight() + g.LineHeight() / 2);
    }
    void Focus(CSplitter& w, QWidget* pane)
    {
        QApplication::setActiveWindow(&w);
        pane->setFocus();
        QApplication::processEvents();
    }

    CReadingSettings m_saved;
};

TEST_F(ReadingTest, BackAndForwardAfterAMixOfJumps)
{
    CSplitter& w = OpenWindow();
    EXPECT_EQ(Place(w), "a.c:50 call 0");
    EXPECT_FALSE(w.OnUpdateCommand(ID_NAV_BACK).value());
    // Each action ends before the next begins, as the user's do.
    auto act = [](auto&& action) {
        action();
        QApplication::processEvents();
    };
    act([&] { w.FindToken("target"); });          // a word looked up
    act([&] { w.GetRefView()->SelectRef(2); });   // a reference chosen
    w.AddToHistory();
    act([&] { QTest::mouseDClick(Viewer(w).viewport(), Qt::LeftButton, {}, Cell(w, 0, 0)); }); // "other"
    ASSERT_EQ(Place(w), "b.c:0 other 0");
    act([&] { w.FindToken("v10"); });
    // A history entry recalled: one place, though its token's first
    // reference (a.c:50) was shown on the way.
    act([&] { w.GoToHistoryEntry(0); });
    ASSERT_EQ(Place(w), "b.c:2 target 2");

    const char* back[] = {"a.c:10 v10 0", "b.c:0 other 0", "b.c:2 target 2", "a.c:50 target 0", "a.c:50 call 0"};
    for (const char* place : back) {
        ASSERT_TRUE(w.OnUpdateCommand(ID_NAV_BACK).value()) << place;
        w.OnCommand(ID_NAV_BACK);
        EXPECT_EQ(Place(w), place);
    }
    EXPECT_FALSE(w.OnUpdateCommand(ID_NAV_BACK).value());
    w.OnCommand(ID_NAV_FORWARD);
    EXPECT_EQ(Place(w), "a.c:50 target 0");
    // The mouse's forward and back buttons, on any pane.
    QTest::mouseClick(w.GetRefView()->ListBox().viewport(), Qt::ForwardButton);
    EXPECT_EQ(Place(w), "b.c:2 target 2");
    QTest::mouseClick(Viewer(w).viewport(), Qt::BackButton);
    EXPECT_EQ(Place(w), "a.c:50 target 0");
    for (int i = 0; i < 4; ++i)
        w.OnCommand(ID_NAV_FORWARD);
    EXPECT_EQ(Place(w), "b.c:2 target 2") << "the last place: the history entry's";
    EXPECT_FALSE(w.OnUpdateCommand(ID_NAV_FORWARD).value());
    w.OnCommand(ID_NAV_BACK);

    // A new jump drops what lay ahead; the history list was never touched.
    act([&] { w.FindToken("v20"); });
    EXPECT_FALSE(w.OnUpdateCommand(ID_NAV_FORWARD).value());
    EXPECT_EQ(HistoryItems(w).size(), 1);

    // Each window keeps its own trail.
    CSplitter& second = OpenWindow();
    EXPECT_FALSE(second.Trail().CanGoBack());
}

TEST_F(ReadingTest, TheCaretGoesWithTheTextAfterALookup)
{
    CSplitter& w = OpenWindow();
    w.FindToken("target");
    w.GetRefView()->SelectRef(1); // a.c line 90
    const std::int32_t top = Viewer(w).Grid().TopLine();
    ASSERT_LE(top, 80);
    // v80's one reference is line 80: the text scrolls, and the caret with it to the word.
    QTest::mouseDClick(Viewer(w).viewport(), Qt::LeftButton, {}, Cell(w, 5, 80));
    ASSERT_EQ(SelectedToken(w), "v80");
    EXPECT_NE(Viewer(w).Grid().TopLine(), top);
    const GridCell caret = Viewer(w).CaretCell();
    EXPECT_EQ(caret.line, 80);
    EXPECT_EQ(Viewer(w).WordAt(caret.col, caret.line), "v80");
}

TEST_F(ReadingTest, CopyFromTheViewerAndFromEachList)
{
    CSplitter& w = OpenWindow();
    w.FindToken("target");
    w.AddToHistory();
    QClipboard* clipboard = QApplication::clipboard();

    Focus(w, &Viewer(w));
    Viewer(w).Select(8, 50, 14, 50); // "call(t" of "\tcall(target);"
    ASSERT_TRUE(w.OnUpdateCommand(ID_EDIT_COPY).value());
    w.OnCommand(ID_EDIT_COPY);
    EXPECT_EQ(clipboard->text(), "call(t");

    Focus(w, &w.GetTokenView()->ListBox());
    w.OnCommand(ID_EDIT_COPY);
    EXPECT_EQ(clipboard->text(), w.GetTokenView()->ListBox().ItemText(w.GetTokenView()->GetCurSel()));
    EXPECT_TRUE(clipboard->text().startsWith("target"));

    Focus(w, &w.GetRefView()->ListBox());
    w.OnCommand(ID_EDIT_COPY);
    const QString path = QString::fromStdString(m_dir.File("a.c"));
    EXPECT_EQ(clipboard->text(), w.GetRefView()->ListBox().ItemText(0) + "  " + path) << "with the full path";

    Focus(w, &w.GetHistView()->ListBox());
    w.GetHistView()->ListBox().SetCurSel(0);
    w.OnCommand(ID_EDIT_COPY);
    EXPECT_EQ(clipboard->text(), HistoryItems(w).front());
}

TEST_F(ReadingTest, FindAndGoToLineThroughTheirDialogs)
{
    CSplitter& w = OpenWindow();
    int asked = 0;
    CScopedModalHook hook([&](QDialog& dlg) {
        ++asked;
        auto& input = dynamic_cast<QInputDialog&>(dlg);
        input.setTextValue(input.windowTitle() == "Go to Line" ? QStringLiteral("75") : QStringLiteral("target"));
        return int(QDialog::Accepted);
    });
    w.OnCommand(ID_EDIT_FIND);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Viewer(w).SelectedText(), "target");
    EXPECT_EQ(Viewer(w).CaretCell().line, 50) << "after the caret on line 50's call";
    w.OnCommand(ID_EDIT_FIND_NEXT); // F3: the same text, no dialog
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Viewer(w).CaretCell().line, 90);
    w.OnCommand(ID_EDIT_FIND_NEXT);
    EXPECT_EQ(Viewer(w).CaretCell().line, 50) << "round the end";
    w.OnCommand(ID_EDIT_FIND_PREV);
    EXPECT_EQ(Viewer(w).CaretCell().line, 90) << "round the start";

    w.OnCommand(ID_GOTO_LINE);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Viewer(w).CaretCell().line, 74) << "line 75 as the user counts";
}

TEST_F(ReadingTest, AFileThatIsNoLongerARegularFileIsNotHandedToTheEditor)
{
    CSplitter& w = OpenWindow();
    w.FindToken("target");
    const std::string path = Viewer(w).GetFile()->GetPath();
    int started = 0;
    CSplitter::SetLauncher([&](const std::vector<std::string>&) { return ++started, true; });
    g_reading.editorCommand = "vim +{line} {file}";
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    testutil::StatusRecorder status;
    w.OnCommand(ID_OPEN_IN_EDITOR);
    EXPECT_EQ(started, 0);
    ASSERT_FALSE(status.Texts().empty());
    EXPECT_EQ(status.Texts().back(), "Not opened in the editor: " + path + " (it is not a regular file)");
}

TEST_F(ReadingTest, TheEditorStartsFromItsTemplateWithoutAShell)
{
    // A file whose name holds blanks, quotes and shell syntax.
    const std::string name = "it's a \"file\" $(touch pwned); `id`.c";
    Scan({{name, "odd;\n"}});
    CSplitter& w = OpenWindow();
    w.FindToken("odd");
    const std::string path = m_dir.File(name);
    ASSERT_EQ(std::string(Viewer(w).GetFile()->GetPath()), path);

    std::vector<std::string> started;
    CSplitter::SetLauncher([&](const std::vector<std::string>& argv) {
        started = argv;
        return true;
    });
    g_reading.editorCommand = "'my editor' --line {line} {file}";
    w.OnCommand(ID_OPEN_IN_EDITOR);
    EXPECT_EQ(started, (std::vector<std::string>{"my editor", "--line", "1", path}));

    testutil::StatusRecorder status;
    CSplitter::SetLauncher([](const std::vector<std::string>&) { return false; });
    w.OnCommand(ID_OPEN_IN_EDITOR);
    EXPECT_EQ(status.Texts().back(), "Cannot start the editor \"my editor\" (Vexlor > Set Editor)");

    // A real process: the path arrives as one argument, and nothing in it ran.
    CSplitter::SetLauncher({});
    const std::string out = m_dir.File("argv.txt");
    g_reading.editorCommand = "/bin/sh -c 'printf %s \"$0\" > \"$1\"' {file} " + std::string("'") + out + "'";
    w.OnCommand(ID_OPEN_IN_EDITOR);
    QElapsedTimer timer;
    timer.start();
    while (!std::filesystem::exists(out) && timer.elapsed() < 10000)
        QThread::msleep(20);
    QThread::msleep(50);
    EXPECT_EQ(testutil::ReadFile(out), path);
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("pwned")));
}

TEST_F(ReadingTest, SetEditorKeepsTheTemplate)
{
    CSplitter& w = OpenWindow();
    CScopedModalHook hook([](QDialog& dlg) {
        dynamic_cast<QInputDialog&>(dlg).setTextValue(QStringLiteral("gvim +{line} {file}"));
        return int(QDialog::Accepted);
    });
    w.OnCommand(ID_SET_EDITOR);
    EXPECT_EQ(g_reading.editorCommand, "gvim +{line} {file}");
}

TEST_F(ReadingTest, LineNumbersForEveryViewer)
{
    CSplitter& first = OpenWindow();
    CSplitter& second = OpenWindow();
    g_reading.lineNumbers = false;
    first.OnCommand(ID_VIEW_LINE_NUMBERS);
    EXPECT_TRUE(g_reading.lineNumbers);
    EXPECT_TRUE(Viewer(first).LineNumbers());
    EXPECT_TRUE(Viewer(second).LineNumbers());
    second.OnCommand(ID_VIEW_LINE_NUMBERS);
    EXPECT_FALSE(Viewer(first).LineNumbers());
}

TEST_F(ReadingTest, TheListsExplainThemselves)
{
    testutil::StatusRecorder status;
    CSplitter& w = OpenWindow();
    w.FindToken("target");
    w.GetRefView()->SelectRef(2);
    const QString place = QString::fromStdString(m_dir.File("b.c")) + " : 3";
    EXPECT_EQ(w.GetRefView()->ListBox().ItemToolTip(2), place + "\ntarget;") << "the full path and the source line";
    EXPECT_EQ(status.Texts().back(), place.toStdString()) << "and in the status line";
    EXPECT_EQ(w.GetTokenView()->ListBox().ItemToolTip(0), "") << "a line shown whole needs none";
}

TEST_F(ReadingTest, ALongTokenNameHasItsWholeTextInATip)
{
    const std::string name(150, 'n');
    Scan({{"long.c", name + ";\n"}});
    CSplitter& w = OpenWindow();
    w.FindToken(name.c_str());
    const int row = w.GetTokenView()->GetCurSel();
    EXPECT_FALSE(w.GetTokenView()->ListBox().ItemText(row).contains(QString::fromStdString(name))) << "the row cuts it";
    EXPECT_EQ(w.GetTokenView()->ListBox().ItemToolTip(row), QString::fromStdString(name) + " : 1");
}

} // namespace
