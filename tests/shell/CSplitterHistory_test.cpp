// The history through the child window: what Enter and right clicks add, what
// recalling an entry selects, deleting, entries staying true after tokens are
// inserted, and every window of a document showing the same entries.
#include "SplitterFixture.h"
#include "resources/CommandIds.h"

using namespace liststest;

namespace {

// Fixture with three tokens whose references are spread over two files. Tests move a window to a
// place with SelectPlace(), which adds no history entry by itself, then add one with a gesture or
// AddToHistory(), and compare the window's rows with the stored texts.
class HistoryTest : public SplitterTest {
protected:
    void SetUp() override
    {
        // Tokens in order: alpha (1 ref), main (3 refs), zeta (2 refs).
        Scan({{"a.c", "main\nalpha main\n"}, {"b.c", "zeta\n\nmain zeta\n"}});
    }
    void SelectPlace(CSplitter& w, const char* token, std::int16_t ref)
    {
        // The token comes first, because ref counts from 0 within the references of the token
        // selected.
        w.FindToken(token);
        w.GetRefView()->SelectRef(ref);
    }
};

TEST_F(HistoryTest, EnterAndRightClicksAddExactlyOneEntryEach)
{
    CSplitter& w = OpenWindow();
    SelectPlace(w, "main", 2);
    const QString place = "main : 3 : b.c : 3         ";
    struct Gesture {
        const char* name;
        std::function<void()> act;
    };
    // The right clicks land on row 0, which is alpha or main's first reference, while main's third
    // reference is selected. The entry must describe the selection, not the row clicked.
    const Gesture gestures[] = {
        {"Enter in the token list", [&] { QTest::keyClick(&w.GetTokenView()->ListBox(), Qt::Key_Return); }},
        {"right click in the token list", [&] { Click(w.GetTokenView()->ListBox(), 0, Qt::RightButton); }},
        {"Enter in the reference list", [&] { QTest::keyClick(&w.GetRefView()->ListBox(), Qt::Key_Return); }},
        {"right click in the reference list", [&] { Click(w.GetRefView()->ListBox(), 0, Qt::RightButton); }},
    };
    int expected = 0;
    for (const Gesture& gesture : gestures) {
        SCOPED_TRACE(gesture.name);
        gesture.act();
        ++expected;
        // All four gestures add the same text, and the count still grows from 1 to 4: equal
        // entries are not merged.
        ASSERT_EQ(Db().GetHistory().GetCount(), expected);
        EXPECT_EQ(HistoryItems(w).back(), place);
        EXPECT_EQ(SelectedToken(w), "main") << "a right click selects nothing";
        EXPECT_EQ(w.GetRefView()->GetCurSel(), 2);
    }
    EXPECT_EQ(HistoryItems(w), StoredTexts());
}

TEST_F(HistoryTest, NoEntryWithoutAReference)
{
    CSplitter& w = OpenWindow();
    // Takes the token away from the reference list, so AddToHistory() has no reference to record.
    w.GetRefView()->SetName(nullptr, 0);
    w.AddToHistory();
    EXPECT_EQ(Db().GetHistory().GetCount(), 0);
}

TEST_F(HistoryTest, ALongNameIsCutAndNothingOverruns)
{
    const std::string name(120, 'n');
    Scan({{"long.c", name + "\n"}});
    CSplitter& w = OpenWindow();
    // The token is found by its whole 120 characters; only the text of the entry is cut.
    w.FindToken(name.c_str());
    w.AddToHistory();
    ASSERT_EQ(Db().GetHistory().GetCount(), 1);
    // 80 characters of the name; the reference part gets no room for the file name.
    EXPECT_EQ(Db().GetHistory().GetText(0), std::string(80, 'n') + " : 1 :  : 1         ");
}

TEST_F(HistoryTest, SelectingAnEntryRecallsItsTokenAndReference)
{
    CSplitter& w = OpenWindow();
    SelectPlace(w, "zeta", 1);
    w.AddToHistory();
    SelectPlace(w, "main", 1);
    w.AddToHistory();
    // Moves off both recorded places, so the token and reference seen after the click must come
    // from the entry.
    w.FindToken("alpha");
    Click(w.GetHistView()->ListBox(), 0);
    EXPECT_EQ(SelectedToken(w), "zeta");
    EXPECT_EQ(w.GetRefView()->GetCurSel(), 1);
    // Moving through the history with the keyboard recalls entries just as a click does.
    QTest::keyClick(&w.GetHistView()->ListBox(), Qt::Key_Down);
    EXPECT_EQ(SelectedToken(w), "main");
    EXPECT_EQ(w.GetRefView()->GetCurSel(), 1);
}

TEST_F(HistoryTest, DeletingTheFirstOfThreeEntries)
{
    CSplitter& w = OpenWindow();
    for (const char* token : {"alpha", "main", "zeta"}) {
        SelectPlace(w, token, 0);
        w.AddToHistory();
    }
    CHistListBox& list = w.GetHistView()->ListBox();
    Click(list, 0);
    QTest::keyClick(&list, Qt::Key_Delete);
    ASSERT_EQ(HistoryItems(w).size(), 2);
    EXPECT_EQ(HistoryItems(w), StoredTexts());
    // Row 0 was alpha and is now main. Recalling it shows that the stored entries moved up
    // together with the rows.
    Click(list, 0);
    EXPECT_EQ(SelectedToken(w), "main");
}

TEST_F(HistoryTest, EntriesStayTrueWhenTokensAreInsertedBeforeThem)
{
    CSplitter& w = OpenWindow();
    SelectPlace(w, "zeta", 1);
    w.AddToHistory();
    // The order becomes alpha, beta, gamma, main, zeta, so zeta moves from position 2 to 4. An
    // entry that still used position 2 would recall gamma.
    Scan({{"c.c", "beta\ngamma\n"}}); // two tokens before zeta
    w.UpdateTokenList();
    w.FindToken("alpha");
    Click(w.GetHistView()->ListBox(), 0);
    EXPECT_EQ(SelectedToken(w), "zeta");
    EXPECT_EQ(w.GetRefView()->GetCurSel(), 1);
}

TEST_F(HistoryTest, EveryWindowOfTheDocumentShowsTheSameEntries)
{
    CSplitter& first = OpenWindow();
    CSplitter& second = OpenWindow(); // New Window
    // The two windows take turns adding, giving alpha, zeta, main in order of time and not grouped
    // by window.
    SelectPlace(first, "alpha", 0);
    first.AddToHistory();
    SelectPlace(second, "zeta", 1);
    second.AddToHistory();
    SelectPlace(first, "main", 2);
    first.AddToHistory();
    EXPECT_EQ(HistoryItems(first), StoredTexts());
    EXPECT_EQ(HistoryItems(second), StoredTexts());

    second.GetHistView()->ListBox().SetCurSel(0);
    // Removes alpha through the second window, which leaves zeta as entry 0 and main as entry 1
    // for both windows.
    second.GetHistView()->DeleteSelected();
    EXPECT_EQ(HistoryItems(first), StoredTexts());
    EXPECT_EQ(HistoryItems(second), StoredTexts());

    // Item k is entry k in every window.
    Click(second.GetHistView()->ListBox(), 0);
    EXPECT_EQ(SelectedToken(second), "zeta");
    EXPECT_EQ(second.GetRefView()->GetCurSel(), 1);
    Click(first.GetHistView()->ListBox(), 1);
    EXPECT_EQ(SelectedToken(first), "main");
    EXPECT_EQ(first.GetRefView()->GetCurSel(), 2);
}

TEST_F(HistoryTest, TabInEachListGoesToTheNextPane)
{
    CSplitter& w = OpenWindow();
    // The array follows the order in which Tab visits the panes, so list i must hand the focus to
    // list i + 1.
    QWidget* lists[] = {&w.GetTokenView()->ListBox(), &w.GetRefView()->ListBox(), &w.GetHistView()->ListBox()};
    w.NextPane(); // to the token list
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(lists[i], Qt::Key_Tab);
        EXPECT_TRUE(lists[i + 1]->hasFocus()) << "Tab from list " << i;
    }
    // Qt reports Shift+Tab as Key_Backtab, so that is the key sent here.
    QTest::keyClick(lists[2], Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(lists[1]->hasFocus()) << "Shift+Tab from the history";
}

TEST_F(HistoryTest, AltF1InTheTokenListLooksUpTheSelectedToken)
{
    testutil::MessageRecorder messages;
    CSplitter& w = OpenWindow();
    w.FindToken("main");
    CTokenListBox& list = w.GetTokenView()->ListBox();
    // Checked before the command is sent, so a list that does not claim the command is told apart
    // from a lookup that goes wrong.
    ASSERT_TRUE(list.Handles(ID_HELP_CURRENT));
    EXPECT_TRUE(list.OnCommand(ID_HELP_CURRENT));
    // No help file is set up, so the lookup of "main" asks for one.
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"You have to setup the helpfile first!"});
}

} // namespace
