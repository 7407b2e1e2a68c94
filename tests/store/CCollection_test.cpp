// The collection family: capacity and growth, inserts and removals, the error
// hook, binary search with and without duplicates, byte-wise name order.
#include "store/CCollection.h"
#include "store/CSortedCollection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

/// Records what arrives at the error hook and which items were released.
class RecordingCollection : public CCollection {
public:
    RecordingCollection(std::int16_t capacity, std::int16_t growBy) : CCollection(capacity, growBy) {}
    // The hook returns normally, so the refused call runs on to its own result, -1 or false, which
    // the tests can check along with the error.
    void Error(std::int16_t code, std::int16_t info) override { errors.emplace_back(code, info); }
    // Items in these tests are plain numbers, so there is nothing to free; the order and number of
    // the calls are what matters.
    void DeleteItem(Slot item) override { deleted.push_back(item); }
    std::vector<Slot> Slots() const
    {
        std::vector<Slot> v;
        for (std::int16_t i = 0; i < GetCount(); ++i)
            v.push_back(At(i));
        return v;
    }
    std::vector<std::pair<std::int16_t, std::int16_t>> errors;
    std::vector<Slot> deleted;
};

/// Items are NUL-terminated texts not owned by the collection; the item is its own key.
class TextCollection : public CSortedCollection {
public:
    explicit TextCollection(bool allowDups = false) : CSortedCollection(4, 4) { m_bAllowDups = allowDups; }
    int Compare(const void* a, const void* b) override { return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b)); }
    // InsertAt bypasses the sorted Insert, so the texts stay in the order given. Callers must add
    // them in ascending order, or the binary search has no sorted array to work on.
    void Add(const char* text) { ASSERT_TRUE(InsertAt(GetCount(), reinterpret_cast<Slot>(text))); }
    std::pair<bool, std::int16_t> Find(const char* key)
    {
        // -99 is neither a position nor an insertion point, so a Search that left index unset
        // would show up in the comparison.
        std::int16_t index = -99;
        bool found = Search(key, index);
        return {found, index};
    }
};

TEST(CCollection, ConstructionSetsCapacityAndStep)
{
    CValueList list(7, 3);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCapacity(), 7);
    EXPECT_EQ(list.GetGrowBy(), 3);
    EXPECT_TRUE(list.checkInvariants());
}

TEST(CCollection, SetCapacityNeverCutsItemsAndStopsAtTheLimit)
{
    CValueList list(10, 10);
    for (std::uint32_t v = 1; v <= 5; ++v)
        ASSERT_TRUE(list.Append(v));
    // 3 is less than the five items present, so the capacity stops at 5. The negative request
    // below ends at 5 in the same way, while 9000 is cut to MAX_COLLECTION.
    list.SetCapacity(3);
    EXPECT_EQ(list.GetCapacity(), 5);
    list.SetCapacity(9000);
    EXPECT_EQ(list.GetCapacity(), MAX_COLLECTION);
    list.SetCapacity(-4);
    EXPECT_EQ(list.GetCapacity(), 5);
    // The array has shrunk, grown and shrunk again by now, and the values must have survived each
    // change.
    for (std::int16_t i = 0; i < 5; ++i)
        EXPECT_EQ(list.Value(i), static_cast<std::uint32_t>(i + 1));
    EXPECT_TRUE(list.checkInvariants());
}

TEST(CCollection, SetCapacityZeroReleasesTheArrayAndInsertGrowsByTheStep)
{
    CValueList list(20, 7);
    list.SetCapacity(0);
    EXPECT_EQ(list.GetCapacity(), 0);
    EXPECT_TRUE(list.checkInvariants()); // no slot array while the capacity is 0
    // With capacity 0 the first item makes the list grow by its whole step, from 0 to 7, and not
    // back to the initial 20.
    ASSERT_TRUE(list.Append(42));
    EXPECT_EQ(list.GetCapacity(), 7);
    EXPECT_EQ(list.Value(0), 42u);
}

TEST(CCollection, GrowsInStepsOfItsGrowthStep)
{
    CValueList list(0, 10);
    ASSERT_TRUE(list.Append(1));
    EXPECT_EQ(list.GetCapacity(), 10);
    for (std::uint32_t v = 2; v <= 10; ++v)
        ASSERT_TRUE(list.Append(v));
    EXPECT_EQ(list.GetCapacity(), 10);
    // Ten items fill the first step exactly. Only the eleventh causes growth, from 10 to 20.
    ASSERT_TRUE(list.Append(11));
    EXPECT_EQ(list.GetCapacity(), 20);
    EXPECT_TRUE(list.checkInvariants());
}

TEST(CCollection, InsertAtAndRemoveAtMoveTheFollowingSlots)
{
    RecordingCollection c(2, 2);
    const CCollection::Slot a = 0xA, b = 0xB, x = 0x1;
    ASSERT_TRUE(c.InsertAt(0, a));
    ASSERT_TRUE(c.InsertAt(1, b));
    // Both slots are taken, so this insert has to grow the array as well as move a and b up by
    // one.
    ASSERT_TRUE(c.InsertAt(0, x));
    EXPECT_EQ(c.Slots(), (std::vector<CCollection::Slot>{x, a, b}));
    c.RemoveAt(1);
    EXPECT_EQ(c.Slots(), (std::vector<CCollection::Slot>{x, b}));
    EXPECT_EQ(c.IndexOf(b), 1);
    EXPECT_TRUE(c.errors.empty());
    EXPECT_TRUE(c.checkInvariants());
}

TEST(CCollection, SlotsHoldPointersWiderThan32Bits)
{
    RecordingCollection c(1, 1);
    // Bit 40 is set, so a slot cut to 32 bits would come back as 0x1234.
    CCollection::Slot wide = (CCollection::Slot{1} << 40) | 0x1234;
    ASSERT_TRUE(c.InsertAt(0, wide));
    EXPECT_EQ(c.At(0), wide);
}

TEST(CCollection, IndexErrorsReachTheHookAndChangeNothing)
{
    RecordingCollection c(4, 4);
    // With one item the count is 1. Index 1 would be legal for InsertAt, as an append, but not for
    // RemoveAt; the first bad index for InsertAt is 2.
    ASSERT_TRUE(c.InsertAt(0, 5));
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing and get the
        // collection as a parameter.
        void (*act)(RecordingCollection&);
    } cases[] = {
        {"InsertAt(-1)", [](RecordingCollection& r) { EXPECT_FALSE(r.InsertAt(-1, 9)); }},
        {"InsertAt(count + 1)", [](RecordingCollection& r) { EXPECT_FALSE(r.InsertAt(2, 9)); }},
        {"RemoveAt(count)", [](RecordingCollection& r) { r.RemoveAt(1); }},
        {"RemoveAt(-1)", [](RecordingCollection& r) { r.RemoveAt(-1); }},
        {"IndexOf(absent)", [](RecordingCollection& r) { EXPECT_EQ(r.IndexOf(77), -1); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c.errors.clear();
        k.act(c);
        ASSERT_EQ(c.errors.size(), 1u);
        // The info value is 0 in every case; the offending index is not reported through it.
        EXPECT_EQ(c.errors[0], std::make_pair(std::int16_t{COLL_ERR_INDEX}, std::int16_t{0}));
        EXPECT_EQ(c.Slots(), std::vector<CCollection::Slot>{5});
        EXPECT_TRUE(c.checkInvariants());
    }
}

TEST(CCollection, FullCollectionRefusesInsertsWithoutWriting)
{
    struct Case {
        const char* what;
        // fill is the number of items that must fit before the refusal. In the last case the step
        // of 10 is cut at the limit, so the capacity grows by 1 and one more item still goes in.
        std::int16_t capacity, growBy, fill;
    } cases[] = {
        {"growth step 0", 3, 0, 3},
        {"at the limit", 100, 500, MAX_COLLECTION},
        {"step that would pass the limit", MAX_COLLECTION - 1, 10, MAX_COLLECTION},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RecordingCollection c(k.capacity, k.growBy);
        // Insert appends here and returns the new index. Item i + 1 goes to slot i, so no stored
        // item is 0 and slot 0 holds 1.
        for (std::int16_t i = 0; i < k.fill; ++i)
            ASSERT_EQ(c.Insert(static_cast<CCollection::Slot>(i + 1)), i);
        EXPECT_EQ(c.Insert(999), -1);
        // Position 0 is valid, so only the lack of room can refuse this. The check on slot 0 below
        // shows that nothing was shifted before the refusal.
        EXPECT_FALSE(c.InsertAt(0, 999));
        EXPECT_EQ(c.GetCount(), k.fill);
        EXPECT_EQ(c.At(0), 1u);
        ASSERT_EQ(c.errors.size(), 2u);
        EXPECT_EQ(c.errors[0].first, COLL_ERR_FULL);
        EXPECT_TRUE(c.checkInvariants());
    }
}

TEST(CCollection, DeleteAllReleasesEachItemOnceAndKeepsTheCapacity)
{
    RecordingCollection c(6, 2);
    for (CCollection::Slot v : {11u, 12u, 13u})
        c.Insert(v);
    c.DeleteAll();
    EXPECT_EQ(c.deleted, (std::vector<CCollection::Slot>{11, 12, 13}));
    EXPECT_EQ(c.GetCount(), 0);
    EXPECT_EQ(c.GetCapacity(), 6);
    // The count is 0 by now, so this reads slots beyond it: At() answers up to the capacity, and
    // DeleteAll must have zeroed the slots it emptied.
    for (std::int16_t i = 0; i < c.GetCapacity(); ++i)
        EXPECT_EQ(c.At(i), 0u) << "slot " << i;
}

TEST(CCollection, PurgeReleasesOwnedItemsAndTheArray)
{
    RecordingCollection c(6, 2);
    c.Insert(21);
    c.Insert(22);
    // Unlike DeleteAll, Purge gives up the array too, so the capacity falls to 0 and not just the
    // count.
    c.Purge();
    EXPECT_EQ(c.deleted, (std::vector<CCollection::Slot>{21, 22}));
    EXPECT_EQ(c.GetCount(), 0);
    EXPECT_EQ(c.GetCapacity(), 0);
    EXPECT_TRUE(c.checkInvariants());
}

TEST(CSortedCollection, SearchOnEmptyGivesNotFoundAtZero)
{
    TextCollection c;
    EXPECT_EQ(c.Find("x"), std::make_pair(false, std::int16_t{0}));
}

TEST(CSortedCollection, SearchGivesPositionOrInsertionPoint)
{
    TextCollection c;
    c.Add("bb");
    c.Add("dd");
    // For an absent key the index is where it would have to be inserted: "bc" goes between the two
    // at 1, and "ee" gets 2, the count, which means an append.
    struct Case {
        const char* key;
        bool found;
        std::int16_t index;
    } cases[] = {{"aa", false, 0}, {"bb", true, 0}, {"bc", false, 1}, {"dd", true, 1}, {"ee", false, 2}};
    for (const Case& k : cases)
        EXPECT_EQ(c.Find(k.key), std::make_pair(k.found, k.index)) << k.key;
}

TEST(CSortedCollection, SearchWithDuplicatesFindsTheFirstEqualKey)
{
    TextCollection c(true);
    for (const char* t : {"aa", "bb", "bb", "bb", "cc"})
        c.Add(t);
    // The middle of the five items, index 2, already matches. A search that stopped at its first
    // hit would give 2, so it has to go on to the left until it reaches 1.
    EXPECT_EQ(c.Find("bb"), std::make_pair(true, std::int16_t{1}));
    TextCollection only(true);
    for (int i = 0; i < 3; ++i)
        only.Add("bb");
    EXPECT_EQ(only.Find("bb"), std::make_pair(true, std::int16_t{0}));
}

TEST(CSortedCollection, InsertKeepsOrderAndRefusesAPresentKey)
{
    TextCollection c;
    // bb and bb2 are separate arrays with equal text, so their addresses tell which of the two the
    // collection kept.
    static const char cc[] = "cc", aa[] = "aa", bb[] = "bb", bb2[] = "bb";
    EXPECT_EQ(c.Insert(reinterpret_cast<CCollection::Slot>(cc)), 0);
    EXPECT_EQ(c.Insert(reinterpret_cast<CCollection::Slot>(aa)), 0);
    EXPECT_EQ(c.Insert(reinterpret_cast<CCollection::Slot>(bb)), 1);
    // A refused key yields the index of the item already there, not -1. The return value alone
    // does not tell whether the item was taken; the count does.
    EXPECT_EQ(c.Insert(reinterpret_cast<CCollection::Slot>(bb2)), 1); // present: not inserted
    ASSERT_EQ(c.GetCount(), 3);
    EXPECT_EQ(c.At(1), reinterpret_cast<CCollection::Slot>(bb));
    EXPECT_EQ(c.IndexOf(reinterpret_cast<CCollection::Slot>(cc)), 2);
    static const char zz[] = "zz";
    EXPECT_EQ(c.IndexOf(reinterpret_cast<CCollection::Slot>(zz)), -1);
    EXPECT_TRUE(c.checkInvariants());
}

TEST(CSortedCollection, IndexOfWithDuplicatesFindsTheVeryItem)
{
    TextCollection c(true);
    static const char b1[] = "bb", b2[] = "bb", b3[] = "bb";
    for (const char* t : {b1, b2, b3})
        c.Insert(reinterpret_cast<CCollection::Slot>(t));
    ASSERT_EQ(c.GetCount(), 3);
    // All three keys are equal, so the key search alone leads to index 0. IndexOf must then
    // compare the slots themselves to tell the items apart. At() supplies the items because the
    // order among equal keys is not assumed.
    EXPECT_EQ(c.IndexOf(c.At(2)), 2);
    EXPECT_EQ(c.IndexOf(c.At(1)), 1);
}

TEST(CompareNames, OrdersBytesUnsignedWithPrefixesFirst)
{
    struct Case {
        const char* a;
        const char* b;
        // The result is compared exactly, so CompareNames must return -1, 0 or 1 and not just a
        // value of the right sign.
        int expected;
    } cases[] = {
        {"Foo", "foo", -1},      // upper case before lower case
        {"Z", "_", -1},          // the underscore sits between them
        {"_", "a", -1},
        {"ab", "abc", -1},       // a prefix sorts first
        {"abc", "ab", 1},
        {"same", "same", 0},
        {"", "a", -1},
        {"z", "\xE9", -1},       // bytes above 0x7F are large, not negative
        {"\xE9t\xE9", "\xE9t", 1},
    };
    // As unsigned bytes, Z is 0x5A, the underscore 0x5F and a 0x61, which gives the order of the
    // first rows. 0xE9 is 233 and sorts after z at 0x7A; as a signed char it would be -23 and sort
    // before it.
    for (const Case& k : cases)
        EXPECT_EQ(CompareNames(k.a, k.b), k.expected) << '"' << k.a << "\" vs \"" << k.b << '"';
}

} // namespace
