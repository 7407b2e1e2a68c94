// vxr index: builds a database from source files on the command line, as the
// Add Files command does in the window, scanning on every core. A classic
// database when everything fits one (or --format classic), a large one
// otherwise (or --format large).
//
// Exit status: 0 everything was recorded; 3 the database was written but
// something did not fit or a file could not be read; 1 nothing was written;
// 2 bad usage.
#include "tools/VxrCommands.h"

#include "tools/CommandLine.h"

#include "platform/core/FileLock.h"
#include "platform/core/ParallelFor.h"
#include "platform/core/StatusText.h"
#include "indexer/LargeIndexOutput.h"
#include "indexer/LargeIndexRuns.h"
#include "indexer/ParallelIndex.h"
#include "indexer/SourceFolders.h"
#include "scanner/Scanner.h"
#include "store/CCollection.h"
#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "store/CXRefDatabase.h"
#include "store/LargeCheckRecord.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <iostream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct IndexOptions {
    std::string output;
    std::vector<std::string> files;
    std::string filesFrom;
    std::vector<std::string> types; ///< for folders; empty: DefaultSourceTypes
    bool append = false;
    bool progress = false;
    enum class Format { Fitting, Classic, Large } format = Format::Fitting;
    unsigned threads = 0; ///< 0: one per core
    std::uint64_t memory = 0; ///< the bound of a large run's builder, in bytes (0: DefaultMemoryBound)
    CSourceInputs sources; ///< the files and folders given, for a large database to remember
};

/// SIZE as --memory takes it: a number of bytes, or of K, M or G (powers of
/// 1024); false for anything else, or for 0.
bool ParseMemorySize(const std::string& text, std::uint64_t& bytes)
{
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 12 || text.size() > digits + 1)
        return false;
    std::uint64_t scale = 1;
    if (text.size() > digits) {
        switch (text[digits] | 0x20) { // either case
        case 'k': scale = std::uint64_t{1} << 10; break;
        case 'm': scale = std::uint64_t{1} << 20; break;
        case 'g': scale = std::uint64_t{1} << 30; break;
        default: return false;
        }
    }
    bytes = std::stoull(text.substr(0, digits)) * scale;
    return bytes > 0;
}

// Returns -1 when the options are good, otherwise the exit status.
int ParseOptions(int argc, char** argv, IndexOptions& options)
{
    ParsedArgs parsed;
    if (int status = ParseCommandLine(INDEX_COMMAND, argc, argv, parsed); status >= 0)
        return status;
    options.files = parsed.args;
    options.output = parsed.Value("-o");
    options.filesFrom = parsed.Value("--files-from");
    options.types = parsed.Values("--type");
    options.append = parsed.Has("--append");
    options.progress = parsed.Has("--progress");
    // Remembered by a large database, so that update reads them alike.
    g_bHeadersAreCpp = options.sources.headersCpp = parsed.Has("--headers-cpp");
    if (parsed.Has("--format")) {
        const std::string format = parsed.Value("--format");
        if (format != "classic" && format != "large")
            return UsageError(INDEX_COMMAND, "--format takes classic or large, not " + format);
        options.format = format == "classic" ? IndexOptions::Format::Classic : IndexOptions::Format::Large;
    }
    if (parsed.Has("-j") && !ParseThreadCount(parsed.Value("-j"), options.threads))
        return UsageError(INDEX_COMMAND, "-j takes a number of threads from 1 to 1024");
    if (parsed.Has("--memory") && !ParseMemorySize(parsed.Value("--memory"), options.memory))
        return UsageError(INDEX_COMMAND, "--memory takes a size, such as 512M or 2G, not "
                                             + parsed.Value("--memory"));
    if (!options.memory)
        options.memory = DefaultMemoryBound();
    if (options.output.empty())
        return UsageError(INDEX_COMMAND, "no database given (-o DB.vxr)");
    if (options.files.empty() && options.filesFrom.empty())
        return UsageError(INDEX_COMMAND, "no source files given");
    if (options.append && options.format == IndexOptions::Format::Large)
        return UsageError(INDEX_COMMAND, "--append adds to a classic database only");
    return -1;
}

// Appends the paths listed in list (one a line, empty lines skipped).
bool ReadFileList(const std::string& list, std::vector<std::string>& files)
{
    std::ifstream file;
    std::istream* in = &std::cin;
    if (list != "-") {
        file.open(list);
        if (!file) {
            std::fprintf(stderr, "vxr index: cannot read the file list %s: %s\n", list.c_str(),
                         std::strerror(errno));
            return false;
        }
        in = &file;
    }
    for (std::string line; std::getline(*in, line);)
        if (!line.empty())
            files.push_back(line);
    if (in->bad()) {
        std::fprintf(stderr, "vxr index: error reading the file list %s\n", list.c_str());
        return false;
    }
    return true;
}

// The database to add to: a fresh one, or the existing file with --append.
std::unique_ptr<CXRefDatabase> OpenDatabase(const IndexOptions& options)
{
    if (!options.append)
        return std::make_unique<CXRefDatabase>();
    if (CLargeDatabase::IsLargeDatabaseFile(options.output.c_str())) {
        std::fprintf(stderr, "vxr index: %s is a large database; --append adds to a classic one only "
                             "(index all the files again)\n", options.output.c_str());
        return nullptr;
    }
    std::unique_ptr<CXRefDatabase> db = LoadDatabase("index", options.output); // says what is wrong
    if (!db)
        std::fprintf(stderr, "vxr index: %s is not a database that can be extended\n", options.output.c_str());
    return db;
}

/// The input that is the output file itself (the same file, however named),
/// or null. Scanning it would replace a source with the database. The files
/// are examined on every core (a large tree has tens of thousands).
const std::string* InputThatIsTheOutput(const IndexOptions& options, unsigned threads)
{
    struct stat out;
    if (::stat(options.output.c_str(), &out) != 0)
        return nullptr; // a new file cannot be one of the inputs
    const std::vector<std::string>& files = options.files;
    std::atomic<std::size_t> first{files.size()};
    constexpr std::size_t CHUNK = 1024;
    ParallelFor((files.size() + CHUNK - 1) / CHUNK, threads, [&](std::size_t c) {
        for (std::size_t k = c * CHUNK; k < std::min(files.size(), (c + 1) * CHUNK); ++k) {
            struct stat in;
            if (::stat(files[k].c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
                for (std::size_t seen = first.load(); k < seen && !first.compare_exchange_weak(seen, k);) {
                }
                return;
            }
        }
    });
    return first < files.size() ? &files[first] : nullptr;
}

void ReportLosses(const CIndexResult& result)
{
    for (const std::string& line : DescribeDrops(result.drops))
        std::fprintf(stderr, "vxr index: not recorded: %s\n", line.c_str());
    if (std::size_t unreadable = result.unopened.size())
        std::fprintf(stderr, "vxr index: %zu file%s could not be opened\n", unreadable,
                     unreadable == 1 ? "" : "s");
}

/// The classic limit that the first drop met, in words.
const char* LimitMet(const CDropCounts& drops)
{
    if (drops.tokens)
        return "more than 8000 names";
    if (drops.files)
        return "more than 8000 files, or a path longer than 4095 bytes";
    if (drops.references)
        return "a name with more than 8000 references";
    if (drops.lineStarts)
        return "a file with more than 8000 lines";
    return "a reference on a line past 65536";
}

/// The one line of progress a terminal shows, rewritten in place; nothing
/// when standard error is not a terminal or --progress lists the files.
class ProgressLine {
public:
    explicit ProgressLine(bool wanted) : m_bShown(wanted && ::isatty(STDERR_FILENO)) {}
    ~ProgressLine() { Clear(); }
    CIndexTicker Ticker()
    {
        if (!m_bShown)
            return {};
        return [](std::size_t done, std::size_t files, std::uint64_t bytes) {
            std::fprintf(stderr, "\r\033[Kvxr index: %zu of %zu files scanned (%.1f MB)", done, files,
                         static_cast<double>(bytes) / 1e6);
            std::fflush(stderr);
        };
    }
    /// Shows text in the line's place.
    void Say(const std::string& text)
    {
        if (m_bShown) {
            std::fprintf(stderr, "\r\033[Kvxr index: %s", text.c_str());
            std::fflush(stderr);
        }
    }
    /// Ends the line, so that messages start on a line of their own.
    void Clear()
    {
        if (m_bShown)
            std::fputs("\r\033[K", stderr);
    }

private:
    bool m_bShown;
};

/// With --progress, each file on standard error as a scanning thread starts it.
std::function<void(const std::string&)> ProcessingLines(const IndexOptions& options, std::mutex& printLock)
{
    if (!options.progress)
        return {};
    return [&printLock](const std::string& path) {
        std::lock_guard guard(printLock);
        std::fprintf(stderr, "Processing %s\n", path.c_str());
    };
}

/// With TESSALY_PHASE_TIMES set, each phase's wall time on standard error
/// when it ends (for bench/: the split of a run).
class PhaseTimes {
public:
    PhaseTimes() : m_bShown(std::getenv("TESSALY_PHASE_TIMES") != nullptr) {}
    void Ended(const char* phase)
    {
        const auto now = std::chrono::steady_clock::now();
        if (m_bShown)
            std::fprintf(stderr, "vxr index: phase %s %.3f s\n", phase,
                         std::chrono::duration<double>(now - m_last).count());
        m_last = now;
    }

private:
    bool m_bShown;
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};
PhaseTimes g_phases;

/// Says what a written large database lacks; the exit status.
int ReportLargeLosses(const CLargeIndexResult& result, std::uint64_t lost)
{
    if (lost)
        std::fprintf(stderr, "vxr index: not recorded: %llu occurrences or line starts past 2^32\n",
                     static_cast<unsigned long long>(lost));
    if (std::size_t unreadable = result.unopened.size())
        std::fprintf(stderr, "vxr index: %zu file%s could not be opened\n", unreadable,
                     unreadable == 1 ? "" : "s");
    return lost || !result.unopened.empty() ? EXIT_WITH_LOSSES : EXIT_OK;
}

/// Merges what builder holds and writes it as the large database.
int WriteLarge(const IndexOptions& options, unsigned threads, CLargeBuilder& builder,
               const CLargeIndexResult& result, ProgressLine& line)
{
    CLargeOutputSteps steps;
    steps.sources = &options.sources;
    steps.exitAfter = true; // vxr index ends after it
    steps.beginning = [&](CLargeOutputSteps::Step step) {
        if (step == CLargeOutputSteps::Writing)
            g_phases.Ended("merging");
        line.Say(step == CLargeOutputSteps::Merging
                     ? "merging the names and references of " + std::to_string(options.files.size()) + " files"
                     : "writing " + options.output);
        return true;
    };
    std::string warning; // a hard link broken to write it
    steps.save = [&](const CLargeFileWrite& bytes, std::string& error) {
        return SaveLargeFile(options.output.c_str(), bytes, &error, nullptr, &warning);
    };
    const CLargeOutput output = FinishLargeIndex(builder, threads, steps);
    line.Clear();
    if (!warning.empty())
        std::fprintf(stderr, "vxr index: %s\n", Printable(warning).c_str());
    for (const std::string& path : result.unopened)
        std::fprintf(stderr, "vxr index: Unable to open input file %s\n", path.c_str());
    if (!output.written) {
        std::fprintf(stderr, "vxr index: %s\n", output.error.c_str()); // names the file and the reason
        return EXIT_FAILED;
    }
    RecordWrittenDatabase(options.output, CLargeDatabase::PART_ALL);
    return ReportLargeLosses(result, output.lost);
}

/// The folder a file is written in, for temporary files beside it.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

/// Merges the runs, in file order, into the output in one streaming pass
/// (the sections written as they are made), so that memory holds about the
/// runs' names, whatever the size of the database.
int MergeRuns(const IndexOptions& options, unsigned threads, const CLargeRuns& runs, ProgressLine& line)
{
    line.Say("merging " + std::to_string(runs.runs.size()) + " runs into " + options.output);
    if (options.progress)
        std::fprintf(stderr, "Merging %zu runs\n", runs.runs.size());
    std::string error, warning; // warning: a hard link broken to write it
    const auto write = [&](std::FILE* stream, std::string& why) {
        return runs.WriteMerged(stream, options.sources, threads, why);
    };
    const bool saved = SaveLargeFile(options.output.c_str(), write, &error, nullptr, &warning);
    line.Clear();
    if (!saved) {
        std::fprintf(stderr, "vxr index: %s\n", error.c_str()); // names the file and the reason
        return EXIT_FAILED;
    }
    RecordWrittenDatabase(options.output, CLargeDatabase::PART_ALL);
    if (!warning.empty())
        std::fprintf(stderr, "vxr index: %s\n", Printable(warning).c_str());
    for (const std::string& path : runs.result.unopened)
        std::fprintf(stderr, "vxr index: Unable to open input file %s\n", path.c_str());
    return ReportLargeLosses(runs.result, runs.lost);
}

/// Indexes the files in runs, in file order, each until the builder's memory
/// reaches the bound: one run is written as it is; several are written to
/// temporary files beside the output and merged. Either way the database
/// is, byte for byte, what one unbounded run makes.
int IndexLarge(const IndexOptions& options, unsigned threads)
{
    ProgressLine line(!options.progress);
    std::mutex printLock;
    CLargeRunsJob job;
    job.threads = threads;
    job.memory = options.memory;
    job.temporaryDir = FolderOf(options.output);
    job.ticker = line.Ticker();
    job.starting = ProcessingLines(options, printLock);
    CLargeRuns runs = IndexInRuns(options.files, job);
    g_phases.Ended("scanning");
    if (!runs.error.empty()) {
        line.Clear();
        std::fprintf(stderr, "vxr index: %s (nothing written)\n", runs.error.c_str());
        return EXIT_FAILED;
    }
    if (runs.whole) {
        const int status = WriteLarge(options, threads, *runs.whole, runs.result, line);
        g_phases.Ended("writing");
        KeepUntilExit(std::move(runs.whole)); // what it still holds goes with the process
        return status;
    }
    const int status = MergeRuns(options, threads, runs, line);
    g_phases.Ended("merging");
    return status;
}

/// Saves the classic database and says what it lost.
int WriteClassic(const IndexOptions& options, CXRefDatabase& db, const CIndexResult& result,
                 const CFileLock* held = nullptr)
{
    std::string error;
    if (!db.SaveToPath(options.output.c_str(), &error, held)) {
        std::fprintf(stderr, "vxr index: %s\n", error.c_str()); // names the file and the reason
        return EXIT_FAILED;
    }
    ReportLosses(result);
    return result.LostAnything() ? EXIT_WITH_LOSSES : EXIT_OK;
}

/// No kind asked for: the files are scanned once into both kinds, and the
/// classic database is written when it holds everything, the large one
/// otherwise.
int IndexFitting(const IndexOptions& options, unsigned threads)
{
    auto db = std::make_unique<CXRefDatabase>();
    // What the classic recording tells the status line (a file it cannot
    // open) waits until it is known which kind is written (the large one
    // tells its own).
    std::vector<std::string> told;
    StatusSink previous = SetStatusSink([&](std::string_view text) { told.emplace_back(text); });
    ProgressLine line(!options.progress);
    CLargeBuilder builder(options.files.size());
    std::mutex printLock;
    CEitherIndexResult result =
        IndexFilesEither(*db, builder, options.files, threads, line.Ticker(), ProcessingLines(options, printLock));
    SetStatusSink(std::move(previous));
    if (!result.fits) {
        db.reset();
        line.Clear();
        std::fprintf(stderr, "vxr index: the files do not fit a classic database (%s): writing a large database\n",
                     LimitMet(result.classic.drops));
        return WriteLarge(options, threads, builder, result.large, line);
    }
    line.Clear();
    for (const std::string& text : told)
        std::fprintf(stderr, "vxr index: %s\n", text.c_str());
    return WriteClassic(options, *db, result.classic);
}

/// Makes every relative path absolute against the working directory, as the
/// Add Files dialog gives them, so that the database works from anywhere.
/// "." components go; ".." stay, since a symbolic link before one may lead
/// elsewhere than the text suggests.
bool MakeAbsolute(std::vector<std::string>& paths)
{
    for (std::string& path : paths) {
        if (!path.empty() && path[0] == '/')
            continue;
        std::error_code ec;
        std::filesystem::path full = std::filesystem::absolute(path, ec);
        if (ec) {
            std::fprintf(stderr, "vxr index: cannot tell where %s is: %s\n", path.c_str(), ec.message().c_str());
            return false;
        }
        std::filesystem::path kept;
        for (const std::filesystem::path& part : full)
            if (part != "." && !part.empty())
                kept /= part;
        path = kept.string();
    }
    return true;
}

/// Replaces every folder among the paths by the source files below it, and
/// records in sources what was given.
bool ExpandFolders(const IndexOptions& options, std::vector<std::string>& paths, CSourceInputs& sources)
{
    const std::vector<std::string>& types = options.types.empty() ? DefaultSourceTypes() : options.types;
    sources.types = types;
    std::vector<std::string> files;
    std::vector<bool> typeMatched(types.size(), false);
    for (std::string& path : paths) {
        struct stat info;
        if (::stat(path.c_str(), &info) != 0) {
            // A typo must not give a database of a phantom file.
            std::fprintf(stderr, "vxr index: %s: %s (nothing written)\n", Printable(path).c_str(), std::strerror(errno));
            return false;
        }
        const bool folder = S_ISDIR(info.st_mode);
        sources.inputs.push_back({folder, path});
        if (!folder) {
            files.push_back(std::move(path));
            continue;
        }
        std::string error;
        const std::size_t before = files.size();
        std::string note;
        if (!ListSourceFiles(path, types, files, &error, NameCase::Exact, true, &note)) {
            std::fprintf(stderr, "vxr index: %s\n", error.c_str());
            return false;
        }
        if (!note.empty())
            std::fprintf(stderr, "vxr index: %s\n", Printable(note).c_str());
        for (std::size_t f = before; f < files.size(); ++f) {
            const std::string name = files[f].substr(files[f].rfind('/') + 1);
            for (std::size_t t = 0; t < types.size(); ++t)
                typeMatched[t] = typeMatched[t] || ::fnmatch(types[t].c_str(), name.c_str(), 0) == 0;
        }
        if (files.size() == before)
            std::fprintf(stderr, "vxr index: no file below %s is of the types asked for\n", Printable(path).c_str());
    }
    if (sources.HasFolders() && !options.types.empty())
        for (std::size_t t = 0; t < types.size(); ++t)
            if (!typeMatched[t])
                std::fprintf(stderr, "vxr index: --type %s matches no file (a type is a pattern such as \"*.c\")\n",
                             Printable(types[t]).c_str());
    if (files.empty()) {
        std::fprintf(stderr, "vxr index: no source files to index (nothing written)\n");
        return false;
    }
    paths = std::move(files);
    return true;
}

} // namespace

const CommandSpec INDEX_COMMAND = {
    "index",
    {"-o DB.vxr [--files-from LIST] [--append] [--format F] [-j N] [--memory SIZE] [--progress] [--type PATTERN]... [--headers-cpp] "
     "FILE|DIR..."},
    "-o DB.vxr FILE...",
    "scan source files into a database (classic, or large\nwhen they do not fit a classic one)",
    "Scans the source files in the order given and writes the database DB.vxr,\n"
    "which names them by absolute paths (relative ones are taken from here): a\n"
    "classic database when everything fits one, a large database otherwise.\n"
    "A folder stands for every source file below it (in path order): inside a Git\n"
    "work tree, what Git ignores is left out; outside one, hidden folders are.\n",
    {
        {'o', nullptr, "DB.vxr", "the database to write (replaced when it exists; never one\nof the files to scan)"},
        {0, "files-from", "LIST", "also scan the files named in LIST, one path a line\n"
                                  "(after those on the command line; - reads standard input)"},
        {0, "append", nullptr, "add the files to the existing classic database DB.vxr\n"
                               "(other writers of DB.vxr wait until it is saved)"},
        {0, "format", "F", "classic or large: write that kind, whatever fits"},
        {'j', nullptr, "N", "scan on N threads (default: one per core)"},
        {0, "memory", "SIZE", "index a large database in runs of about SIZE bytes\n"
                              "(K, M or G; default: a quarter of the memory), kept in\n"
                              "temporary files beside DB.vxr and merged at the end\n"
                              "(the same database as one run)"},
        {0, "type", "PATTERN", "the files a folder gives (repeatable; default *.c *.h *.cc\n"
                               "*.cpp *.cxx *.hh *.hpp *.hxx *.inl *.ipp)"},
        {0, "progress", nullptr, "show each file on standard error as it is scanned\n"
                                 "(without it, a terminal shows one line of progress)"},
        {0, "headers-cpp", nullptr, "read .h files as C++ (C++ keywords, raw strings); without\n"
                                    "it they are C, so that no C name is lost; the database\n"
                                    "(then a large one) remembers it for update"},
    },
    "Exit status: 0 all recorded; 3 written, but something did not fit or a file\n"
    "could not be read (said on standard error); 1 nothing written; 2 bad usage.\n",
    0,
    SIZE_MAX,
};

int RunIndex(int argc, char** argv)
{
    IndexOptions options;
    if (int status = ParseOptions(argc, argv, options); status >= 0)
        return status;
    if (!options.filesFrom.empty() && !ReadFileList(options.filesFrom, options.files))
        return EXIT_FAILED;
    if (!MakeAbsolute(options.files) || !ExpandFolders(options, options.files, options.sources))
        return EXIT_FAILED;

    const unsigned threads = options.threads ? options.threads : DefaultThreadCount();
    g_phases.Ended("listing");
    const std::string* input = InputThatIsTheOutput(options, threads);
    g_phases.Ended("checking the inputs");
    if (input) {
        std::fprintf(stderr, "vxr index: the database %s is also a file to scan (%s)\n", options.output.c_str(),
                     input->c_str());
        return EXIT_USAGE;
    }
    if (options.format == IndexOptions::Format::Large)
        return IndexLarge(options, threads);
    // A folder is remembered, so that update finds what was added to it and
    // drops what left it, and so is how headers were read: only a large
    // database remembers them.
    if (options.format == IndexOptions::Format::Fitting && !options.append
        && (options.sources.HasFolders() || options.sources.headersCpp))
        return IndexLarge(options, threads);
    // More files than a classic database holds: only a large one can be
    // written, and it is indexed in bounded memory (trying both kinds at
    // once keeps one builder for the whole tree).
    if (options.format == IndexOptions::Format::Fitting && !options.append
        && options.files.size() > static_cast<std::size_t>(MAX_COLLECTION)) {
        std::fprintf(stderr, "vxr index: the files do not fit a classic database (%s): writing a large database\n",
                     LimitMet(CDropCounts{.files = 1}));
        return IndexLarge(options, threads);
    }
    if (options.format == IndexOptions::Format::Fitting && !options.append)
        return IndexFitting(options, threads);

    // --append reads, changes and writes the file: no other writer may come
    // between, or its update is lost.
    CFileLock lock;
    std::string error;
    if (options.append && !lock.Acquire(options.output, &error)) {
        std::fprintf(stderr, "vxr index: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    std::unique_ptr<CXRefDatabase> db = OpenDatabase(options);
    if (!db)
        return EXIT_FAILED;

    // What the indexer tells the status line (a file it cannot open) goes to
    // standard error.
    StatusSink previous = SetStatusSink([&](std::string_view text) {
        std::fprintf(stderr, "vxr index: %.*s\n", static_cast<int>(text.size()), text.data());
    });
    CIndexProgress progress;
    if (options.progress) {
        progress.starting = [](const std::string& path) { std::fprintf(stderr, "Processing %s\n", path.c_str()); };
        progress.finished = [](const std::string& path, FileOutcome outcome) {
            if (outcome == FileOutcome::Refused)
                std::fprintf(stderr, "Refused %s: the file table is full\n", path.c_str());
        };
    }
    CIndexResult result;
    {
        ProgressLine line(!options.progress);
        result = IndexFilesInOrder(*db, options.files, threads, progress, line.Ticker());
    }
    SetStatusSink(std::move(previous));
    return WriteClassic(options, *db, result, &lock);
}
