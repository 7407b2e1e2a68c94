// The road of a source file through the program, without a window: indexed
// by the scan driver into a database, then read back through the line cache
// the way the file viewer reads it.
#pragma once

#include "indexer/IndexFiles.h"
#include "scanner/ScanDriver.h"
#include "store/CXRefDatabase.h"
#include "viewer/CLineCache.h"

#include <string>
#include <vector>

namespace reliability {

/// Indexes path into db (made current and the scan target for the call).
inline bool Index(CXRefDatabase& db, const std::string& path)
{
    g_pScanTarget = &db;
    bool scanned = ScanFile(path.c_str());
    g_pScanTarget = nullptr;
    return scanned;
}

/// The texts of the window of count lines from first of file, as the viewer
/// would get them from cache.
inline std::vector<std::string> View(CLineCache& cache, const CSourceFile& file, std::int32_t first,
                                     std::int32_t count)
{
    cache.MakeCurrent(file.GetPath(), file.GetLineStarts());
    cache.LoadWindow(first, count);
    std::vector<std::string> texts;
    if (const CLineList* lines = cache.GetWindowLines())
        for (std::int16_t i = 0; i < lines->GetCount(); ++i)
            texts.emplace_back(lines->GetLine(i));
    return texts;
}

} // namespace reliability
