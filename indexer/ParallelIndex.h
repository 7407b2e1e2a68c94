// Indexing on every core: files are read and scanned on several threads,
// each with its own CScanner, and recorded so that the result depends only
// on the files and their order:
//   - into a classic database, in file order (an ordered merge: at most a
//     window of scans waits for its turn), so that what its limits drop is
//     what one thread would drop;
//   - into a large database's builder, as each scan ends (the builder's
//     merge puts everything in order);
//   - into both from the one scan of each file, when the kind is chosen by
//     what fits: the classic recording is given up at its first loss.
#pragma once

#include "indexer/IndexFiles.h"
#include "store/CLargeBuilder.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// How far a run has got, for a progress display: called on the calling
/// thread, about ten times a second, and once at the end.
using CIndexTicker = std::function<void(std::size_t filesDone, std::size_t files, std::uint64_t bytesDone)>;

/// IndexFiles (indexer/IndexFiles.h) on threads threads: the same database,
/// byte for byte, as one thread gives.
CIndexResult IndexFilesInOrder(CXRefDatabase& db, const std::vector<std::string>& paths, unsigned threads,
                               const CIndexProgress& progress = {}, const CIndexTicker& ticker = {});

/// What a large run could not do: files that could not be opened or read to
/// their end (their entries stay, with what was read), in file order.
struct CLargeIndexResult {
    std::vector<std::string> unopened;
    std::uint64_t bytes = 0; ///< bytes scanned
    bool stopped = false;    ///< stop was set, or the memory bound met, before every file was scanned
    std::size_t scanned = 0; ///< files scanned: always the first ones, paths[0 .. scanned - 1]
};
/// Scans paths on threads threads into builder, which was made for
/// paths.size () files; file f is paths[f]. starting, when given, is called
/// on the scanning thread before each file (in no fixed order). A thread
/// takes a few neighbouring files at a time while the builder is below half
/// the memory bound. Once *stop is set (by the ticker, say), no further
/// files are taken and the run ends when those taken are done;
/// the builder is then incomplete. So it
/// is, the same way, once the builder's MemoryUse reaches memoryBound (0:
/// no bound): the file that reached it and those under way are recorded,
/// and CLargeBuilder::KeepFirst(scanned) makes it a builder of those alone.
CLargeIndexResult IndexFilesLarge(CLargeBuilder& builder, const std::vector<std::string>& paths, unsigned threads,
                                  const CIndexTicker& ticker = {},
                                  const std::function<void(const std::string& path)>& starting = {},
                                  const std::atomic<bool>* stop = nullptr, std::uint64_t memoryBound = 0);

/// Both of the above from one scan of each file: every file goes into
/// builder, and into db in file order until the first file that loses
/// anything to a classic limit (what db holds then is of no use). When
/// fits, db is byte for byte what IndexFilesInOrder makes of the same files
/// and builder can be thrown away; otherwise builder holds everything, as
/// IndexFilesLarge makes it. starting is called as IndexFilesLarge calls it.
struct CEitherIndexResult {
    bool fits = false;
    CIndexResult classic; ///< up to and with the first file that lost anything
    CLargeIndexResult large;
};
CEitherIndexResult IndexFilesEither(CXRefDatabase& db, CLargeBuilder& builder, const std::vector<std::string>& paths,
                                    unsigned threads, const CIndexTicker& ticker = {},
                                    const std::function<void(const std::string& path)>& starting = {});
