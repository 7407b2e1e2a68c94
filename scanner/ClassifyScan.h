// Classifies one file on its own, outside indexing: runs the scanner over it
// with the scan driver's comment rules and gives the classifier the lexemes
// of the program text. For vxr's queries over the files of a database, the
// tests and the accuracy measurement.
#pragma once

#include "scanner/CClassifier.h"

#include <cstdint>
#include <string>
#include <vector>

/// One file's identifier occurrences with their meaning, in file order.
struct ClassifiedFile {
    std::vector<std::string> names;       ///< occurrence i's text
    std::vector<std::uint32_t> lines;     ///< occurrence i's 0-based line
    std::vector<Occurrence> occurrences;  ///< occurrence i's meaning
    std::vector<IncludeDirective> includes;
};

/// Scans and classifies path into out (emptied first). False when the file
/// cannot be opened or read; out then holds what was read. Uses the
/// process-wide scanner; the store's scan target must not be set.
bool ClassifyFile(const char* path, CClassifier& classifier, ClassifiedFile& out);
