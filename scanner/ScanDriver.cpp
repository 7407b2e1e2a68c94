#include "scanner/ScanDriver.h"

#include "scanner/CScanner.h"
#include "scanner/IndexFiles.h"
#include "scanner/ScanLoop.h"
#include "store/CXRefDatabase.h"

std::int16_t& g_commentState = g_scanner.m_commentState;
std::uint64_t& g_lastTokenLine = g_scanner.m_lastTokenLine;

namespace {

/// The classic driver's sink: the scan target, when there is one.
struct ScanTargetSink {
    bool Records() const { return g_pScanTarget != nullptr; }
    void Identifier(const char* text, std::size_t length, std::uint64_t line)
    {
        g_pScanTarget->AddReference(text, length, line);
    }
    void LineStart(std::uint64_t line, std::uint64_t offset)
    {
        if (g_pScanTarget)
            g_pScanTarget->RecordLineStart(line, offset);
    }
};

} // namespace

bool ScanFile(const char* path)
{
    CXRefDatabase* target = g_pScanTarget;
    return target && IndexFile(g_scanner, *target, path) == FileOutcome::Recorded;
}

void ScanTokens()
{
    ScanTargetSink sink;
    scanner_detail::ScanTokens(g_scanner, sink);
}

void ClassifyToken(int kind)
{
    ScanTargetSink sink;
    scanner_detail::Classify(g_scanner, kind, sink);
}

void NoteLineStart()
{
    ScanTargetSink().LineStart(g_scanLine, static_cast<std::uint64_t>(g_scanInput.Tell()));
}
