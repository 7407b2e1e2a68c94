// The Add Files command of the child window: the user collects files in the
// Add Files dialog; each chosen file is scanned into this window's database
// with its progress in the status line and the status bar's progress bar,
// and the token list is refilled. What
// went wrong is told once at the end: the files that could not be opened, and
// what did not fit in the database.
#include "shell/CSplitter.h"

#include "dialogs/CAddFilesDialog.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StatusText.h"
#include "platform/core/WaitCursor.h"
#include "platform/qt/ModalHook.h"
#include "platform/core/ParallelFor.h"
#include "scanner/ParallelIndex.h"
#include "store/CVexlorDoc.h"
#include "store/CXRefDatabase.h"

#include <string>
#include <vector>

namespace {

/// The occurrences, line starts and files the command could not record.
std::string DropReport(const CDropCounts& drops)
{
    std::string text;
    for (const std::string& line : DescribeDrops(drops))
        text += "\n" + line;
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
    if (!m_pDoc)
        return;
    if (!m_pDatabase) {
        // A large database is mapped read-only; scanning into it is not built yet.
        ShowMessage("Files cannot be added to a large database yet: it is opened read-only.\n"
                    "vxr index makes a new large database of all the files.",
                    "Add Files", MsgIcon::Information);
        return;
    }
    m_pDoc->MakeScanTarget();
    CAddFilesDialog dialog(window());
    if (RunModal(dialog) != QDialog::Accepted)
        return;

    CIndexResult result;
    {
        CWaitCursor wait;
        CProgressScope bar;
        const int total = static_cast<int>(dialog.m_chosenPaths.size());
        int done = 0;
        CIndexProgress progress;
        progress.starting = [](const std::string& path) { SetStatusText("Processing " + path); };
        progress.finished = [&](const std::string& path, FileOutcome) {
            SetStatusText("Processing " + path + "Done!");
            SetProgress(++done, total);
        };
        // Scanned on every core, recorded in the chosen order: the database
        // is the one a scan file by file gives, drops included.
        result = IndexFilesInOrder(*m_pDatabase, dialog.m_chosenPaths, DefaultThreadCount(), progress);
        SetStatusText("Updating the List.");
        m_pDoc->SetEmpty(false);
        m_pDoc->ForgetQueries(); // they answer for the files as they were
        UpdateTokenList();
        m_pDoc->SetModifiedFlag(true);
        SetStatusText("Ready"); // the list is up to date: the work is done
    }

    // Refused files are among the drops.
    const std::string problems[] = {UnopenedReport(result.unopened), DropReport(result.drops)};
    std::string text;
    for (const std::string& problem : problems)
        if (!problem.empty())
            text += (text.empty() ? "" : "\n\n") + problem;
    if (!text.empty())
        ShowMessage(text, "WARNING", MsgIcon::Exclamation);
}
