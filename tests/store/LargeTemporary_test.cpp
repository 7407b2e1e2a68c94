// The new large database's temporary file where unnamed files cannot be
// made: named, locked while it lives, and those a killed process left are
// removed by the next one made beside them (a live one's never).
#include "store/LargeTemporary.h"
#include "store/CLargeWriter.h"

#include "reliability/ChildProcess.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

std::vector<std::string> Temporaries(const testutil::TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(LargeTemporary, NamedFilesOfKilledProcessesAreRemovedAndLiveOnesKept)
{
    CLargeTemporary::UseUnnamedFiles(false);
    testutil::TempDir dir;
    testutil::WriteFile(dir.File(".tessaly-large-notmine.c"), "another program's\n");
    for (int killed = 0; killed < 3; ++killed) {
        auto child = reliability::RunInChild([&] {
            CLargeTemporary left(dir.Path().string());
            ::_exit(left.IsReady() ? 0 : 3); // as if killed: nothing is cleaned up
            return std::string();
        });
        ASSERT_TRUE(child.exited);
        ASSERT_EQ(child.exitCode, 0);
        ASSERT_EQ(Temporaries(dir).size(), 2u) << "the one the last child left; those before it went";
    }

    CLargeTemporary live(dir.Path().string());
    ASSERT_TRUE(live.IsReady()) << live.Error();
    std::vector<std::string> now = Temporaries(dir);
    ASSERT_EQ(now.size(), 2u) << "the stale one went";
    EXPECT_NE(std::find(now.begin(), now.end(), ".tessaly-large-notmine.c"), now.end());
    {
        CLargeTemporary another(dir.Path().string());
        EXPECT_EQ(Temporaries(dir).size(), 3u) << "the live one is kept";
        CLargeWriter writer;
        ASSERT_TRUE(writer.AddName("x", nullptr, 0));
        EXPECT_TRUE(another.Map(writer));
        EXPECT_EQ(Temporaries(dir).size(), 2u) << "a mapped file has no name";
    }
    CLargeTemporary::UseUnnamedFiles(true);
}

} // namespace
