// vxr index: builds a database from source files on the command line, as the
// Add Files command does in the window.
//
// Exit status: 0 everything was recorded; 3 the database was written but
// something did not fit or a file could not be read; 1 nothing was written;
// 2 bad usage.
#include "tools/VxrCommands.h"

#include "platform/core/FileLock.h"
#include "platform/core/StatusText.h"
#include "scanner/ScanDriver.h"
#include "store/CXRefDatabase.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int EXIT_RECORDED = 0;
constexpr int EXIT_NOTHING_WRITTEN = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_WITH_LOSSES = 3;

const char USAGE[] =
    "usage: vxr index -o DB.vxr [--files-from LIST] [--append] [--progress] FILE...\n"
    "\n"
    "Scans the source files in the order given and writes the database DB.vxr.\n"
    "  -o DB.vxr          the database to write (replaced when it exists; never one\n"
    "                     of the files to scan)\n"
    "  --files-from LIST  also scan the files named in LIST, one path a line\n"
    "                     (after those on the command line; - reads standard input)\n"
    "  --append           add the files to the existing database DB.vxr (other\n"
    "                     writers of DB.vxr wait until it is saved)\n"
    "  --progress         show each file on standard error as it is scanned\n"
    "\n"
    "Exit status: 0 all recorded; 3 written, but something did not fit or a file\n"
    "could not be read (said on standard error); 1 nothing written; 2 bad usage.\n";

struct IndexOptions {
    std::string output;
    std::vector<std::string> files;
    std::string filesFrom;
    bool append = false;
    bool progress = false;
};

int UsageError(const char* what, const char* arg = nullptr)
{
    std::fprintf(stderr, "vxr index: %s%s\n%s", what, arg ? arg : "", USAGE);
    return EXIT_USAGE;
}

// Returns -1 when the options are good, otherwise the exit status.
int ParseOptions(int argc, char** argv, IndexOptions& options)
{
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            options.files.emplace_back(arg);
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return EXIT_RECORDED;
        } else if (arg == "-o" || arg == "--files-from") {
            if (i + 1 >= argc)
                return UsageError("missing value after ", argv[i]);
            (arg == "-o" ? options.output : options.filesFrom) = argv[++i];
        } else if (arg == "--append") {
            options.append = true;
        } else if (arg == "--progress") {
            options.progress = true;
        } else {
            return UsageError("unknown option ", argv[i]);
        }
    }
    if (options.output.empty())
        return UsageError("no database given (-o DB.vxr)");
    if (options.files.empty() && options.filesFrom.empty())
        return UsageError("no source files given");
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
    std::unique_ptr<CXRefDatabase> db = LoadDatabase("index", options.output); // says what is wrong
    if (!db)
        std::fprintf(stderr, "vxr index: %s is not a database that can be extended\n", options.output.c_str());
    return db;
}

/// The input that is the output file itself (the same file, however named),
/// or null. Scanning it would replace a source with the database.
const std::string* InputThatIsTheOutput(const IndexOptions& options)
{
    struct stat out;
    if (::stat(options.output.c_str(), &out) != 0)
        return nullptr; // a new file cannot be one of the inputs
    for (const std::string& path : options.files) {
        struct stat in;
        if (::stat(path.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            return &path;
    }
    return nullptr;
}

void ReportLosses(const CDropCounts& drops, std::size_t unreadable)
{
    struct Loss {
        std::uint32_t count;
        const char* what;
    };
    const Loss losses[] = {
        {drops.tokens, "occurrences of new identifiers (the token table was full)"},
        {drops.references, "references (a token's reference list was full)"},
        {drops.lineStarts, "line starts (a file's line list was full)"},
        {drops.files, "files (the file table was full)"},
        {drops.lines, "occurrences on lines past line 65536"},
    };
    for (const Loss& loss : losses)
        if (loss.count)
            std::fprintf(stderr, "vxr index: not recorded: %u %s\n", loss.count, loss.what);
    if (unreadable)
        std::fprintf(stderr, "vxr index: %zu file%s could not be opened\n", unreadable,
                     unreadable == 1 ? "" : "s");
}

} // namespace

int RunIndex(int argc, char** argv)
{
    IndexOptions options;
    if (int status = ParseOptions(argc, argv, options); status >= 0)
        return status;
    if (!options.filesFrom.empty() && !ReadFileList(options.filesFrom, options.files))
        return EXIT_NOTHING_WRITTEN;

    if (const std::string* input = InputThatIsTheOutput(options)) {
        std::fprintf(stderr, "vxr index: the database %s is also a file to scan (%s)\n", options.output.c_str(),
                     input->c_str());
        return EXIT_USAGE;
    }

    // --append reads, changes and writes the file: no other writer may come
    // between, or its update is lost.
    CFileLock lock;
    std::string error;
    if (options.append && !lock.Acquire(options.output, &error)) {
        std::fprintf(stderr, "vxr index: %s\n", error.c_str());
        return EXIT_NOTHING_WRITTEN;
    }
    std::unique_ptr<CXRefDatabase> db = OpenDatabase(options);
    if (!db)
        return EXIT_NOTHING_WRITTEN;
    db->MakeCurrent();
    g_pScanTarget = db.get();

    // What the driver tells the status line (a file it cannot open) goes to
    // standard error.
    StatusSink previous = SetStatusSink([](std::string_view text) {
        std::fprintf(stderr, "vxr index: %.*s\n", static_cast<int>(text.size()), text.data());
    });
    std::size_t unreadable = 0;
    for (const std::string& path : options.files) {
        if (options.progress)
            std::fprintf(stderr, "Processing %s\n", path.c_str());
        std::uint32_t refusedBefore = db->GetDropCounts().files;
        if (!ScanFile(path.c_str()) && db->GetDropCounts().files == refusedBefore)
            ++unreadable;
        if (options.progress && db->GetDropCounts().files != refusedBefore)
            std::fprintf(stderr, "Refused %s: the file table is full\n", path.c_str());
    }
    SetStatusSink(std::move(previous));
    g_pScanTarget = nullptr;

    if (!db->SaveToPath(options.output.c_str(), &error, &lock)) {
        std::fprintf(stderr, "vxr index: %s\n", error.c_str()); // names the file and the reason
        return EXIT_NOTHING_WRITTEN;
    }
    const CDropCounts& drops = db->GetDropCounts();
    ReportLosses(drops, unreadable);
    return drops.Total() || unreadable ? EXIT_WITH_LOSSES : EXIT_RECORDED;
}
