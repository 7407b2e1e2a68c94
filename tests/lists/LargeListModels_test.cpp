// The token and reference lists' rows over a large database: one row a name
// or a reference, each formatted when asked, past the classic database's
// 16-bit counts and lines.
#include "ListsFixture.h"
#include "lists/CRefListModel.h"
#include "lists/CTokenListModel.h"

#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t NAMES = 9000;    ///< more than the classic window's lists were tried with
constexpr std::uint32_t MANY = 100'000;  ///< references of the name "many": above 16 bits

/// Two files; names n00000 .. n08999 with one reference each, and "many"
/// with MANY references in file order then line order.
std::unique_ptr<CLargeDatabase> MakeLargeDatabase(const testutil::TempDir& dir)
{
    CLargeWriter writer;
    writer.AddFile("/src/alpha.c", 0, 0, nullptr, 0);
    writer.AddFile("/src/deep/beta.h", 0, 0, nullptr, 0);
    std::vector<CRefEntry> refs(MANY);
    for (std::uint32_t k = 0; k < MANY; ++k) {
        refs[k].file = k < MANY / 2 ? 0 : 1;
        refs[k].line = k * 3;
    }
    EXPECT_TRUE(writer.AddName("many", refs.data(), refs.size()));
    for (std::uint32_t i = 0; i < NAMES; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "n%05u", i);
        CRefEntry one;
        one.file = i % 2;
        one.line = i;
        EXPECT_TRUE(writer.AddName(name, &one, 1));
    }
    return liststest::SavedLargeDatabase(dir, writer);
}

class RefListModelTest : public ::testing::Test {
protected:
    void SetUp() override { m_db = MakeLargeDatabase(m_dir); }
    QString Row(int j) const { return m_model.index(j, 0).data().toString(); }

    testutil::TempDir m_dir;
    std::unique_ptr<CLargeDatabase> m_db;
    CRefListModel m_model;
};

TEST_F(RefListModelTest, OneRowPerReferenceFormattedWhenAsked)
{
    ASSERT_TRUE(m_db);
    ASSERT_EQ(m_db->GetNameCount(), NAMES + 1);
    std::uint32_t many = 0;
    ASSERT_TRUE(m_db->FindName("many", many));
    m_model.SetName(m_db.get(), many);
    ASSERT_EQ(m_model.rowCount(), static_cast<int>(MANY));
    EXPECT_EQ(Row(0).trimmed(), "alpha.c : 1");
    EXPECT_EQ(Row(MANY / 2).trimmed(), QString("beta.h : %1").arg(MANY / 2 * 3 + 1));
    EXPECT_EQ(Row(MANY - 1).trimmed(), QString("beta.h : %1").arg((MANY - 1) * 3 + 1));
    EXPECT_TRUE(m_model.index(MANY, 0).data().isNull());

    std::uint32_t last = 0;
    ASSERT_TRUE(m_db->FindName("n08999", last));
    m_model.SetName(m_db.get(), last);
    ASSERT_EQ(m_model.rowCount(), 1);
    EXPECT_EQ(Row(0).trimmed(), "beta.h : 9000");
}

TEST_F(RefListModelTest, NoDatabaseOrANameOutOfRangeHasNoRows)
{
    m_model.SetName(m_db.get(), m_db->GetNameCount());
    EXPECT_EQ(m_model.rowCount(), 0);
    m_model.SetName(nullptr, 0);
    EXPECT_EQ(m_model.rowCount(), 0);
}

TEST(TokenListModelTest, OneRowPerNameOfALargeDatabase)
{
    testutil::TempDir dir;
    auto db = MakeLargeDatabase(dir);
    ASSERT_TRUE(db);
    CTokenListModel model;
    model.SetDatabase(db.get());
    ASSERT_EQ(model.rowCount(), static_cast<int>(NAMES + 1));
    EXPECT_EQ(model.index(0, 0).data().toString(), QString("many : %1").arg(MANY));
    EXPECT_EQ(model.index(NAMES, 0).data().toString(), "n08999 : 1");
    EXPECT_TRUE(model.index(NAMES + 1, 0).data().isNull());
    model.SetDatabase(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
