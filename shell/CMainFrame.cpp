#include "shell/CMainFrame.h"

#include "platform/core/CDocument.h"
#include "platform/core/CRecentFileList.h"
#include "platform/core/StatusText.h"
#include "platform/core/WaitCursor.h"
#include "platform/qt/CDocTemplate.h"
#include "platform/qt/CMDIChildWnd.h"
#include "platform/qt/CProgressPane.h"
#include "platform/qt/QtServices.h"
#include "resources/CommandIds.h"
#include "resources/Resources.h"
#include "shell/CSplitter.h"
#include "store/CXRefDatabase.h"
#include "viewer/ReadingSettings.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

// The resource file is compiled into a static library: its registration
// must be pulled in by name (outside any namespace).
static void InitFrameResources()
{
    Q_INIT_RESOURCE(tessaly);
}

namespace {

constexpr int TOOLBAR_IMAGE_SIZE = 16; ///< pixels per button image in the tool-bar strip

QString Text(std::string_view s)
{
    // The size is passed because a string_view need not end in a NUL.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

/// image as a disabled button shows it: grey, and its grey levels pressed
/// into a narrow light band, whatever the style and palette would make of it.
QPixmap DisabledLook(const QPixmap& image)
{
    // Format_ARGB32 gives each pixel as one QRgb with colours not multiplied by alpha, so the loop
    // can rewrite the grey level and leave the alpha alone.
    QImage grey = image.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            // Black (0) becomes 128, a middle grey of 127 becomes 128 + 47 = 175, and white (255)
            // becomes 224.
            const int level = 128 + qGray(row[x]) * 96 / 255;
            row[x] = qRgba(level, level, level, qAlpha(row[x]));
        }
    }
    return QPixmap::fromImage(grey);
}

// The recent-file ids are consecutive, so for an id accepted here, id - ID_FILE_MRU_FILE1 is the
// index into the recent-file list.
bool IsRecentFileId(int id)
{
    return id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + CRecentFileList::DEFAULT_SIZE;
}

} // namespace

CMainFrame::CMainFrame(CCmdTarget* app, CDocTemplate* docTemplate, CRecentFileList* recentFiles)
    : m_pApp(app),
      m_pTemplate(docTemplate),
      m_pRecentFiles(recentFiles),
      m_router([this] { return CommandChain(); }),
      m_pMdiArea(new QMdiArea(this))
{
    setCentralWidget(m_pMdiArea);
    m_pTemplate->SetMdiArea(m_pMdiArea);
    connect(m_pMdiArea, &QMdiArea::subWindowActivated, this, &CMainFrame::OnSubWindowActivated);
    connect(qApp, &QApplication::focusChanged, this, [this] { ScheduleIdleUpdate(); });
}

CMainFrame::~CMainFrame()
{
    // The child windows go first: their panes point into documents the
    // template owns, and the template outlives this frame. Windows about to
    // go are not activated on the way.
    const QSignalBlocker quiet(m_pMdiArea);
    // The documents are closed while the template still has its MDI area; only then is the area
    // taken away, so that the template keeps no pointer to a widget that dies with this frame.
    m_pTemplate->CloseAllDocuments();
    m_pTemplate->SetMdiArea(nullptr);
    // Both sinks hold this frame's pointer. They are emptied so that a later report cannot reach a
    // destroyed frame.
    SetStatusSink({});
    SetProgressSink({});
}

bool CMainFrame::LoadFrame(int resourceId)
{
    // Has to come before the first ":/icons" path is opened, or the tool-bar strips would not be
    // found.
    InitFrameResources();
    m_strAppTitle = Text(LoadString(resourceId));
    // A missing title or menu ends the load before any action or widget has been made.
    if (m_strAppTitle.isEmpty() || LoadMenu(resourceId).empty())
        return false;
    // The actions come first: CreateMenus and CreateToolBar fetch them with m_actions.at(), which
    // throws for an id that has none.
    CreateActions(resourceId);
    CreateMenus(resourceId);
    CreateMenus(IDR_VEXLORTYPE);
    CreateAccelerators(resourceId);
    if (!CreateToolBar(resourceId) || !CreateStatusBar())
        return false;
    SwitchMenu(resourceId);
    setWindowIcon(QIcon(QStringLiteral(":/icons/tessaly.png")));
    UpdateFrameTitle();
    // The sinks are set after CreateStatusBar, which makes the message pane and the progress pane
    // they write to.
    SetStatusSink([this](std::string_view text) { SetStatusText(text); });
    // Loads and saves report their share done; the window repaints meanwhile.
    SetProgressSink([this](int done, int total) {
        m_pProgress->Show(done, total);
        CQtServices::KeepResponsive();
    });
    // Called directly, so the first states are right without waiting for the event loop.
    UpdateCommandUI();
    return true;
}

// ---- building ----------------------------------------------------------

QAction* CMainFrame::ActionFor(int id, const char* text)
{
    auto it = m_actions.find(id);
    if (it != m_actions.end())
        return it->second;
    auto* action = new QAction(QString::fromUtf8(text), this);
    // A tool-bar button's text (what a screen reader calls it) is the
    // command's name, without the menu's shortcut after the tab and the '&'.
    action->setIconText(
        action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')).remove(QStringLiteral("...")).trimmed());
    action->setData(id);
    action->setStatusTip(Text(CommandPrompt(id)));
    if (std::string_view tip = CommandTip(id); !tip.empty())
        action->setToolTip(Text(tip));
    if (id == ID_VIEW_TOOLBAR || id == ID_VIEW_STATUS_BAR || id == ID_VIEW_LINE_NUMBERS || id == ID_WATCH_FILES)
        action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    m_actions.emplace(id, action);
    return action;
}

void CMainFrame::CreateActions(int resourceId)
{
    for (int menuId : {resourceId, static_cast<int>(IDR_VEXLORTYPE)})
        for (const PopupRes& popup : LoadMenu(menuId))
            for (const MenuItemRes& item : popup.items)
                if (item.id != 0)
                    ActionFor(item.id, item.text);
    // The recent-file list takes the place of its first entry.
    for (int i = 1; i < CRecentFileList::DEFAULT_SIZE; ++i)
        ActionFor(ID_FILE_MRU_FILE1 + i, "")->setVisible(false);
    // A command found only on the tool bar has no menu text, so its tip serves as the action's
    // text.
    for (int id : LoadToolBar(resourceId))
        if (id != 0)
            ActionFor(id, std::string(CommandTip(id)).c_str());
}

void CMainFrame::CreateMenus(int menuId)
{
    // Each menu resource has its own list, filled once; SwitchMenu later only chooses between the
    // lists.
    std::vector<QMenu*>& menus = m_menus[menuId];
    for (const PopupRes& popup : LoadMenu(menuId)) {
        // The frame is the parent, so the menu survives when SwitchMenu clears the menu bar and
        // can be put back later.
        auto* menu = new QMenu(QString::fromUtf8(popup.text), this);
        for (const MenuItemRes& item : popup.items) {
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            menu->addAction(m_actions.at(item.id));
            // One entry in the table stands for the whole recent-file list: the other actions
            // follow it directly, hidden until UpdateRecentFileMenu has a path for them.
            if (item.id == ID_FILE_MRU_FILE1)
                for (int i = 1; i < CRecentFileList::DEFAULT_SIZE; ++i)
                    menu->addAction(m_actions.at(ID_FILE_MRU_FILE1 + i));
        }
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { OnMenuAboutToShow(menu); });
        // Leaving a menu shows the idle message again.
        connect(menu, &QMenu::aboutToHide, this, [this] { SetStatusText(LoadString(AFX_IDS_IDLEMESSAGE)); });
        menus.push_back(menu);
    }
}

void CMainFrame::SwitchMenu(int menuId)
{
    if (m_nMenuId == menuId)
        return;
    m_nMenuId = menuId;
    menuBar()->clear();
    for (QMenu* menu : m_menus[menuId]) {
        menuBar()->addMenu(menu);
        ForgetForeignAccessibleItems(menu);
    }
}

void CMainFrame::ForgetForeignAccessibleItems(QMenu* menu)
{
    // The accessibility framework keeps one interface per action, made for
    // the first menu that asked; an action both bars share (New, Open, the
    // recent files, Exit) would keep telling screen readers it sits in the
    // other bar's hidden menu. Dropping those makes the next query build
    // them for this menu.
    for (QAction* action : menu->actions()) {
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(action);
        if (item && item->parent() && item->parent()->object() != menu)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(item));
    }
}

void CMainFrame::CreateAccelerators(int resourceId)
{
    // Accelerators are actions of their own: menu items show their key in
    // the item text, and a key whose command is disabled does nothing.
    for (const AccelRes& accel : LoadAccelTable(resourceId)) {
        auto* action = new QAction(this);
        // PortableText reads the key names in one fixed form, whatever language or platform the
        // program runs on.
        action->setShortcut(QKeySequence::fromString(QString::fromUtf8(accel.key), QKeySequence::PortableText));
        action->setShortcutContext(Qt::WindowShortcut);
        action->setData(accel.id);
        const int id = accel.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        // A shortcut works only once its action belongs to a widget; added to the frame, it works
        // anywhere in the frame's window.
        addAction(action);
    }
}

bool CMainFrame::CreateToolBar(int resourceId)
{
    // The strip of bitmap 2, and the same drawings made for scaled screens:
    // each button's icon holds one image per size, so that a scaled screen
    // gets an image drawn for it rather than a blurred enlargement, and a
    // disabled image made from each.
    std::vector<QPixmap> strips;
    for (const char* name : {":/icons/toolbar.png", ":/icons/toolbar-24.png", ":/icons/toolbar-32.png",
                             ":/icons/toolbar-48.png"})
        if (QPixmap strip(QString::fromLatin1(name)); !strip.isNull())
            strips.push_back(strip);
    // The 16-pixel strip is required: if it did not load, the first strip in the list is a larger
    // one and fails the height test. Missing larger strips are tolerated.
    if (strips.empty() || strips.front().height() != TOOLBAR_IMAGE_SIZE)
        return false;
    m_pToolBar = addToolBar(QString());
    m_pToolBar->setMovable(false);
    m_pToolBar->setIconSize(QSize(TOOLBAR_IMAGE_SIZE, TOOLBAR_IMAGE_SIZE));
    // Counts buttons, not separators, since the strips leave no gap for a separator. For the ids
    // A, 0, B, button B is image 1, cut at x = 16 from the 16-pixel strip and at x = 24 from the
    // 24-pixel one.
    int image = 0;
    for (int id : LoadToolBar(resourceId)) {
        if (id == 0) {
            m_pToolBar->addSeparator();
            continue;
        }
        QIcon icon;
        for (const QPixmap& strip : strips) {
            const int size = strip.height();
            const QPixmap piece = strip.copy(image * size, 0, size, size);
            icon.addPixmap(piece);
            // Given explicitly, as the style would otherwise make a disabled image of its own.
            icon.addPixmap(DisabledLook(piece), QIcon::Disabled);
        }
        ++image;
        QAction* action = m_actions.at(id);
        action->setIcon(icon);
        m_pToolBar->addAction(action);
    }
    // Back and Forward, after the classic buttons, drawn by the style.
    m_pToolBar->addSeparator();
    for (auto [id, icon] : {std::pair{ID_NAV_BACK, QStyle::SP_ArrowBack}, std::pair{ID_NAV_FORWARD, QStyle::SP_ArrowForward}}) {
        // ActionFor rather than at(), because these ids need not occur in a menu or in the
        // tool-bar resource. If one does, its existing action is used.
        QAction* action = ActionFor(id, std::string(CommandTip(id)).c_str());
        action->setIcon(style()->standardIcon(icon));
        m_pToolBar->addAction(action);
    }
    // Refresh, drawn like the classic buttons at each scale.
    QIcon refresh;
    for (const char* name : {":/icons/refresh.png", ":/icons/refresh-24.png", ":/icons/refresh-32.png", ":/icons/refresh-48.png"})
        if (QPixmap piece(QString::fromLatin1(name)); !piece.isNull()) {
            refresh.addPixmap(piece);
            refresh.addPixmap(DisabledLook(piece), QIcon::Disabled);
        }
    QAction* refreshAction = ActionFor(ID_REFRESH, std::string(CommandTip(ID_REFRESH)).c_str());
    refreshAction->setIcon(refresh);
    m_pToolBar->addAction(refreshAction);
    // Only buttons from the resource are counted, so an empty tool-bar resource still fails
    // although Back, Forward and Refresh have been added.
    return image > 0;
}

bool CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    m_pMessagePane = new QLabel(Text(LoadString(AFX_IDS_IDLEMESSAGE)), bar);
    m_pMessagePane->setMinimumWidth(1); // a long text must not widen the frame
    // The stretch of 1 gives the message all the width that the permanent widgets at the right
    // leave over.
    bar->addWidget(m_pMessagePane, 1);
    m_pProgress = new CProgressPane(bar);
    bar->addPermanentWidget(m_pProgress);
    // The keyboard's lock state is not known here, so the indicators are
    // never shown lit.
    for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
        auto* pane = new QLabel(QString::fromLatin1(indicator), bar);
        pane->setObjectName(QString::fromLatin1(indicator));
        pane->setEnabled(false);
        bar->addPermanentWidget(pane);
    }
    return true;
}

// ---- status line ---------------------------------------------------------

void CMainFrame::SetStatusText(std::string_view text)
{
    // There is no pane to write to until CreateStatusBar has run.
    if (!m_pMessagePane)
        return;
    // A save reports every token; only a new text is worth a repaint.
    const QString shown = Text(text);
    if (shown != m_pMessagePane->text()) {
        m_pMessagePane->setText(shown);
        // repaint draws at once, so the text appears even while a long operation keeps the event
        // loop from running.
        statusBar()->repaint();
    }
}

QString CMainFrame::GetStatusText() const
{
    return m_pMessagePane ? m_pMessagePane->text() : QString();
}

bool CMainFrame::event(QEvent* event)
{
    // QMainWindow would show the tip as a temporary message, which hides the status bar's ordinary
    // widgets. Here it goes into the message pane instead, and an empty tip brings the idle
    // message back.
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        if (m_pMessagePane)
            m_pMessagePane->setText(tip.isEmpty() ? Text(LoadString(AFX_IDS_IDLEMESSAGE)) : tip);
        return true;
    }
    return QMainWindow::event(event);
}

// ---- routing -------------------------------------------------------------

CSplitter* CMainFrame::ActiveChild() const
{
    QMdiSubWindow* window = m_pMdiArea->currentSubWindow();
    return window ? qobject_cast<CSplitter*>(window->widget()) : nullptr;
}

void CMainFrame::OnWindowNew()
{
    CSplitter* const from = ActiveChild();
    m_pTemplate->CreateNewFrame(ActiveDocument());
    CSplitter* const made = ActiveChild();
    if (from && made && made != from)
        made->ShowSamePlaceAs(*from);
}

CDocument* CMainFrame::ActiveDocument() const
{
    // Asks the sub-window for its document, not the widget inside it; null when no window is
    // current.
    auto* window = qobject_cast<CMDIChildWnd*>(m_pMdiArea->currentSubWindow());
    return window ? window->GetDocument() : nullptr;
}

QAction* CMainFrame::CommandAction(int id) const
{
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// Targets from the most specific to the most general. With the focus in a pane of the active child
// the chain is pane, child, frame, application; with no child open it is frame, application.
std::vector<CCmdTarget*> CMainFrame::CommandChain() const
{
    std::vector<CCmdTarget*> chain;
    if (CSplitter* child = ActiveChild()) {
        QWidget* focus = QApplication::focusWidget();
        // isAncestorOf is false for the child itself and for widgets outside it, such as the tool
        // bar, so the child enters the chain only once and no foreign widget is taken for a pane.
        if (focus && child->isAncestorOf(focus))
            if (CCmdTarget* pane = NearestCmdTarget(focus, child))
                chain.push_back(pane);
        chain.push_back(child);
    }
    // The targets are called through non-const pointers, while this method only collects them and
    // stays const.
    chain.push_back(const_cast<CMainFrame*>(this));
    if (m_pApp)
        chain.push_back(m_pApp);
    return chain;
}

void CMainFrame::RunCommand(int id)
{
    m_router.Dispatch(id);
    ScheduleIdleUpdate();
}

void CMainFrame::ScheduleIdleUpdate()
{
    // Several requests before the event loop runs again share one update. A command that also
    // moves the focus and activates a window updates the actions once, not three times.
    if (m_bIdlePending)
        return;
    m_bIdlePending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the update, so that a request made while it runs schedules another one
        // instead of being lost.
        m_bIdlePending = false;
        UpdateCommandUI();
    });
}

void CMainFrame::UpdateCommandUI()
{
    for (auto& [id, action] : m_actions)
        action->setEnabled(m_router.IsEnabled(id));
    // isHidden looks at the bar's own state, whereas isVisible would also be false whenever the
    // frame itself is not visible.
    m_actions.at(ID_VIEW_TOOLBAR)->setChecked(m_pToolBar && !m_pToolBar->isHidden());
    m_actions.at(ID_VIEW_STATUS_BAR)->setChecked(!statusBar()->isHidden());
    // These two follow the reading settings, not the click, so the mark stays right wherever a
    // setting is changed.
    m_actions.at(ID_VIEW_LINE_NUMBERS)->setChecked(g_reading.lineNumbers);
    m_actions.at(ID_WATCH_FILES)->setChecked(g_reading.watchFiles);
}

void CMainFrame::OnMenuAboutToShow(QMenu* menu)
{
    // A menu is recognised by an action it contains, so this works for the menus of both resources
    // without knowing their titles.
    if (menu->actions().contains(m_actions.at(ID_FILE_MRU_FILE1)))
        UpdateRecentFileMenu();
    if (menu->actions().contains(m_actions.at(ID_WINDOW_NEW)))
        UpdateWindowMenu(menu);
    // Done at once rather than scheduled, because the states must be right when the menu appears.
    UpdateCommandUI();
}

// True enables a command. The frame never answers false: nullopt means it has no answer, both for
// commands it does not know and for its own when there is no document or window to act on.
std::optional<bool> CMainFrame::OnUpdateCommand(int id)
{
    const bool child = ActiveChild() != nullptr;
    switch (id) {
    case ID_FILE_CLOSE:
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
        return ActiveDocument() != nullptr ? std::optional<bool>(true) : std::nullopt;
    case ID_WINDOW_NEW:
    case ID_WINDOW_CASCADE:
    case ID_WINDOW_TILE_HORZ:
    case ID_WINDOW_ARRANGE:
        return child ? std::optional<bool>(true) : std::nullopt;
    case ID_APP_EXIT:
    case ID_VIEW_TOOLBAR:
    case ID_VIEW_STATUS_BAR:
        return true;
    default:
        break;
    }
    // With two recent files only the first two ids are enabled. With none, the first entry stays
    // in the menu but gets no answer here.
    if (IsRecentFileId(id) && id - ID_FILE_MRU_FILE1 < m_pRecentFiles->GetCount())
        return true;
    return std::nullopt;
}

bool CMainFrame::OnCommand(int id)
{
    switch (id) {
    case ID_FILE_CLOSE: m_pTemplate->OnFileClose(ActiveDocument()); return true;
    case ID_FILE_SAVE: m_pTemplate->OnFileSave(ActiveDocument()); return true;
    case ID_FILE_SAVE_AS: m_pTemplate->OnFileSaveAs(ActiveDocument()); return true;
    case ID_WINDOW_NEW: OnWindowNew(); return true;
    case ID_WINDOW_CASCADE: m_pMdiArea->cascadeSubWindows(); return true;
    case ID_WINDOW_TILE_HORZ: m_pMdiArea->tileSubWindows(); return true;
    case ID_WINDOW_ARRANGE: ArrangeIcons(); return true;
    case ID_APP_EXIT: close(); return true;
    case ID_VIEW_TOOLBAR: m_pToolBar->setVisible(m_pToolBar->isHidden()); return true;
    case ID_VIEW_STATUS_BAR: statusBar()->setVisible(statusBar()->isHidden()); return true;
    default: break;
    }
    if (IsRecentFileId(id)) {
        OpenRecentFile(id - ID_FILE_MRU_FILE1);
        return true;
    }
    return false;
}

// ---- documents and windows -----------------------------------------------

CDocument* CMainFrame::OpenDocumentFile(const std::string& path)
{
    CDocument* doc = m_pTemplate->OpenDocumentFile(path);
    // Needed here as well as in RunCommand, since a dropped file is opened without any command
    // being run.
    ScheduleIdleUpdate();
    return doc;
}

void CMainFrame::OpenRecentFile(int index)
{
    // The index comes from a menu entry, so it is checked against the list as it is now.
    if (index < 0 || index >= m_pRecentFiles->GetCount())
        return;
    // A copy, so that the path does not depend on the list while the document is being opened.
    const std::string path = (*m_pRecentFiles)[index];
    if (!OpenDocumentFile(path))
        m_pRecentFiles->Remove(index); // a file that cannot be opened leaves the list
}

void CMainFrame::UpdateRecentFileMenu()
{
    const int count = m_pRecentFiles->GetCount();
    for (int i = 0; i < CRecentFileList::DEFAULT_SIZE; ++i) {
        QAction* action = m_actions.at(ID_FILE_MRU_FILE1 + i);
        if (i < count) {
            // A single '&' in an action's text marks the access key, so those in the path are
            // doubled: "a&b.h" as the first entry gives "&1 a&&b.h".
            QString path = QString::fromStdString((*m_pRecentFiles)[i]).replace('&', QStringLiteral("&&"));
            // The number is filled in before the path, so a '%' followed by a digit in a file name
            // is not taken for a place marker.
            action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(path));
        } else if (i == 0) {
            // The first entry stays visible with an empty list, and this text replaces a path it
            // may have shown earlier.
            action->setText(QStringLiteral("Recent File"));
        }
        action->setVisible(i == 0 || i < count);
    }
}

void CMainFrame::UpdateWindowMenu(QMenu* menu)
{
    // Deleting an action also takes it out of its menu, so the old separator and entries vanish
    // before the list is built again.
    for (QAction* action : m_windowListActions)
        delete action;
    m_windowListActions.clear();
    // Creation order keeps the entries in the same sequence when another window is activated.
    const QList<QMdiSubWindow*> windows = m_pMdiArea->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty())
        return;
    m_windowListActions.push_back(menu->addSeparator());
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* window = windows[i];
        QString title = window->windowTitle().replace('&', QStringLiteral("&&"));
        // These actions are not entered in m_actions: their trigger activates the window directly,
        // without the router, and UpdateCommandUI does not touch them.
        QAction* action = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(title));
        action->setData(ID_WINDOW_CHILD_FIRST + i);
        action->setCheckable(true);
        action->setChecked(window == m_pMdiArea->currentSubWindow());
        // The entry can outlive its window, since the list is rebuilt only when the menu opens.
        // The guarded pointer is then null and the entry does nothing.
        QPointer<QMdiSubWindow> target(window);
        connect(action, &QAction::triggered, this, [this, target] {
            if (target)
                m_pMdiArea->setActiveSubWindow(target);
        });
        m_windowListActions.push_back(action);
    }
}

void CMainFrame::ArrangeIcons()
{
    // Minimised windows line up along the bottom edge, left to right.
    int x = 0;
    const int bottom = m_pMdiArea->viewport()->height();
    for (QMdiSubWindow* window : m_pMdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (!window->isMinimized())
            continue;
        // In a viewport 600 high, two minimised windows of 160 by 30 are placed at (0, 570) and
        // (160, 570).
        window->move(x, bottom - window->height());
        x += window->width();
    }
}

void CMainFrame::OnSubWindowActivated(QMdiSubWindow* window)
{
    // Null also arrives when the application loses the activation; the
    // current window stays what it was.
    QMdiSubWindow* current = window ? window : m_pMdiArea->currentSubWindow();
    SwitchMenu(current ? IDR_VEXLORTYPE : IDR_MAINFRAME);
    if (current) {
        // The same window is activated many times. UniqueConnection keeps one connection per
        // window, where UpdateFrameTitle would otherwise run once more for each past activation.
        // It needs a member function as the slot, as it does not work with a lambda.
        connect(current, &QWidget::windowTitleChanged, this, &CMainFrame::UpdateFrameTitle, Qt::UniqueConnection);
        // The same window is reported again when the application regains the activation;
        // OnActivated is called only when the current window really changed.
        if (current != m_pLastActivated) {
            m_pLastActivated = current;
            if (auto* child = qobject_cast<CSplitter*>(current->widget()))
                child->OnActivated();
        }
    } else {
        // Forgotten once no window is left, so that the next one counts as a change whatever its
        // address.
        m_pLastActivated = nullptr;
    }
    UpdateFrameTitle();
    ScheduleIdleUpdate();
}

void CMainFrame::UpdateFrameTitle()
{
    CDocument* doc = ActiveDocument();
    // Stored before setWindowTitle is called: that call leads to changeEvent, which would put the
    // old title back if the member still held it.
    m_strFrameTitle = doc ? m_strAppTitle + QStringLiteral(" - ") + QString::fromStdString(doc->GetTitle())
                          : m_strAppTitle;
    setWindowTitle(m_strFrameTitle);
}

// The correction changes the title and so leads back here once more; the two titles are then equal
// and it ends. Before LoadFrame has set a title, nothing is corrected.
void CMainFrame::changeEvent(QEvent* event)
{
    // A maximised MDI child writes its own title into the frame's; the frame
    // shows "Tessaly - TITLE" and nothing else.
    if (event->type() == QEvent::WindowTitleChange && !m_strFrameTitle.isEmpty() && windowTitle() != m_strFrameTitle)
        setWindowTitle(m_strFrameTitle);
    QMainWindow::changeEvent(event);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (IsBusy()) { // a database is being loaded or saved: it must finish first
        event->ignore();
        return;
    }
    // Asked before anything is closed, so that a refusal leaves all documents and windows open.
    if (!m_pTemplate->SaveAllModified()) {
        event->ignore();
        return;
    }
    // Without this, closing each window would activate the next one, switching menus and titles
    // for windows that are about to go.
    const QSignalBlocker quiet(m_pMdiArea);
    m_pTemplate->CloseAllDocuments();
    QMainWindow::closeEvent(event);
}

// Qt delivers a drop only where the drag was accepted. One local file among the URLs is enough, as
// dropEvent passes over the others.
void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasUrls())
        return;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    // The list is taken before any document is opened, since the mime data belongs to the drag and
    // not to this frame.
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    activateWindow();
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            OpenDocumentFile(QFile::encodeName(url.toLocalFile()).toStdString());
}
