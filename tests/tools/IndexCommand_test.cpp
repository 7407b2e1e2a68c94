// vxr index: exit statuses, what it writes, and what it says about losses.
#include "tools/VxrCommands.h"

#include "store/CLargeDatabase.h"
#include "store/CXRefDatabase.h"
#include "store/LargeTemporary.h"
#include "reliability/ChildProcess.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <filesystem>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

namespace {

/// A FIFO at path: an input that is there but cannot be read as a source
/// (a missing input is refused before anything is scanned).
std::string Unreadable(const std::string& path)
{
    EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
    return path;
}

class IndexCommandTest : public ::testing::Test {
protected:
    /// Runs "vxr index ARGS"; the exit status, and standard error in err.
    int Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "index");
        // The pointers lead into the strings of args, so args must be complete, with "index" in
        // front, before this loop and must not change after it. The closing null is not counted in
        // the argument count passed on, just as for main.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStderr();
        int status = RunIndex(static_cast<int>(args.size()), argv.data());
        // Each run replaces err, so a test must check the messages of one run before it starts the
        // next.
        err = testing::internal::GetCapturedStderr();
        return status;
    }
    std::string Source(const char* name, std::string_view text)
    {
        std::string path = dir.File(name);
        testutil::WriteFile(path, text);
        return path;
    }
    /// The database at path, loaded; null when it cannot be.
    std::unique_ptr<CXRefDatabase> Load(const std::string& path)
    {
        // A file that is absent and one that does not load both give null. Tests rely on the first
        // to show that nothing was written.
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            return nullptr;
        auto db = std::make_unique<CXRefDatabase>();
        bool ok = db->Load(f);
        std::fclose(f);
        // The move is needed because a unique_ptr cannot be copied, and naming db inside a
        // conditional expression does not move it by itself.
        return ok ? std::move(db) : nullptr;
    }
    // Keeps the order of the file table, so that tests can compare it with the order of the
    // command line.
    static std::vector<std::string> Files(const CXRefDatabase& db)
    {
        std::vector<std::string> paths;
        for (std::int16_t i = 0; i < db.GetFileCount(); ++i)
            paths.emplace_back(db.GetFileTable()->GetFile(i)->GetPath());
        return paths;
    }

    /// 60 files of 200 names each, 150 of their own: 9,050 names in all,
    /// past the classic table's 8000, so that where the drops fall depends
    /// on the order.
    std::vector<std::string> ManyNames()
    {
        std::vector<std::string> paths;
        for (int f = 0; f < 60; ++f) {
            std::string text;
            // The first 50 names are the same in every file and the other 150 carry the file's
            // number, which gives 50 + 60 * 150 = 9050. A newline follows names 0, 7, 14 and so
            // on, spreading the names over many lines.
            for (int k = 0; k < 200; ++k)
                text += (k < 50 ? "shared" + std::to_string(k) : "f" + std::to_string(f) + "_" + std::to_string(k))
                        + (k % 7 ? " " : "\n");
            paths.push_back(Source(("m" + std::to_string(f) + ".c").c_str(), text));
        }
        return paths;
    }

    /// A large index of paths into out, one run per file, in a child process
    /// whose resource is limited to limit (a write past its file size limit
    /// fails with EFBIG): its exit status, a newline and its standard error.
    /// A run in bounded memory (or, bounded false, one merged whole) under a limit.
    reliability::ChildResult RunBoundedUnder(int resource, rlim_t limit, const std::vector<std::string>& paths,
                                             bool bounded = true)
    {
        return reliability::RunInChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit bound = {limit, limit};
            ::setrlimit(resource, &bound);
            std::vector<std::string> args = {"--format", "large", "-j", "1", "--progress", "-o", out};
            if (bounded)
                args.insert(args.begin() + 2, {"--memory", "1"});
            args.insert(args.end(), paths.begin(), paths.end());
            return std::to_string(Run(args)) + "\n" + err;
        });
    }

    /// The test folder's files other than the sources: no temporary left behind.
    std::vector<std::string> FilesBesideSources() const
    {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir.File("")))
            if (entry.path().extension() != ".c")
                left.push_back(entry.path().filename().string());
        return left;
    }

    testutil::TempDir dir;
    // The initializer uses dir, so dir must stay declared before out.
    std::string out = dir.File("out.vxr");
    std::string err;
};

// The file b.c is given first and gets index 0, while a.c comes from the list and gets index 1.
// The tokens come back by name instead: alpha is token 0 although beta is read first.
TEST_F(IndexCommandTest, IndexesFilesInTheOrderGiven)
{
    std::string b = Source("b.c", "beta alpha\n");
    std::string a = Source("a.c", "alpha\n");
    // The list ends in an empty line, which must not become a file name: two files are expected
    // below.
    std::string list = Source("list", a + "\n\n");
    EXPECT_EQ(Run({"-o", out, b, "--files-from", list}), 0) << err;
    EXPECT_EQ(err, "");
    auto db = Load(out);
    ASSERT_TRUE(db);
    EXPECT_EQ(Files(*db), (std::vector<std::string>{b, a}));
    ASSERT_EQ(db->GetCount(), 2);
    EXPECT_STREQ(db->GetToken(0)->GetName(), "alpha");
    EXPECT_EQ(db->GetToken(0)->GetRefCount(), 2);
    EXPECT_EQ(db->GetToken(0)->Refs().GetFileIndex(1), 1);
}

// Relative names are recorded as absolute paths, so that the database can be
// read from another directory: from the command line and from the list.
TEST_F(IndexCommandTest, RecordsAbsolutePaths)
{
    const std::string here = std::filesystem::current_path().string();
    const std::string a = Source("a.c", "alpha\n");
    const std::string b = Source("b.c", "beta\n");
    std::filesystem::create_directory(dir.File("sub"));
    const std::string c = Source("sub/c.c", "gamma\n");
    Source("list", "./sub/c.c\n");
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    const int status = Run({"-o", "out.vxr", "a.c", "./b.c", "sub/../a.c", "--files-from", "list"});
    // The working directory belongs to the whole process, so it is put back before the results are
    // checked; a failed assertion would otherwise leave later tests in the temporary directory.
    ASSERT_EQ(::chdir(here.c_str()), 0);
    EXPECT_EQ(status, 0) << err;
    auto db = Load(out);
    ASSERT_TRUE(db);
    // A leading "./" is dropped, but "sub/../a.c" is kept as written, so one file on disk has two
    // entries here.
    EXPECT_EQ(Files(*db), (std::vector<std::string>{a, b, dir.File("sub/../a.c"), c}));
}

// The second run names just b.c; a.c must still be there, and ahead of it.
TEST_F(IndexCommandTest, AppendAddsToTheExistingDatabase)
{
    std::string a = Source("a.c", "alpha\n");
    std::string b = Source("b.c", "beta\n");
    ASSERT_EQ(Run({"-o", out, a}), 0) << err;
    EXPECT_EQ(Run({"--append", "-o", out, b}), 0) << err;
    auto db = Load(out);
    ASSERT_TRUE(db);
    EXPECT_EQ(Files(*db), (std::vector<std::string>{a, b}));
    EXPECT_EQ(db->GetCount(), 2);
}

TEST_F(IndexCommandTest, UnreadableFilesAndLossesGiveStatus3)
{
    std::string a = Source("a.c", "alpha\n");
    std::string missing = Unreadable(dir.File("missing.c"));
    std::string tall = Source("tall.c", std::string(70000, '\n') + "deep\n");
    EXPECT_EQ(Run({"--format", "classic", "-o", out, missing, a, tall}), 3);
    EXPECT_NE(err.find("Unable to open input file " + missing), std::string::npos) << err;
    EXPECT_NE(err.find("1 file could not be opened"), std::string::npos) << err;
    EXPECT_NE(err.find("not recorded: 1 occurrences on lines past line 65536"), std::string::npos) << err;
    EXPECT_NE(err.find("not recorded: 62001 line starts"), std::string::npos) << err;
    auto db = Load(out);
    ASSERT_TRUE(db);
    EXPECT_EQ(Files(*db).size(), 3u); // the unreadable file keeps its entry
}

// Status 2 stands for a mistake in the arguments, including an output that is also a source.
// Status 1 stands for a file that cannot be read, extended or saved. Every case must fail, because
// out is expected not to exist at the end.
TEST_F(IndexCommandTest, NothingWrittenOrBadUsage)
{
    std::string a = Source("a.c", "alpha\n");
    Source("notdb.c", "alpha\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{a}, 2, "no database given"},
        {{"-o", out}, 2, "no source files given"},
        {{"-o", out, "--frobnicate", a}, 2, "unknown option --frobnicate"},
        {{"-o"}, 2, "missing value after -o"},
        {{"-o", out, "--files-from", dir.File("nolist")}, 1, "cannot read the file list"},
        {{"-o", dir.File("no/such/dir/x.vxr"), a}, 1, "vxr index: Cannot save \"" + dir.File("no/such/dir/x.vxr") + "\": No such file or directory\n"},
        {{"--append", "-o", dir.File("absent.vxr"), a}, 1, "cannot open"},
        {{"-o", out, "--format", "big", a}, 2, "--format takes classic or large, not big"},
        {{"-o", out, "-j", "0", a}, 2, "-j takes a number of threads"},
        {{"-o", out, "-jx", a}, 2, "-j takes a number of threads"},
        {{"--append", "--format", "large", "-o", out, a}, 2, "--append adds to a classic database only"},
        {{"--append", "-o", dir.File("notdb.c"), a}, 1, "not a database that can be extended"},
        {{"-o", a, a}, 2, "vxr index: the database " + a + " is also a file to scan (" + a + ")\n"},
        {{"--append", "-o", a, a}, 2, "is also a file to scan"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), c.status) << testing::PrintToString(c.args);
        EXPECT_NE(err.find(c.says), std::string::npos) << testing::PrintToString(c.args) << "\n" << err;
        // An expected text that ends in a newline is the whole of standard error; the others are
        // just a part of it.
        if (c.says.back() == '\n') {
            EXPECT_EQ(err, c.says) << "one message";
        }
    }
    EXPECT_FALSE(Load(out)) << "nothing may have been written";
    EXPECT_EQ(testutil::ReadFile(a), "alpha\n") << "a failed --append leaves the file alone";
}

TEST_F(IndexCommandTest, WritesALargeDatabaseWhenTheFilesDoNotFitAClassicOne)
{
    std::vector<std::string> args = {"-o", out};
    for (const std::string& path : ManyNames())
        args.push_back(path);
    args.push_back(Unreadable(dir.File("missing.c")));
    EXPECT_EQ(Run(args), 3);
    EXPECT_NE(err.find("the files do not fit a classic database (more than 8000 names): writing a large database"),
              std::string::npos) << err;
    // Told once, by the large run.
    EXPECT_EQ(err.find("Unable to open input file"), err.rfind("Unable to open input file")) << err;
    std::string error;
    auto db = CLargeDatabase::Open(out.c_str(), error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(db->GetNameCount(), 9050u);
    EXPECT_EQ(db->GetSourceFileCount(), 61u);

    // What fits stays classic.
    EXPECT_EQ(Run({"-o", out, Source("a.c", "alpha\n")}), 0) << err;
    EXPECT_TRUE(Load(out));
    EXPECT_EQ(Run({"--format", "large", "-o", out, Source("a.c", "alpha\n")}), 0) << err;
    EXPECT_TRUE(CLargeDatabase::IsLargeDatabaseFile(out.c_str()));
}

TEST_F(IndexCommandTest, OneThreadAndEightWriteTheSameBytesOfEitherKind)
{
    const std::vector<std::string> paths = ManyNames();
    for (const char* format : {"classic", "large"}) {
        std::vector<std::string> files;
        for (const char* j : {"1", "8"}) {
            // The output path is the sixth element, which is why args[5] finds it again below; the
            // sources are added behind it and do not shift it.
            std::vector<std::string> args = {"--format", format, "-j", j, "-o", dir.File(std::string(format) + j)};
            args.insert(args.end(), paths.begin(), paths.end());
            const int status = Run(args);
            // Of the 9050 names a classic table takes 8000, so this run reports losses; the large
            // one has none.
            EXPECT_EQ(status, std::string(format) == "classic" ? 3 : 0) << err; // the classic one drops names
            files.push_back(testutil::ReadFile(args[5]));
        }
        EXPECT_EQ(files[0], files[1]) << format;
    }
}

// Without --format the files are scanned once for both kinds; what is
// written must be, byte for byte, what the forced kind writes, on any number
// of threads, with the same status and the same unreadable file told once.
TEST_F(IndexCommandTest, TheChosenKindIsWrittenAsTheForcedKindWritesIt)
{
    const std::string missing = Unreadable(dir.File("missing.c"));
    std::vector<std::string> fitting = {Source("a.c", "alpha beta\n"), missing, Source("b.c", "beta\ngamma\n")};
    std::vector<std::string> overflowing = ManyNames();
    overflowing.push_back(missing);
    for (const auto& [files, kind] : {std::pair{fitting, "classic"}, std::pair{overflowing, "large"}}) {
        auto run = [&, files = files, kind = kind](std::vector<std::string> args) {
            args.insert(args.end(), files.begin(), files.end());
            EXPECT_EQ(Run(args), 3) << kind << "\n" << err;
            EXPECT_EQ(err.find("Unable to open input file " + missing),
                      err.rfind("Unable to open input file " + missing)) << err;
            EXPECT_NE(err.find("Unable to open input file " + missing), std::string::npos) << err;
            return testutil::ReadFile(out);
        };
        const std::string forced = run({"--format", kind, "-j", "1", "-o", out});
        for (const char* j : {"1", "8"})
            EXPECT_EQ(run({"-j", j, "-o", out}), forced) << kind << " -j " << j;
    }
}

/// The number of runs a --progress run of vxr index tells it merged: 1 when
/// it tells none.
std::size_t RunsMerged(const std::string& err)
{
    const std::size_t at = err.rfind("Merging ");
    return at == std::string::npos ? 1 : std::stoul(err.substr(at + 8));
}

// Bounded memory: the files indexed in runs (one, two, one a file) and the
// runs merged give the bytes of one unbounded run, on any number of threads,
// with what could not be read told once, and no temporary file left.
TEST_F(IndexCommandTest, ABoundedRunWritesTheBytesOfAnUnboundedOne)
{
    std::vector<std::string> paths = ManyNames();
    paths.insert(paths.begin() + 10, Unreadable(dir.File("missing.c")));
    paths.push_back(Source("fn.c", "#include \"m1.h\"\nstatic int count;\nint bump(int by) { count += by; return shared1; }\n"));
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"--format", "large", "--progress", "-o", out});
        args.insert(args.end(), paths.begin(), paths.end());
        EXPECT_EQ(Run(args), 3) << err;
        EXPECT_EQ(err.find("Unable to open input file " + dir.File("missing.c")),
                  err.rfind("Unable to open input file " + dir.File("missing.c"))) << err;
        return testutil::ReadFile(out);
    };
    const std::string unbounded = run({"-j", "1"});
    EXPECT_EQ(RunsMerged(err), 1u);
    // The smallest bound of 16K steps that makes two runs on one thread.
    std::string two;
    for (int k = 1; k <= 64 && two.empty(); ++k) {
        const std::string bound = std::to_string(16 * k) + "K";
        EXPECT_EQ(run({"-j", "1", "--memory", bound}), unbounded) << bound;
        if (RunsMerged(err) == 2)
            two = bound;
    }
    ASSERT_FALSE(two.empty()) << "no bound gave two runs";
    for (const char* j : {"1", "3", "8"}) {
        for (const std::string& bound : {std::string("1"), two, std::string("1G")}) {
            EXPECT_EQ(run({"-j", j, "--memory", bound}), unbounded) << "-j " << j << " --memory " << bound;
            if (std::string(j) == "1" && bound == "1") {
                EXPECT_EQ(RunsMerged(err), paths.size()); // each file a run of its own
            }
            if (bound == "1G") {
                EXPECT_EQ(RunsMerged(err), 1u);
            }
        }
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("")))
        if (entry.path().extension() != ".c" && entry.path().extension() != ".h")
            left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"out.vxr"});

    for (const char* bad : {"0", "12T", "M", "-5M", "1.5G"}) {
        EXPECT_EQ(Run({"--memory", bad, "-o", out, paths[0]}), 2) << bad;
        EXPECT_NE(err.find("--memory takes a size"), std::string::npos) << err;
    }
}

// A kill at any moment of a bounded run (scanning, writing a run, merging,
// writing the output) leaves no temporary file, and the output as it was.
TEST_F(IndexCommandTest, AKilledBoundedRunLeavesNothingBehind)
{
    const std::vector<std::string> paths = ManyNames();
    testutil::WriteFile(out, "before");
    for (bool unnamed : {true, false}) {
        for (int delayMs : {2, 10, 30, 60, 120, 250}) {
            auto child = reliability::RunInChild([&] {
                CLargeTemporary::UseUnnamedFiles(unnamed);
                std::thread([delayMs] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                    std::raise(SIGKILL);
                }).detach();
                for (;;) { // until the kill
                    std::vector<std::string> args = {"--format", "large", "--memory", "1", "-j", "2", "-o", dir.File("new.vxr")};
                    args.insert(args.end(), paths.begin(), paths.end());
                    Run(args);
                }
                return std::string();
            });
            EXPECT_EQ(child.signal, SIGKILL);
            if (!unnamed) { // a named temporary file goes with the next one made beside it
                CLargeTemporary::UseUnnamedFiles(false);
                CLargeTemporary next(dir.File(""));
                CLargeTemporary::UseUnnamedFiles(true);
                ASSERT_TRUE(next.IsReady()) << next.Error();
            }
            std::vector<std::string> left;
            for (const auto& entry : std::filesystem::directory_iterator(dir.File("")))
                if (entry.path().extension() != ".c")
                    left.push_back(entry.path().filename().string());
            std::sort(left.begin(), left.end());
            EXPECT_TRUE(left == std::vector<std::string>{"out.vxr"}
                        || left == (std::vector<std::string>{"new.vxr", "out.vxr"}))
                << (unnamed ? "unnamed" : "named") << " after " << delayMs << " ms: " << testing::PrintToString(left);
            EXPECT_EQ(testutil::ReadFile(out), "before");
            if (std::filesystem::exists(dir.File("new.vxr"))) {
                EXPECT_TRUE(CLargeDatabase::IsLargeDatabaseFile(dir.File("new.vxr").c_str()));
            }
        }
    }
}

// The merge of the runs stopped by a write that fails (a file may not grow
// past a limit that the runs stay under, as a full disk stops it): a clear
// message, the output as it was, nothing left behind.
TEST_F(IndexCommandTest, ABoundedRunThatCannotWriteTheOutputKeepsTheOldOne)
{
    const std::vector<std::string> paths = ManyNames();
    testutil::WriteFile(out, "before");
    const auto child = RunBoundedUnder(RLIMIT_FSIZE, 64 * 1024, paths);
    ASSERT_TRUE(child.exited) << child.signal;
    EXPECT_EQ(child.output.substr(0, child.output.find('\n')), "1") << child.output;
    EXPECT_EQ(RunsMerged(child.output), paths.size()); // it failed in the merge, not in a run
    EXPECT_NE(child.output.find("Cannot save \"" + out + "\": " + std::strerror(EFBIG)), std::string::npos)
        << child.output;
    EXPECT_EQ(testutil::ReadFile(out), "before");
    EXPECT_EQ(FilesBesideSources(), std::vector<std::string>{"out.vxr"});
}

// The same for a run merged whole, written as it is merged: the write
// fails part way through the merge.
TEST_F(IndexCommandTest, AnIndexThatCannotWriteTheOutputKeepsTheOldOne)
{
    const std::vector<std::string> paths = ManyNames();
    testutil::WriteFile(out, "before");
    const auto child = RunBoundedUnder(RLIMIT_FSIZE, 64 * 1024, paths, false);
    ASSERT_TRUE(child.exited) << child.signal;
    EXPECT_EQ(child.output.substr(0, child.output.find('\n')), "1") << child.output;
    EXPECT_NE(child.output.find("Cannot save \"" + out + "\": " + std::strerror(EFBIG)), std::string::npos)
        << child.output;
    EXPECT_EQ(testutil::ReadFile(out), "before");
    EXPECT_EQ(FilesBesideSources(), std::vector<std::string>{"out.vxr"});
}

// Runs keep no descriptor open: more runs than a process may hold open
// files are merged (the mappings keep the runs' files).
TEST_F(IndexCommandTest, ABoundedRunOfMoreRunsThanOpenFilesIsMerged)
{
    std::vector<std::string> paths = ManyNames();
    const std::string unbounded = dir.File("unbounded.vxr");
    std::vector<std::string> args = {"--format", "large", "-j", "1", "-o", unbounded};
    args.insert(args.end(), paths.begin(), paths.end());
    ASSERT_EQ(Run(args), 0) << err;
    const auto child = RunBoundedUnder(RLIMIT_NOFILE, 32, paths); // fewer than the 60 runs
    ASSERT_TRUE(child.exited) << child.signal;
    EXPECT_EQ(child.output.substr(0, child.output.find('\n')), "0") << child.output;
    EXPECT_EQ(RunsMerged(child.output), paths.size());
    EXPECT_TRUE(testutil::ReadFile(out) == testutil::ReadFile(unbounded));
}

TEST_F(IndexCommandTest, TheOutputIsNeverASourceOrASpecialFile)
{
    std::string a = Source("a.c", "alpha\n");
    std::string b = Source("b.c", "beta\n");
    ASSERT_EQ(symlink("a.c", dir.File("link.vxr").c_str()), 0);
    // The link and a.c have different names but are one file, so comparing paths as text would not
    // find the clash. With b.c listed first, the message must pick out the source that really
    // matches.
    EXPECT_EQ(Run({"-o", dir.File("link.vxr"), b, a}), 2);
    EXPECT_NE(err.find("is also a file to scan (" + a + ")"), std::string::npos) << err;
    EXPECT_EQ(testutil::ReadFile(a), "alpha\n");

    std::string fifo = dir.File("f.vxr");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(Run({"-o", fifo, a}), 1);
    EXPECT_EQ(err, "vxr index: Cannot save \"" + fifo + "\": it is a FIFO, not a regular file\n");
    struct stat st;
    // lstat looks at the entry itself: the FIFO must still be there and not have been replaced by
    // a regular file.
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(IndexCommandTest, AFifoOrADeviceToScanIsReportedWithoutWaiting)
{
    std::string a = Source("a.c", "alpha\n");
    std::string fifo = dir.File("pipe.c");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    auto child = reliability::RunInChild([&] {
        alarm(10); // a blocking open or an endless read ends the child by the alarm
        // What Run stores in err stays in the child's memory, so it travels back in the returned
        // string, behind the status. The operator takes err by reference and reads it after Run
        // has finished on its left.
        return std::to_string(Run({"-o", out, fifo, "/dev/zero", a})) + "\n" + err;
    });
    ASSERT_TRUE(child.exited) << "ended by signal " << child.signal;
    EXPECT_EQ(child.output.substr(0, 2), "3\n");
    EXPECT_NE(child.output.find("Unable to open input file " + fifo), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("Unable to open input file /dev/zero"), std::string::npos) << child.output;
    auto db = Load(out);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->GetCount(), 1); // alpha
}

// Eight processes each append one file to the same database. If two of them read the same old
// state and both saved, the later save would wipe out the other's file.
TEST_F(IndexCommandTest, ConcurrentAppendsLoseNoFile)
{
    constexpr int WRITERS = 8;
    std::string first = Source("first.c", "first\n");
    ASSERT_EQ(Run({"-o", out, first}), 0) << err;
    std::vector<std::string> sources{first};
    for (int i = 0; i < WRITERS; ++i)
        sources.push_back(Source(("w" + std::to_string(i) + ".c").c_str(), "w" + std::to_string(i) + "\n"));
    std::vector<pid_t> children;
    for (int i = 1; i <= WRITERS; ++i) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::string args[] = {"index", "--append", "-o", out, sources[static_cast<std::size_t>(i)]};
            char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(), nullptr};
            // _exit ends the child without running the exit handlers or flushing the output
            // buffers it inherited from the test process.
            _exit(RunIndex(5, argv));
        }
        children.push_back(pid);
    }
    // Waiting starts after all the children have been forked, so that their appends can overlap.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    auto db = Load(out);
    ASSERT_TRUE(db);
    std::vector<std::string> files = Files(*db);
    // The order of the entries depends on which child came first, so both lists are sorted.
    // Comparing them whole also finds a file entered twice.
    std::sort(files.begin(), files.end());
    std::sort(sources.begin(), sources.end());
    EXPECT_EQ(files, sources);
}

TEST_F(IndexCommandTest, AppendTellsOfNewerFilesOnOneLineAndProgressOfRefusedFiles)
{
    std::string a = Source("a.c", "alpha\n");
    CXRefDatabase full;
    full.AddFile(a.c_str(), 1); // older than a.c on disk
    // Counting from 1 makes room for a.c, so the table holds exactly MAX_COLLECTION files and b.c
    // must be refused. These paths do not exist and bear a late time, so a.c is the one file
    // reported as newer.
    for (int i = 1; i < MAX_COLLECTION; ++i)
        full.AddFile(("/nonexistent/" + std::to_string(i) + ".c").c_str(), 0x7fffffff);
    ASSERT_TRUE(full.SaveToPath(out.c_str()));
    std::string b = Source("b.c", "beta\n");
    EXPECT_EQ(Run({"--append", "--progress", "-o", out, b}), 3);
    // The summary of losses that follows is cut off; everything before it must match exactly.
    EXPECT_EQ(err.substr(0, err.find("vxr index: not recorded")),
              "vxr index: " + out + ": The disk file \"" + a
                  + "\" is newer. You might want to rebuild this XRef DataBase.\n"
                    "Processing " + b + "\nRefused " + b + ": the file table is full\n");
}

} // namespace
