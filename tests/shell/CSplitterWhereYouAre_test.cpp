// Where the window says you are, and Back and Forward over every kind of
// jump, with the real panes: the caret and the header on the chosen
// reference when nothing scrolls, Go to Line and Find on the trail, a typed
// search as one step, Go to Line's range and digits, and the status line
// after Back, Forward and Open in Editor.
#include "SplitterFixture.h"

#include "platform/qt/ModalHook.h"
#include "resources/CommandIds.h"
#include "viewer/FileViewer.h"
#include "viewer/ReadingSettings.h"

#include <QInputDialog>
#include <QLineEdit>

using namespace liststest;

namespace {

/// Lines of a.c: "int vK;" on line K; no line feed after the last.
std::string Numbered(int lines)
{
    std::string text;
    for (int k = 0; k < lines; ++k)
        text += (k ? "\nint v" : "int v") + std::to_string(k) + ";";
    return text;
}

class WhereYouAreTest : public SplitterTest {
protected:
    void SetUp() override
    {
        // short.c is shorter than the pane: choosing a reference in it scrolls nothing.
        Scan({{"a.c", Numbered(100)}, {"short.c", "int m;\nint x;\nm = 1;\nm = 2;\nx = m;\n"}});
        m_saved = g_reading;
    }
    void TearDown() override
    {
        g_reading = m_saved;
        CSplitter::SetLauncher({});
    }
    FileViewer& Viewer(CSplitter& w) { return *w.GetViewer(); }
    /// "FILE:LINE" of the caret, the line as the user counts.
    std::string Caret(CSplitter& w)
    {
        const std::string path = Viewer(w).GetFile()->GetPath();
        return path.substr(path.rfind('/') + 1) + ":" + std::to_string(Viewer(w).CaretCell().line + 1);
    }
    /// One user action: it runs, then the events it left behind.
    template <typename Action>
    void Act(Action&& action)
    {
        action();
        QApplication::processEvents();
    }
    /// Answers Go to Line by typing text into its field.
    CScopedModalHook TypeLine(const QString& text, QString* label = nullptr)
    {
        return CScopedModalHook([text, label](QDialog& dlg) {
            auto& input = dynamic_cast<QInputDialog&>(dlg);
            dlg.show(); // its field exists once it is laid out
            auto* field = dlg.findChild<QLineEdit*>();
            EXPECT_NE(field, nullptr);
            if (field) {
                field->selectAll();
                QTest::keyClicks(field, text);
            }
            if (label)
                *label = input.labelText();
            dlg.hide();
            return int(QDialog::Accepted);
        });
    }
    CReadingSettings m_saved;
};

// Fails before: the caret stayed on line 1, the header said "line 1" and the editor opened there.
TEST_F(WhereYouAreTest, TheCaretAndTheHeaderFollowTheChosenReferenceWhenNothingScrolls)
{
    CSplitter& w = OpenWindow();
    Act([&] { w.FindToken("m"); });
    ASSERT_EQ(Caret(w), "short.c:1");
    const std::int32_t top = Viewer(w).Grid().TopLine();
    w.GetRefView()->ListBox().setFocus();
    QTest::keyClick(&w.GetRefView()->ListBox(), Qt::Key_Down);
    ASSERT_EQ(Viewer(w).GetCurLine(), 2);
    EXPECT_EQ(Viewer(w).Grid().TopLine(), top) << "nothing scrolled";
    EXPECT_EQ(Caret(w), "short.c:3");
    EXPECT_TRUE(Viewer(w).HeaderText().endsWith("line 3")) << Viewer(w).HeaderText().toStdString();

    std::vector<std::string> started;
    CSplitter::SetLauncher([&](const std::vector<std::string>& argv) {
        started = argv;
        return true;
    });
    g_reading.editorCommand = "ed +{line} {file}";
    w.OnCommand(ID_OPEN_IN_EDITOR);
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(started[1], "+3");

    // A typed search that passes another name of the same file.
    Act([&] { w.FindToken("x"); });
    EXPECT_EQ(Caret(w), "short.c:2");
    Act([&] { w.FindToken("m"); });
    EXPECT_EQ(Caret(w), "short.c:1");
}

// Fails before: Back after Go to Line or Find went to the place before the one left.
TEST_F(WhereYouAreTest, BackAfterGoToLineOrFindReturnsToThePlaceLeft)
{
    CSplitter& w = OpenWindow();
    Act([&] { w.FindToken("m"); });
    Act([&] { w.FindToken("v20"); });
    ASSERT_EQ(Caret(w), "a.c:21");
    {
        auto hook = TypeLine("40");
        Act([&] { w.OnCommand(ID_GOTO_LINE); });
    }
    ASSERT_EQ(Caret(w), "a.c:40");
    {
        CScopedModalHook hook([](QDialog& dlg) {
            dynamic_cast<QInputDialog&>(dlg).setTextValue(QStringLiteral("v70"));
            return int(QDialog::Accepted);
        });
        Act([&] { w.OnCommand(ID_EDIT_FIND); });
    }
    ASSERT_EQ(Caret(w), "a.c:71");
    Act([&] { w.OnCommand(ID_EDIT_FIND_NEXT); }); // F3: no further v70, round to the same
    for (const char* place : {"a.c:40", "a.c:21", "short.c:1"}) {
        Act([&] { w.OnCommand(ID_NAV_BACK); });
        EXPECT_EQ(Caret(w), place);
    }
    for (const char* place : {"a.c:21", "a.c:40", "a.c:71"}) {
        Act([&] { w.OnCommand(ID_NAV_FORWARD); });
        EXPECT_EQ(Caret(w), place);
    }
    EXPECT_FALSE(w.OnUpdateCommand(ID_NAV_FORWARD).value());
}

// Fails before: Back stepped through every prefix typed.
TEST_F(WhereYouAreTest, ATypedSearchIsOneStepOfTheTrail)
{
    CSplitter& w = OpenWindow();
    Act([&] { w.FindToken("m"); });
    CTokenListBox& tokens = w.GetTokenView()->ListBox();
    tokens.setFocus();
    for (const char* key : {"v", "4", "2"})
        Act([&] { QTest::keyClicks(&tokens, key); });
    ASSERT_EQ(SelectedToken(w), "v42");
    Act([&] { QTest::keyClick(&tokens, Qt::Key_Backspace); }); // "v4"
    Act([&] { QTest::keyClicks(&tokens, "3"); });
    ASSERT_EQ(SelectedToken(w), "v43");
    Act([&] { w.OnCommand(ID_NAV_BACK); });
    EXPECT_EQ(SelectedToken(w), "m");
    EXPECT_FALSE(w.OnUpdateCommand(ID_NAV_BACK).value());
    Act([&] { w.OnCommand(ID_NAV_FORWARD); });
    EXPECT_EQ(SelectedToken(w), "v43");
    EXPECT_EQ(Caret(w), "a.c:44");
}

// A pane too low for the caret to stand on the line shown: Back and Forward
// still step through the places, the caret's own line not taken for one left.
TEST_F(WhereYouAreTest, BackAndForwardStepInAPaneTooLowForTheCaret)
{
    CSplitter& w = OpenWindow();
    w.resize(w.minimumSizeHint().width(), w.minimumSizeHint().height());
    QApplication::processEvents();
    for (const char* name : {"m", "v20", "v50"})
        Act([&] { w.FindToken(name); });
    for (const char* name : {"v20", "m"}) {
        Act([&] { w.OnCommand(ID_NAV_BACK); });
        EXPECT_EQ(SelectedToken(w), name);
    }
    EXPECT_FALSE(w.OnUpdateCommand(ID_NAV_BACK).value());
    for (const char* name : {"v20", "v50"}) {
        Act([&] { w.OnCommand(ID_NAV_FORWARD); });
        EXPECT_EQ(SelectedToken(w), name);
    }
}

// Fails before: the field took 99 of 99999 and the dialog did not say the range.
TEST_F(WhereYouAreTest, GoToLineShowsTheRangeAndKeepsEveryDigit)
{
    CSplitter& w = OpenWindow();
    Act([&] { w.FindToken("v20"); });
    QString label;
    {
        auto hook = TypeLine("99999", &label);
        Act([&] { w.OnCommand(ID_GOTO_LINE); });
    }
    EXPECT_TRUE(label.contains("1") && label.contains("100")) << label.toStdString();
    EXPECT_EQ(Caret(w), "a.c:100") << "past the end: the last line";
    EXPECT_EQ(m_status.Texts().back(), "a.c has 100 lines: went to line 100");
    {
        auto hook = TypeLine("57");
        Act([&] { w.OnCommand(ID_GOTO_LINE); });
    }
    EXPECT_EQ(Caret(w), "a.c:57");
    {
        auto hook = TypeLine("x");
        Act([&] { w.OnCommand(ID_GOTO_LINE); });
    }
    EXPECT_EQ(Caret(w), "a.c:57") << "not a number: nothing moves";
    EXPECT_EQ(m_status.Texts().back(), "Not a line number: x (the file has lines 1 to 100)");
    for (const char* text : {"0", "000", "-3", "12a"}) {
        auto hook = TypeLine(text);
        Act([&] { w.OnCommand(ID_GOTO_LINE); });
        EXPECT_EQ(Caret(w), "a.c:57") << text;
        EXPECT_EQ(m_status.Texts().back(), "Not a line number: " + std::string(text) + " (the file has lines 1 to 100)");
    }
    {
        auto hook = TypeLine("0012");
        Act([&] { w.OnCommand(ID_GOTO_LINE); });
    }
    EXPECT_EQ(Caret(w), "a.c:12");
}

// Fails before: after Back the status line said the last typed search; after
// the editor started, nothing.
TEST_F(WhereYouAreTest, TheStatusLineSaysWhereBackAndForwardWentAndWhatWasStarted)
{
    CSplitter& w = OpenWindow();
    Act([&] { w.FindToken("m"); });
    Act([&] { w.GetRefView()->SelectRef(2); });
    Act([&] { w.FindToken("v20"); });
    Act([&] { w.OnCommand(ID_NAV_BACK); });
    EXPECT_EQ(m_status.Texts().back(), "Back to short.c : 4");
    Act([&] { w.OnCommand(ID_NAV_FORWARD); });
    EXPECT_EQ(m_status.Texts().back(), "Forward to a.c : 21");

    CSplitter::SetLauncher([](const std::vector<std::string>&) { return true; });
    g_reading.editorCommand = "'my editor' {file}:{line}";
    w.OnCommand(ID_OPEN_IN_EDITOR);
    EXPECT_EQ(m_status.Texts().back(), "Started \"my editor\" at a.c : 21");
}

} // namespace
