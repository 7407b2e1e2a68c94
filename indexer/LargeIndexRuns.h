// Indexing into a large database in bounded memory: the files are scanned
// in runs, each until the builder's memory reaches the bound, and each run
// but a lone one is written to a temporary file beside the output, its pages
// given back; the runs are then merged into the output in one streaming pass
// (store/LargeStreamMerge.h). What vxr index and the window's large indexing
// share, so that both stay within the bound to the end.
#pragma once

#include "indexer/ParallelIndex.h"
#include "store/CLargeBuilder.h"
#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "store/CSourceInputs.h"
#include "store/LargeTemporary.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// The bound when none is given: a quarter of the machine's memory (at
/// least 64 MiB), so that a tree the size of the kernel indexes anywhere
/// without swapping.
std::uint64_t DefaultMemoryBound();

struct CLargeRunsJob {
    unsigned threads = 1;
    std::uint64_t memory = 0;      ///< the bound of a run's builder in bytes (0: none)
    std::string temporaryDir;      ///< where the runs are written (empty: the system's temporary folder)
    CIndexTicker ticker;           ///< over all the files
    std::function<void(const std::string& path)> starting; ///< as IndexFilesLarge calls it
    const std::atomic<bool>* stop = nullptr;               ///< set: no further file is begun
};

/// The scans, as runs or as one builder.
struct CLargeRuns {
    /// Everything fitted in one run: the builder of all the files, not
    /// written (null otherwise).
    std::unique_ptr<CLargeBuilder> whole;
    std::vector<std::unique_ptr<CLargeTemporary>> files;
    std::vector<std::unique_ptr<CLargeDatabase>> runs; ///< in file order, mapped from files
    CLargeIndexResult result;                           ///< over all the files (stopped: by stop)
    std::uint64_t lost = 0;                             ///< what the runs' format could not hold
    std::string error;                                  ///< why a run could not be written (then nothing more is done)

    /// Writes the runs merged to stream (the writing of CLargeTemporary::Map
    /// or SaveLargeFile).
    bool WriteMerged(std::FILE* stream, const CSourceInputs& sources, unsigned threads, std::string& why) const;
};

CLargeRuns IndexInRuns(const std::vector<std::string>& paths, const CLargeRunsJob& job);
