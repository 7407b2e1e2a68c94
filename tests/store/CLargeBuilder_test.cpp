// The merge of many files' scans into a large database: the same content as
// a plain map of every name to its references, and the same bytes whatever
// the number of threads and whichever thread records which file.
#include "store/CLargeBuilder.h"

#include "platform/core/ParallelFor.h"
#include "store/BrowseSnapshot.h"
#include "store/CLargeDatabase.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

/// Files of made-up occurrences: names from a skewed vocabulary (a few
/// very common, many rare, some only a case apart), lines increasing with
/// repeats.
struct FakeFile {
    std::string path;
    std::vector<std::uint64_t> lineStarts;
    std::vector<std::string> texts;
    std::vector<std::uint64_t> lines;
};

// The standard fixes the sequence of std::mt19937, so one seed gives the same files on each run
// and with each library.
std::vector<FakeFile> MakeFiles(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<FakeFile> files(count);
    for (int f = 0; f < count; ++f) {
        FakeFile& file = files[f];
        file.path = "/src/dir" + std::to_string(f % 7) + "/file" + std::to_string(f) + ".c";
        const int n = static_cast<int>(random() % 3000);
        std::uint64_t line = 0;
        for (int k = 0; k < n; ++k) {
            line += random() % 3 == 0 ? 1 : 0;
            const unsigned pick = random() % 100;
            // Of 100 picks, 0 to 29 give NULL, 30 to 49 give i, 50 to 89 one of n0 to n499 and 90
            // to 99 one of n0 to n49999. Pick 99 then gets a capital: n123 becomes N123, which
            // must stay a name apart from n123.
            std::string text = pick < 30 ? "NULL" : pick < 50 ? "i" : "n" + std::to_string(random() % (pick < 90 ? 500 : 50000));
            if (pick == 99)
                text[0] = 'N';
            file.texts.push_back(text);
            file.lines.push_back(line);
        }
        for (std::uint64_t l = 1; l <= line; ++l)
            file.lineStarts.push_back(l * 20);
    }
    return files;
}

void Record(CLargeBuilder& builder, const std::vector<FakeFile>& files, std::size_t f)
{
    const FakeFile& file = files[f];
    std::vector<CLargeBuilder::Occurrence> occ;
    for (std::size_t k = 0; k < file.texts.size(); ++k)
        occ.push_back({file.texts[k], file.lines[k]});
    builder.RecordFile(static_cast<std::uint32_t>(f), file.path, 100, 7, file.lineStarts.data(),
                       file.lineStarts.size(), occ.data(), occ.size());
}

// The number of threads is part of the file name, so builds with different counts can share one
// directory. Finish has to come after the loop, since it merges what the RecordFile calls left in
// the builder. EXPECT_TRUE is used because an ASSERT macro returns no value, which a function
// returning a string does not allow.
std::string Build(const std::vector<FakeFile>& files, unsigned threads, const testutil::TempDir& dir)
{
    CLargeBuilder builder(files.size());
    ParallelFor(files.size(), threads, [&](std::size_t f) { Record(builder, files, f); });
    CLargeWriter writer;
    builder.Finish(writer, threads);
    const std::string path = dir.File("t" + std::to_string(threads) + ".vxr");
    EXPECT_TRUE(writer.Save(path.c_str()));
    return path;
}

TEST(LargeBuilder, HoldsEveryOccurrenceUnderItsNameInFileAndLineOrder)
{
    testutil::TempDir dir;
    const std::vector<FakeFile> files = MakeFiles(300, 1);
    std::map<std::string, std::vector<CRefEntry>> expected; // std::string's < is byte order
    // Files go by index and occurrences by line, so each name's list is in file and line order
    // without a sort.
    for (std::uint32_t f = 0; f < files.size(); ++f)
        for (std::size_t k = 0; k < files[f].texts.size(); ++k) {
            CRefEntry ref;
            ref.file = f;
            ref.line = static_cast<std::uint32_t>(files[f].lines[k]);
            expected[files[f].texts[k]].push_back(ref);
        }

    std::string error;
    auto db = CLargeDatabase::Open(Build(files, 4, dir).c_str(), error);
    ASSERT_TRUE(db) << error;
    const BrowseSnapshot got = BrowseSnapshot::Of(*db);
    ASSERT_EQ(got.names.size(), expected.size());
    std::size_t i = 0;
    for (const auto& [name, refs] : expected) {
        ASSERT_EQ(got.names[i], name);
        ASSERT_EQ(got.refs[i], refs) << name;
        ++i;
    }
    ASSERT_EQ(got.paths.size(), files.size());
    for (std::size_t f = 0; f < files.size(); ++f) {
        EXPECT_EQ(got.paths[f], files[f].path);
        // The 64-bit starts are narrowed for the comparison; with at most 2999 lines they stay
        // below 60,000, so nothing is lost.
        EXPECT_EQ(got.lineStarts[f], std::vector<std::uint32_t>(files[f].lineStarts.begin(), files[f].lineStarts.end()));
    }
}

TEST(LargeBuilder, TheFileIsTheSameByteForByteOnOneThreadAndOnEight)
{
    testutil::TempDir dir;
    const std::vector<FakeFile> files = MakeFiles(400, 2);
    const std::string one = testutil::ReadFile(Build(files, 1, dir));
    EXPECT_EQ(testutil::ReadFile(Build(files, 8, dir)), one);
    EXPECT_EQ(testutil::ReadFile(Build(files, 15, dir)), one);
}

TEST(LargeBuilder, AnEmptyBuildIsAnEmptyDatabase)
{
    testutil::TempDir dir;
    std::string error;
    auto db = CLargeDatabase::Open(Build({}, 4, dir).c_str(), error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(db->GetNameCount(), 0u);
    EXPECT_EQ(db->GetSourceFileCount(), 0u);
}

} // namespace
