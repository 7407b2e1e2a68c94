// vxr update: brings a database of either kind up to date with its files
// (indexer/Refresh.h), under the writers' lock, saved safely. Nothing is
// written when nothing changed.
//
// Exit status: 0 up to date; 3 written, but a file could not be read; 1 the
// database could not be read or written; 2 bad usage.
#include "tools/VxrCommands.h"

#include "tools/CommandLine.h"

#include "platform/core/FileLock.h"
#include "platform/core/ParallelFor.h"
#include "indexer/Refresh.h"
#include "scanner/Scanner.h"
#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "store/LargeParts.h"
#include "store/CXRefDatabase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void Report(const CRefreshResult& result, bool verbose)
{
    if (verbose) {
        for (const std::string& path : result.changed)
            std::fprintf(stderr, "vxr update: changed %s\n", Printable(path).c_str());
        for (const std::string& path : result.added)
            std::fprintf(stderr, "vxr update: added %s\n", Printable(path).c_str());
        for (const std::string& path : result.gone)
            std::fprintf(stderr, "vxr update: gone %s\n", Printable(path).c_str());
    }
    for (const std::string& note : result.notes)
        std::fprintf(stderr, "vxr update: %s\n", Printable(note).c_str());
    for (const std::string& path : result.unopened)
        std::fprintf(stderr, "vxr update: Unable to open input file %s\n", Printable(path).c_str());
    std::fprintf(stderr, "vxr update: %zu changed, %zu added, %zu gone\n", result.changed.size(), result.added.size(),
                 result.gone.size());
}

/// The large database at path brought up to date by one segment of what
/// changed (store/LargeParts.h): its files are told by the base's file
/// table and the segments, which is all that is read; the base is never
/// written. Past the share of segments that calls for it, the database is
/// compacted afterwards.
bool UpdateLarge(const std::string& path, unsigned threads, const CFileLock& lock, CRefreshResult& result)
{
    std::string error;
    // Files scanned again are read as the index read them (a flag no
    // segment changes, so the base's is the database's; a damaged base is
    // the refresh's to report).
    std::string unread;
    if (const std::unique_ptr<CLargeDatabase> base
        = CLargeDatabase::Open(path.c_str(), unread, CLargeDatabase::Scope::FileTable))
        g_bHeadersAreCpp = base->GetSources().headersCpp;
    bool compact = false;
    if (!RefreshLargeBySegment(path, lock, threads, result, error, &compact)) {
        if (error.empty())
            return true; // nothing changed
        if (!result.error.empty())
            std::fprintf(stderr, "vxr update: %s (nothing written)\n", Printable(error).c_str());
        else
            std::fprintf(stderr, "vxr update: %s: %s\n", Printable(path).c_str(), Printable(error).c_str());
        return false;
    }
    // The segment is written: the database is up to date, if not compacted.
    if (compact && !CompactLargeDatabase(path, lock, threads, error))
        std::fprintf(stderr, "vxr update: cannot compact: %s\n", error.c_str());
    return true;
}

} // namespace

const CommandSpec UPDATE_COMMAND = {
    "update",
    {"[-j N] [-v] DB.vxr"},
    "DB.vxr",
    "scan again what changed, drop what is gone",
    "Scans again every file of DB.vxr whose size or modification time changed\n"
    "since it was recorded, and drops what was recorded for files that are gone,\n"
    "so that DB.vxr is what indexing its files afresh would give. A large\n"
    "database built from folders lists them again: new files are added, removed\n"
    "ones dropped; the scans of unchanged files are kept, and what changed is\n"
    "written as a segment beside it (DB.vxr.d), compacted into DB.vxr past 16\n"
    "segments or a tenth of its size. A classic\n"
    "database keeps whole seconds and no sizes: an edit saved in the second the\n"
    "file was scanned goes unseen there. Other writers of DB.vxr wait.\n",
    {
        {'j', nullptr, "N", "scan on N threads (default: one per core)"},
        {'v', nullptr, nullptr, "name each changed, added and gone file on standard error"},
    },
    "Exit status: 0 up to date; 3 written, but a file could not be read;\n"
    "1 not written; 2 bad usage.\n",
    1,
    1,
    "no database given",
};

int RunUpdate(int argc, char** argv)
{
    ParsedArgs parsed;
    if (int status = ParseCommandLine(UPDATE_COMMAND, argc, argv, parsed); status >= 0)
        return status;
    const std::string path = parsed.args[0];
    const bool verbose = parsed.Has("-v");
    unsigned threads = 0;
    if (parsed.Has("-j") && !ParseThreadCount(parsed.Value("-j"), threads))
        return UsageError(UPDATE_COMMAND, "-j takes a number of threads from 1 to 1024");
    if (!threads)
        threads = DefaultThreadCount();

    // Read, refresh and write under one lock: no other writer may come
    // between, or its update is lost.
    CFileLock lock;
    std::string error;
    if (!lock.Acquire(path, &error)) {
        std::fprintf(stderr, "vxr update: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    CRefreshResult result;
    if (CLargeDatabase::IsLargeDatabaseFile(path.c_str())) {
        if (!UpdateLarge(path, threads, lock, result))
            return EXIT_FAILED;
    } else {
        COpenedDatabase opened;
        if (!OpenAnyDatabase("update", path, opened, false)) // what is newer, it scans again
            return EXIT_FAILED;
        std::unique_ptr<CXRefDatabase> fresh = RefreshClassic(*opened.classic, threads, result);
        if (fresh && !fresh->SaveToPath(path.c_str(), &error, &lock)) {
            std::fprintf(stderr, "vxr update: %s\n", error.c_str()); // names the file and the reason
            return EXIT_FAILED;
        }
    }
    Report(result, verbose);
    return result.unopened.empty() ? EXIT_OK : EXIT_WITH_LOSSES;
}

const CommandSpec COMPACT_COMMAND = {
    "compact",
    {"[-j N] DB.vxr"},
    "DB.vxr",
    "merge a large database's segments into it",
    "Merges the segments of the large database DB.vxr (written by vxr update\n"
    "and the window's Refresh into DB.vxr.d) into a new DB.vxr, the same bytes\n"
    "as indexing its files afresh, and removes them. Other writers wait;\n"
    "readers keep what they have open.\n",
    {
        {'j', nullptr, "N", "merge on N threads (default: one per core)"},
    },
    "Exit status: 0 compacted, or nothing to compact; 1 not written; 2 bad usage.\n",
    1,
    1,
    "no database given",
};

int RunCompact(int argc, char** argv)
{
    ParsedArgs parsed;
    if (int status = ParseCommandLine(COMPACT_COMMAND, argc, argv, parsed); status >= 0)
        return status;
    const std::string path = parsed.args[0];
    unsigned threads = 0;
    if (parsed.Has("-j") && !ParseThreadCount(parsed.Value("-j"), threads))
        return UsageError(COMPACT_COMMAND, "-j takes a number of threads from 1 to 1024");
    if (!threads)
        threads = DefaultThreadCount();
    CFileLock lock;
    std::string error;
    if (!lock.Acquire(path, &error)) {
        std::fprintf(stderr, "vxr compact: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    if (!CLargeDatabase::IsLargeDatabaseFile(path.c_str())) {
        std::fprintf(stderr, "vxr compact: %s is not a large database\n", Printable(path).c_str());
        return EXIT_FAILED;
    }
    if (!CompactLargeDatabase(path, lock, threads, error)) {
        std::fprintf(stderr, "vxr compact: %s: %s\n", Printable(path).c_str(), Printable(error).c_str());
        return EXIT_FAILED;
    }
    return EXIT_OK;
}
