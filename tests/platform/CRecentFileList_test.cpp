// The recent-file list and its section of the profile file.
#include "platform/core/CRecentFileList.h"
#include "platform/core/ProfileFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tests the list's order and limit in memory, then its round trip through a profile section.
// Entries copies a list into a vector, front first, so that one comparison covers both content and
// order.
std::vector<std::string> Entries(const CRecentFileList& list)
{
    std::vector<std::string> entries;
    for (int i = 0; i < list.GetCount(); ++i)
        entries.push_back(list[i]);
    return entries;
}

TEST(CRecentFileList, MostRecentFirstWithoutDuplicatesAndAtMostFour)
{
    CRecentFileList list;
    // Five paths for four places: "/a.vxr", the oldest, drops out.
    for (const char* path : {"/a.vxr", "/b.vxr", "/c.vxr", "/d.vxr", "/e.vxr"})
        list.Add(path);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"/e.vxr", "/d.vxr", "/c.vxr", "/b.vxr"}));

    // A path already listed moves to the front; the count stays four and nothing drops out.
    list.Add("/c.vxr");
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"/c.vxr", "/e.vxr", "/d.vxr", "/b.vxr"}));

    // Paths keep their case: these are two files.
    list.Add("/C.vxr");
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"/C.vxr", "/c.vxr", "/e.vxr", "/d.vxr"}));

    list.Remove(1);
    list.Remove(7); // out of range: nothing
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"/C.vxr", "/e.vxr", "/d.vxr"}));
}

TEST(CRecentFileList, SectionWrittenAndReadBack)
{
    CRecentFileList list;
    list.Add("/home/u/old.vxr");
    list.Add("/home/u/with blank.vxr");

    CProfileFile profile;
    list.WriteList(profile);
    const std::string text = profile.Serialize();
    EXPECT_NE(text.find("[Recent File List]"), std::string::npos) << text;
    EXPECT_NE(text.find("File1=/home/u/with blank.vxr"), std::string::npos) << text;
    EXPECT_NE(text.find("File2=/home/u/old.vxr"), std::string::npos) << text;
    EXPECT_EQ(text.find("File3"), std::string::npos) << "no keys for entries that do not exist\n" << text;

    CProfileFile reread;
    reread.Parse(text);
    CRecentFileList back;
    back.ReadList(reread);
    // Order matters here: reading File1 first and adding each path at the front would return the
    // list reversed.
    EXPECT_EQ(Entries(back), Entries(list));
}

TEST(CRecentFileList, ShorterListEmptiesTheOlderKeys)
{
    CProfileFile profile;
    profile.Parse("[Recent File List]\nFile1=/x.vxr\nFile2=/y.vxr\nFile3=/z.vxr\n");
    CRecentFileList list;
    list.ReadList(profile);
    ASSERT_EQ(list.GetCount(), 3);
    // The higher index goes first, so that index 1 still means "/y.vxr".
    list.Remove(2);
    list.Remove(1);
    // The profile still holds File2 and File3 from the parsed text; if writing left them alone,
    // the next read would bring the removed paths back.
    list.WriteList(profile);

    CRecentFileList back;
    back.ReadList(profile);
    EXPECT_EQ(Entries(back), std::vector<std::string>{"/x.vxr"});
}

TEST(CRecentFileList, ReadSkipsEmptyAndRepeatedEntries)
{
    CProfileFile profile;
    // An empty File2 does not end the reading, since File4 still arrives. File5 is left out
    // although only two entries were kept: the limit applies to the keys read, not to the entries
    // found.
    profile.Parse("[Recent File List]\nFile1=/x.vxr\nFile2=\nFile3=/x.vxr\nFile4=/w.vxr\nFile5=/ignored.vxr\n");
    CRecentFileList list;
    list.ReadList(profile);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"/x.vxr", "/w.vxr"}));
}

} // namespace
