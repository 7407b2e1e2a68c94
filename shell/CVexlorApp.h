// The application object: start-up in the agreed order, shut-down, and the
// application's own commands (About, File New, File Open). One instance per
// run; the QApplication is made before it and runs its event loop.
#pragma once

#include "platform/core/CRecentFileList.h"
#include "platform/qt/CmdTarget.h"
#include "viewer/ReadingSettings.h"

#include <memory>
#include <string>
#include <vector>

class CDdeServer;
struct CCommandLineInfo;
class CDocTemplate;
class CMainFrame;
class CQtServices;

class CVexlorApp : public CCmdTarget {
public:
    CVexlorApp();
    ~CVexlorApp() override;
    CVexlorApp(const CVexlorApp&) = delete;
    CVexlorApp& operator=(const CVexlorApp&) = delete;

    /// The application object of this run (null when none exists).
    static CVexlorApp* Get() { return s_pApp; }

    /// Start-up. args: the arguments after the program name, as the bytes
    /// the program was given (paths need not be UTF-8). False ends the
    /// program: the main frame could not be made, or "-e PATH" was handed to
    /// an instance already running (ExitCode() says which).
    bool InitInstance(const std::vector<std::string>& args);
    /// The event loop, then ExitInstance; returns the exit code.
    int Run();
    /// Shut-down: writes back the viewer font, the help files and the
    /// recent-file list (only when start-up read them).
    int ExitInstance();
    int ExitCode() const { return m_nExitCode; }

    CMainFrame* GetMainFrame() const { return m_pMainFrame.get(); }
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate.get(); }
    CRecentFileList& RecentFiles() { return m_recentFiles; }
    CDdeServer* GetDdeServer() const { return m_pDdeServer.get(); }

    bool OnCommand(int id) override;
    bool Handles(int id) const override;

    void OnAppAbout();
    void OnFileNew();
    void OnFileOpen();

private:
    // The steps of InitInstance.
    bool HandedToRunningInstance(const CCommandLineInfo& cmd);
    void LoadSettings();
    bool CreateMainFrame();
    void ListenForShellOpen();
    void CarryOut(const CCommandLineInfo& cmd);
    /// The shell's open command, from the command line or another instance.
    void OnShellOpen(const std::string& path);

    static CVexlorApp* s_pApp;

    CRecentFileList m_recentFiles;
    std::unique_ptr<CQtServices> m_pServices;
    std::unique_ptr<CDocTemplate> m_pDocTemplate; ///< outlives the frame and its windows
    std::unique_ptr<CMainFrame> m_pMainFrame;
    std::unique_ptr<CDdeServer> m_pDdeServer;
    bool m_bSettingsLoaded = false;
    CReadingSettings m_readingLoaded; ///< g_reading as read at start: only what changed is written
    int m_nExitCode = 0;
};
