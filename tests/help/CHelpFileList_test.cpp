// The help file list and its section "Help File" of the profile file.
#include "help/CHelpFileList.h"

#include "platform/core/ProfileFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the paths into strings, so that whole lists can be compared by value and not by pointer.
std::vector<std::string> Paths(const CHelpFileList& list)
{
    std::vector<std::string> paths;
    for (std::int16_t i = 0; i < list.GetCount(); ++i)
        paths.emplace_back(list.Path(i));
    return paths;
}

} // namespace

TEST(CHelpFileList, StartsEmptyWithRoomForFive)
{
    CHelpFileList list;
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCapacity(), 5);
    EXPECT_EQ(list.GetGrowBy(), 5);
    EXPECT_EQ(list.m_nCurrent, 0);
    EXPECT_EQ(list.GetCurrent(), nullptr);
}

TEST(CHelpFileList, OwnsCopiesOfThePaths)
{
    CHelpFileList list;
    std::string path = "/usr/share/doc/a.qch";
    // Six paths are one more than the initial room for five, so the list has to grow once by its
    // step of five, to a capacity of 10.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(list.Add(path.c_str()));
    path[0] = 'X'; // the caller's buffer changes; the list keeps its own copy
    EXPECT_EQ(list.GetCount(), 6);
    EXPECT_EQ(list.GetCapacity(), 10);
    EXPECT_STREQ(list.Path(5), "/usr/share/doc/a.qch");
    EXPECT_TRUE(list.checkInvariants());
}

// The current position is a plain field that takes any value, so the range check lies in
// GetCurrent. With two paths, 0 and 1 name a path; 2, -1 and 32767 give null.
TEST(CHelpFileList, GetCurrentOnlyForAPositionOfAPath)
{
    CHelpFileList list;
    list.Add("/a.qch");
    list.Add("/b.qch");
    struct Case { std::int16_t current; const char* expected; } cases[] = {
        {0, "/a.qch"}, {1, "/b.qch"}, {2, nullptr}, {-1, nullptr}, {32767, nullptr},
    };
    for (const auto& c : cases) {
        list.m_nCurrent = c.current;
        if (c.expected)
            EXPECT_STREQ(list.GetCurrent(), c.expected) << c.current;
        else
            EXPECT_EQ(list.GetCurrent(), nullptr) << c.current;
    }
}

// Load closes the gaps left by missing or empty entries, so the path under "Help FileName3" ends
// up at position 1. The current position is kept even when it names no path, and GetCurrent then
// answers null.
TEST(CHelpFileList, LoadFromProfileContents)
{
    // The field current is the raw position after loading, and a null currentPath means that
    // GetCurrent must return null. Cutting 65536 down to 16 bits would give 0 and wrongly name the
    // first path, hence the -1 expected there. A Max File of two thousand million must yield just
    // the one path present.
    struct Case {
        const char* name;
        const char* profile;
        std::vector<std::string> paths;
        std::int16_t current;
        const char* currentPath;
    } cases[] = {
        {"first start", "", {}, 0, nullptr},
        {"three paths, current the third",
         "[Help File]\nCurrent Index=2\nMax File=3\nHelp FileName0=/a.qch\nHelp FileName1=/b.qch\nHelp FileName2=/c d.qch\n",
         {"/a.qch", "/b.qch", "/c d.qch"}, 2, "/c d.qch"},
        {"missing and empty entries are skipped",
         "[Help File]\nMax File=4\nHelp FileName0=/a.qch\nHelp FileName1=\nHelp FileName3=/d.qch\n",
         {"/a.qch", "/d.qch"}, 0, "/a.qch"},
        {"nothing read past Max File",
         "[Help File]\nMax File=1\nHelp FileName0=/a.qch\nHelp FileName1=/b.qch\n", {"/a.qch"}, 0, "/a.qch"},
        {"Current Index out of range stays as read",
         "[Help File]\nCurrent Index=5\nMax File=1\nHelp FileName0=/a.qch\n", {"/a.qch"}, 5, nullptr},
        {"negative Current Index", "[Help File]\nCurrent Index=-1\nMax File=1\nHelp FileName0=/a.qch\n",
         {"/a.qch"}, -1, nullptr},
        {"Current Index beyond 16 bits names no path",
         "[Help File]\nCurrent Index=65536\nMax File=1\nHelp FileName0=/a.qch\n", {"/a.qch"}, -1, nullptr},
        {"negative Max File", "[Help File]\nMax File=-3\nHelp FileName0=/a.qch\n", {}, 0, nullptr},
        {"huge Max File reads what is there",
         "[Help File]\nMax File=2000000000\nHelp FileName0=/a.qch\n", {"/a.qch"}, 0, "/a.qch"},
    };
    for (const auto& c : cases) {
        // Each case gets its own profile and list, so no key or path carries over from the case
        // before.
        CProfileFile profile;
        profile.Parse(c.profile);
        CHelpFileList list;
        list.Load(profile);
        EXPECT_EQ(Paths(list), c.paths) << c.name;
        EXPECT_EQ(list.m_nCurrent, c.current) << c.name;
        if (c.currentPath)
            EXPECT_STREQ(list.GetCurrent(), c.currentPath) << c.name;
        else
            EXPECT_EQ(list.GetCurrent(), nullptr) << c.name;
    }
}

// Save overwrites the keys it needs where they stand and appends those that are new. It does not
// remove entries beyond the new count, so "Help FileName2" outlives a list of two paths.
TEST(CHelpFileList, SaveWritesTheSectionAndKeepsOlderKeys)
{
    CProfileFile profile;
    profile.Parse("[Help File]\nMax File=3\nHelp FileName0=/old0\nHelp FileName1=/old1\nHelp FileName2=/old2\n");
    CHelpFileList list;
    list.Add("/x.qch");
    list.Add("/y z.qch");
    list.m_nCurrent = 1;
    list.Save(profile);
    // The comparison covers the order of the keys as well: "Current Index" was not in the section
    // before, so it comes last.
    EXPECT_EQ(profile.Serialize(),
              "[Help File]\nMax File=2\nHelp FileName0=/x.qch\nHelp FileName1=/y z.qch\n"
              "Help FileName2=/old2\nCurrent Index=1\n");

    CHelpFileList next;
    // Loading the saved section again shows that the leftover entry does no harm: Max File is now
    // 2, so "/old2" at position 2 is not read.
    next.Load(profile);
    EXPECT_EQ(Paths(next), (std::vector<std::string>{"/x.qch", "/y z.qch"}));
    EXPECT_STREQ(next.GetCurrent(), "/y z.qch");
}
