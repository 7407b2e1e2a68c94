// The shared line cache: the clock sweep over five slots, loading windows by
// seeking to recorded line starts, one item per line however long, files that vanished,
// and files longer than the store's line-start list.
#include "viewer/CLineCache.h"

#include "store/CSourceFile.h"
#include "reliability/ChildProcess.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

/// Line starts as the scanner records them: the raw offset after each line
/// feed, at most MAX_COLLECTION of them.
std::unique_ptr<CValueList> LineStartsOf(const std::string& bytes)
{
    auto starts = std::make_unique<CValueList>(50, 150);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n')
            starts->Append(static_cast<std::uint32_t>(i + 1));
    return starts;
}

std::vector<std::string> Texts(const CLineList* lines)
{
    std::vector<std::string> texts;
    if (lines)
        for (std::int16_t i = 0; i < lines->GetCount(); ++i)
            texts.emplace_back(lines->GetLine(i));
    return texts;
}

std::string Numbered(int n, const char* eol = "\n")
{
    std::string bytes;
    for (int i = 0; i < n; ++i)
        bytes += "line " + std::to_string(i) + eol;
    return bytes;
}

class LineCacheTest : public ::testing::Test {
protected:
    /// Writes a file and selects it in the cache.
    std::string SelectNew(const std::string& name, const std::string& bytes)
    {
        std::string path = dir.File(name);
        testutil::WriteFile(path, bytes);
        starts.push_back(LineStartsOf(bytes));
        cache.Select(path.c_str(), *starts.back());
        return path;
    }
    std::vector<std::string> Window(std::int32_t first, std::int32_t count)
    {
        cache.LoadWindow(first, count);
        EXPECT_TRUE(cache.checkInvariants());
        return Texts(cache.GetWindowLines());
    }

    testutil::TempDir dir;
    std::vector<std::unique_ptr<CValueList>> starts;
    CLineCache cache;
};

using Lines = std::vector<std::string>;

TEST_F(LineCacheTest, ClockSweepOverFiveSlots)
{
    const CValueList none(0, 0);
    struct Step {
        const char* path;
        std::array<int, 5> uses; // -1: slot empty
        std::int16_t hand;
    } steps[] = {
        {"p1", {1, -1, -1, -1, -1}, 0},
        {"p2", {0, 1, -1, -1, -1}, 1},
        {"p3", {0, 0, 1, -1, -1}, 2},
        {"p4", {0, 0, 0, 1, -1}, 3},
        {"p5", {0, 0, 0, 0, 1}, 4},
        {"p6", {2, 0, 0, 0, 0}, 0}, // slot 4 lowered to 0, slot 0 reused
        {"p3", {2, 0, 1, 0, 0}, 2}, // a hit: the hand moves, one use more
        {"p7", {2, 0, 0, 2, 0}, 3}, // sweep from slot 2: lowered, slot 3 reused
        {"p7", {2, 0, 0, 3, 0}, 3},
        {"p8", {2, 0, 0, 2, 2}, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.path);
        cache.Select(s.path, none);
        ASSERT_TRUE(cache.checkInvariants());
        EXPECT_EQ(cache.GetHand(), s.hand);
        EXPECT_EQ(cache.Current()->GetPath(), s.path);
        for (std::int16_t i = 0; i < 5; ++i)
            EXPECT_EQ(i < cache.GetCount() ? cache.GetEntry(i)->GetUseCount() : -1, s.uses[i]) << "slot " << i;
    }
    EXPECT_EQ(cache.GetEntry(0)->GetPath(), "p6");
    EXPECT_EQ(cache.GetEntry(3)->GetPath(), "p7");
    EXPECT_EQ(cache.GetEntry(4)->GetPath(), "p8");
}

TEST_F(LineCacheTest, NothingLoadedUntilAWindowIsAsked)
{
    EXPECT_EQ(cache.GetWindowLines(), nullptr);
    cache.LoadWindow(0, 3); // an empty cache ignores it
    EXPECT_EQ(cache.GetWindowLines(), nullptr);
    SelectNew("a.c", "one\ntwo\n");
    EXPECT_EQ(cache.GetCount(), 1);
    EXPECT_EQ(cache.GetWindowLines(), nullptr);
    EXPECT_EQ(Window(0, 2), (Lines{"one", "two"}));
}

TEST_F(LineCacheTest, WindowsSeekToTheRecordedLineStart)
{
    // CR LF: offsets count the CR, texts carry neither CR nor LF.
    SelectNew("crlf.c", Numbered(20, "\r\n"));
    EXPECT_EQ(Window(0, 2), (Lines{"line 0", "line 1"}));
    EXPECT_EQ(Window(12, 3), (Lines{"line 12", "line 13", "line 14"}));

    // Line f is read from entry f - 1, wherever it points: the file is not scanned.
    const std::string bytes = Numbered(10);
    std::string path = dir.File("seek.c");
    testutil::WriteFile(path, bytes);
    CValueList doctored(50, 150);
    doctored.Append(static_cast<std::uint32_t>(bytes.find("line 7")));
    cache.Select(path.c_str(), doctored);
    EXPECT_EQ(Window(1, 2), (Lines{"line 7", "line 8"}));
}

TEST_F(LineCacheTest, TheSameWindowIsReadOnce)
{
    std::string path = SelectNew("a.c", "old 0\nold 1\nold 2\n");
    EXPECT_EQ(Window(0, 2), (Lines{"old 0", "old 1"}));
    testutil::WriteFile(path, "new 0\nnew 1\nnew 2\n");
    EXPECT_EQ(Window(0, 2), (Lines{"old 0", "old 1"})); // not read again
    EXPECT_EQ(Window(1, 2), (Lines{"new 1", "new 2"})); // another window is
}

TEST_F(LineCacheTest, WindowPastTheEndEndsInEmptyLines)
{
    SelectNew("a.c", "a\nb\nc");
    EXPECT_EQ(Window(1, 5), (Lines{"b", "c", "", "", ""}));
    EXPECT_EQ(Window(10, 2), (Lines{"", ""}));
}

TEST_F(LineCacheTest, EveryLineIsOneItemHoweverLong)
{
    // Around the old 255-character read, a pool chunk (1024) and the read
    // piece (4096); past MAX_LINE the rest of the line is passed over.
    const std::size_t max = CCachedFile::MAX_LINE;
    for (std::size_t length : {std::size_t{254}, std::size_t{255}, std::size_t{300}, std::size_t{1023},
                               std::size_t{1024}, std::size_t{4095}, std::size_t{4096}, std::size_t{9000}, max, max + 1, 3 * max}) {
        SCOPED_TRACE(length);
        SelectNew("long" + std::to_string(length), "first\n" + std::string(length, 'x') + "\nnext\nlast\n");
        EXPECT_EQ(Window(0, 4), (Lines{"first", std::string(std::min(length, max), 'x'), "next", "last"}));
    }
}

TEST_F(LineCacheTest, WindowTallerThanFiftyLines)
{
    SelectNew("tall.c", Numbered(300));
    Lines lines = Window(100, 120);
    ASSERT_EQ(lines.size(), 120u);
    EXPECT_EQ(lines.front(), "line 100");
    EXPECT_EQ(lines.back(), "line 219");
}

TEST_F(LineCacheTest, FlushEmptiesEverySlot)
{
    SelectNew("a.c", "a\n");
    SelectNew("b.c", "b\n");
    Window(0, 1);
    cache.Flush();
    EXPECT_EQ(cache.GetCount(), 0);
    EXPECT_EQ(cache.GetHand(), 0);
    EXPECT_EQ(cache.GetWindowLines(), nullptr);
    EXPECT_TRUE(cache.checkInvariants());
    SelectNew("c.c", "c\n");
    EXPECT_EQ(cache.GetCount(), 1);
    EXPECT_EQ(cache.Current(), cache.GetEntry(0));
    EXPECT_EQ(Window(0, 1), (Lines{"c"}));
}

TEST_F(LineCacheTest, FileDeletedAfterIndexingShowsEmptyLinesAndSaysWhy)
{
    std::string path = SelectNew("gone.c", "a\nb\nc\n");
    EXPECT_EQ(Window(0, 3), (Lines{"a", "b", "c"}));
    EXPECT_EQ(cache.GetWindowError(), 0);
    std::filesystem::remove(path);
    EXPECT_EQ(Window(1, 2), (Lines{"", ""}));
    EXPECT_EQ(cache.GetWindowError(), ENOENT);
    // A window that could not be read is read again: the file is back.
    testutil::WriteFile(path, "a\nb\nc\n");
    EXPECT_EQ(Window(1, 2), (Lines{"b", "c"}));
    EXPECT_EQ(cache.GetWindowError(), 0);
}

TEST_F(LineCacheTest, AFifoOrADeviceNamedAsASourceReadsAsEmptyLinesWithoutWaiting)
{
    std::string fifo = dir.File("pipe.c");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    auto child = reliability::RunInChild([&] {
        alarm(10); // a blocking open or an endless read ends the child by the alarm
        std::string seen;
        for (const std::string& path : {fifo, std::string("/dev/zero")}) {
            CValueList lineStarts(50, 150);
            lineStarts.Append(1);
            cache.Select(path.c_str(), lineStarts);
            cache.LoadWindow(5, 2); // past the recorded starts: the cache would read on
            for (const std::string& text : Texts(cache.GetWindowLines()))
                seen += "[" + text + "]";
        }
        return seen;
    });
    ASSERT_TRUE(child.exited) << "ended by signal " << child.signal;
    EXPECT_EQ(child.output, "[][][][]");
}

TEST_F(LineCacheTest, EntryOutlivesTheSourceFileItNamed)
{
    const std::string path = dir.File("kept.c");
    testutil::WriteFile(path, "zero\none\ntwo\n");
    {
        CSourceFile file(path.c_str(), 1);
        file.RecordLineStart(0, 5);
        file.RecordLineStart(1, 9);
        cache.Select(file.GetPath(), file.GetLineStarts());
    } // a closed database frees its files while the cache lives on
    EXPECT_EQ(cache.Current()->GetPath(), path);
    EXPECT_EQ(Window(1, 2), (Lines{"one", "two"}));
}

TEST_F(LineCacheTest, SamePathWithOtherLineStartsReadsByTheNewOnes)
{
    // Two databases indexed the same path while its contents differed.
    const std::string path = dir.File("same.c");
    testutil::WriteFile(path, "0123\nabcdefgh\nz\n");
    CValueList early(50, 150), late(50, 150);
    early.Append(2);
    late.Append(5);
    cache.Select(path.c_str(), early);
    EXPECT_EQ(Window(1, 1), (Lines{"23"}));
    cache.Select(path.c_str(), late);
    EXPECT_EQ(cache.GetCount(), 1);
    EXPECT_EQ(Window(1, 1), (Lines{"abcdefgh"}));
}

TEST_F(LineCacheTest, MakeCurrentAddsNoUseToTheCurrentEntry)
{
    std::string a = SelectNew("a.c", "a\n");
    std::string b = SelectNew("b.c", "b\n");
    const CValueList& startsA = *starts[0];
    EXPECT_EQ(cache.GetEntry(1)->GetUseCount(), 1);
    cache.MakeCurrent(b.c_str(), *starts[1]);
    EXPECT_EQ(cache.GetEntry(1)->GetUseCount(), 1);
    cache.MakeCurrent(a.c_str(), startsA); // another file: a hit like Select
    EXPECT_EQ(cache.GetHand(), 0);
    EXPECT_EQ(cache.GetEntry(0)->GetUseCount(), 1);
    EXPECT_EQ(Window(0, 1), (Lines{"a"}));
}

TEST_F(LineCacheTest, MoreRecordedStartsThanTheFileHasBytesAreNotAllTaken)
{
    const std::string path = dir.File("small.c");
    testutil::WriteFile(path, "a\nb\nc\n");
    auto claimed = std::make_unique<CValueList>(50, 150);
    for (std::uint32_t k = 0; k < 20000; ++k)
        claimed->Append(2 * k + 2);
    cache.Select(path.c_str(), *claimed);
    EXPECT_EQ(Window(0, 3), (Lines{"a", "b", "c"}));
    EXPECT_LE(cache.Current()->KnownLineStarts(), 6u) << "bounded by the file's bytes";
}

TEST_F(LineCacheTest, LinesPastTheLastRecordedStart)
{
    // 70,000 lines: the store keeps the starts of lines 1 .. 8000 only.
    const std::string path = dir.File("huge.c");
    const std::string bytes = Numbered(70000);
    testutil::WriteFile(path, bytes);
    CSourceFile file(path.c_str(), 1);
    std::uint32_t line = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n')
            file.RecordLineStart(line++, static_cast<std::uint32_t>(i + 1));
    ASSERT_TRUE(file.IsLineListFull());
    cache.Select(file.GetPath(), file.GetLineStarts());

    EXPECT_EQ(Window(69000, 3), (Lines{"line 69000", "line 69001", "line 69002"}));
    EXPECT_EQ(Window(7999, 4), (Lines{"line 7999", "line 8000", "line 8001", "line 8002"}));
    EXPECT_EQ(Window(40000, 1), (Lines{"line 40000"})); // from the starts found on the way
    EXPECT_EQ(Window(69998, 3), (Lines{"line 69998", "line 69999", ""}));
    EXPECT_GE(cache.Current()->KnownLineStarts(), 69000u);
}

} // namespace
