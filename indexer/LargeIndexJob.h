// Indexing a list of files into a new large database that the caller holds
// open (what the window does when a classic database cannot hold the files):
// the files scanned on every core, the names merged, the database written to
// a temporary file and mapped from it. The temporary file has no name once
// it is mapped, so nothing is left behind however the program ends; saving
// the database writes the mapped bytes where the user says. A tree whose
// scans outgrow the memory bound is indexed in runs, as vxr index does.
#pragma once

#include "store/CLargeDatabase.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// How far a job has got.
struct CLargeIndexStatus {
    enum Phase { Scanning, Merging, Writing } phase = Scanning;
    std::size_t filesDone = 0; ///< while scanning; files when it is over
    std::size_t files = 0;
};
/// Called on the calling thread: about ten times a second while scanning,
/// and as each later phase begins. Returns false to cancel the job.
using CLargeIndexMonitor = std::function<bool(const CLargeIndexStatus& status)>;

struct CLargeIndexJob {
    std::vector<std::string> paths; ///< in their order: file f is paths[f]
    unsigned threads = 0;           ///< 0: every core
    std::string temporaryDir;       ///< where the file is written; empty: the system's
    /// The bound of the scans' memory in bytes (0: DefaultMemoryBound): past
    /// it the files are indexed in runs written beside the file and merged
    /// into it, the same database in less memory.
    std::uint64_t memory = 0;
    CLargeIndexMonitor monitor;     ///< may be empty
};

struct CLargeIndexOutcome {
    /// The new database; null when the job was cancelled or failed.
    std::unique_ptr<CLargeDatabase> database;
    bool cancelled = false;
    std::string error;                 ///< why it failed, in one sentence
    std::vector<std::string> unopened; ///< files that could not be opened or read, in order
    std::uint64_t lost = 0;            ///< occurrences or line starts past what the format holds (2^32)
};

CLargeIndexOutcome IndexIntoLargeDatabase(const CLargeIndexJob& job);
