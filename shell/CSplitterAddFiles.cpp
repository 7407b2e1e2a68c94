// The Add Files command of the child window: the user collects files in the
// Add Files dialog; each chosen file is scanned into this window's database
// with its progress in the status line, and the token list is refilled. What
// went wrong is told once at the end: the files that could not be opened, and
// what did not fit in the database.
#include "shell/CSplitter.h"

#include "dialogs/CAddFilesDialog.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StatusText.h"
#include "platform/core/WaitCursor.h"
#include "platform/qt/ModalHook.h"
#include "scanner/ScanDriver.h"
#include "store/CVexlorDoc.h"
#include "store/CXRefDatabase.h"

#include <string>
#include <vector>

namespace {

/// The occurrences, line starts and files the command could not record.
std::string DropReport(const CDropCounts& before, const CDropCounts& after)
{
    struct Line {
        std::uint32_t count;
        const char* what;
    };
    const Line lines[] = {
        {after.tokens - before.tokens, "occurrences of new identifiers (the token table is full)"},
        {after.references - before.references, "references (a token's reference list is full)"},
        {after.lineStarts - before.lineStarts, "line starts (a file's line list is full)"},
        {after.files - before.files, "files (the file table is full)"},
        {after.lines - before.lines, "occurrences on lines above 65535"},
    };
    std::string text;
    for (const Line& line : lines)
        if (line.count != 0)
            text += "\n" + std::to_string(line.count) + " " + line.what;
    return text.empty() ? text : "Not everything fitted in the database:" + text;
}

std::string UnopenedReport(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return {};
    std::string text = "These files could not be opened:";
    for (const std::string& path : paths)
        text += "\n" + path;
    return text;
}

} // namespace

void CSplitter::OnAddFiles()
{
    if (!m_pDoc || !m_pDatabase)
        return;
    m_pDoc->MakeScanTarget();
    CAddFilesDialog dialog(window());
    if (RunModal(dialog) != QDialog::Accepted)
        return;

    const CDropCounts before = m_pDatabase->GetDropCounts();
    std::vector<std::string> unopened;
    {
        CWaitCursor wait;
        for (const std::string& path : dialog.m_chosenPaths) {
            const std::string processing = "Processing " + path;
            SetStatusText(processing);
            const std::uint32_t refusedBefore = m_pDatabase->GetDropCounts().files;
            // A refused file is counted among the drops; any other failure
            // means the file could not be opened or read.
            if (!ScanFile(path.c_str()) && m_pDatabase->GetDropCounts().files == refusedBefore)
                unopened.push_back(path);
            SetStatusText(processing + "Done!");
        }
        SetStatusText("Updating the List.");
        m_pDoc->SetEmpty(false);
        UpdateTokenList();
        m_pDoc->SetModifiedFlag(true);
    }

    const std::string problems[] = {UnopenedReport(unopened),
                                    DropReport(before, m_pDatabase->GetDropCounts())};
    std::string text;
    for (const std::string& problem : problems)
        if (!problem.empty())
            text += (text.empty() ? "" : "\n\n") + problem;
    if (!text.empty())
        ShowMessage(text, "WARNING", MsgIcon::Exclamation);
}
