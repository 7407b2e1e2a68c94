// Databases merged into one file in a single streaming pass: the runs of a
// bounded-memory index (databases of consecutive slices of the files, each
// indexed alone), or a base and its segments when compacted. Each file is
// taken whole from one part: its record, path, line starts and includes, file
// numbers renumbered; names are a k-way merge of the parts' names in byte
// order, each with its parts' references of the files kept, in file order.
// Every section goes to the file as it is made, so memory holds a few words
// a name and a batch of references, never a section whole; the parts' pages
// are given back behind the merge.
#pragma once

#include "store/CSourceInputs.h"

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

class CLargeDatabase;

/// A file of the merged database: the part it comes from and its position there.
struct CFileInPart {
    std::uint32_t part;
    std::uint32_t index;
};

/// Writes to fd (an empty file open for writing) the database of files,
/// each taken whole from its part (its references, line starts and include
/// directives; a part's files not named are left out, each named at most
/// once): byte for byte what CLargeBuilder gives for those files scanned at
/// once, in that order. What a compaction of a base and its segments
/// writes. False with error saying why (errno set) when a write failed or
/// the result outgrows the format, or when stop was requested (ECANCELED:
/// checked between batches of names, what is written so far is unfinished).
bool WriteMergedParts(const std::vector<const CLargeDatabase*>& parts, const std::vector<CFileInPart>& files,
                      const CSourceInputs& sources, int fd, unsigned threads, std::string& error,
                      std::stop_token stop = {});

/// Writes to fd (an empty file open for writing) the database of the runs'
/// files in order: byte for byte what CLargeBuilder gives for all the files
/// scanned at once (WriteMergedParts of every file of every run).
bool WriteMergedRuns(const std::vector<const CLargeDatabase*>& runs, const CSourceInputs& sources, int fd,
                     unsigned threads, std::string& error);
