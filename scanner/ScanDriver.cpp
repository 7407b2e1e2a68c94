#include "scanner/ScanDriver.h"

#include "platform/core/StatusText.h"
#include "scanner/ScannerStep.h"
#include "store/CXRefDatabase.h"

#include <string>

std::int16_t g_commentState = 0;
std::uint32_t g_lastTokenLine = 0;

namespace {

void ReportUnreadable(const char* path)
{
    SetStatusText(std::string("Unable to open input file ") + path);
}

} // namespace

bool ScanFile(const char* path)
{
    CXRefDatabase* target = g_pScanTarget;
    if (!target || !target->AddFile(path))
        return false; // refused files are counted by the store
    g_commentState = 0;
    g_scanLine = 0;
    if (!g_scanInput.Open(path)) {
        ReportUnreadable(path);
        return false;
    }
    ScanTokens();
    // A read error ends the text early; the entry keeps what was read.
    bool readAll = !g_scanInput.HasError();
    g_scanInput.Close();
    if (!readAll)
        ReportUnreadable(path);
    return readAll;
}

void ScanTokens()
{
    while (int rule = scanner_detail::NextTokenInline())
        ClassifyToken(KindOfRule(rule));
}

void ClassifyToken(int kind)
{
    if (g_scanLine != g_lastTokenLine) {
        g_lastTokenLine = g_scanLine;
        if (g_commentState == TK_LINE_COMMENT)
            g_commentState = 0;
    }
    switch (kind) {
    case TK_IDENTIFIER:
        if (g_commentState == 0 && g_pScanTarget)
            g_pScanTarget->AddReference(g_scanText, g_scanLine);
        break;
    case TK_COMMENT_OPEN:
        g_commentState = TK_COMMENT_OPEN;
        break;
    case TK_LINE_COMMENT:
        g_commentState = TK_LINE_COMMENT;
        break;
    case TK_COMMENT_CLOSE:
        if (g_commentState == TK_COMMENT_OPEN)
            g_commentState = 0;
        break;
    case TK_NEWLINE:
        if (g_commentState == TK_LINE_COMMENT)
            g_commentState = 0;
        break;
    default:
        break;
    }
}

void NoteLineStart()
{
    if (g_pScanTarget)
        g_pScanTarget->RecordLineStart(g_scanLine, static_cast<std::uint32_t>(g_scanInput.Tell()));
}
