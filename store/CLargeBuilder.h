// Builds the content of a large database from the scans of many files,
// recorded from several threads at once, and merges it so that the result
// depends only on the files and their order, never on the threads:
//
//   1. RecordFile (any thread, each file once): the file's names are
//      interned in a shared dictionary (sharded by hash, one lock a shard;
//      each name once per file), and its occurrences kept as
//      (provisional name id, line), 8 bytes each.
//   2. Finish: the dictionary is sorted (sampled into ranges, each range
//      sorted on its own thread); every file's occurrences are renumbered to
//      the names' sorted positions and sorted; the positions are cut into
//      ranges of about equal numbers of references, and each range collects
//      its references from every file in file order and encodes them.
//
// Memory: 8 bytes an occurrence, the texts of the distinct names once, and
// 4 bytes a line start, until Finish hands them to the writer.
#pragma once

#include "store/CLargeWriter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// What Finish could not record (nothing, on any sane input).
struct CLargeBuildDrops {
    std::uint64_t lines = 0;      ///< occurrences on a line at or above 2^32
    std::uint64_t lineStarts = 0; ///< line starts at or above 4 GiB into a file
    std::uint64_t names = 0;      ///< occurrences of names longer than the format holds
};

class CLargeBuilder {
public:
    /// Room for fileCount files, recorded under their positions 0 .. fileCount - 1.
    explicit CLargeBuilder(std::size_t fileCount);
    ~CLargeBuilder();

    struct Occurrence {
        std::string_view text;
        std::uint64_t line;
    };
    /// Records file f (once; threads may record different files at once).
    void RecordFile(std::uint32_t f, std::string path, std::uint64_t size, std::int64_t modifiedNs,
                    const std::uint64_t* lineStarts, std::size_t lineStartCount, const Occurrence* occurrences,
                    std::size_t occurrenceCount);

    /// Merges everything into writer (which must be empty) on threads threads.
    void Finish(CLargeWriter& writer, unsigned threads);
    CLargeBuildDrops GetDrops() const;

private:
    struct Dictionary;
    struct File {
        std::string path;
        std::uint64_t size = 0;
        std::int64_t modifiedNs = 0;
        std::vector<std::uint32_t> lineStarts;
        std::vector<std::uint64_t> occurrences; ///< name id << 32 | line; name positions after Finish's renumbering
    };

    std::vector<File> m_files;
    std::unique_ptr<Dictionary> m_pDictionary;
    std::atomic<std::uint64_t> m_droppedLines{0}, m_droppedLineStarts{0}, m_droppedNames{0};
};
