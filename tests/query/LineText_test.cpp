// The line texts a query prints: read only from regular files and no
// further than their size (a source replaced by a FIFO does not block), and
// kept in a cache of bounded size that drops the files used least recently.
#include "query/CNameQueries.h"

#include "reliability/ChildProcess.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QueryPlace LineOf(std::uint32_t file, std::uint64_t line)
{
    QueryPlace place;
    place.file = file;
    place.line = line;
    return place;
}

TEST(LineText, ASourceReplacedByAFifoGivesNothingWithoutWaiting)
{
    testutil::TempDir dir;
    const std::string path = dir.File("a.c");
    testutil::WriteFile(path, "int a;\n");
    CNameQueries q({path});
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    auto child = reliability::RunInChild([&] {
        ::alarm(10); // a blocking open would hang here: the alarm ends the child instead
        return q.LineText(LineOf(0, 0));
    });
    EXPECT_TRUE(child.exited) << "signal " << child.signal;
    EXPECT_EQ(child.output, "");
}

TEST(LineText, TheCacheKeepsItsBoundDroppingTheLeastRecentlyUsed)
{
    testutil::TempDir dir;
    std::vector<std::string> paths;
    for (char c : {'a', 'b', 'c'}) {
        paths.push_back(dir.File(std::string(1, c) + ".c"));
        testutil::WriteFile(paths.back(), std::string(1000, c) + "\n");
    }
    CNameQueries q(paths);
    q.SetLineCacheLimit(2500); // two of the files at a time
    EXPECT_EQ(q.LineText(LineOf(0, 0)), std::string(1000, 'a'));
    EXPECT_EQ(q.LineText(LineOf(1, 0)), std::string(1000, 'b'));
    EXPECT_EQ(q.LineText(LineOf(0, 0)), std::string(1000, 'a')) << "a is now the most recent";
    EXPECT_EQ(q.LineText(LineOf(2, 0)), std::string(1000, 'c')) << "b goes";
    EXPECT_LE(q.LineCacheBytes(), 2500u);
    testutil::WriteFile(paths[0], "edited a\n");
    testutil::WriteFile(paths[1], "edited b\n");
    EXPECT_EQ(q.LineText(LineOf(0, 0)), std::string(1000, 'a')) << "still kept";
    EXPECT_EQ(q.LineText(LineOf(1, 0)), "edited b") << "dropped, so read again";
    EXPECT_LE(q.LineCacheBytes(), 2500u);
}

} // namespace
