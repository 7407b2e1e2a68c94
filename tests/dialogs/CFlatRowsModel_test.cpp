// The flat list over one index of a tree model: its rows follow the root's
// children as they are inserted, removed and re-sorted, a selection follows
// its row through a re-sort, and removing the root empties the list.
#include "dialogs/CFlatRowsModel.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QStandardItemModel>

namespace {

// A tree with two top-level rows, of which the flat model shows the children of the first. m_tree
// is declared before m_flat, so it outlives the model that reads from it.
class FlatRowsModelTest : public ::testing::Test {
protected:
    FlatRowsModelTest()
    {
        for (const char* name : {"top", "other"})
            m_tree.appendRow(new QStandardItem(QString::fromLatin1(name)));
        // The children are out of order and have a second column, so a sort is visible and the
        // extra column must be dropped.
        for (const char* name : {"c", "a", "b"})
            Top()->appendRow({new QStandardItem(QString::fromLatin1(name)), new QStandardItem("size")});
        Other()->appendRow(new QStandardItem("elsewhere"));
        m_flat.setSourceModel(&m_tree);
        // The root is an index of m_tree, so the source model is set first.
        m_flat.SetSourceRoot(Top()->index());
    }
    // Found by row number, so this is the item "top" only until the tree is sorted.
    QStandardItem* Top() { return m_tree.item(0); }
    QStandardItem* Other() { return m_tree.item(1); }
    QStringList Rows() const
    {
        QStringList rows;
        for (int row = 0; row < m_flat.rowCount(); ++row)
            rows << m_flat.index(row, 0).data().toString();
        return rows;
    }

    QStandardItemModel m_tree;
    CFlatRowsModel m_flat;
};

TEST_F(FlatRowsModelTest, RowsAreTheRootsChildrenInOneColumn)
{
    EXPECT_EQ(Rows(), (QStringList{"c", "a", "b"}));
    EXPECT_EQ(m_flat.columnCount(), 1);
    EXPECT_FALSE(m_flat.index(0, 1).isValid());
    EXPECT_FALSE(m_flat.parent(m_flat.index(0, 0)).isValid());
    EXPECT_EQ(m_flat.mapToSource(m_flat.index(1, 0)), Top()->child(1)->index());
    // A row under another parent has no place in the flat list and maps to an invalid index.
    EXPECT_FALSE(m_flat.mapFromSource(Other()->child(0)->index()).isValid());

    // From c, a, b: d is appended, the row under the other parent is ignored, and c is removed,
    // which leaves a, b, d.
    Top()->appendRow(new QStandardItem("d"));
    Other()->appendRow(new QStandardItem("not ours"));
    Top()->removeRow(0);
    EXPECT_EQ(Rows(), (QStringList{"a", "b", "d"}));
    Top()->child(0)->setText("A");
    EXPECT_EQ(Rows(), (QStringList{"A", "b", "d"}));
}

TEST_F(FlatRowsModelTest, ASelectionFollowsItsRowThroughASort)
{
    QItemSelectionModel selection(&m_flat);
    selection.select(m_flat.index(0, 0), QItemSelectionModel::Select); // "c"
    selection.setCurrentIndex(m_flat.index(2, 0), QItemSelectionModel::NoUpdate); // "b"
    // The sort covers every level, so "other" moves ahead of "top" and the root itself changes
    // rows. The selected c moves from row 0 to 2 and the current b from 2 to 1.
    m_tree.sort(0); // the source emits a layout change
    EXPECT_EQ(Rows(), (QStringList{"a", "b", "c"}));
    ASSERT_EQ(selection.selectedIndexes().size(), 1);
    EXPECT_EQ(selection.selectedIndexes()[0].data().toString(), "c");
    EXPECT_EQ(selection.currentIndex().data().toString(), "b");
}

TEST_F(FlatRowsModelTest, RemovingTheRootEmptiesTheList)
{
    m_tree.removeRow(0);
    EXPECT_EQ(m_flat.rowCount(), 0);
    EXPECT_FALSE(m_flat.index(0, 0).isValid());
    m_flat.SetSourceRoot({});
    EXPECT_EQ(m_flat.rowCount(), 0) << "no root lists nothing, not the top level";
}

} // namespace
