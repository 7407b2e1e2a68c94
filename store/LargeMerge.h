// A large database made from an older one and the scans of some files made
// anew: what a refresh does when only some files changed. Everything of a
// file kept (its references with their kinds and enclosing functions, its
// line starts, its includes) is taken from the old database; a name's
// reference stream is copied as it is when nothing about it moved, decoded,
// renumbered and encoded again otherwise.
#pragma once

#include <cstdint>
#include <vector>

class CLargeDatabase;
class CLargeWriter;

/// One file of the merged database: where its content comes from.
struct CMergedFile {
    bool scanned = false; ///< from the scans; otherwise from the old database
    std::uint32_t index = 0; ///< its position in the database it comes from
};

/// For each file of db, the index of its first include directive (and one
/// past the last file's last): directives come by file.
std::vector<std::uint32_t> FirstIncludes(const CLargeDatabase& db);

/// Writes into writer (empty) the database whose files are files, in order.
/// The old files named must be in increasing order, each at most once, and
/// so must the scanned ones; old files not named are dropped. The result is,
/// byte for byte, what CLargeBuilder gives for all of files scanned at once.
/// Streams kept whole, and their names' texts, are lent to writer, not
/// copied: old must stay open until writer is saved.
void MergeLargeDatabases(const CLargeDatabase& old, const CLargeDatabase& scans, const std::vector<CMergedFile>& files,
                         CLargeWriter& writer, unsigned threads);

/// How many of each of db's names' references lie in the files marked
/// (files holds one mark per file of db), decoding only the blocks of
/// references that may reach a marked file.
std::vector<std::uint32_t> CountReferencesIn(const CLargeDatabase& db, const std::vector<char>& files, unsigned threads);
