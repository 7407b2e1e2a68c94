// Builds the content of a large database from the scans of many files,
// recorded from several threads at once, and merges it so that the result
// depends only on the files and their order, never on the threads:
//
//   1. RecordFile (any thread, each file once): the file's distinct names
//      are numbered in a table of the file's own, each interned once in a
//      shared dictionary (sharded by hash, one lock a shard), and its
//      occurrences kept as (the file's number of the name, line), 8 bytes
//      each, in the order they come.
//   2. Finish: the dictionary is sorted (sampled into ranges, each range
//      sorted on its own thread); every file's occurrences are renumbered to
//      the names' sorted positions and put in their order (a counting sort
//      by the file's names ranked, which keeps the lines in order); the
//      positions are cut into ranges of about equal numbers of references,
//      and where each range begins is noted in every file; the names' texts
//      are laid out as the file holds them and the dictionary freed; each
//      range collects its references from every file in file order and
//      encodes them. The writer takes the pieces over without copying them;
//      or (FinishTo) every section goes to the file as it is made: the
//      files, paths and line starts while the names are merged, each range's
//      records, texts and references as soon as the ranges before it are out.
//
// Memory: 8 bytes an occurrence (13 in a file with definitions or
// functions), 4 a distinct name of a file, the texts of the distinct names
// once, and the line starts as
// the database holds them (a byte or so each), until Finish hands them to
// the writer.
#pragma once

#include "store/CBrowsableDatabase.h"
#include "store/CLargeWriter.h"
#include "store/CNameInterner.h"
#include "store/CSourceInputs.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CLargeStreamWriter;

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
        std::uint8_t kind = REF_USE;  ///< a RefKind
        std::uint8_t defKind = 0;     ///< what a definition defines (scanner/CClassifier.h's DefKind)
        /// The index, among the file's occurrences, of the enclosing
        /// function's name; NO_POSITION outside functions.
        std::uint32_t function = NO_POSITION;
    };
    struct Include {
        std::uint64_t line;    ///< 0-based
        std::string_view name; ///< as written between the quotes or angle brackets
    };
    /// Records file f (once; threads may record different files at once),
    /// with its include directives in line order.
    void RecordFile(std::uint32_t f, std::string path, std::uint64_t size, std::int64_t modifiedNs,
                    const std::uint64_t* lineStarts, std::size_t lineStartCount, const Occurrence* occurrences,
                    std::size_t occurrenceCount, const Include* includes = nullptr, std::size_t includeCount = 0);

    /// About how many bytes what has been recorded takes (any thread, at
    /// any time before Finish): the bound of an indexing run in bounded memory.
    std::uint64_t MemoryUse() const;
    /// Forgets the room for files from count on, none of which was recorded:
    /// what a run stopped early holds is then a builder for its first files.
    void KeepFirst(std::size_t count);

    /// Merges everything into writer (which must be empty) on threads threads;
    /// once: it hands over or frees what the builder held.
    void Finish(CLargeWriter& writer, unsigned threads);
    /// The same merge written to out (empty) as it is made, byte for byte
    /// what Finish's writer writes with sources set (when given): no
    /// section is held whole, and nothing but the last buffers and the
    /// include directives is left to write at the end. out.Finish then
    /// completes the file (and says whether a write failed).
    void FinishTo(CLargeStreamWriter& out, const CSourceInputs* sources, unsigned threads);
    CLargeBuildDrops GetDrops() const;

private:
    struct Merge;
    // Finish's phases, in their order.
    void SortNames(Merge& merge);
    void RenumberOccurrences(Merge& merge);
    static void CutRanges(Merge& merge);
    void NoteRangeStarts(Merge& merge);
    void LayOutTexts(Merge& merge, std::uint64_t textBase);
    /// encoded(p), when given, is called on range p's thread once its
    /// references are encoded.
    void EncodeRanges(Merge& merge, const std::function<void(std::size_t)>& encoded = {});
    void AddFiles(CLargeWriter& writer);
    /// Each file's include directives, resolved, by file then line.
    std::vector<std::vector<std::uint32_t>> ResolveIncludes(unsigned threads) const;
    void AddIncludes(CLargeWriter& writer, unsigned threads);
    static void AddNames(Merge& merge, CLargeWriter& writer);
    // FinishTo's writing, in its order.
    void StreamFiles(CLargeStreamWriter& out);
    void EncodeIncludes(unsigned threads, std::vector<unsigned char>& records, std::vector<unsigned char>& texts);
    static void StreamRange(Merge& merge, std::size_t p, CLargeStreamWriter& out);

    struct File {
        std::string path;
        std::uint64_t size = 0;
        std::int64_t modifiedNs = 0;
        std::uint32_t lineStartCount = 0;
        std::vector<unsigned char> lineStream; ///< encoded as the database holds them
        /// The file's distinct names by their number in the file (in the
        /// order they first occur): their ids in the dictionary.
        std::vector<std::uint32_t> names;
        /// The file's number of the name << 32 | line, in the order given;
        /// name positions << 32 | line, sorted, after Finish's renumbering.
        std::vector<std::uint64_t> occurrences;
        /// Both empty when every occurrence is a use outside functions; else
        /// one of each for every occurrence: kind | defKind << 2, and the
        /// file's number of the enclosing function's name (NO_POSITION for
        /// none), renumbered and sorted with them. Five bytes, not eight:
        /// they are the largest part of the memory after the occurrences.
        std::vector<std::uint8_t> kinds;
        std::vector<std::uint32_t> scopes;
        std::vector<std::pair<std::uint32_t, std::string>> includes; ///< (line, name)
    };

    std::vector<File> m_files;
    std::unique_ptr<CNameInterner> m_pNames;
    std::atomic<std::uint64_t> m_fileBytes{0}; ///< what the files recorded hold, their new names' texts with them
    std::atomic<std::uint64_t> m_droppedLines{0}, m_droppedLineStarts{0}, m_droppedNames{0};
};
