// The merge of many files' scans into a large database: the same content as
// a plain map of every name to its references, and the same bytes whatever
// the number of threads and whichever thread records which file.
#include "store/CLargeBuilder.h"

#include "platform/core/ParallelFor.h"
#include "store/BrowseSnapshot.h"
#include "store/CLargeDatabase.h"
#include "store/CLargeStreamWriter.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <tuple>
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

// A name met more than once on a line, with other kinds or in other
// functions, and lines given out of order: each name's references still come
// by file, line, kind and what is defined, then the enclosing function's
// place among the names.
TEST(LargeBuilder, OrdersTheReferencesOfOneLineByKindThenFunction)
{
    struct Given {
        const char* text;
        std::uint64_t line;
        std::uint8_t kind, defKind;
        std::uint32_t function; // index of the function's name among the file's occurrences
    };
    const std::uint32_t none = NO_POSITION;
    const std::vector<std::vector<Given>> files = {
        {{"g", 1, REF_DEFINITION, 1, none}, {"x", 6, REF_USE, 0, 0}, {"x", 6, REF_DEFINITION, 2, none},
         {"f", 5, REF_DEFINITION, 1, none}, {"x", 6, REF_USE, 0, 3}, {"x", 6, REF_USE, 0, none},
         {"a", 9, REF_USE, 0, 3}, {"a", 2, REF_USE, 0, none}, {"x", 3, REF_USE, 0, 0}},
        {{"x", 4, REF_USE, 0, none}, {"a", 8, REF_USE, 0, none}, {"x", 1, REF_USE, 0, none}, {"x", 4, REF_USE, 0, none}},
    };
    const std::vector<std::string> names = {"a", "f", "g", "x"}; // byte order: a scope is its place here
    auto position = [&](const std::string& text) {
        return static_cast<std::uint32_t>(std::find(names.begin(), names.end(), text) - names.begin());
    };
    std::vector<std::vector<CRefEntry>> expected(names.size());
    for (std::uint32_t f = 0; f < files.size(); ++f)
        for (const Given& g : files[f]) {
            const std::uint32_t scope = g.function == none ? none : position(files[f][g.function].text);
            expected[position(g.text)].push_back({f, static_cast<std::uint32_t>(g.line), g.kind, g.defKind, scope});
        }
    for (auto& refs : expected)
        std::sort(refs.begin(), refs.end(), [](const CRefEntry& a, const CRefEntry& b) {
            return std::tuple(a.file, a.line, a.kind | a.defKind << 2, a.scope)
                   < std::tuple(b.file, b.line, b.kind | b.defKind << 2, b.scope);
        });

    testutil::TempDir dir;
    CLargeBuilder builder(files.size());
    for (std::uint32_t f = 0; f < files.size(); ++f) {
        std::vector<CLargeBuilder::Occurrence> occ;
        for (const Given& g : files[f])
            occ.push_back({g.text, g.line, g.kind, g.defKind, g.function});
        const std::vector<std::uint64_t> lineStarts = {10, 20, 30, 40, 50, 60, 70, 80, 90};
        builder.RecordFile(f, "/src/" + std::to_string(f) + ".c", 100, 7, lineStarts.data(), lineStarts.size(),
                           occ.data(), occ.size());
    }
    CLargeWriter writer;
    builder.Finish(writer, 2);
    const std::string path = dir.File("order.vxr");
    ASSERT_TRUE(writer.Save(path.c_str()));
    std::string error;
    auto db = CLargeDatabase::Open(path.c_str(), error);
    ASSERT_TRUE(db) << error;
    const BrowseSnapshot got = BrowseSnapshot::Of(*db);
    EXPECT_EQ(got.names, names);
    EXPECT_EQ(got.refs, expected);
}

// A file of more distinct names than its table of names first holds: every
// name met again after the table grew is still the same name.
TEST(LargeBuilder, AFileOfManyNamesKeepsEachNameOnce)
{
    FakeFile file;
    file.path = "/src/generated.c";
    constexpr int DISTINCT = 40000;
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < DISTINCT; ++k) {
            file.texts.push_back("n" + std::to_string(k));
            file.lines.push_back(static_cast<std::uint64_t>(round * DISTINCT + k));
        }
    for (std::uint64_t l = 1; l <= file.lines.back(); ++l)
        file.lineStarts.push_back(l * 8);
    testutil::TempDir dir;
    std::string error;
    auto db = CLargeDatabase::Open(Build({file}, 2, dir).c_str(), error);
    ASSERT_TRUE(db) << error;
    const BrowseSnapshot got = BrowseSnapshot::Of(*db);
    ASSERT_EQ(got.names.size(), static_cast<std::size_t>(DISTINCT));
    for (std::size_t i = 0; i < got.names.size(); ++i) {
        const std::uint32_t k = static_cast<std::uint32_t>(std::stoul(got.names[i].substr(1)));
        ASSERT_EQ(got.refs[i].size(), 2u) << got.names[i];
        EXPECT_EQ(got.refs[i][0].line, k);
        EXPECT_EQ(got.refs[i][1].line, DISTINCT + k);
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

/// The files with definitions in functions in every fifth file, and include
/// directives (one resolved, one not) in every third.
void RecordAttributed(CLargeBuilder& builder, const std::vector<FakeFile>& files, std::size_t f)
{
    const FakeFile& file = files[f];
    std::vector<CLargeBuilder::Occurrence> occ;
    for (std::size_t k = 0; k < file.texts.size(); ++k) {
        occ.push_back({file.texts[k], file.lines[k]});
        if (f % 5 == 0 && k % 7 == 1)
            occ.back().kind = REF_DEFINITION, occ.back().defKind = 2, occ.back().function = static_cast<std::uint32_t>(k - 1);
    }
    const std::string previous = "file" + std::to_string(f == 0 ? 0 : f - 1) + ".c";
    const std::vector<CLargeBuilder::Include> includes = {{0, previous}, {1, "stdio.h"}};
    builder.RecordFile(static_cast<std::uint32_t>(f), file.path, 100 + f, 7, file.lineStarts.data(),
                       file.lineStarts.size(), occ.data(), occ.size(), includes.data(), f % 3 == 0 ? 2 : 0);
}

// Written as it is merged, the file is the one the writer saves whole, for
// any number of threads: files, many ranges of names, attributes, includes
// and the sources all in their places.
TEST(LargeBuilder, TheFileWrittenAsItIsMergedIsTheOneTheWriterSaves)
{
    testutil::TempDir dir;
    const std::vector<FakeFile> files = MakeFiles(400, 3);
    CSourceInputs sources;
    sources.inputs = {{true, "/src"}};
    sources.types = {"*.c"};
    auto build = [&](unsigned threads, bool streamed) {
        CLargeBuilder builder(files.size());
        ParallelFor(files.size(), threads, [&](std::size_t f) { RecordAttributed(builder, files, f); });
        const std::string path = dir.File("s" + std::to_string(threads) + (streamed ? "s" : "w") + ".vxr");
        std::string error;
        if (streamed) {
            const auto write = [&](std::FILE* stream, std::string& why) {
                CLargeStreamWriter out(fileno(stream));
                builder.FinishTo(out, &sources, threads);
                return out.Finish(why);
            };
            EXPECT_TRUE(SaveLargeFile(path.c_str(), write, &error)) << error;
        } else {
            CLargeWriter writer;
            builder.Finish(writer, threads);
            writer.SetSources(sources);
            EXPECT_TRUE(writer.Save(path.c_str(), &error)) << error;
        }
        return testutil::ReadFile(path);
    };
    const std::string whole = build(4, false);
    for (const unsigned threads : {1u, 4u, 15u})
        EXPECT_TRUE(build(threads, true) == whole) << threads << " threads";
    std::string error;
    auto db = CLargeDatabase::Open(dir.File("s4s.vxr").c_str(), error);
    ASSERT_TRUE(db) << error;
    EXPECT_GT(db->GetNameCount(), 30000u); // ranges enough to be encoded out of order
    EXPECT_EQ(db->GetSourceFileCount(), files.size());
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
