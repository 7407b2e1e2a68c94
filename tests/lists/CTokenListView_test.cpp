// The token list on its own (no child window): filling, drawing, the typed
// incremental search with its messages, and the exact search.
#include "ListsFixture.h"
#include "font/ViewerFont.h"
#include "lists/CTokenListModel.h"
#include "lists/CTokenListView.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <vector>

using namespace liststest;

namespace {

class TokenListTest : public ListsTest {
protected:
    void SetUp() override
    {
        // Byte order: "MAX" < "_x" < "alpha" < "m" < "mac" < "main" < "zebra".
        m_db = MakeDatabase({{"main", "/src/a.c", 0}, {"m", "/src/a.c", 1}, {"mac", "/src/a.c", 2},
                             {"alpha", "/src/b.c", 0}, {"main", "/src/b.c", 4}, {"zebra", "/src/b.c", 5},
                             {"_x", "/src/b.c", 6}, {"MAX", "/src/b.c", 7}});
        m_view.SetDatabase(m_db.get());
        m_view.resize(200, 300);
        m_view.show(); // items are laid out only in a shown view
        m_view.FillList();
        // Drops any status text from the set-up, so that a test sees just what its own steps
        // write.
        m_status.Clear();
    }
    // Rows and tokens share one numbering, so the selected row serves directly as the index into
    // the database.
    std::string Selected() const { return TokenName(*m_db, m_view.GetCurSel()); }
    void Type(char ch) { QTest::keyClicks(&m_view.ListBox(), QString(QChar(ch))); }
    void Press(Qt::Key key) { QTest::keyClick(&m_view.ListBox(), key); }

    // Declared before the view that holds a plain pointer to it, so that the database is destroyed
    // last.
    std::unique_ptr<CXRefDatabase> m_db;
    CTokenListView m_view;
};

TEST_F(TokenListTest, FillListShowsEveryTokenAndSelectsTheFirst)
{
    auto* model = m_view.ListBox().model();
    ASSERT_EQ(model->rowCount(), 7);
    EXPECT_EQ(model->index(0, 0).data().toString(), "MAX : 1");
    EXPECT_EQ(model->index(5, 0).data().toString(), "main : 2");
    EXPECT_EQ(Selected(), "MAX");
}

// The view keeps the row count of its last filling. A token added to the database stays out of the
// list until FillList runs again, which takes the count from 7 to 8.
TEST_F(TokenListTest, RowsChangeOnlyWhenTheListIsFilled)
{
    m_db->AddReference("beta", 9);
    EXPECT_EQ(m_view.ListBox().model()->rowCount(), 7);
    m_view.FillList();
    EXPECT_EQ(m_view.ListBox().model()->rowCount(), 8);
}

// Each letter searches anew for the first token not below the buffer: "m" is a token itself, "ma"
// leads to "mac", and "mai" passes "mac" and stops at "main". Each step writes two status texts,
// in this order.
TEST_F(TokenListTest, TypingExtendsTheSearchAfterEachLetter)
{
    const struct {
        char ch;
        const char* buffer;
        const char* selected;
    } steps[] = {{'m', "m", "m"}, {'a', "ma", "mac"}, {'i', "mai", "main"}};
    for (const auto& step : steps) {
        m_status.Clear();
        Type(step.ch);
        SCOPED_TRACE(step.buffer);
        EXPECT_STREQ(g_searchBuffer.GetText(), step.buffer);
        EXPECT_EQ(Selected(), step.selected);
        const std::vector<std::string> expected = {
            std::string("Find \"") + step.buffer + "\"",
            std::string("Searching for partial string \"") + step.buffer + "\""};
        EXPECT_EQ(m_status.Texts(), expected);
    }
}

// Capitals sort before the underscore and the underscore before small letters. No token begins
// with "N", so the search stops at the next one in that order, "_x"; "b" likewise ends at "m".
TEST_F(TokenListTest, SearchIsInByteOrder)
{
    const struct {
        const char* typed;
        const char* selected;
    } cases[] = {{"M", "MAX"}, {"N", "_x"}, {"_", "_x"}, {"a", "alpha"}, {"b", "m"}, {"z", "zebra"}};
    for (const auto& c : cases) {
        // The buffer outlives each case; without clearing it the second case would search for "MN"
        // instead of "N".
        g_searchBuffer.Clear();
        QTest::keyClicks(&m_view.ListBox(), c.typed);
        EXPECT_EQ(Selected(), c.selected) << "typed " << c.typed;
    }
}

// "zz" sorts after "zebra", the last token, so there is no token to go to. The selection stays
// where the first letter put it, but the search is still reported.
TEST_F(TokenListTest, TextAfterEveryTokenLeavesTheSelection)
{
    Type('z');
    Type('z');
    EXPECT_EQ(Selected(), "zebra");
    EXPECT_EQ(m_status.Texts().back(), "Searching for partial string \"zz\"");
}

// Removing the last letter does not start a search for the empty text, which would jump to the
// first row; the selection stays on "m". The message also differs from the one for clearing the
// buffer by another key.
TEST_F(TokenListTest, BackspaceAfterOneLetterEmptiesTheBuffer)
{
    Type('m');
    m_status.Clear();
    Press(Qt::Key_Backspace);
    EXPECT_TRUE(g_searchBuffer.IsEmpty());
    EXPECT_EQ(m_status.Texts(), std::vector<std::string>{"Empty search buffer"});
    EXPECT_EQ(Selected(), "m");
}

TEST_F(TokenListTest, BackspaceSearchesForWhatIsLeft)
{
    // "maz" sorts after "main", so the third letter carries the selection on to "zebra". Backspace
    // must then search again from the top, as the match for "ma" lies further up.
    QTest::keyClicks(&m_view.ListBox(), "maz");
    EXPECT_EQ(Selected(), "zebra");
    Press(Qt::Key_Backspace);
    EXPECT_STREQ(g_searchBuffer.GetText(), "ma");
    EXPECT_EQ(Selected(), "mac");
}

// A blank, a control key or a minus sign ends the typed search: the buffer is emptied with one
// message and the selection does not move. Backspace joins them only when the buffer is already
// empty.
TEST_F(TokenListTest, OtherCharactersClearTheBuffer)
{
    const struct {
        const char* name;
        Qt::Key key;
        bool typeFirst;
    } cases[] = {{"Backspace on an empty buffer", Qt::Key_Backspace, false},
                 {"blank", Qt::Key_Space, true},
                 {"Escape", Qt::Key_Escape, true},
                 {"Enter", Qt::Key_Return, true},
                 {"minus", Qt::Key_Minus, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_searchBuffer.Clear();
        if (c.typeFirst)
            Type('m');
        // Taken after the first letter is typed, since that letter may itself move the selection.
        const std::string before = Selected();
        m_status.Clear();
        Press(c.key);
        EXPECT_TRUE(g_searchBuffer.IsEmpty());
        EXPECT_EQ(m_status.Texts(), std::vector<std::string>{"Clear search buffer"});
        EXPECT_EQ(Selected(), before);
    }
}

TEST_F(TokenListTest, TheBufferKeepsAtMost79Characters)
{
    // Six characters more than fit; the surplus is dropped and the first 79 stay.
    QTest::keyClicks(&m_view.ListBox(), QString(85, QChar('m')));
    EXPECT_EQ(g_searchBuffer.GetLength(), CSearchBuffer::MAX_LENGTH);
    EXPECT_EQ(std::string(g_searchBuffer.GetText()), std::string(79, 'm'));
}

TEST_F(TokenListTest, ExactFind)
{
    // Puts the selection on "zebra", so that finding "main" has to move it.
    Type('z');
    m_status.Clear();
    m_view.Find("main", false);
    EXPECT_EQ(Selected(), "main");
    EXPECT_EQ(m_status.Texts(), std::vector<std::string>{"Find \"main\""});

    m_status.Clear();
    // "mai" is the beginning of a token but not a whole one. Unlike the typed search, Find takes
    // no partial match: it reports the failure and leaves the selection alone.
    m_view.Find("mai", false);
    EXPECT_EQ(Selected(), "main");
    EXPECT_EQ(m_status.Texts(), std::vector<std::string>{"Can't find \"mai\""});

    m_status.Clear();
    // An empty text is ignored without any message.
    m_view.Find("", false);
    EXPECT_TRUE(m_status.Texts().empty());
}

// "ab" is typed into one list and "x" into the other, and the second searches for "abx". On its
// own "x" sorts after every token there and would not have moved the selection from "abc".
TEST_F(TokenListTest, TheBufferIsSharedByAllTokenLists)
{
    auto other = MakeDatabase({{"abc", "/x.c", 0}, {"abx", "/x.c", 1}, {"b", "/x.c", 2}});
    CTokenListView second;
    second.SetDatabase(other.get());
    second.FillList();
    QTest::keyClicks(&m_view.ListBox(), "ab");
    m_status.Clear();
    QTest::keyClicks(&second.ListBox(), "x");
    EXPECT_EQ(m_status.Texts().back(), "Searching for partial string \"abx\"");
    EXPECT_EQ(TokenName(*other, second.GetCurSel()), "abx");
}

using TokenListEmpty = ListsTest;

// Without rows there is nothing to select, so the position stays -1, while the search is reported
// as usual.
TEST_F(TokenListEmpty, TypingIntoAnEmptyListSelectsNothing)
{
    auto db = MakeDatabase({});
    CTokenListView view;
    view.SetDatabase(db.get());
    view.FillList();
    QTest::keyClicks(&view.ListBox(), "q");
    EXPECT_EQ(view.GetCurSel(), -1);
    EXPECT_EQ(m_status.Texts().back(), "Searching for partial string \"q\"");
}

// The signal stands for a choice made by the user. Code that selects a token or refills the list
// must not set it off, or listeners would take the program's own changes for the user's.
TEST_F(TokenListTest, KeysAndClicksNotifyButProgramSelectionDoesNot)
{
    QSignalSpy notified(&m_view.ListBox(), &CListBox::selChange);
    m_view.SelectToken(3, false);
    m_view.FillList();
    EXPECT_EQ(notified.count(), 0);
    // The refill put the selection back from row 3 to row 0, so Down arrives at row 1, "_x".
    Press(Qt::Key_Down);
    EXPECT_EQ(notified.count(), 1);
    EXPECT_EQ(Selected(), "_x");
    const QRect third = m_view.ListBox().visualRect(m_view.ListBox().model()->index(2, 0));
    QTest::mouseClick(m_view.ListBox().viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(notified.count(), 2);
    EXPECT_EQ(Selected(), "alpha");
}

TEST_F(TokenListTest, RightButtonDoesNotSelect)
{
    const QRect fourth = m_view.ListBox().visualRect(m_view.ListBox().model()->index(3, 0));
    QTest::mouseClick(m_view.ListBox().viewport(), Qt::RightButton, {}, fourth.center());
    EXPECT_EQ(Selected(), "MAX");
}

TEST_F(TokenListTest, ItemsAreOneLineOfTheFontHigh)
{
    // A second, much larger font shows that the row height follows the font set and is not a fixed
    // value.
    QFont big(QStringLiteral("Monospace"), 30);
    for (const QFont& font : {m_view.font(), big}) {
        m_view.SetListFont(&font);
        const QRect second = m_view.ListBox().visualRect(m_view.ListBox().model()->index(1, 0));
        EXPECT_EQ(second.height(), QFontMetrics(font).height());
    }
    // Passing null must neither reset nor crash the list: the rows keep the height of the large
    // font.
    m_view.SetListFont(nullptr); // keeps the last font
    EXPECT_EQ(m_view.ListBox().visualRect(m_view.ListBox().model()->index(1, 0)).height(),
              QFontMetrics(big).height());
    m_view.SetListFont(g_fontView.Font());
}

// Reads single pixels of the drawn row. The text begins 2 pixels from the left edge, so column 0
// and the column 5 pixels past its end must show the plain background.
TEST_F(TokenListTest, SelectionColourLiesBehindTheTextOnly)
{
    m_view.SelectToken(0, false);
    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    const QImage image = m_view.ListBox().viewport()->grab().toImage();
    const QRect row = m_view.ListBox().visualRect(m_view.ListBox().model()->index(0, 0));
    const QPalette& palette = m_view.ListBox().palette();
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const int textWidth = QFontMetrics(m_view.ListBox().font()).horizontalAdvance("MAX : 1");
    // One pixel below the top edge of the row, so that the samples lie inside the item.
    const int y = row.top() + 1;
    EXPECT_EQ(image.pixelColor(0, y), base) << "left of the text";
    EXPECT_EQ(image.pixelColor(2 + textWidth + 5, y), base) << "right of the text";
    // One highlighted pixel is enough, because the strokes of the letters may cover some of the
    // columns on this line.
    bool highlighted = false;
    for (int x = 2; x < 2 + textWidth; ++x)
        highlighted = highlighted || image.pixelColor(x, y) == highlight;
    EXPECT_TRUE(highlighted) << "behind the text";
}

} // namespace
