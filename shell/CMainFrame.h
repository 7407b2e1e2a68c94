// The main frame: a multiple-document frame around an MDI area, with the
// menus of IDR_MAINFRAME and IDR_VEXLORTYPE, the accelerators, the tool bar,
// and the status bar whose message pane is where SetStatusText writes.
//
// It is also the command router's middle: a command goes to the active pane
// (the focus widget's nearest command target inside the active child window),
// then the child window, then this frame (the framework's document, window
// and view commands), then the application.
#pragma once

#include "platform/qt/CmdRouter.h"
#include "platform/qt/CmdTarget.h"

#include <QMainWindow>
#include <QPointer>

#include <map>
#include <string>
#include <string_view>
#include <vector>

class CDocTemplate;
class CProgressPane;
class CDocument;
class CRecentFileList;
class CSplitter;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

class CMainFrame : public QMainWindow, public CCmdTarget {
    Q_OBJECT
public:
    /// First id of the Window menu's list of open windows.
    static constexpr int ID_WINDOW_CHILD_FIRST = 0xFF00;

    /// app: the last command target of the chain (not owned, may be null).
    CMainFrame(CCmdTarget* app, CDocTemplate* docTemplate, CRecentFileList* recentFiles);
    ~CMainFrame() override;

    /// Builds menus, accelerators, tool bar and status bar from resource id
    /// and connects the status-line service. False when a part is missing.
    bool LoadFrame(int resourceId);

    /// Writes the message pane and repaints the status bar before returning,
    /// when the text changed (a repeated text costs nothing).
    void SetStatusText(std::string_view text);
    /// The status bar's progress bar (hidden while nothing long runs).
    CProgressPane* ProgressPane() const { return m_pProgress; }
    QString GetStatusText() const;

    /// Opens path as a document (File Open, recent files, drops, the shell).
    /// On failure no window is left and the active window's database is current again.
    CDocument* OpenDocumentFile(const std::string& path);

    QMdiArea* MdiArea() const { return m_pMdiArea; }
    /// The current child window and its document (null when none is open).
    CSplitter* ActiveChild() const;
    CDocument* ActiveDocument() const;
    const CCmdRouter& Router() const { return m_router; }
    /// The action that carries command id in menus and tool bar (null if none).
    QAction* CommandAction(int id) const;
    QToolBar* ToolBar() const { return m_pToolBar; }
    /// The menu resource shown now (2 or 3).
    int CurrentMenuId() const { return m_nMenuId; }
    /// Brings every action's enabled and checked state up to date.
    void UpdateCommandUI();

    // ---- CCmdTarget: the framework's commands ----------------------------
    bool OnCommand(int id) override;
    std::optional<bool> OnUpdateCommand(int id) override;

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateActions(int resourceId);
    void CreateMenus(int menuId);
    bool CreateToolBar(int resourceId);
    bool CreateStatusBar();
    void CreateAccelerators(int resourceId);
    void SwitchMenu(int menuId);
    void ForgetForeignAccessibleItems(QMenu* menu);
    QAction* ActionFor(int id, const char* text);

    std::vector<CCmdTarget*> CommandChain() const;
    void RunCommand(int id);
    void ScheduleIdleUpdate();
    void OnSubWindowActivated(QMdiSubWindow* window);
    /// New Window: another window on the active document, showing what the active one shows.
    void OnWindowNew();
    void OnMenuAboutToShow(QMenu* menu);
    void UpdateRecentFileMenu();
    void UpdateWindowMenu(QMenu* menu);
    void UpdateFrameTitle();
    void ArrangeIcons();
    void OpenRecentFile(int index);

    CCmdTarget* m_pApp;
    CDocTemplate* m_pTemplate;
    CRecentFileList* m_pRecentFiles;
    CCmdRouter m_router;
    QMdiArea* m_pMdiArea;
    QToolBar* m_pToolBar = nullptr;
    QLabel* m_pMessagePane = nullptr;
    CProgressPane* m_pProgress = nullptr;
    std::map<int, QAction*> m_actions;            ///< one action per command id
    std::map<int, std::vector<QMenu*>> m_menus;   ///< popups of the two menus, by resource id
    std::vector<QAction*> m_windowListActions;    ///< the Window menu's list of windows
    int m_nMenuId = 0;
    QString m_strAppTitle;                        ///< IDS_MAINFRAME_TITLE
    QString m_strFrameTitle;                      ///< the title the frame should carry
    QPointer<QMdiSubWindow> m_pLastActivated;     ///< child window last made current
    bool m_bIdlePending = false;
};
