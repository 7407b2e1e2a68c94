// The indexing routine and its per-file step: the files in order with what
// could not be done, a scan recorded later giving the same database as one
// recorded as it goes, scanners on several threads, and 64-bit offsets and
// lines.
#include "indexer/IndexFiles.h"

#include "scanner/CScanner.h"
#include "scanner/FileScan.h"
#include "scanner/Scanner.h"
#include "store/CXRefDatabase.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

/// The bytes of db as its file would hold them.
std::string Saved(CXRefDatabase& db)
{
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    EXPECT_GE(db.Save(f), 0);
    std::string bytes;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;)
        bytes += static_cast<char>(c);
    std::fclose(f);
    return bytes;
}

/// Every occurrence of a scan as "name@line", blank-separated.
std::string Occurrences(const CFileScan& scan)
{
    std::string out;
    for (const CScannedOccurrence& o : scan.occurrences)
        out += (out.empty() ? "" : " ") + std::string(scan.Name(o)) + "@" + std::to_string(o.line);
    return out;
}

class IndexFilesTest : public ::testing::Test {
protected:
    std::string Source(const std::string& name, std::string_view text)
    {
        std::string path = dir.File(name);
        testutil::WriteFile(path, text);
        return path;
    }

    testutil::TempDir dir;
};

TEST_F(IndexFilesTest, TheFilesInOrderWithWhatCouldNotBeDone)
{
    CXRefDatabase db;
    const std::string missing = dir.File("missing.c");
    for (int i = 0; i < MAX_COLLECTION - 2; ++i)
        ASSERT_TRUE(db.AddFile(missing.c_str()));
    const std::string a = Source("a.c", "alpha beta\n");
    const std::string b = Source("b.c", "gamma\n");
    const std::string c = Source("c.c", "delta\n");

    testutil::StatusRecorder status;
    std::vector<std::string> calls;
    CIndexProgress progress;
    progress.starting = [&](const std::string& path) { calls.push_back("start " + path); };
    progress.finished = [&](const std::string& path, FileOutcome outcome) {
        calls.push_back("end " + path + " " + std::to_string(static_cast<int>(outcome)));
    };
    const CIndexResult result = IndexFiles(db, {a, missing, b, c}, progress);

    // a is recorded, missing takes the last entry without being read, b and
    // c find the table full.
    const auto R = std::to_string(static_cast<int>(FileOutcome::Recorded));
    const auto U = std::to_string(static_cast<int>(FileOutcome::Unreadable));
    const auto F = std::to_string(static_cast<int>(FileOutcome::Refused));
    EXPECT_EQ(calls, (std::vector<std::string>{"start " + a, "end " + a + " " + R, "start " + missing,
                                               "end " + missing + " " + U, "start " + b, "end " + b + " " + F,
                                               "start " + c, "end " + c + " " + F}));
    EXPECT_EQ(result.unopened, std::vector<std::string>{missing});
    EXPECT_EQ(result.refused, (std::vector<std::string>{b, c}));
    EXPECT_EQ(result.drops.files, 2u);
    EXPECT_EQ(result.drops.Total(), 2u);
    EXPECT_TRUE(result.LostAnything());
    EXPECT_EQ(status.Texts(), std::vector<std::string>{"Unable to open input file " + missing});
    EXPECT_EQ(db.GetFileCount(), MAX_COLLECTION);
    ASSERT_EQ(db.GetCount(), 2);
    EXPECT_STREQ(db.GetToken(0)->GetName(), "alpha");

    // A second run counts only its own drops.
    const CIndexResult again = IndexFiles(db, {a});
    EXPECT_EQ(again.refused, std::vector<std::string>{a});
    EXPECT_EQ(again.drops.files, 1u);
    EXPECT_TRUE(again.unopened.empty());
}

TEST_F(IndexFilesTest, AScanRecordedLaterGivesTheSameDatabase)
{
    // Texts with comments, literals, CR LF, long lines and many lines, files
    // that cannot be read, and the project's own sources.
    std::vector<std::string> paths;
    const std::string pieces[] = {"/*", "*/", "//", "\"", "'", "\n", "\r\n", " ", "a", "b2", "int", "_c",
                                  std::string(700, 'q')};
    std::mt19937 random(20261220);
    for (int f = 0; f < 12; ++f) {
        std::string text;
        while (text.size() < 5000)
            text += pieces[random() % std::size(pieces)];
        paths.push_back(Source("f" + std::to_string(f) + ".c", text));
    }
    paths.push_back(Source("long.c", std::string(70000, '\n') + "far\n"));
    paths.push_back(dir.File("missing.c"));
    paths.push_back(dir.Path().string()); // a directory
    for (const auto& entry : std::filesystem::directory_iterator(TESSALY_SOURCE_DIR "/scanner"))
        paths.push_back(entry.path().string());

    CXRefDatabase asItGoes;
    IndexFiles(asItGoes, paths);
    CXRefDatabase later;
    CScanner scanner;
    for (const std::string& path : paths)
        RecordFileScan(later, ScanSourceFile(scanner, path));
    EXPECT_EQ(Saved(later), Saved(asItGoes));
    EXPECT_EQ(later.GetDropCounts().lines, asItGoes.GetDropCounts().lines);
    EXPECT_GT(asItGoes.GetDropCounts().lines, 0u);
}

TEST_F(IndexFilesTest, TheResultOfOneFile)
{
    const std::string path = Source("one.c", "a\r\nint b; /* c */ d // e\n\"f\" g");
    const struct timespec times[2] = {{1000000000, 0}, {1234567890, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    CScanner scanner;
    const CFileScan scan = ScanSourceFile(scanner, path);
    EXPECT_EQ(scan.path, path);
    EXPECT_TRUE(scan.ReadWhole());
    EXPECT_EQ(scan.size, 30u);
    EXPECT_EQ(scan.modifiedNs, 1234567890123456789);
    EXPECT_EQ(scan.ModifiedSeconds(), 1234567890);
    EXPECT_EQ(scan.lineStarts, (std::vector<std::uint64_t>{3, 25}));
    EXPECT_EQ(Occurrences(scan), "a@0 b@1 d@1 g@2");

    const CFileScan missing = ScanSourceFile(scanner, dir.File("missing.c"));
    EXPECT_FALSE(missing.Opened());
    EXPECT_EQ(missing.openError, ENOENT);
    EXPECT_TRUE(missing.occurrences.empty());

    CFileScan before;
    before.modifiedNs = -1500000000;
    EXPECT_EQ(before.ModifiedSeconds(), -2); // rounded down, as the seconds of stat
}

TEST_F(IndexFilesTest, ScannersOnSeveralThreadsAtOnce)
{
    std::vector<std::string> paths;
    const std::string pieces[] = {"/*", "*/", "//", "\"", "\n", " ", "a", "b2", "int", std::string(3000, 'c')};
    std::mt19937 random(7);
    for (int f = 0; f < 16; ++f) {
        std::string text;
        while (text.size() < 3 * 65536)
            text += pieces[random() % std::size(pieces)];
        paths.push_back(Source("t" + std::to_string(f) + ".c", text));
    }
    std::vector<std::string> alone;
    CScanner scanner;
    for (const std::string& path : paths)
        alone.push_back(Occurrences(ScanSourceFile(scanner, path)));

    // Each thread scans every file, in its own order, with its own scanner.
    constexpr int THREADS = 4;
    std::vector<std::vector<std::string>> found(THREADS, std::vector<std::string>(paths.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            CScanner own;
            for (std::size_t i = 0; i < paths.size(); ++i) {
                std::size_t f = (i + static_cast<std::size_t>(t) * 5) % paths.size();
                found[t][f] = Occurrences(ScanSourceFile(own, paths[f]));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < THREADS; ++t)
        EXPECT_EQ(found[t], alone) << "thread " << t;
}

/// Every lexeme shown as "kind:text@line", blank-separated.
class LexemeList : public CLexemeObserver {
public:
    void OnLexeme(int kind, const char* text, std::size_t length, std::uint64_t line) override
    {
        EXPECT_EQ(std::strlen(text), length);
        if (kind == TK_IDENTIFIER)
            identifiers += (identifiers.empty() ? "" : " ") + std::string(text) + "@" + std::to_string(line);
        all += (all.empty() ? "" : " ") + std::to_string(kind) + ":" + (kind == TK_NEWLINE ? "\\n" : text) + "@" +
               std::to_string(line);
    }
    std::string all;
    std::string identifiers; ///< as Occurrences shows them
};

TEST_F(IndexFilesTest, AnObserverSeesTheLexemesOfTheProgramText)
{
    const std::string path = Source("seen.c", "int a=b; /* c */ \"s\" // d\n*/ x 'y' 1\n/* e\nf */ g");
    CScanner scanner;
    LexemeList seen;
    const CFileScan scan = ScanSourceFile(scanner, path, &seen);
    // The newline that ends the line comment is program text again.
    // Blanks are left out; a "*/" in program text is two operators.
    EXPECT_EQ(seen.all, "5:int@0 6:a@0 15:=@0 6:b@0 15:;@0 2:\"s\"@0 16:\\n@1 15:*@1 15:/@1 6:x@1 2:'y'@1 12:1@1 "
                        "16:\\n@2 6:g@3");
    EXPECT_EQ(seen.identifiers, Occurrences(scan));

    // Watched or not, a file gives the same result, and the identifiers seen
    // are the occurrences, in order.
    const std::string pieces[] = {"/*", "*/", "//", "\"", "'", "\n", " ", "a", "b2", "int", "9", "x'y'",
                                  std::string(3000, 'c'), "\"" + std::string(70000, 'l') + "\""};
    std::mt19937 random(17);
    for (int f = 0; f < 8; ++f) {
        std::string text;
        while (text.size() < 2 * 65536)
            text += pieces[random() % std::size(pieces)];
        const std::string file = Source("w" + std::to_string(f) + ".c", text);
        LexemeList watcher;
        const CFileScan watched = ScanSourceFile(scanner, file, &watcher);
        const CFileScan alone = ScanSourceFile(scanner, file);
        EXPECT_EQ(Occurrences(watched), Occurrences(alone));
        EXPECT_EQ(watched.lineStarts, alone.lineStarts);
        EXPECT_EQ(watcher.identifiers, Occurrences(alone));
    }
}

TEST_F(IndexFilesTest, OffsetsAndLinesPast32BitsDoNotWrap)
{
    // A sparse file with text from just below 4 GiB on; the scan starts
    // there, at the last line a 32-bit counter holds, instead of reading the
    // hole (whose zero bytes would end the text anyway).
    const std::uint64_t at = (std::uint64_t{1} << 32) - 3;
    const std::string path = dir.File("sparse.c");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string text = "x\ny z\nw";
    const bool written = ::pwrite(fd, text.data(), text.size(), static_cast<off_t>(at)) ==
                         static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written)
        GTEST_SKIP() << "this file system takes no sparse file past 4 GiB";

    CScanner scanner;
    ASSERT_TRUE(scanner.m_input.Open(path.c_str()));
    ASSERT_TRUE(scanner.m_input.Seek(static_cast<std::int64_t>(at)));
    scanner.BeginFile(path);
    scanner.m_line = UINT32_MAX;
    CFileScan scan;
    scan.path = path;
    ScanOpenInput(scanner, scan);
    scanner.m_input.Close();
    const std::uint64_t four = std::uint64_t{1} << 32;
    EXPECT_EQ(scan.lineStarts, (std::vector<std::uint64_t>{four - 1, four + 3}));
    EXPECT_EQ(Occurrences(scan), "x@4294967295 y@4294967296 z@4294967296 w@4294967297");

    // A classic database cannot hold them: dropped and counted, not wrapped.
    CXRefDatabase db;
    scan.lineStarts.insert(scan.lineStarts.begin(), 2); // as if a line 0 came first
    EXPECT_EQ(RecordFileScan(db, scan), FileOutcome::Recorded);
    EXPECT_EQ(db.GetCount(), 0);
    EXPECT_EQ(db.GetDropCounts().lines, 4u);
    const CValueList& starts = db.GetFileTable()->GetFile(0)->GetLineStarts();
    ASSERT_EQ(starts.GetCount(), 2);
    EXPECT_EQ(starts.Value(1), UINT32_MAX);
    EXPECT_EQ(db.GetDropCounts().lineStarts, 1u);
}

} // namespace
