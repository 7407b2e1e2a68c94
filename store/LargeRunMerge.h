// The database of a bounded-memory index: the runs, databases of
// consecutive slices of the files each indexed alone, merged into one file
// in a single streaming pass. Files, paths, line starts and includes are the
// runs' one after another (file numbers shifted); names are a k-way merge of
// the runs' names in byte order, each with its runs' references one after
// another. Every section goes to the file as it is made, so memory holds a
// few words per name and a batch of references, never a section whole; the
// runs' pages are given back behind the merge.
#pragma once

#include "store/CSourceInputs.h"

#include <string>
#include <vector>

class CLargeDatabase;

/// Writes to fd (an empty file open for writing) the database of the runs'
/// files in order: byte for byte what CLargeBuilder gives for all the files
/// scanned at once. False with error
/// saying why (errno set) when a write failed or the result outgrows the
/// format.
bool WriteMergedRuns(const std::vector<const CLargeDatabase*>& runs, const CSourceInputs& sources, int fd,
                     unsigned threads, std::string& error);
