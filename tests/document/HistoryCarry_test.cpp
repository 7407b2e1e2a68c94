// Finding a place again in the database that replaces its own: one table of
// what happened to the files between the two, and where the place is then
// (or that it is gone, which the history marks).
#include "document/HistoryCarry.h"

#include "store/CHistoryList.h"
#include "store/CXRefDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

/// One occurrence: name, file, 0-based line.
struct Occ {
    const char* name;
    const char* file;
    std::uint32_t line;
};

std::unique_ptr<CXRefDatabase> Make(const std::vector<Occ>& occurrences)
{
    auto db = std::make_unique<CXRefDatabase>();
    std::string current;
    for (const Occ& o : occurrences) {
        if (current != o.file) {
            db->AddFile(o.file, 1); // a time of its own: nothing is looked up on disk
            current = o.file;
        }
        db->AddReference(o.name, o.line);
    }
    return db;
}

/// "FILE:LINE" of reference r of name t, as the user sees the place.
std::string Where(const CBrowsableDatabase& db, std::uint32_t t, std::uint32_t r)
{
    const CRefEntry ref = db.GetRef(t, r);
    return std::string(db.GetFilePath(ref.file)) + ":" + std::to_string(ref.line);
}

struct Case {
    const char* what;
    std::vector<Occ> before;
    const char* name; ///< the place: this name's reference
    std::uint32_t ref;
    std::vector<Occ> after;
    const char* found; ///< where it is afterwards; "" when it is gone
};

const Case CASES[] = {
    {"nothing changed", {{"m", "a.c", 3}, {"m", "b.h", 7}}, "m", 1, {{"m", "a.c", 3}, {"m", "b.h", 7}}, "b.h:7"},
    {"lines moved", {{"m", "b.h", 7}, {"m", "b.h", 9}}, "m", 1, {{"m", "b.h", 20}, {"m", "b.h", 22}}, "b.h:22"},
    {"a file came before it", {{"m", "b.h", 7}}, "m", 0, {{"m", "a.c", 1}, {"m", "b.h", 7}}, "b.h:7"},
    {"the files changed order", {{"m", "a.c", 1}, {"m", "b.h", 7}}, "m", 1, {{"m", "b.h", 7}, {"m", "a.c", 1}}, "b.h:7"},
    {"other names came and went", {{"x", "a.c", 0}, {"m", "a.c", 4}}, "m", 0, {{"m", "a.c", 4}, {"y", "a.c", 5}}, "a.c:4"},
    {"an earlier use in the file went: the place is the next by order", {{"m", "a.c", 1}, {"m", "a.c", 5}, {"m", "a.c", 9}},
     "m", 1, {{"m", "a.c", 5}, {"m", "a.c", 9}}, "a.c:9"},
    {"its file is gone", {{"m", "a.c", 1}, {"m", "b.h", 7}}, "m", 1, {{"m", "a.c", 1}}, ""},
    {"its name is gone", {{"m", "a.c", 1}, {"n", "a.c", 2}}, "m", 0, {{"n", "a.c", 2}}, ""},
    {"fewer uses in its file than its order", {{"m", "a.c", 1}, {"m", "a.c", 5}}, "m", 1, {{"m", "a.c", 1}, {"m", "b.h", 5}}, ""},
};

class HistoryCarryTest : public ::testing::TestWithParam<Case> {};

TEST_P(HistoryCarryTest, APlaceFollowsItsNamePathAndOrderInTheFile)
{
    const Case& c = GetParam();
    const auto was = Make(c.before);
    const auto now = Make(c.after);
    std::uint32_t t = 0;
    ASSERT_TRUE(was->FindName(c.name, t));
    const std::string text = HistoryText(*was, t, c.ref);

    // The reference found again by the window and the trail.
    const auto found = FindRefPlace(*now, FilesByPath(*now), RefPlaceOf(*was, t, c.ref));
    EXPECT_EQ(found ? Where(*now, found->first, found->second) : "", c.found);

    // The history: the entry follows, or is kept with its old text, marked vanished.
    CHistoryList history;
    ASSERT_TRUE(history.AddEntry(t, c.ref, text));
    CHistoryList carried;
    CarryHistory(history, *was, carried, *now);
    ASSERT_EQ(carried.GetCount(), 1);
    EXPECT_EQ(carried.IsVanished(0), !*c.found);
    if (*c.found) {
        std::uint32_t t2 = 0, r2 = 0;
        carried.GetEntry(0, t2, r2);
        EXPECT_EQ(Where(*now, t2, r2), c.found);
        EXPECT_EQ(carried.GetText(0), HistoryText(*now, t2, r2));
    } else {
        EXPECT_EQ(carried.GetText(0), text);
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, HistoryCarryTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

TEST(HistoryCarry, AListCarriedIntoItselfKeepsItsOrderAndWhatVanishedBefore)
{
    const auto was = Make({{"m", "a.c", 1}, {"m", "b.h", 7}});
    const auto now = Make({{"m", "b.h", 8}});
    CHistoryList history;
    history.AddEntry(0, 0, HistoryText(*was, 0, 0));
    history.AddVanishedEntry("gone before");
    history.AddEntry(0, 1, HistoryText(*was, 0, 1));
    CarryHistory(history, *was, history, *now);
    ASSERT_EQ(history.GetCount(), 3);
    EXPECT_TRUE(history.IsVanished(0)) << "a.c is gone";
    EXPECT_TRUE(history.IsVanished(1));
    EXPECT_EQ(history.GetText(1), "gone before");
    std::uint32_t t = 0, r = 0;
    history.GetEntry(2, t, r);
    EXPECT_EQ(Where(*now, t, r), "b.h:8");
}

} // namespace
