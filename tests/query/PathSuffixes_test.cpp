// The folders that tell apart files of the same base name.
#include "query/PathSuffixes.h"

#include <gtest/gtest.h>

// Ten paths go in at once and each answer stands at its path's index: both base/core.c files need
// one more folder, and main.c, alone in its name, gets none.
TEST(PathSuffixes, TheShortestRunOfFoldersThatTellsFilesApart)
{
    const std::vector<std::string_view> paths = {
        "/src/kernel/sched/core.c", "/src/mm/core.c", "/src/drivers/base/core.c", "/src/net/base/core.c",
        "/src/main.c", "/b/init.c", "/a/b/init.c", "relative/x.h", "other/x.h", "/src/unique.c",
    };
    // "b/" would fit both init.c files, so the shorter path keeps its leading slash.
    const std::vector<std::string> expected = {
        "sched/", "mm/", "drivers/base/", "net/base/", "", "/b/", "a/b/", "relative/", "other/", "",
    };
    EXPECT_EQ(DistinguishingFolders(paths), expected);
}
