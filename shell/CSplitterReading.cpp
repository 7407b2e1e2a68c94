// The child window's reading commands: Back and Forward over the places the
// viewer showed, Copy from the focused pane, Find, Go to Line and Open in
// Editor. The viewer does the work; these turn a command into its call.
#include "shell/CSplitter.h"

#include "lists/CHistListView.h"
#include "lists/CRefListView.h"
#include "lists/CTokenListView.h"
#include "platform/core/StatusText.h"
#include "platform/qt/ModalHook.h"
#include "platform/qt/SourceString.h"
#include "store/CSourceFile.h"
#include "viewer/EditorCommand.h"
#include "viewer/FileViewer.h"
#include "viewer/ReadingSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QInputDialog>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// The program and its arguments go to QProcess as separate strings, with no shell to split them
// again, so a path with blanks stays one argument.
bool StartDetached(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return false;
    QStringList args;
    for (std::size_t i = 1; i < argv.size(); ++i)
        args << QString::fromLocal8Bit(argv[i].c_str());
    return QProcess::startDetached(QString::fromLocal8Bit(argv[0].c_str()), args);
}

// A function-local static, made on first use and shared by every window; SetLauncher replaces it
// through the returned reference.
CSplitter::Launcher& TheLauncher()
{
    static CSplitter::Launcher launcher = StartDetached;
    return launcher;
}

/// The editor template in effect: the one set, else the one detected.
std::string EditorTemplate()
{
    // A detected template is not stored here, so as long as none is set, each call looks at the
    // environment and the search path afresh.
    if (!g_reading.editorCommand.empty())
        return g_reading.editorCommand;
    return editorcmd::DetectTemplate([](const char* name) { return std::getenv(name); },
                                     [](const std::string& program) {
                                         return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
                                     });
}

/// Runs a one-line text dialog; false when it was cancelled.
bool AskText(QWidget* parent, const QString& title, const QString& label, std::string& text)
{
    QInputDialog dlg(parent);
    dlg.setWindowTitle(title);
    dlg.setLabelText(label);
    dlg.setTextValue(QString::fromStdString(text));
    // text is both the starting value and the result; it is written only after acceptance, so a
    // cancelled dialog leaves the caller's string as it was.
    if (RunModal(dlg) != QDialog::Accepted)
        return false;
    text = dlg.textValue().toStdString();
    return true;
}

} // namespace

CSplitter::Launcher CSplitter::SetLauncher(Launcher launcher)
{
    Launcher previous = TheLauncher();
    // An empty launcher puts StartDetached back, so the stored one can be called without a check.
    // The previous launcher is returned for a caller that wants to restore it later.
    TheLauncher() = launcher ? std::move(launcher) : Launcher(StartDetached);
    return previous;
}

// ---- back and forward -------------------------------------------------------

void CSplitter::GoBack()
{
    RecordViewerPlace(); // where the caret was moved to since, if anywhere
    if (auto place = m_trail.Back()) {
        ShowPlace(*place);
        SetStatusText("Back to " + PlaceText(place->file, place->line));
    }
}

void CSplitter::GoForward()
{
    RecordViewerPlace();
    if (auto place = m_trail.Forward()) {
        ShowPlace(*place);
        SetStatusText("Forward to " + PlaceText(place->file, place->line));
    }
}

void CSplitter::ShowPlace(const ViewerPlace& place)
{
    m_bReplaying = true;
    // The lists follow when the token and its reference are still there.
    if (!place.word.empty()) {
        FindToken(place.word.c_str());
        if (place.ref >= 0)
            m_pRefView->SelectRef(place.ref);
    }
    m_pViewer->SetMarkedWord(place.word);
    m_pViewer->SetFile(place.file);
    m_pViewer->GoToLine(place.line);
    NoteShownCaret();
    m_bReplaying = false;
    m_bTrailTyped = false; // a typed search after this one is a step of its own
}

bool CSplitter::eventFilter(QObject* watched, QEvent* event)
{
    // The mouse's back and forward buttons, anywhere in this window.
    if (event->type() == QEvent::MouseButtonPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const auto button = static_cast<QMouseEvent*>(event)->button();
        // isAncestorOf does not count the widget itself, hence the separate comparison; presses
        // outside this window fall through to the base class.
        if (widget && (widget == this || isAncestorOf(widget)) && (button == Qt::BackButton || button == Qt::ForwardButton)) {
            button == Qt::BackButton ? GoBack() : GoForward();
            // The press is consumed, so the widget under the pointer does not act on it too.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- copy -----------------------------------------------------------------

int CSplitter::FocusedPane() const
{
    // The index returned is the pane's position in m_apPanes, which OnCopy's cases rely on. Focus
    // often sits in a child of the pane, so ancestors count as well; -1 means no pane has it.
    QWidget* focus = QApplication::focusWidget();
    for (std::size_t i = 0; i < m_apPanes.size(); ++i)
        if (focus && m_apPanes[i] && (focus == m_apPanes[i] || m_apPanes[i]->isAncestorOf(focus)))
            return static_cast<int>(i);
    return -1;
}

void CSplitter::OnCopy()
{
    QString text;
    switch (FocusedPane()) {
    case 0: text = SourceString(m_pViewer->SelectedText()); break;
    case 1: text = m_pTokenView->ListBox().ItemText(m_pTokenView->GetCurSel()); break;
    case 2: text = m_pRefView->LineWithPath(m_pRefView->GetCurSel()); break;
    case 3: text = m_pHistView->ListBox().ItemText(m_pHistView->ListBox().GetCurSel()); break;
    default: return;
    }
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

// ---- find, go to line ----------------------------------------------------------

void CSplitter::OnFind()
{
    if (!AskText(this, QStringLiteral("Find"), QStringLiteral("Find what:"), m_findText) || m_findText.empty())
        return;
    FindInViewer(true);
}

void CSplitter::FindInViewer(bool forward)
{
    RecordViewerPlace();
    if (m_pViewer->FindNext(m_findText, forward))
        RecordViewerPlace();
}

void CSplitter::OnFindAgain(bool forward)
{
    if (m_findText.empty()) {
        OnFind();
        return;
    }
    FindInViewer(forward);
}

void CSplitter::OnGoToLine()
{
    if (!m_pViewer->GetFile())
        return;
    // A text field, not a spin box: a spin box bounded by the line count
    // drops the digits that would pass it (99999 became 99).
    const std::int32_t count = std::max(m_pViewer->Grid().LineCount(), 1);
    const std::string range = "lines 1 to " + std::to_string(count);
    QInputDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("Go to Line"));
    dlg.setLabelText(QStringLiteral("Line number (1 to %1):").arg(count));
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setTextValue(QString::number(m_pViewer->CaretCell().line + 1));
    if (RunModal(dlg) != QDialog::Accepted)
        return;
    const std::string text = dlg.textValue().trimmed().toStdString();
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const std::string number = digits ? text.substr(std::min(text.find_first_not_of('0'), text.size())) : "";
    if (number.empty()) {
        SetStatusText("Not a line number: " + text + " (the file has " + range + ")");
        return;
    }
    // Past the end (however many digits): the last line, and the status line says so.
    const bool past = number.size() > 9 || std::stol(number) > count;
    RecordViewerPlace();
    m_pViewer->GoToLineNumber(past ? count - 1 : static_cast<std::int32_t>(std::stol(number)) - 1);
    RecordViewerPlace();
    if (past) {
        SetStatusText(std::string(CSourceFile::BaseName(m_pViewer->GetFile().GetPath())) + " has "
                      + std::to_string(count) + " lines: went to line " + std::to_string(count));
    }
}

// ---- the editor -------------------------------------------------------------

void CSplitter::OnOpenInEditor()
{
    const CViewedFile file = m_pViewer->GetFile();
    if (!file)
        return;
    // The path comes from the database: only an absolute path of a regular
    // file reaches the editor or the desktop.
    std::string why;
    const std::string path = editorcmd::FileForProgram(file.GetPath(), &why);
    if (path.empty()) {
        SetStatusText("Not opened in the editor: " + std::string(file.GetPath()) + " (" + why + ")");
        return;
    }
    const std::int64_t line = static_cast<std::int64_t>(m_pViewer->CaretCell().line) + 1;
    const std::vector<std::string> argv = editorcmd::BuildArgv(EditorTemplate(), path, line);
    if (argv.empty()) {
        // No editor known: the desktop's default application for the file.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromLocal8Bit(path.c_str()))))
            SetStatusText("No editor is set (Vexlor > Set Editor) and the desktop cannot open " + path);
        else
            SetStatusText("Opened " + path + " with the desktop's application for it");
        return;
    }
    if (!TheLauncher()(argv))
        SetStatusText("Cannot start the editor \"" + argv.front() + "\" (Vexlor > Set Editor)");
    else
        SetStatusText("Started \"" + argv.front() + "\" at " + PlaceText(file, static_cast<std::int32_t>(line - 1)));
}

void CSplitter::OnSetEditor()
{
    // The dialog starts from the template in effect, so accepting a detected one unchanged stores
    // it as the set one, and detection is no longer consulted.
    std::string command = EditorTemplate();
    if (!AskText(this, QStringLiteral("Set Editor"),
                 QStringLiteral("Command that opens a file at a line; {file} and {line} stand for them\n"
                                "(empty: the desktop's default application):"),
                 command))
        return;
    g_reading.editorCommand = command;
}
