// A large run with a memory bound: it stops after the file that reached the
// bound (exactly at it, too), always with the first files, and what it made
// is the builder of those files alone.
#include "indexer/ParallelIndex.h"

#include "store/CLargeBuilder.h"
#include "store/CLargeWriter.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Sources(testutil::TempDir& dir, int count)
{
    std::vector<std::string> paths;
    for (int f = 0; f < count; ++f) {
        std::string text = "int shared;\nvoid f" + std::to_string(f) + "(void) { shared = " + std::to_string(f) + "; }\n";
        paths.push_back(dir.File("s" + std::to_string(f) + ".c"));
        testutil::WriteFile(paths.back(), text);
    }
    return paths;
}

/// The files a one-thread run with bound takes, and the builder's memory then.
std::pair<std::size_t, std::uint64_t> BoundedRun(const std::vector<std::string>& paths, std::uint64_t bound)
{
    CLargeBuilder builder(paths.size());
    const CLargeIndexResult result = IndexFilesLarge(builder, paths, 1, {}, {}, nullptr, bound);
    EXPECT_EQ(result.stopped, result.scanned < paths.size());
    return {result.scanned, builder.MemoryUse()};
}

TEST(MemoryBound, ARunEndsWithTheFileThatReachesTheBound)
{
    testutil::TempDir dir;
    const std::vector<std::string> paths = Sources(dir, 6);
    EXPECT_EQ(BoundedRun(paths, 0).first, 6u); // no bound
    const auto [one, afterOne] = BoundedRun(paths, 1); // a file larger than the bound on its own
    EXPECT_EQ(one, 1u);
    const auto [two, afterTwo] = BoundedRun(paths, afterOne + 1);
    EXPECT_EQ(two, 2u);
    EXPECT_GT(afterTwo, afterOne);
    EXPECT_EQ(BoundedRun(paths, afterOne).first, 1u); // exactly at the bound
    EXPECT_EQ(BoundedRun(paths, afterTwo).first, 2u);
    EXPECT_EQ(BoundedRun(paths, afterTwo + 1).first, 3u);
}

TEST(MemoryBound, AStoppedBuilderIsTheBuilderOfItsFirstFiles)
{
    testutil::TempDir dir;
    const std::vector<std::string> paths = Sources(dir, 6);
    CLargeBuilder stopped(paths.size());
    const CLargeIndexResult result = IndexFilesLarge(stopped, paths, 1, {}, {}, nullptr, 1);
    ASSERT_EQ(result.scanned, 1u);
    stopped.KeepFirst(result.scanned);
    CLargeBuilder alone(1);
    IndexFilesLarge(alone, {paths[0]}, 1);
    CLargeWriter a, b;
    stopped.Finish(a, 1);
    alone.Finish(b, 1);
    const std::string pa = dir.File("a.vxr"), pb = dir.File("b.vxr");
    ASSERT_TRUE(a.Save(pa.c_str()));
    ASSERT_TRUE(b.Save(pb.c_str()));
    EXPECT_EQ(testutil::ReadFile(pa), testutil::ReadFile(pb));
}

} // namespace
