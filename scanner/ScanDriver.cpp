/*
 * Feeds the default scanner's names and line starts to g_pScanTarget.
 */
#include "scanner/ScanDriver.h"

#include "scanner/CScanner.h"
#include "scanner/DatabaseSink.h"
#include "scanner/ScanLoop.h"
#include "store/CXRefDatabase.h"

void ScanTokens()
{
    scanner_detail::DatabaseSink sink{g_pScanTarget};
    scanner_detail::ScanTokens(g_scanner, sink);
}

void NoteLineStart()
{
    // Runs before g_scanLine advances, with Tell() already past the newline.
    scanner_detail::DatabaseSink{g_pScanTarget}.LineStart(g_scanLine, static_cast<std::uint64_t>(g_scanInput.Tell()));
}
