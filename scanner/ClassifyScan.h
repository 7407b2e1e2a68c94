// Classifies one file on its own: the per-file scan (scanner/FileScan.h)
// with the classifier over its program text. For vxr's queries over the
// files of a database, the tests and the accuracy measurement.
#pragma once

#include "scanner/CClassifier.h"
#include "scanner/FileScan.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CScanner;

/// One file's identifier occurrences with their meaning, in file order.
struct ClassifiedFile {
    CFileScan scan;                       ///< occurrence i is scan.occurrences[i]
    std::vector<Occurrence> occurrences;  ///< occurrence i's meaning
    std::vector<IncludeDirective> includes;

    std::size_t Count() const { return occurrences.size(); }
    std::string_view Name(std::size_t i) const
    {
        return {scan.Name(scan.occurrences[i]), scan.occurrences[i].length};
    }
    std::uint64_t Line(std::size_t i) const { return scan.occurrences[i].line; }
};

/// Scans and classifies path with scanner and classifier. The result's scan
/// says whether the file could be opened and read whole.
ClassifiedFile ClassifyFile(CScanner& scanner, CClassifier& classifier, const std::string& path);
