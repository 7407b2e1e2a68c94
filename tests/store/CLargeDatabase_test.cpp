// The large database: what is written reads back, random access to any
// reference, the same content as the classic database of the same files,
// nothing dropped past the classic limits, every kind of damage refused with
// its own message.
#include "store/CLargeDatabase.h"

#include "indexer/ParallelIndex.h"
#include "indexer/IndexFiles.h"
#include "scanner/ScanDriver.h"
#include "store/BrowseSnapshot.h"
#include "store/CLargeWriter.h"
#include "store/CNamedItem.h"
#include "store/CXRefDatabase.h"
#include "store/DatabaseConvert.h"
#include "store/LargeFormat.h"
#include "store/LargeMerge.h"
#include "store/LargeReseal.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using namespace large_format;
using testutil::ReadFile;
using testutil::StatusRecorder;
using testutil::TempDir;
using testutil::WriteFile;

// Sets only the position and leaves the other fields at their defaults. Tests that need a kind or
// a scope set it on the result.
CRefEntry Ref(std::uint32_t file, std::uint32_t line)
{
    CRefEntry r;
    r.file = file;
    r.line = line;
    return r;
}

// Returns null if the file cannot be opened, so callers assert on the result before they use it.
// The file name is fixed: a second call with the same directory writes over the first file.
std::unique_ptr<CLargeDatabase> SaveAndOpen(const CLargeWriter& writer, const TempDir& dir)
{
    const std::string path = dir.File("large.vxr");
    std::string error;
    EXPECT_TRUE(writer.Save(path.c_str(), &error)) << error;
    auto db = CLargeDatabase::Open(path.c_str(), error);
    EXPECT_TRUE(db) << error;
    return db;
}

/// Three files, and names whose reference streams cover one block, several
/// blocks with a table, file changes inside a block, equal lines, and kinds
/// with enclosing functions.
struct Sample {
    CLargeWriter writer;
    // Already in byte order ('F' is 0x46, '_' is 0x5F, 'f' is 0x66), because AddName accepts only
    // increasing names. The place of a name here is also its index in refs and its number in the
    // database.
    std::vector<std::string> names = {"Foo", "_x", "foo", "many", "scoped", "scopes"};
    std::vector<std::vector<CRefEntry>> refs;

    Sample()
    {
        const std::uint32_t starts[] = {10, 25, 40};
        // The three files take different paths through the file table: a time too large for a
        // double to hold exactly, a negative time with no line starts and a null pointer, and a
        // relative path whose starts are the last two of the array, 25 and 40.
        writer.AddFile("/src/a.c", 50, 1'700'000'000'123'456'789, starts, 3);
        writer.AddFile("/src/dir/b.h", 0, -5, nullptr, 0);
        writer.AddFile("c.h", 7, 0, starts + 1, 2);
        refs.push_back({Ref(0, 0)});
        // Two equal references, which must both be kept, then a jump of two files to a line past
        // 65535.
        refs.push_back({Ref(0, 1), Ref(0, 1), Ref(2, 70000)});
        refs.push_back({Ref(1, 3)});
        std::vector<CRefEntry> many;
        for (std::uint32_t k = 0; k < 200; ++k)
            many.push_back(Ref(k / 70, k * 3 + (k % 5 == 0 ? 1000 : 0) * (k / 70)));
        // AddName refuses lines that decrease within a file, and the loop above makes such lines,
        // so the list is sorted by file and then by line.
        std::sort(many.begin(), many.end(), [](auto& a, auto& b) { return std::tie(a.file, a.line) < std::tie(b.file, b.line); });
        refs.push_back(many);
        CRefEntry def = Ref(0, 2);
        def.kind = REF_DEFINITION;
        def.defKind = 5;
        CRefEntry use = Ref(1, 9);
        use.scope = 3;
        refs.push_back({def, use});
        // Scopes that run on, change and stop, across block boundaries.
        std::vector<CRefEntry> scopes;
        for (std::uint32_t k = 0; k < 150; ++k) {
            CRefEntry ref = Ref(k / 50, k);
            ref.kind = k % 9 == 0 ? REF_DECLARATION : REF_USE;
            // The scope changes every ten references and is absent for five out of 23. References
            // 20 to 22 have scope 2, 23 to 27 none, 28 and 29 scope 2 again, and 30 starts scope
            // 3. The values stay between 0 and 5, which are numbers of the six names.
            ref.scope = k % 23 < 5 ? NO_POSITION : (k / 10) % 6;
            scopes.push_back(ref);
        }
        refs.push_back(scopes);
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_TRUE(writer.AddName(names[i], refs[i].data(), refs[i].size()));
        writer.SetSources(sources);
    }
    // Declared below the constructor but set before its body runs, since members are initialised
    // first. SetSources there already sees the full value.
    const CSourceInputs sources = {{{true, "/src"}, {false, "/other/c.h"}}, {"*.c", "*.h"}, false};
};

TEST(LargeDatabase, ReadsBackWhatWasWrittenWithRandomAccessToEveryReference)
{
    TempDir dir;
    Sample sample;
    auto db = SaveAndOpen(sample.writer, dir);
    ASSERT_TRUE(db);

    BrowseSnapshot s = BrowseSnapshot::Of(*db);
    EXPECT_EQ(s.names, sample.names);
    EXPECT_EQ(s.refs, sample.refs);
    EXPECT_EQ(s.paths, (std::vector<std::string>{"/src/a.c", "/src/dir/b.h", "c.h"}));
    EXPECT_EQ(s.lineStarts, (std::vector<std::vector<std::uint32_t>>{{10, 25, 40}, {}, {25, 40}}));
    EXPECT_EQ(db->GetFileTime(0), 1'700'000'000'123'456'789);
    EXPECT_EQ(db->GetFileTime(1), -5);
    EXPECT_EQ(db->GetFileSize(0), 50u);
    EXPECT_EQ(db->GetFileBaseName(1), "b.h");
    EXPECT_EQ(db->GetIncludeCount(), 0u);
    EXPECT_EQ(db->GetSources(), sample.sources);

    // Ranges that start and end inside blocks, and cross them.
    const std::vector<CRefEntry>& many = sample.refs[3];
    // The pair {63, 2} takes the last reference of one block of 64 and the first of the next, {64,
    // 64} is one whole block, {199, 1} is the last reference, and {5, 0} asks for nothing and must
    // write nothing.
    for (auto [first, count] : {std::pair{0u, 200u}, {63u, 2u}, {64u, 64u}, {100u, 100u}, {199u, 1u}, {5u, 0u}}) {
        std::vector<CRefEntry> got(count);
        db->GetRefs(3, first, count, got.data());
        EXPECT_EQ(got, std::vector<CRefEntry>(many.begin() + first, many.begin() + first + count)) << first;
    }

    // Byte order: capitals, then '_', then small letters; a prefix first.
    std::uint32_t at = 0;
    EXPECT_TRUE(db->FindName("foo", at));
    EXPECT_EQ(at, 2u);
    EXPECT_FALSE(db->FindName("fo", at));
    EXPECT_EQ(at, 2u);
    // LowerBound gives the number of the first name that is not below the text. "a" sorts after
    // "_x" and before "foo", hence 2; a text past the last name gives the count of names, 6; the
    // empty text sorts before every name.
    EXPECT_EQ(db->LowerBound("a"), 2u);
    EXPECT_EQ(db->LowerBound("zzz"), 6u);
    EXPECT_EQ(db->LowerBound(""), 0u);

    // Room for 80 characters of name or path and 14 bytes for the separator, the number and the
    // closing zero.
    char line[80 + 14];
    db->FormatNameLine(3, line, 79);
    EXPECT_STREQ(line, "many : 200");
    db->FormatRefLine(db->GetRef(1, 2), line, 80);
    EXPECT_STREQ(line, "c.h : 70001     ");
}

// Line starts are stored as differences in blocks: every start reads back,
// one at a time, whatever the length of the lines (one byte to past 2^28)
// and wherever the blocks fall.
TEST(LargeDatabase, EveryLineStartReadsBackAcrossBlocksAndLongLines)
{
    // The first files are the small cases: no starts, a single start, and below exactly 64 starts,
    // where no second block may be begun or expected.
    std::vector<std::vector<std::uint32_t>> files = {{}, {1}, {}, {}};
    for (std::uint32_t k = 1; k <= 64; ++k)
        files[2].push_back(k * 200); // exactly one block
    std::uint32_t at = 0;
    for (std::uint32_t k = 0; k < 1000; ++k)
        files[3].push_back(at += k % 97 == 0 ? 300'000'000 / 1000 * (k % 3) + 1 : k % 7 == 0 ? 130 : 1 + k % 100);
    // The running offset is only a little over three million here, so this last difference is
    // above four thousand million, the largest one in the test.
    files[3].push_back(0xFFFFFFFFu); // the last offset a start can have
    CLargeWriter writer;
    for (std::size_t f = 0; f < files.size(); ++f)
        writer.AddFile("f" + std::to_string(f), 0, 0, files[f].data(), files[f].size());
    TempDir dir;
    auto db = SaveAndOpen(writer, dir);
    ASSERT_TRUE(db);
    EXPECT_EQ(BrowseSnapshot::Of(*db).lineStarts, files);
}

/// The sources of tests/store/data/large-v2.vxr (which names them under
/// /tmp/v2src) written into dir; a.c's text.
std::string WriteVersion2Sources(const TempDir& dir)
{
    std::string a;
    for (int i = 0; i < 150; ++i)
        a += "int alpha" + std::to_string(i % 3) + " = beta; /* line " + std::to_string(i) + " */\n";
    WriteFile(dir.File("a.c"), a);
    // The file was written when directive names were recorded: " include" (a
    // name, the same bytes long) scans today as "#include" scanned then.
    WriteFile(dir.File("b.h"), " include \"a.c\"\nstruct beta { int gamma; };\nvoid delta(void) { beta(); }\n");
    return a;
}

/// paths indexed into a large database saved in dir as name.
std::unique_ptr<CLargeDatabase> IndexAndOpen(const std::vector<std::string>& paths, const TempDir& dir,
                                             const char* name)
{
    // Null is returned if the file does not open, and the callers assert on that. An empty list of
    // paths is allowed and gives a database without files, which the merge test uses when every
    // file is kept.
    CLargeBuilder builder(paths.size());
    IndexFilesLarge(builder, paths, 1);
    CLargeWriter writer;
    builder.Finish(writer, 1);
    const std::string path = dir.File(name);
    std::string error;
    EXPECT_TRUE(writer.Save(path.c_str(), &error)) << error;
    return CLargeDatabase::Open(path.c_str(), error);
}

// A database written before line starts were stored as differences (format
// version 2) opens and reads as one written now of the same two files.
TEST(LargeDatabase, AVersion2FileReadsAsItWasWritten)
{
    TempDir dir;
    const std::string a = WriteVersion2Sources(dir);
    std::string error;
    auto now = IndexAndOpen({dir.File("a.c"), dir.File("b.h")}, dir, "now.vxr");
    ASSERT_TRUE(now);
    auto old = CLargeDatabase::Open(TESSALY_SOURCE_DIR "/tests/store/data/large-v2.vxr", error);
    ASSERT_TRUE(old) << error;

    BrowseSnapshot expected = BrowseSnapshot::Of(*now);
    BrowseSnapshot got = BrowseSnapshot::Of(*old);
    EXPECT_EQ(got.paths, (std::vector<std::string>{"/tmp/v2src/a.c", "/tmp/v2src/b.h"}));
    // The stored paths were checked on the line before and can never equal those of the temporary
    // directory. Taking over the new ones lets one comparison cover all the other content.
    got.paths = expected.paths;
    EXPECT_EQ(got, expected);
    ASSERT_EQ(got.lineStarts[0].size(), 150u);
    EXPECT_EQ(got.lineStarts[0][149], a.size());
}

// A refresh of a version 2 database cannot copy its streams (they are
// encoded otherwise): they are decoded and encoded anew around the new scans.
TEST(LargeMerge, AVersion2DatabaseIsEncodedAnewAroundNewScans)
{
    TempDir dir;
    WriteVersion2Sources(dir);
    std::string error;
    auto old = CLargeDatabase::Open(TESSALY_SOURCE_DIR "/tests/store/data/large-v2.vxr", error);
    ASSERT_TRUE(old) << error;
    ASSERT_FALSE(old->IsCurrentVersion());
    auto now = IndexAndOpen({dir.File("a.c"), dir.File("b.h")}, dir, "now.vxr");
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
        auto scans = IndexAndOpen(c.scanned, dir, "scans.vxr");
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
        if (c.files[1].scanned)
            continue; // today's b.h spells its include as a name (WriteVersion2Sources)
        ASSERT_EQ(merged->GetIncludeCount(), 1u) << c.what;
        EXPECT_EQ(merged->GetInclude(0).resolved, 0u) << c.what; // b.h includes a.c
    }
}

TEST(LargeDatabase, WriterRefusesNamesOutOfOrderAndReferencesOutOfOrder)
{
    CLargeWriter writer;
    writer.AddFile("a.c", 0, 0, nullptr, 0);
    // The pieces of this array serve both ways: as a pair the lines go from 5 to 4 and are
    // refused, while each reference alone is valid.
    const CRefEntry refs[] = {Ref(0, 5), Ref(0, 4)};
    EXPECT_FALSE(writer.AddName("b", refs, 2)); // lines decrease
    const CRefEntry noFile[] = {Ref(1, 0)};
    EXPECT_FALSE(writer.AddName("b", noFile, 1)); // no file 1
    // The same name is accepted after two refusals, so a refused call leaves nothing behind. The
    // count of 2 at the end, for "b" and "ba", confirms it.
    EXPECT_TRUE(writer.AddName("b", refs + 1, 1));
    EXPECT_FALSE(writer.AddName("b", refs, 1)); // not after "b"
    EXPECT_FALSE(writer.AddName("a", refs, 1));
    EXPECT_TRUE(writer.AddName("ba", refs, 1));
    EXPECT_EQ(writer.GetNameCount(), 2u);
}

TEST(LargeDatabase, HoldsWhatTheClassicDatabaseDropsAtItsLimits)
{
    // 8001 files each with a name of its own (8001 names), a name with 70,000
    // references, a file of 100,000 lines, a reference past line 65535.
    CLargeWriter writer;
    std::vector<std::uint32_t> starts(99'999);
    for (std::uint32_t i = 0; i < starts.size(); ++i)
        starts[i] = 4 * (i + 1);
    writer.AddFile("/big.c", 400'000, 0, starts.data(), starts.size());
    for (int f = 1; f < 8001; ++f)
        writer.AddFile("/f" + std::to_string(f) + ".c", 0, 0, nullptr, 0);
    std::vector<CRefEntry> common;
    for (std::uint32_t k = 0; k < 70'000; ++k)
        common.push_back(Ref(0, k));
    ASSERT_TRUE(writer.AddName("common", common.data(), common.size()));
    for (int f = 1; f < 8001; ++f) {
        char name[16];
        // The zeros in front make byte order agree with number order: n00002 comes before n00010,
        // while n10 would come before n2. "common" sorts before them all as name 0, so the name
        // made from f has number f.
        std::snprintf(name, sizeof name, "n%05d", f);
        const CRefEntry ref = Ref(static_cast<std::uint32_t>(f), 99'999);
        ASSERT_TRUE(writer.AddName(name, &ref, 1));
    }
    TempDir dir;
    auto db = SaveAndOpen(writer, dir);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->GetSourceFileCount(), 8001u);
    EXPECT_EQ(db->GetNameCount(), 8001u);
    EXPECT_EQ(db->GetNameRefCount(0), 70'000u);
    EXPECT_EQ(db->GetRef(0, 69'999), Ref(0, 69'999));
    // The first reference whose number and line no longer fit in 16 bits.
    EXPECT_EQ(db->GetRef(0, 65'536), Ref(0, 65'536));
    EXPECT_EQ(db->GetLineStartCount(0), 99'999u);
    EXPECT_EQ(db->GetLineStart(0, 99'998), 399'996u);
    EXPECT_EQ(db->GetFilePath(8000), "/f8000.c");
    EXPECT_EQ(db->GetRef(8000, 0), Ref(8000, 99'999));
}

// Real sources with enough variety for the comparison, yet small enough for the classic database
// to hold them without dropping anything, which the test asserts before it compares.
std::vector<std::string> SourcesOfTheProject()
{
    const std::string root = TESSALY_SOURCE_DIR;
    return {root + "/store/CXRefDatabase.cpp", root + "/store/CNamedItem.h", root + "/store/DatabaseFile.cpp",
            root + "/scanner/ScanDriver.cpp", root + "/lists/CTokenListView.cpp"};
}

TEST(LargeDatabase, ListsWhatTheClassicDatabaseOfTheSameFilesLists)
{
    CXRefDatabase classic;
    g_pScanTarget = &classic;
    for (const std::string& path : SourcesOfTheProject())
        ASSERT_TRUE(ScanFile(path.c_str()));
    g_pScanTarget = nullptr;
    ASSERT_EQ(classic.GetDropCounts().Total(), 0u);

    CLargeWriter writer;
    ASSERT_TRUE(CopyToLarge(classic, writer));
    TempDir dir;
    auto large = SaveAndOpen(writer, dir);
    ASSERT_TRUE(large);
    EXPECT_EQ(BrowseSnapshot::Of(*large), BrowseSnapshot::Of(classic));
    char a[94], b[94];
    for (std::uint32_t i = 0; i < classic.GetNameCount(); ++i) {
        classic.FormatTokenLine(static_cast<std::int16_t>(i), a, 79);
        large->FormatNameLine(i, b, 79);
        ASSERT_STREQ(a, b);
        classic.FormatRefLine(classic.GetRef(i, 0), a, 80);
        large->FormatRefLine(large->GetRef(i, 0), b, 80);
        ASSERT_STREQ(a, b);
    }

    // And back: the classic file is the same, byte for byte.
    CXRefDatabase back;
    CopyToClassic(*large, back);
    EXPECT_EQ(back.GetDropCounts().Total(), 0u);
    ASSERT_TRUE(classic.SaveToPath(dir.File("a.vxr").c_str()));
    ASSERT_TRUE(back.SaveToPath(dir.File("b.vxr").c_str()));
    EXPECT_EQ(ReadFile(dir.File("a.vxr")), ReadFile(dir.File("b.vxr")));
}

TEST(LargeDatabase, ConvertingToClassicDropsWhatDoesNotFitAndCountsIt)
{
    CLargeWriter writer;
    writer.AddFile("/a.c", 0, 0, nullptr, 0);
    std::vector<CRefEntry> refs;
    for (std::uint32_t k = 0; k < 8005; ++k)
        refs.push_back(Ref(0, k));
    // This reference goes to the count of lines, not to that of references, although 8000 are
    // already held by then. The 8005 before it account for the 8000 kept and the five dropped.
    refs.push_back(Ref(0, 70'000));
    ASSERT_TRUE(writer.AddName("x", refs.data(), refs.size()));
    TempDir dir;
    auto large = SaveAndOpen(writer, dir);
    ASSERT_TRUE(large);
    CXRefDatabase classic;
    StatusRecorder status; // AddFile may not reach the disk; nothing is shown anyway
    CopyToClassic(*large, classic);
    EXPECT_EQ(classic.GetToken(0)->GetRefCount(), 8000);
    EXPECT_EQ(classic.GetDropCounts().references, 5u);
    EXPECT_EQ(classic.GetDropCounts().lines, 1u);
}

// ---- damage ------------------------------------------------------------------

struct Section {
    // One entry of the section table; offset counts from the start of the file.
    std::uint32_t id;
    std::uint64_t offset, size;
};

// Reads the table straight from the bytes, without the reader under test: the count at byte 20,
// then one entry per section with its id at 0, its offset at 8 and its size at 16. Nothing is
// checked against the length, so the bytes must be those of a well-formed file.
std::vector<Section> SectionsOf(const std::string& bytes)
{
    std::vector<Section> out;
    auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::uint32_t s = 0; s < GetU32(p + 20); ++s) {
        const unsigned char* e = p + HEADER_SIZE + SECTION_ENTRY_SIZE * s;
        out.push_back({GetU32(e), GetU64(e + 8), GetU64(e + 16)});
    }
    return out;
}

// Gives "(opened)" for success, so a test can compare one string whether it expects an opening or
// a refusal. A refusal without a message counts as a failure.
std::string OpenError(const std::string& bytes)
{
    std::string error;
    auto db = CLargeDatabase::FromMemory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), error);
    if (db)
        return "(opened)";
    EXPECT_FALSE(error.empty());
    return error;
}

class LargeDatabaseDamage : public ::testing::Test {
protected:
    // Runs anew for each test, so every test starts from an undamaged file and changes a copy of
    // m_good.
    LargeDatabaseDamage()
    {
        Sample sample;
        EXPECT_TRUE(sample.writer.Save(m_dir.File("good.vxr").c_str()));
        m_good = ReadFile(m_dir.File("good.vxr"));
        m_sections = SectionsOf(m_good);
    }
    // Finds a byte by section and offset in a copy of the good file. The offsets come from
    // m_sections, so the copy must still have the layout of m_good. The pointer holds only until
    // the string is resized.
    unsigned char* At(std::string& bytes, std::uint32_t id, std::size_t offset)
    {
        for (const Section& s : m_sections)
            if (s.id == id)
                return reinterpret_cast<unsigned char*>(bytes.data()) + s.offset + offset;
        ADD_FAILURE() << "no section " << id;
        return nullptr;
    }

    TempDir m_dir;
    std::string m_good;
    std::vector<Section> m_sections;
};

TEST_F(LargeDatabaseDamage, TheGoodFileOpensAndIsRecognised)
{
    EXPECT_EQ(OpenError(m_good), "(opened)");
    EXPECT_TRUE(CLargeDatabase::IsLargeDatabaseFile(m_dir.File("good.vxr").c_str()));
    EXPECT_EQ(m_sections.size(), SECTION_COUNT);
}

TEST_F(LargeDatabaseDamage, ATruncatedFileIsRefusedAtEverySectionBoundary)
{
    // Bytes 0 to 15 hold the signature and the header ends at 64, so the first four cuts lie on
    // both sides of these borders. The last, 160, falls between the third and fourth entries of
    // the section table.
    std::vector<std::size_t> cuts = {0, 15, 16, 63, 64, 64 + 32 * 3};
    for (const Section& s : m_sections)
        cuts.insert(cuts.end(), {s.offset, s.offset + s.size / 2, s.offset + s.size});
    for (std::size_t cut : cuts) {
        // The end of the last section can be the end of the file; cutting there removes nothing.
        if (cut >= m_good.size())
            continue;
        const std::string error = OpenError(m_good.substr(0, cut));
        if (cut < 16)
            EXPECT_EQ(error, "The file is not a large database (its signature is wrong).") << cut;
        else if (cut < 64)
            EXPECT_EQ(error, "The database file ends early, inside its header.") << cut;
        else
            EXPECT_EQ(error.rfind("The database file ends early: it has " + std::to_string(cut) + " of its ", 0), 0u)
                << cut << ": " << error;
    }
}

TEST_F(LargeDatabaseDamage, AWrongChecksumNamesItsSection)
{
    // Indexed by section id. The ids start at 1, so the first text is only a filler.
    const char* names[] = {"", "files", "paths", "line starts", "names", "name texts", "references"};
    for (std::uint32_t id = SECTION_FILES; id <= SECTION_REFS; ++id) {
        // One bit is flipped and the checksums are left as they were, so the sum of that section
        // alone no longer fits and the message must name it.
        std::string bytes = m_good;
        *At(bytes, id, 0) ^= 0x40;
        EXPECT_EQ(OpenError(bytes), "The database file is damaged: the checksum of its " + std::string(names[id])
                                        + " section is wrong.");
    }
    std::string bytes = m_good;
    // Byte 70 is in the first table entry, past the 64 bytes of the header itself. The header's
    // checksum covers the table too, so the message speaks of the header.
    bytes[70] ^= 1; // in the section table
    EXPECT_EQ(OpenError(bytes), "The database file's header is damaged (its checksum is wrong).");
}

TEST_F(LargeDatabaseDamage, OpenedAsTouchedADamagedPartIsRefusedWhenFirstTouched)
{
    struct Case {
        std::uint32_t section;
        unsigned part;
        const char* name;
    };
    using DB = CLargeDatabase;
    for (const Case& c : {Case{SECTION_FILES, DB::PART_FILES, "files"}, Case{SECTION_PATHS, DB::PART_FILES, "paths"},
                          Case{SECTION_LINES, DB::PART_LINES, "line starts"},
                          Case{SECTION_NAMES, DB::PART_NAMES, "names"}, Case{SECTION_TEXTS, DB::PART_NAMES, "name texts"},
                          Case{SECTION_REFS, DB::PART_REFS, "references"}}) {
        std::string bytes = m_good;
        *At(bytes, c.section, 0) ^= 0x40;
        const std::string path = m_dir.File("damaged.vxr");
        WriteFile(path, bytes);
        std::string error;
        auto db = DB::Open(path.c_str(), error, DB::Scope::Touched);
        ASSERT_TRUE(db) << c.name << ": " << error; // the header and table are sound
        // Every other part reads, as long as it does not need the damaged one.
        const unsigned needs = c.part == DB::PART_LINES ? DB::PART_FILES | DB::PART_LINES
                               : c.part == DB::PART_REFS ? DB::PART_NAMES | DB::PART_REFS
                                                         : c.part;
        for (unsigned other : {DB::PART_FILES, DB::PART_NAMES, DB::PART_INCLUDES})
            if (!(other & needs)) {
                EXPECT_TRUE(db->Touch(other, error)) << c.name << " touching " << other << ": " << error;
            }
        EXPECT_FALSE(db->Touch(c.part, error)) << c.name;
        const std::string told = "The database file is damaged: the checksum of its " + std::string(c.name)
                                 + " section is wrong.";
        EXPECT_EQ(error, told);
        error.clear();
        EXPECT_FALSE(db->Touch(DB::PART_INCLUDES, error)) << "a damaged file stays refused";
        EXPECT_EQ(error, told);
        EXPECT_EQ(OpenError(bytes), told) << "opened whole, it is refused at once";
    }
}

TEST_F(LargeDatabaseDamage, HostileFilesWithRightChecksumsAreRefusedToo)
{
    auto p = [](std::string& b) { return reinterpret_cast<unsigned char*>(b.data()); };
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        std::string message;
    };
    // Bare offsets address the header: the table starts at 64 with 32 bytes per entry, so 64 + 32
    // * 5 + 16 is the size in the sixth entry, the references. Entries of names take 16 bytes,
    // with the text's place at 0, the references' place at 4 and their count at 8. Writing 'z'
    // over the first text turns "Foo" into "zoo", which no longer sorts before "_x".
    const std::vector<Case> cases = {
        {"offset past the end", [&](std::string& b) { PutU64(p(b) + 64 + 8, b.size() + 8); },
         "The database file's files section lies outside the file."},
        {"size past the end", [&](std::string& b) { PutU64(p(b) + 64 + 32 * 5 + 16, 1u << 30); },
         "The database file's references section lies outside the file."},
        {"offset inside the header", [&](std::string& b) { PutU64(p(b) + 64 + 32 + 8, 8); },
         "The database file's paths section lies outside the file."},
        {"too many sections", [&](std::string& b) { PutU32(p(b) + 20, 65); },
         "The database file's section table is damaged (65 sections)."},
        {"a section twice", [&](std::string& b) { PutU32(p(b) + 64 + 32, SECTION_FILES); },
         "The database file's section table names the files section twice."},
        {"an older major version", [&](std::string& b) { PutU16(p(b) + 16, 1); },
         "The database file has format version 1; this Tessaly reads versions 2 to 3."},
        {"a later major version", [&](std::string& b) { PutU16(p(b) + 16, 4); },
         "The database file has format version 4; this Tessaly reads versions 2 to 3."},
        {"a longer file", [&](std::string& b) { b += std::string(8, '\0'); },
         "The database file is longer than it says (" + std::to_string(m_good.size() + 8) + " bytes, not "
             + std::to_string(m_good.size()) + ")."},
        {"a reference count that lies", [&](std::string& b) { PutU32(At(b, SECTION_NAMES, 8), 1000); },
         "A name's reference count in the database file does not match its references."},
        {"a line-start count that lies", [&](std::string& b) { PutU32(At(b, SECTION_FILES, 12), 6); },
         "A file entry of the database file counts more line starts than the file holds."},
        {"a path length that lies", [&](std::string& b) { PutU32(At(b, SECTION_FILES, 8), 4); },
         "A file entry of the database file names a path outside its paths section."},
        {"a name outside its texts", [&](std::string& b) { PutU32(At(b, SECTION_NAMES, 0), 1u << 20); },
         "A name of the database file lies outside its name texts section."},
        {"names out of order", [&](std::string& b) { *At(b, SECTION_TEXTS, 0) = 'z'; },
         "The names in the database file are not in increasing order."},
        {"references before the previous name's", [&](std::string& b) { PutU32(At(b, SECTION_NAMES, 16 + 4), 0xFFFFFFF0u); },
         "A name's references lie outside the references section of the database file."},
        {"an input count past the sources", [&](std::string& b) { PutU32(At(b, SECTION_SOURCES, 4), 1000); },
         "The database file's list of the folders it was built from is damaged."},
        {"a source text without its end", [&](std::string& b) {
             // The sources are the last section, and its last byte is the zero that ends the last
             // text. Without it, reading that text would run past the section.
             const Section& last = m_sections.back();
             b[last.offset + last.size - 1] = 'x';
         },
         "The database file's list of the folders it was built from is damaged."},
        {"an input of no kind", [&](std::string& b) { *At(b, SECTION_SOURCES, SOURCES_HEAD_SIZE) = 'X'; },
         "The database file's list of the folders it was built from is damaged."},
        {"a block table that lies", [&](std::string& b) { PutU32(At(b, SECTION_REFS, 0) + GetU32(At(b, SECTION_NAMES, 3 * 16 + 4)), 5000); },
         "A name's reference blocks lie outside its references in the database file."},
    };
    for (const Case& c : cases) {
        std::string bytes = m_good;
        c.damage(bytes);
        // Computes the checksums again after the damage. Otherwise each case would stop at a wrong
        // checksum and the check it is meant for would not be reached.
        ResealLargeDatabase(bytes);
        EXPECT_EQ(OpenError(bytes), c.message) << c.what;
    }
}

TEST_F(LargeDatabaseDamage, ADamagedStreamReadsTheSameWholeOrOneReferenceAtATime)
{
    // Damage inside a stream that the checks at open cannot see: the block
    // table of "many" (name 3, 200 references: a table of 3 offsets, block 0
    // of 65 bytes) starts block 1 one byte early, inside block 0, as early as
    // the checks let it, and a byte of block 2 announces a file change past
    // the table.
    std::string bytes = m_good;
    unsigned char* stream = At(bytes, SECTION_REFS, 0) + GetU32(At(bytes, SECTION_NAMES, 3 * 16 + 4));
    ASSERT_EQ(GetU32(stream), 12u + 65u);
    PutU32(stream, 12 + REF_BLOCK);
    stream[GetU32(stream + 4) + 1] = 0x7F;
    ResealLargeDatabase(bytes);
    std::string error;
    auto db = CLargeDatabase::FromMemory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), error);
    ASSERT_TRUE(db) << error;
    std::vector<CRefEntry> whole(db->GetNameRefCount(3));
    db->GetRefs(3, 0, static_cast<std::uint32_t>(whole.size()), whole.data());
    for (std::uint32_t k = 0; k < whole.size(); ++k) {
        ASSERT_EQ(db->GetRef(3, k), whole[k]) << k;
        ASSERT_LT(whole[k].file, db->GetSourceFileCount());
    }
}

// A block table of line starts that points outside its stream is refused
// at open; one that lies within it (block 2 one byte early, inside block 1,
// as early as the checks let it) misreads that block only, within the section.
TEST(LargeDatabaseLineDamage, ALyingLineBlockTableStaysInsideTheSection)
{
    std::vector<std::uint32_t> starts; // start i is (i + 1) * 10: a table of 16 bytes, block 0 of 64, block 1 of 65
    for (std::uint32_t k = 1; k <= 300; ++k)
        starts.push_back(k * 10);
    CLargeWriter writer;
    writer.AddFile("a.c", 0, 0, starts.data(), starts.size());
    TempDir dir;
    ASSERT_TRUE(writer.Save(dir.File("l.vxr").c_str()));
    const std::string good = ReadFile(dir.File("l.vxr"));
    auto withBlock2At = [&](std::uint32_t at) {
        std::string bytes = good;
        for (const Section& s : SectionsOf(bytes))
            if (s.id == SECTION_LINES)
                PutU32(reinterpret_cast<unsigned char*>(bytes.data()) + s.offset + 4, at);
        ResealLargeDatabase(bytes);
        return bytes;
    };
    std::string error;
    const std::string outside = withBlock2At(0xFFFFFF00u);
    EXPECT_FALSE(CLargeDatabase::FromMemory(reinterpret_cast<const unsigned char*>(outside.data()), outside.size(), error));
    EXPECT_EQ(error, "A file entry of the database file counts more line starts than the file holds.");

    const std::string early = withBlock2At(16 + 64 + LINE_BLOCK);
    auto db = CLargeDatabase::FromMemory(reinterpret_cast<const unsigned char*>(early.data()), early.size(), error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(db->GetLineStart(0, 64), 650u);
    EXPECT_NE(db->GetLineStart(0, 128), 1290u);
    EXPECT_EQ(db->GetLineStart(0, 192), 1930u);
}

// Minor version 0 had no sources section: such a file opens, as one whose
// files are its inputs.
TEST_F(LargeDatabaseDamage, AFileOfTheFormerMinorVersionOpens)
{
    std::string bytes = m_good;
    auto* p = reinterpret_cast<unsigned char*>(bytes.data());
    // Lowering the count to 8 drops the ninth entry, so that entry has to be the sources. If the
    // order of the table changes, this stops the test before it removes another section.
    ASSERT_EQ(GetU32(p + HEADER_SIZE + SECTION_ENTRY_SIZE * 8), SECTION_SOURCES);
    PutU16(p + 18, 0);
    PutU32(p + 20, 8); // the table's last entry, the sources, is no longer read
    // Version and section count both lie in the header, so its checksum is renewed after the two
    // changes.
    ResealLargeDatabase(bytes);
    std::string error;
    auto before = CLargeDatabase::FromMemory(reinterpret_cast<const unsigned char*>(m_good.data()), m_good.size(), error);
    auto db = CLargeDatabase::FromMemory(p, bytes.size(), error);
    ASSERT_TRUE(before && db) << error;
    EXPECT_TRUE(db->GetSources().inputs.empty());
    EXPECT_FALSE(before->GetSources().inputs.empty());
    EXPECT_TRUE(BrowseSnapshot::Of(*db) == BrowseSnapshot::Of(*before));
}

// What a refresh reads to find out whether anything changed: the file table
// and the sources, checked; the rest is neither checked nor readable.
TEST_F(LargeDatabaseDamage, TheFileTableOpensWithoutTheRestAndOnlyItIsChecked)
{
    const std::string path = m_dir.File("damaged-refs.vxr");
    std::string bytes = m_good;
    *At(bytes, SECTION_REFS, 0) ^= 0x40;
    WriteFile(path, bytes);
    std::string error;
    // Shows first that a full opening refuses this damage; the opening below then succeeds only
    // because it does not check the references.
    EXPECT_FALSE(CLargeDatabase::Open(path.c_str(), error));
    auto table = CLargeDatabase::Open(path.c_str(), error, CLargeDatabase::Scope::FileTable);
    ASSERT_TRUE(table) << error;
    EXPECT_EQ(table->GetSourceFileCount(), 3u);
    EXPECT_EQ(table->GetFilePath(1), "/src/dir/b.h");
    EXPECT_EQ(table->GetFileTime(0), 1'700'000'000'123'456'789);
    // Sections left out of this scope count as empty instead of giving an error.
    EXPECT_EQ(table->GetNameCount(), 0u);
    EXPECT_EQ(table->GetLineStartCount(0), 0u);
    EXPECT_EQ(table->GetIncludeCount(), 0u);

    // Starts again from the good bytes, so that the paths are the only damage. They belong to the
    // file table, hence this scope must check them.
    bytes = m_good;
    *At(bytes, SECTION_PATHS, 0) ^= 0x40;
    WriteFile(path, bytes);
    EXPECT_FALSE(CLargeDatabase::Open(path.c_str(), error, CLargeDatabase::Scope::FileTable));
    EXPECT_EQ(error, "The database file is damaged: the checksum of its paths section is wrong.");
}

TEST_F(LargeDatabaseDamage, AFileThatIsNoDatabaseAndAMissingOneSaySo)
{
    WriteFile(m_dir.File("text.vxr"), "int main() { return 0; }\n");
    std::string error;
    EXPECT_FALSE(CLargeDatabase::Open(m_dir.File("text.vxr").c_str(), error));
    EXPECT_EQ(error, "The file is not a large database (its signature is wrong).");
    EXPECT_FALSE(CLargeDatabase::IsLargeDatabaseFile(m_dir.File("text.vxr").c_str()));
    EXPECT_FALSE(CLargeDatabase::Open(m_dir.File("none.vxr").c_str(), error));
    // The end of the message is the system's own text for a missing file, so the reason reaches
    // the user.
    EXPECT_EQ(error, "The database file cannot be opened: No such file or directory.");
}

} // namespace

namespace {

TEST(FormatListLine, LaysOutTheNumberAsPrintfWould)
{
    // The one layout of every list line, written by hand for speed: the same
    // bytes as " : %-10d" into 14 bytes, for short and cut names alike.
    for (int number : {0, 1, 9, 10, 12345, 999999999, 1000000000, 2147483647, -1, -2147483647 - 1})
        for (int max : {0, 3, 79}) {
            char got[79 + 14];
            char want[79 + 14];
            FormatListLine(got, "count", max, number);
            const int kept = std::min(max, 5);
            std::memcpy(want, "count", static_cast<std::size_t>(kept));
            // The size of 14 leaves 13 characters: three for the separator and ten for the number.
            // The lowest int needs eleven with its sign, so its last digit is cut and the line
            // ends in -214748364; the function must do the same.
            std::snprintf(want + kept, 14, " : %-10d", number);
            EXPECT_STREQ(got, want) << number << " " << max;
        }
}

/// A database of one file (one line start) and one name (one reference)
/// whose section id is moved to the end and made zeros bytes of zeros (a
/// sparse file's hole, of which only the first bytes are returned), and
/// whose file or name then claims claim line starts or references there.
/// Its checksums are right, as a hostile file's would be.
std::string ClaimOverZeros(std::uint32_t id, std::uint64_t zeros, std::uint32_t claim)
{
    CLargeWriter writer;
    const std::uint32_t start = 4;
    writer.AddFile("/src/a.c", 8, 0, &start, 1);
    const CRefEntry ref = Ref(0, 0);
    EXPECT_TRUE(writer.AddName("n", &ref, 1));
    TempDir dir;
    EXPECT_TRUE(writer.Save(dir.File("z.vxr").c_str()));
    std::string bytes = ReadFile(dir.File("z.vxr"));
    bytes.resize((bytes.size() + 7) & ~std::size_t{7}, '\0');
    auto* p = reinterpret_cast<unsigned char*>(bytes.data());
    const std::uint64_t offset = bytes.size();
    for (std::uint32_t s = 0; s < GetU32(p + 20); ++s) {
        unsigned char* e = p + HEADER_SIZE + SECTION_ENTRY_SIZE * s;
        std::uint64_t records = GetU64(e + 8);
        if (GetU32(e) == SECTION_FILES && id == SECTION_LINES)
            PutU32(p + records + 12, claim); // file 0's line starts, its stream at 0
        if (GetU32(e) == SECTION_NAMES && id == SECTION_REFS)
            PutU32(p + records + 8, claim); // name 0's references, its stream at 0
        if (GetU32(e) != id)
            continue;
        PutU64(e + 8, offset);
        PutU64(e + 16, zeros);
        // The hole's checksum, without holding it.
        XXH3_state_t* state = XXH3_createState();
        XXH3_64bits_reset(state);
        const std::vector<unsigned char> block(1 << 20, 0);
        for (std::uint64_t left = zeros; left > 0; left -= std::min<std::uint64_t>(left, block.size()))
            XXH3_64bits_update(state, block.data(), std::min<std::uint64_t>(left, block.size()));
        PutU64(e + 24, XXH3_64bits_digest(state));
        XXH3_freeState(state);
    }
    PutU64(p + 24, offset + zeros);
    ResealLargeDatabase(bytes); // the hole lies past these bytes: its checksum stays
    return bytes;
}

// Counts are held by bytes of their own before anything is read or made of
// them: a section of zeros (what a sparse file holds) claiming a count, or
// being one, is refused with a message; each count is as large as the bytes
// under it allow.
TEST(LargeDatabaseCounts, ASectionOfZerosClaimingACountIsRefused)
{
    const std::string lines = "A file entry of the database file counts more line starts than the file holds.";
    const std::string refs = "A name's reference blocks lie outside its references in the database file.";
    struct Case {
        const char* what;
        std::uint32_t id;
        std::uint64_t zeros;
        std::uint32_t claim;
        std::string message;
    } const cases[] = {
        {"line starts of one file", SECTION_LINES, 2 << 20, 1 << 20, lines},
        {"more line starts than bytes", SECTION_LINES, 1 << 10, 1 << 20, lines},
        {"references of one name", SECTION_REFS, 2 << 20, 1 << 20, refs},
        {"more references than bytes", SECTION_REFS, 1 << 10, 1 << 20,
         "A name's reference count in the database file does not match its references."},
        {"names", SECTION_NAMES, 16 << 16, 1, "A name of the database file lies outside its name texts section."},
        {"files", SECTION_FILES, 40 << 16, 1, "A file entry of the database file names a path outside its paths section."},
    };
    for (const Case& c : cases) {
        std::string bytes = ClaimOverZeros(c.id, c.zeros, c.claim);
        bytes.resize(bytes.size() + c.zeros, '\0');
        EXPECT_EQ(OpenError(bytes), c.message) << c.what;
    }
}

// The same from a sparse file on disk claiming 10^9 line starts (the window
// took 5 GB for them): refused at open, before a line start is decoded or held.
TEST(LargeDatabaseCounts, ASparseFileClaimingABillionLineStartsIsRefusedAtOpen)
{
    constexpr std::uint32_t BILLION = 1'000'000'000;
    const std::uint64_t zeros = LeastLineStartBytes(BILLION);
    TempDir dir;
    const std::string head = ClaimOverZeros(SECTION_LINES, zeros, BILLION);
    const std::string path = dir.File("sparse.vxr");
    WriteFile(path, head);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(head.size() + zeros)), 0);
    std::string error;
    EXPECT_FALSE(CLargeDatabase::Open(path.c_str(), error));
    EXPECT_EQ(error, "A file entry of the database file counts more line starts than the file holds.");
}

} // namespace
