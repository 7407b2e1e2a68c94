// The history list on its own: its items are the history's texts; deleting
// removes the entry selected before the click or key, and nothing without one.
#include "lists/CHistListView.h"
#include "ListsFixture.h"

#include <QItemSelectionModel>
#include <QTest>

using namespace liststest;

namespace {

class HistListTest : public ListsTest {
protected:
    void SetUp() override
    {
        m_history.AddEntry(0, 0, "one : 1 : a.c : 1");
        m_history.AddEntry(1, 2, "two : 3 : b.c : 7");
        m_history.AddEntry(2, 0, "three : 1 : c.c : 2");
        m_view.resize(300, 200);
        m_view.show(); // items are laid out only in a shown view
        m_view.SetHistory(&m_history);
    }
    QStringList Items()
    {
        QStringList items;
        for (int k = 0; k < m_view.ListBox().GetCount(); ++k)
            items << m_view.ListBox().model()->index(k, 0).data().toString();
        return items;
    }
    std::int16_t TokenOf(std::int16_t k) const
    {
        std::int16_t t = 0, r = 0;
        m_history.GetEntry(k, t, r);
        return t;
    }

    CHistoryList m_history;
    CHistListView m_view;
};

TEST_F(HistListTest, ItemsAreTheHistoryTexts)
{
    EXPECT_EQ(Items(), (QStringList{"one : 1 : a.c : 1", "two : 3 : b.c : 7", "three : 1 : c.c : 2"}));
    EXPECT_EQ(m_view.GetCurSel(), -1);
}

TEST_F(HistListTest, RefillKeepsTheSelection)
{
    m_view.ListBox().SetCurSel(1);
    m_history.AddEntry(0, 1, "one : 1 : a.c : 1");
    m_view.Refill();
    EXPECT_EQ(Items().size(), 4);
    EXPECT_EQ(m_view.GetCurSel(), 1);
}

TEST_F(HistListTest, DeleteKeyReleaseRemovesTheSelectedEntry)
{
    m_view.ListBox().SetCurSel(0);
    QTest::keyClick(&m_view.ListBox(), Qt::Key_Delete);
    ASSERT_EQ(m_history.GetCount(), 2);
    EXPECT_EQ(TokenOf(0), 1);
    EXPECT_EQ(Items(), (QStringList{"two : 3 : b.c : 7", "three : 1 : c.c : 2"}));
    EXPECT_EQ(m_view.GetCurSel(), -1);
}

TEST_F(HistListTest, RightClickRemovesTheEntrySelectedBeforeIt)
{
    m_view.ListBox().SetCurSel(1);
    const QRect first = m_view.ListBox().visualRect(m_view.ListBox().model()->index(0, 0));
    QTest::mouseClick(m_view.ListBox().viewport(), Qt::RightButton, {}, first.center());
    EXPECT_EQ(Items(), (QStringList{"one : 1 : a.c : 1", "three : 1 : c.c : 2"}));
}

TEST_F(HistListTest, NothingSelectedDeletesNothing)
{
    QTest::keyClick(&m_view.ListBox(), Qt::Key_Delete);
    QTest::mouseClick(m_view.ListBox().viewport(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(m_history.GetCount(), 3);
    EXPECT_EQ(Items().size(), 3);
}

// With nothing selected (a fresh pane, or after a deletion) the keys start at
// the first entry: Down selects it, End the last one.
TEST_F(HistListTest, KeysFromNoSelection)
{
    struct Case { Qt::Key key; std::int16_t selected; } cases[] = {
        {Qt::Key_Down, 0}, {Qt::Key_Home, 0}, {Qt::Key_End, 2},
    };
    for (const Case& c : cases) {
        m_view.ListBox().SetCurSel(-1);
        // What the view does when it gains the focus: row 0 current, not selected.
        QListView& list = m_view.ListBox();
        list.selectionModel()->setCurrentIndex(list.model()->index(0, 0), QItemSelectionModel::NoUpdate);
        QTest::keyClick(&m_view.ListBox(), c.key);
        EXPECT_EQ(m_view.GetCurSel(), c.selected) << "key " << c.key;
    }
}

using HistListEmpty = ListsTest;

TEST_F(HistListEmpty, RightClickOnAnEmptyList)
{
    CHistoryList history;
    CHistListView view;
    view.SetHistory(&history);
    QTest::mouseClick(view.ListBox().viewport(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(history.GetCount(), 0);
}

} // namespace
