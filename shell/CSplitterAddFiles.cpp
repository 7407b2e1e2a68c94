// The Add Files command of the child window: the user collects files in the
// Add Files dialog; each chosen file is scanned into this window's database
// with its progress in the status line and the status bar's progress bar,
// and the token list is refilled. What went wrong is told once at the end:
// the files that could not be opened, and what did not fit in the database.
//
// When a classic database could not hold everything, that message offers to
// index all its files and the new ones again into a large database, which
// holds everything; a large database always takes that road, since it is
// read-only: its files and the new ones make a new one.
#include "shell/CSplitter.h"

#include "dialogs/CAddFilesDialog.h"
#include "platform/core/MessageBox.h"
#include "platform/core/ParallelFor.h"
#include "platform/core/StatusText.h"
#include "platform/core/WaitCursor.h"
#include "platform/qt/ModalHook.h"
#include "platform/qt/QtServices.h"
#include "indexer/LargeIndexJob.h"
#include "indexer/ParallelIndex.h"
#include "shell/CSourceWatcher.h"
#include "document/CVexlorDoc.h"
#include "store/CXRefDatabase.h"

#include <QMessageBox>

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

std::string Joined(const std::vector<std::string>& problems)
{
    std::string text;
    for (const std::string& problem : problems)
        if (!problem.empty())
            text += (text.empty() ? "" : "\n\n") + problem;
    return text;
}

/// The end-of-scan message with the question; true when the user takes it.
bool OfferLargeDatabase(const std::string& problems, QWidget* parent)
{
    // A long list of files that could not be opened would make the box
    // taller than the screen: its start is shown, the whole behind Show Details.
    QStringList lines = QString::fromStdString(problems).split(u'\n');
    const bool cut = lines.size() >= LONG_MESSAGE_LINES;
    if (cut)
        lines = lines.mid(0, LONG_MESSAGE_LINES - 1) << QStringLiteral("...");
    QMessageBox box(QMessageBox::Warning, QStringLiteral("WARNING"),
                    lines.join(u'\n') + QStringLiteral("\n\nMake this a large database, which holds everything, "
                                                       "and scan all its files again?"),
                    QMessageBox::Yes | QMessageBox::No, parent);
    if (cut)
        box.setDetailedText(QString::fromStdString(problems));
    box.setDefaultButton(QMessageBox::Yes);
    return RunModal(box) == QMessageBox::Yes;
}

/// The paths of files 0 .. count - 1 of db, then the chosen ones.
std::vector<std::string> FilesAndChosen(const CBrowsableDatabase& db, std::uint32_t count,
                                        const std::vector<std::string>& chosen)
{
    std::vector<std::string> paths;
    paths.reserve(count + chosen.size());
    for (std::uint32_t f = 0; f < count; ++f)
        paths.emplace_back(db.GetFilePath(f));
    paths.insert(paths.end(), chosen.begin(), chosen.end());
    return paths;
}

/// Indexes paths on every core into a new large database that the document
/// then holds. On failure, or when the user presses Escape, the document
/// keeps what it had.
void IndexIntoLarge(CVexlorDoc& doc, std::vector<std::string> paths)
{
    CLargeIndexOutcome outcome;
    {
        CWaitCursor wait;
        CProgressScope bar;
        CLargeIndexJob job;
        job.paths = std::move(paths);
        const std::string files = std::to_string(job.paths.size());
        job.monitor = [&files](const CLargeIndexStatus& status) {
            switch (status.phase) {
            case CLargeIndexStatus::Scanning:
                SetStatusText("Indexing into a large database: " + std::to_string(status.filesDone) + " of " +
                              files + " files (Escape stops)");
                SetProgress(static_cast<int>(status.filesDone), static_cast<int>(status.files));
                break;
            case CLargeIndexStatus::Merging:
                SetStatusText("Merging the names and references of " + files + " files");
                break;
            case CLargeIndexStatus::Writing: SetStatusText("Writing the large database"); break;
            }
            return !CQtServices::EscapePressed(); // seen while SetProgress kept the window responsive
        };
        outcome = IndexIntoLargeDatabase(job);
        if (outcome.database) {
            SetStatusText("Updating the List.");
            doc.TakeLargeDatabase(std::move(outcome.database));
        }
        SetStatusText(outcome.cancelled ? "Stopped: the database stays as it was." : "Ready");
    }
    if (!outcome.error.empty()) {
        ShowMessage(outcome.error + "\nThe database stays as it was.", "WARNING", MsgIcon::Exclamation);
        return;
    }
    const std::string text =
        Joined({UnopenedReport(outcome.unopened),
                outcome.lost ? std::to_string(outcome.lost) + " occurrences or line starts past line or offset 2^32 "
                                                              "were not recorded"
                             : ""});
    if (!text.empty())
        ShowMessage(text, "WARNING", MsgIcon::Exclamation);
}

} // namespace

void CSplitter::OnAddFiles()
{
    if (!m_pDoc)
        return;
    m_pDoc->MakeScanTarget();
    CAddFilesDialog dialog(window());
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    if (!m_pDoc->GetDatabase()) {
        // A large database is read-only: its files and the new ones make a new one.
        IndexIntoLarge(*m_pDoc, FilesAndChosen(*m_pBrowse, m_pBrowse->GetSourceFileCount(), dialog.m_chosenPaths));
        return;
    }

    const std::uint32_t filesBefore = m_pBrowse->GetSourceFileCount();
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
        result = IndexFilesInOrder(*m_pDoc->GetDatabase(), dialog.m_chosenPaths, DefaultThreadCount(), progress);
        SetStatusText("Updating the List.");
        m_pDoc->SetEmpty(false);
        m_pDoc->ForgetQueries(); // they answer for the files as they were
        UpdateTokenList();
        m_pDoc->SetModifiedFlag(true);
        if (CSourceWatcher* watcher = CSourceWatcher::Of(m_pDoc))
            watcher->Rearm(); // the new files' folders too
        SetStatusText("Ready"); // the list is up to date: the work is done
    }

    // Refused files are among the drops.
    const std::string text = Joined({UnopenedReport(result.unopened), DropReport(result.drops)});
    if (result.drops.Total() == 0) {
        if (!text.empty())
            ShowMessage(text, "WARNING", MsgIcon::Exclamation);
        return;
    }
    // The files the database had keep their positions; the chosen ones follow
    // in the chosen order, the refused ones among them.
    if (OfferLargeDatabase(text, window()))
        IndexIntoLarge(*m_pDoc, FilesAndChosen(*m_pBrowse, filesBefore, dialog.m_chosenPaths));
}
