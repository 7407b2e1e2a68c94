// The reference list on its own: its texts, the selection after a refill,
// which moves notify, and the prefix selection by character.
#include "lists/CRefListView.h"
#include "ListsFixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace liststest;

namespace {

// Fills a CRefListView from a small database and checks its rows, its selection and its change
// signal. SetUp builds the database and shows the view, Show looks a name up and passes its index
// to the view, and the tests then act through calls, keys or the mouse.
class RefListTest : public ListsTest {
protected:
    void SetUp() override
    {
        // 99999 % 65536 is 34463, which fits 16 bits; the list counts lines from one and shows
        // 34464.
        m_db = MakeDatabase({{"f", "/src/lexer.h", 0}, {"f", "/src/lexer.h", 7}, {"f", "/src/main.c", 99999 % 65536},
                             {"g", "/src/main.c", 1}});
        m_view.resize(300, 200);
        m_view.show(); // items are laid out only in a shown view
    }
    /// Shows the references of name.
    void Show(const char* name)
    {
        std::uint32_t i = 0;
        EXPECT_TRUE(m_db->FindName(name, i));
        m_view.SetName(m_db.get(), i);
    }
    QString Item(int j) { return m_view.ListBox().model()->index(j, 0).data().toString(); }

    // Declared before the view, which is handed a plain pointer to it, so that the view is
    // destroyed first.
    std::unique_ptr<CXRefDatabase> m_db;
    CRefListView m_view;
};

TEST_F(RefListTest, ShowsBaseNameAndOneBasedLineWithTrailingBlanks)
{
    Show("f");
    ASSERT_EQ(m_view.ListBox().GetCount(), 3);
    EXPECT_EQ(Item(0), "lexer.h : 1         ");
    EXPECT_EQ(Item(1), "lexer.h : 8         ");
    EXPECT_EQ(Item(2), "main.c : 34464     ");
    EXPECT_EQ(m_view.GetCurSel(), 0);
}

TEST_F(RefListTest, EveryRefillSelectsTheFirstItem)
{
    Show("f");
    m_view.SelectRef(2);
    Show("g");
    EXPECT_EQ(m_view.ListBox().GetCount(), 1);
    EXPECT_EQ(m_view.GetCurSel(), 0);
    m_view.SetName(nullptr, 0);
    EXPECT_EQ(m_view.ListBox().GetCount(), 0);
    EXPECT_EQ(m_view.GetCurSel(), -1);
}

TEST_F(RefListTest, ArrowKeysMoveAndNotify)
{
    Show("f");
    // The spy is made after Show, so only the two key presses are counted, not the selection made
    // by the fill.
    QSignalSpy notified(&m_view.ListBox(), &CListBox::selChange);
    QTest::keyClick(&m_view.ListBox(), Qt::Key_Down);
    QTest::keyClick(&m_view.ListBox(), Qt::Key_Down);
    EXPECT_EQ(m_view.GetCurSel(), 2);
    EXPECT_EQ(notified.count(), 2);
}

TEST_F(RefListTest, ACharacterSelectsTheNextItemBeginningWithIt)
{
    Show("f");
    // The search starts from row 0 and passes over the second lexer.h to reach main.c.
    QTest::keyClicks(&m_view.ListBox(), "m");
    EXPECT_EQ(m_view.GetCurSel(), 2);
}

TEST_F(RefListTest, RightButtonDoesNotSelect)
{
    Show("f");
    const QRect last = m_view.ListBox().visualRect(m_view.ListBox().model()->index(2, 0));
    QTest::mouseClick(m_view.ListBox().viewport(), Qt::RightButton, {}, last.center());
    EXPECT_EQ(m_view.GetCurSel(), 0);
}

} // namespace
