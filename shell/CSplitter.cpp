// The cross-reference child window: pane layout, focus order, activation and
// the switchboard operations that pass a selection from one pane to the next.
// (The history operations, Add Files, the Font command and the help commands
// are defined beside the code they drive: lists/, scanner/, viewer/, help/.)
#include "shell/CSplitter.h"

#include "font/ViewerFont.h"
#include "lists/CHistListView.h"
#include "lists/CRefListView.h"
#include "lists/CTokenListView.h"
#include "platform/core/StatusText.h"
#include "resources/CommandIds.h"
#include "shell/CPaneSplitterWnd.h"
#include "shell/CSourceWatcher.h"
#include "store/CLargeDatabase.h"
#include "store/CBrowsableDatabase.h"
#include "store/CSourceFile.h"
#include "document/CVexlorDoc.h"
#include "platform/qt/SourceString.h"
#include "viewer/FileViewer.h"
#include "viewer/ReadingSettings.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMdiArea>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int PANE_COUNT = 4;
constexpr int MIN_PANE_LINES = 3; ///< lines of the font a row keeps when the window is small
}

CSplitter::CSplitter(CVexlorDoc* doc, QWidget* parent)
    : QWidget(parent), m_pDoc(doc)
{
    m_wndSplitter = new CPaneSplitterWnd(Qt::Vertical, this);
    m_wndListSplitter = new CPaneSplitterWnd(Qt::Horizontal);
    m_wndSplitter->SetOwner(this);
    m_wndListSplitter->SetOwner(this);
    OnCreateClient();

    m_pDoc->AddView(this);
    OnDocumentTitleChanged(m_pDoc);
    CSourceWatcher::Attach(m_pDoc);

    qApp->installEventFilter(this); // the mouse's back and forward buttons
}

CSplitter::~CSplitter()
{
    CSourceWatcher::Detach(m_pDoc);
    m_pDoc->RemoveView(this);
}

bool CSplitter::OnCreateClient()
{
    m_pBrowse = m_pDoc->GetBrowsable();
    m_pHistory = &m_pDoc->GetHistory();

    m_pViewer = new FileViewer;
    m_wndSplitter->addWidget(m_pViewer);
    m_wndSplitter->addWidget(m_wndListSplitter);
    m_pTokenView = new CTokenListView;
    m_pRefView = new CRefListView;
    m_pHistView = new CHistListView;
    m_wndListSplitter->addWidget(m_pTokenView);
    m_wndListSplitter->addWidget(m_pRefView);
    m_wndListSplitter->addWidget(m_pHistView);
    // A resize goes to the viewer; the list row and the columns keep their size.
    m_wndSplitter->setStretchFactor(0, 1);
    m_wndSplitter->setStretchFactor(1, 0);
    // The height the user drags the list row to is the one it keeps.
    connect(m_wndSplitter, &QSplitter::splitterMoved, this,
            [this] { m_nListHeight = m_wndSplitter->sizes().value(1, m_nListHeight); });
    // Marked shown now, so the splitters size the panes before any pane
    // becomes visible: the token list fills itself when it is first shown and
    // the viewer must know its size by then.
    for (QWidget* pane : {static_cast<QWidget*>(m_pViewer), static_cast<QWidget*>(m_wndListSplitter),
                          static_cast<QWidget*>(m_pTokenView), static_cast<QWidget*>(m_pRefView),
                          static_cast<QWidget*>(m_pHistView)})
        pane->show();

    m_pViewer->SetFrame(this);
    m_pHistView->SetFrame(this);
    m_pHistView->SetHistory(m_pHistory);
    m_pRefView->SetFrame(this);
    m_pTokenView->SetDatabase(m_pBrowse);
    m_pTokenView->SetFrame(this);
    m_pViewer->SetFont(g_fontView.Font());

    m_apPanes = {m_pViewer, m_pTokenView, m_pRefView, m_pHistView};
    return true;
}

QSize CSplitter::sizeHint() const
{
    // 80 columns by 32 lines: 24 for the viewer, 8 for the list row.
    const QFontMetrics metrics(*g_fontView.Font());
    QSize size(metrics.averageCharWidth() * 80, metrics.height() * 32);
    // A window larger than the area it lives in would be cut off.
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (const auto* area = qobject_cast<const QMdiArea*>(w)) {
            size = size.boundedTo(area->viewport()->size() * 0.9);
            break;
        }
    return size.expandedTo(minimumSizeHint());
}

QSize CSplitter::minimumSizeHint() const
{
    // A few characters in each of the three list columns; some lines in the
    // viewer and in the list row.
    const QFontMetrics metrics(*g_fontView.Font());
    return {metrics.averageCharWidth() * 36, metrics.height() * MIN_PANE_LINES * 2 + m_wndSplitter->handleWidth()};
}

void CSplitter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_wndSplitter->setGeometry(rect());
    if (width() <= 0 || height() <= 0)
        return;
    const int room = std::max(0, m_wndSplitter->height() - m_wndSplitter->handleWidth());
    if (m_nListHeight < 0 || !m_bOpened) {
        // The size the window opens at divides the panes: the viewer the
        // top three quarters, the three lists a third of the width each. A
        // window is sized more than once while it opens (its normal size,
        // then maximised); each of those sizes divides again. A division
        // made at a size too small to be usable is not kept.
        const int viewerHeight = height() * 3 / 4;
        m_wndSplitter->setSizes({viewerHeight, std::max(0, room - viewerHeight)});
        const int column = width() / 3;
        m_wndListSplitter->setSizes({column, column, column});
        m_bLaidOut = true;
        if (height() >= minimumSizeHint().height())
            m_nListHeight = std::max(0, room - viewerHeight);
        return;
    }
    // The list row keeps its height and the viewer takes the change, down to
    // a few lines of its own; below that the two rows share what is left.
    // The kept height is not touched, so the row comes back at its height
    // when the window grows again.
    const int minViewer = QFontMetrics(*g_fontView.Font()).height() * MIN_PANE_LINES;
    const int list = std::max(std::min(m_nListHeight, room / 2), std::min(m_nListHeight, room - minViewer));
    m_wndSplitter->setSizes({room - list, list});
}

void CSplitter::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Opening ends with the work that showing the window started (the MDI
    // area maximises a window after showing it).
    if (!m_bOpened)
        QTimer::singleShot(0, this, [this] { m_bOpened = true; });
}

void CSplitter::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    QWidget* pane = m_apPanes[static_cast<std::size_t>(m_nCurPane)];
    if (pane && pane->isVisible())
        pane->setFocus(event->reason());
}

bool CSplitter::focusNextPrevChild(bool next)
{
    if (next)
        NextPane();
    else
        PrevPane();
    return true;
}

void CSplitter::OnActivated()
{
    // The first activation comes while the window is still being shown,
    // before the panes have their sizes; the token list's first fill selects
    // and notifies then.
    if (m_bLaidOut)
        m_pTokenView->SelectToken(m_pTokenView->GetCurSel(), true);
    // Written by another program since (a vxr update, another index): shown
    // again as it is now, unless the document holds changes of its own.
    m_pDoc->ReopenChangedOnDisk();
}

void CSplitter::NextPane()
{
    MovePaneFocus(+1);
}

void CSplitter::PrevPane()
{
    MovePaneFocus(-1);
}

void CSplitter::MovePaneFocus(int step)
{
    const auto n = static_cast<std::int16_t>((m_nCurPane + step + PANE_COUNT) % PANE_COUNT);
    QWidget* pane = m_apPanes[static_cast<std::size_t>(n)];
    // A pane dragged to nothing is not entered, and the one after it is not tried.
    if (!pane || pane->width() <= 0 || pane->height() <= 0)
        return;
    m_nCurPane = n;
    pane->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void CSplitter::RestorePaneFocus()
{
    if (QWidget* pane = m_apPanes[static_cast<std::size_t>(m_nCurPane)])
        pane->setFocus(Qt::OtherFocusReason);
}

void CSplitter::ShowReferences(std::uint32_t name, Step step)
{
    m_searchStep = step; // for the ShowSource that the reference list calls now
    m_queryWord.reset();
    const bool named = name < m_pBrowse->GetNameCount();
    m_pRefView->SetCaption(named ? QStringLiteral("References of %1").arg(SourceString(m_pBrowse->GetNameAt(name)))
                                 : QString());
    m_pRefView->SetName(m_pBrowse, name);
    m_searchStep = Step::New;
    if (named)
        MarkDefinitions(name);
}

void CSplitter::ShowSource(const CViewedFile& file, std::int32_t line, const std::string& word, std::int32_t ref)
{
    m_pViewer->SetMarkedWord(word);
    m_pViewer->SetFile(file);
    m_pViewer->GoToLine(line);
    NoteShownCaret();
    if (m_bReplaying || !file)
        return;
    SetStatusText(std::string(file.GetPath()) + " : " + std::to_string(std::int64_t{line} + 1));
    // One user action may show several places on its way (recalling a history
    // entry shows the token's first reference, then the entry's): the trail
    // keeps the one shown when the action is over. A typed search is one
    // place, the name it settles on: each character after the first revises it.
    const bool scheduled = m_pendingPlace.has_value();
    if (!scheduled)
        m_pendingStep = m_searchStep;
    m_pendingPlace = ViewerPlace{file, line, word, ref};
    if (!scheduled)
        QTimer::singleShot(0, this, [this] { CommitPlace(); });
}

void CSplitter::CommitPlace()
{
    if (!m_pendingPlace)
        return;
    if (m_pendingStep == Step::Continues && m_bTrailTyped)
        m_trail.Revise(*m_pendingPlace);
    else
        m_trail.Visit(*m_pendingPlace);
    m_bTrailTyped = m_pendingStep != Step::New;
    m_pendingPlace.reset();
}

void CSplitter::RecordViewerPlace()
{
    CommitPlace();
    const CViewedFile file = m_pViewer->GetFile();
    if (!file || m_bReplaying)
        return;
    const std::int32_t line = m_pViewer->CaretCell().line;
    if (file == m_shownFile && line == m_nShownCaretLine)
        return; // the caret is where the last jump put it: that place is on the trail
    const ViewerPlace* current = m_trail.Current();
    if (!current || current->file != file || current->line != line) {
        // The word stays marked there; the lists follow it when it is recalled.
        m_trail.Visit(ViewerPlace{file, line, current && current->file == file ? current->word : std::string(), -1});
        m_bTrailTyped = false;
    }
    NoteShownCaret();
}

void CSplitter::NoteShownCaret()
{
    m_shownFile = m_pViewer->GetFile();
    m_nShownCaretLine = m_pViewer->CaretCell().line;
}

std::string CSplitter::PlaceText(const CViewedFile& file, std::int32_t line)
{
    return std::string(file ? CSourceFile::BaseName(file.GetPath()) : "") + " : " + std::to_string(std::int64_t{line} + 1);
}

void CSplitter::ShowSamePlaceAs(const CSplitter& other)
{
    if (other.m_pBrowse != m_pBrowse)
        return; // another document's window
    const std::int32_t t = other.m_pTokenView->GetCurSel();
    if (t < 0)
        return;
    m_pTokenView->SelectToken(t, true);
    if (const std::int32_t r = other.m_pRefView->TokenRef(); r > 0)
        m_pRefView->SelectRef(r);
    // The viewer may stand elsewhere (a query's place, Go to Line, Find).
    const CViewedFile file = other.m_pViewer->GetFile();
    const std::int32_t line = other.m_pViewer->CaretCell().line;
    if (file && (file != m_pViewer->GetFile() || line != m_pViewer->CaretCell().line)) {
        m_pViewer->SetFile(file);
        m_pViewer->GoToLine(line);
        RecordViewerPlace();
    }
}

void CSplitter::FindToken(const char* text)
{
    m_pTokenView->Find(text, false);
}

void CSplitter::UpdateTokenList()
{
    m_pTokenView->FillList();
}

bool CSplitter::IsDocumentEmpty() const
{
    return m_pDoc->IsEmpty();
}

bool CSplitter::Handles(int id) const
{
    switch (id) {
    case ID_ADD_FILES:
    case ID_SET_FONT:
    case ID_SETUP_HELP:
    case ID_HELP_CURRENT:
    case ID_NEXT_PANE:
    case ID_PREV_PANE:
    case ID_EDIT_FIND:
    case ID_EDIT_FIND_NEXT:
    case ID_EDIT_FIND_PREV:
    case ID_GOTO_LINE:
    case ID_OPEN_IN_EDITOR:
    case ID_SET_EDITOR:
    case ID_VIEW_LINE_NUMBERS:
    case ID_REFRESH:
    case ID_WATCH_FILES:
    case ID_GOTO_DEFINITION:
    case ID_SHOW_CALLERS:
    case ID_INCLUDED_BY:
    case ID_CALL_GRAPH:
        return true;
    default:
        return false;
    }
}

std::optional<bool> CSplitter::OnUpdateCommand(int id)
{
    switch (id) {
    case ID_NAV_BACK: CommitPlace(); return m_trail.CanGoBack();
    case ID_NAV_FORWARD: CommitPlace(); return m_trail.CanGoForward();
    case ID_EDIT_COPY: return FocusedPane() >= 0;
    case ID_GOTO_DEFINITION:
    case ID_SHOW_CALLERS:
    case ID_CALL_GRAPH: return !IsDocumentEmpty();
    case ID_INCLUDED_BY: return static_cast<bool>(m_pViewer->GetFile());
    default: return CCmdTarget::OnUpdateCommand(id);
    }
}

bool CSplitter::OnCommand(int id)
{
    switch (id) {
    case ID_ADD_FILES: OnAddFiles(); return true;
    case ID_SET_FONT: OnSetFont(); return true;
    case ID_SETUP_HELP: OnSetupHelpFile(); return true;
    // Help on the current item is the viewer's; reaching the child window it does nothing.
    case ID_HELP_CURRENT: return true;
    case ID_NEXT_PANE: NextPane(); return true;
    case ID_PREV_PANE: PrevPane(); return true;
    case ID_NAV_BACK: GoBack(); return true;
    case ID_NAV_FORWARD: GoForward(); return true;
    case ID_EDIT_COPY: OnCopy(); return true;
    case ID_EDIT_FIND: OnFind(); return true;
    case ID_EDIT_FIND_NEXT: OnFindAgain(true); return true;
    case ID_EDIT_FIND_PREV: OnFindAgain(false); return true;
    case ID_GOTO_LINE: OnGoToLine(); return true;
    case ID_OPEN_IN_EDITOR: OnOpenInEditor(); return true;
    case ID_SET_EDITOR: OnSetEditor(); return true;
    case ID_REFRESH: OnRefresh(); return true;
    case ID_WATCH_FILES: CSourceWatcher::SetEnabled(!CSourceWatcher::IsEnabled()); return true;
    case ID_GOTO_DEFINITION: GoToDefinition(QueryName()); return true;
    case ID_SHOW_CALLERS: ShowCallers(QueryName()); return true;
    case ID_INCLUDED_BY: ShowIncluders(); return true;
    case ID_CALL_GRAPH: ShowCallGraph(QueryName()); return true;
    case ID_VIEW_LINE_NUMBERS:
        // One setting for every viewer, kept in the profile.
        g_reading.lineNumbers = !g_reading.lineNumbers;
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* viewer = qobject_cast<FileViewer*>(widget))
                viewer->SetLineNumbers(g_reading.lineNumbers);
        return true;
    default: return false;
    }
}

void CSplitter::OnDocumentUpdate(CDocObserver* sender, int hint)
{
    (void)sender;
    switch (hint) {
    case HINT_HISTORY_CHANGED: m_pHistView->Refill(); break;
    case HINT_TOKENS_CHANGED: UpdateTokenList(); break;
    case HINT_DATABASE_REPLACED: TakeDocumentDatabase(); break;
    default: break;
    }
}

void CSplitter::OnDocumentTitleChanged(CDocument* doc)
{
    setWindowTitle(SourceString(doc->GetWindowCaption(this)));
}
