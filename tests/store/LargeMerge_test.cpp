// Merging an older large database with new scans where the old one's bytes
// cannot be copied: a database of the former version, whose reference and
// line-start streams are encoded otherwise, is decoded and encoded anew.
// (Byte identity with a fresh index, in the current version, is shown by
// the refresh tests of vxr update.)
#include "store/LargeMerge.h"

#include "scanner/ParallelIndex.h"
#include "store/BrowseSnapshot.h"
#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testutil::TempDir;
using testutil::WriteFile;

std::unique_ptr<CLargeDatabase> Build(const std::vector<std::string>& paths, const TempDir& dir, const char* name)
{
    CLargeBuilder builder(paths.size());
    IndexFilesLarge(builder, paths, 1);
    CLargeWriter writer;
    builder.Finish(writer, 1);
    const std::string path = dir.File(name);
    std::string error;
    EXPECT_TRUE(writer.Save(path.c_str(), &error)) << error;
    return CLargeDatabase::Open(path.c_str(), error);
}

TEST(LargeMerge, AVersion2DatabaseIsEncodedAnewAroundNewScans)
{
    // The sources of tests/store/data/large-v2.vxr, which names them under /tmp/v2src.
    TempDir dir;
    std::string a;
    for (int i = 0; i < 150; ++i)
        a += "int alpha" + std::to_string(i % 3) + " = beta; /* line " + std::to_string(i) + " */\n";
    WriteFile(dir.File("a.c"), a);
    WriteFile(dir.File("b.h"), "#include \"a.c\"\nstruct beta { int gamma; };\nvoid delta(void) { beta(); }\n");
    std::string error;
    auto old = CLargeDatabase::Open(TESSALY_SOURCE_DIR "/tests/store/data/large-v2.vxr", error);
    ASSERT_TRUE(old) << error;
    ASSERT_FALSE(old->IsCurrentVersion());
    auto now = Build({dir.File("a.c"), dir.File("b.h")}, dir, "now.vxr");
    ASSERT_TRUE(now);

    struct Case {
        const char* what;
        std::vector<std::string> scanned; ///< files scanned anew
        std::vector<CMergedFile> files;
    };
    const std::vector<Case> cases = {
        {"every file kept", {}, {{false, 0}, {false, 1}}},
        {"the second scanned anew", {dir.File("b.h")}, {{false, 0}, {true, 0}}},
        {"the first scanned anew", {dir.File("a.c")}, {{true, 0}, {false, 1}}},
    };
    for (const Case& c : cases) {
        auto scans = Build(c.scanned, dir, "scans.vxr");
        ASSERT_TRUE(scans) << c.what;
        CLargeWriter writer;
        MergeLargeDatabases(*old, *scans, c.files, writer, 2);
        const std::string path = dir.File("merged.vxr");
        ASSERT_TRUE(writer.Save(path.c_str(), &error)) << error;
        auto merged = CLargeDatabase::Open(path.c_str(), error);
        ASSERT_TRUE(merged) << c.what << ": " << error;
        ASSERT_TRUE(merged->IsCurrentVersion());
        BrowseSnapshot got = BrowseSnapshot::Of(*merged);
        BrowseSnapshot expected = BrowseSnapshot::Of(*now);
        got.paths = expected.paths; // the old files keep their old paths
        EXPECT_EQ(got, expected) << c.what;
        ASSERT_EQ(merged->GetIncludeCount(), 1u) << c.what;
        EXPECT_EQ(merged->GetInclude(0).resolved, 0u) << c.what; // b.h includes a.c
    }
}

} // namespace
