// The streaming merge of a bounded index's runs: for every way of cutting
// the files into runs, the merged file is byte for byte the database of all
// the files indexed at once.
#include "indexer/ParallelIndex.h"

#include "store/CLargeBuilder.h"
#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "store/LargeStreamMerge.h"
#include "store/LargeTemporary.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

/// Files whose names show what the merge must get right: "shared" in every
/// file, "only_a" in one; "AAA_first" (the first name in byte order) only in
/// the first file, "zzz_last" (the last) only in the last; "many", with more
/// references than a block holds, in two files, so that its stream crosses
/// runs and blocks; calls whose enclosing functions are names of other
/// runs; an empty file (a run without names); and an include resolved to a
/// file of a later run.
std::vector<std::string> Sources(const testutil::TempDir& dir)
{
    std::string many;
    for (int k = 0; k < 90; ++k)
        many += "many++;\n";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.c", "#include \"z.h\"\nint shared, only_a;\nvoid AAA_first(void) { shared++; helper(); }\n"},
        {"b.c", "int shared;\nvoid helper(void) {\n" + many + "AAA_first();\n}\n"},
        {"c.c", ""},
        {"d.c", "void use(void) {\n" + many + "shared = helper(); }\n"},
        {"z.h", "extern int shared; int zzz_last;\n"},
    };
    std::vector<std::string> paths;
    for (const auto& [name, text] : files) {
        paths.push_back(dir.File(name));
        testutil::WriteFile(paths.back(), text);
    }
    return paths;
}

std::unique_ptr<CLargeBuilder> Indexed(const std::vector<std::string>& paths)
{
    auto builder = std::make_unique<CLargeBuilder>(paths.size());
    IndexFilesLarge(*builder, paths, 2);
    return builder;
}

TEST(StreamMerge, AnyCutIntoRunsMergesToTheBytesOfOneIndex)
{
    testutil::TempDir dir;
    const std::vector<std::string> paths = Sources(dir);
    CSourceInputs sources;
    sources.inputs = {{true, dir.Path().string()}}; // a folder: the sources section is written
    sources.types = {"*.c", "*.h"};

    CLargeWriter whole;
    Indexed(paths)->Finish(whole, 2);
    whole.SetSources(sources);
    const std::string wholePath = dir.File("whole.vxr");
    ASSERT_TRUE(whole.Save(wholePath.c_str()));
    const std::string expected = testutil::ReadFile(wholePath);

    const std::vector<std::vector<std::size_t>> cuts = {
        {5}, {1, 1, 1, 1, 1}, {2, 3}, {4, 1}, {1, 4}, {2, 1, 2}, {3, 2},
    };
    for (const std::vector<std::size_t>& cut : cuts) {
        SCOPED_TRACE(testing::PrintToString(cut));
        std::vector<std::unique_ptr<CLargeTemporary>> files;
        std::vector<std::unique_ptr<CLargeDatabase>> runs;
        std::vector<const CLargeDatabase*> views;
        std::size_t start = 0;
        for (std::size_t n : cut) {
            CLargeWriter writer;
            Indexed({paths.begin() + start, paths.begin() + start + n})->Finish(writer, 1);
            files.push_back(std::make_unique<CLargeTemporary>(dir.Path().string()));
            runs.push_back(files.back()->Map(writer));
            ASSERT_TRUE(runs.back()) << files.back()->Error();
            views.push_back(runs.back().get());
            start += n;
        }
        runs.front()->ReleasePages(); // read again from the file
        for (unsigned threads : {1u, 3u}) {
            const std::string merged = dir.File("merged.vxr");
            const int fd = ::open(merged.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            std::string error;
            EXPECT_TRUE(WriteMergedRuns(views, sources, fd, threads, error)) << error;
            ::close(fd);
            EXPECT_EQ(testutil::ReadFile(merged), expected) << threads << " threads";
        }
    }
}

} // namespace
