// A large database indexed from sources keeps what each occurrence means:
// its kind, what it defines, its enclosing function; and each file's include
// directives resolved to the files they name. The same bytes on any number
// of threads.
#include "scanner/CClassifier.h"
#include "indexer/ParallelIndex.h"
#include "store/CLargeBuilder.h"
#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Three small sources are written afresh for each test. A file's position in paths is the number
// the expectations use for it: 0 is a.c, 1 is inc/b.h and 2 is c.c, so reordering paths changes
// every expected tuple and include.
class LargeMeaningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        paths = {dir.File("a.c"), dir.File("inc/b.h"), dir.File("c.c")};
        std::filesystem::create_directories(dir.File("inc"));
        testutil::WriteFile(paths[0], "#include <stdio.h>\n#include \"b.h\"\n"
                                      "static int helper(int v) { return v + 1; }\n"
                                      "int main(void) {\n  return helper(2);\n}\n");
        testutil::WriteFile(paths[1], "int helper(int v);\nstruct point { int x; };\n");
        testutil::WriteFile(paths[2], "#include \"inc/b.h\"\nint other(void) { return helper(1); }\n");
    }

    // Indexes all paths with the given thread count, which also goes to Finish, and returns the
    // saved file's path. A failed save is reported but the path is still returned, since a fatal
    // ASSERT cannot be used in a function that returns a value.
    std::string Build(unsigned threads, const std::string& name)
    {
        CLargeBuilder builder(paths.size());
        IndexFilesLarge(builder, paths, threads);
        CLargeWriter writer;
        builder.Finish(writer, threads);
        std::string path = dir.File(name);
        EXPECT_TRUE(writer.Save(path.c_str()));
        return path;
    }

    testutil::TempDir dir;
    std::vector<std::string> paths;
};

TEST_F(LargeMeaningTest, KindsFunctionsAndIncludesAreStored)
{
    std::string error;
    std::unique_ptr<CLargeDatabase> db = CLargeDatabase::Open(Build(1, "one.vxr").c_str(), error);
    ASSERT_TRUE(db) << error;
    std::uint32_t helper = 0, mainName = 0, other = 0, point = 0;
    ASSERT_TRUE(db->FindName("helper", helper));
    ASSERT_TRUE(db->FindName("main", mainName));
    ASSERT_TRUE(db->FindName("other", other));
    ASSERT_TRUE(db->FindName("point", point));

    // (file, line, kind, definition, enclosing function)
    std::vector<std::tuple<std::uint32_t, std::uint32_t, int, int, std::uint32_t>> refs;
    for (std::uint32_t k = 0; k < db->GetNameRefCount(helper); ++k) {
        CRefEntry r = db->GetRef(helper, k);
        refs.emplace_back(r.file, r.line, r.kind, r.defKind, r.scope);
    }
    using T = decltype(refs)::value_type;
    // The comparison is ordered, by file and then line. A scope is the name index of the enclosing
    // function: helper(2) in main gives {0, 4, use, call, mainName}, while file-level occurrences
    // have NO_POSITION.
    EXPECT_EQ(refs, (std::vector<T>{T{0, 2, REF_DEFINITION, DK_FUNCTION, NO_POSITION}, T{0, 4, REF_USE, DK_CALL_USE, mainName},
                                    T{1, 0, REF_DECLARATION, DK_FUNCTION, NO_POSITION}, T{2, 1, REF_USE, DK_CALL_USE, other}}));
    EXPECT_EQ(db->GetRef(point, 0).defKind, DK_STRUCT);

    ASSERT_EQ(db->GetIncludeCount(), 3u);
    auto include = [&](std::uint32_t k) {
        CLargeDatabase::CInclude inc = db->GetInclude(k);
        return std::to_string(inc.file) + ":" + std::to_string(inc.line) + ":" + std::string(inc.name) + "->"
               + (inc.resolved == NO_POSITION ? "none" : std::to_string(inc.resolved));
    };
    EXPECT_EQ(include(0), "0:0:stdio.h->none");
    // The header is in inc/, not beside a.c, yet the bare name still resolves to file 1.
    EXPECT_EQ(include(1), "0:1:b.h->1");
    EXPECT_EQ(include(2), "2:0:inc/b.h->1");
}

TEST_F(LargeMeaningTest, TheSameBytesOnAnyNumberOfThreads)
{
    // Separate names keep one build from overwriting the other.
    EXPECT_EQ(testutil::ReadFile(Build(1, "one.vxr")), testutil::ReadFile(Build(3, "three.vxr")));
}

} // namespace
