#include "shell/CVexlorApp.h"

#include "dialogs/CAboutDlg.h"
#include "font/ViewerSettings.h"
#include "help/CHelpEngine.h"
#include "help/CHelpFileList.h"
#include "platform/core/BackgroundJob.h"
#include "platform/core/MessageBox.h"
#include "platform/core/ProfileFile.h"
#include "platform/core/WaitCursor.h"
#include "platform/qt/CDocTemplate.h"
#include "platform/qt/ModalHook.h"
#include "platform/qt/QtServices.h"
#include "resources/CommandIds.h"
#include "resources/Resources.h"
#include "shell/CDdeServer.h"
#include "shell/CMainFrame.h"
#include "shell/CommandLine.h"
#include "shell/CSplitter.h"
#include "document/CVexlorDoc.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <cstdio>
#include <vector>

CVexlorApp* CVexlorApp::s_pApp = nullptr;

namespace {
constexpr double FRAME_SHARE = 0.85; ///< of the screen's free width and height, for the first window
}

CVexlorApp::CVexlorApp()
{
    s_pApp = this;
}

CVexlorApp::~CVexlorApp()
{
    m_pDdeServer.reset();
    m_pMainFrame.reset(); // closes the child windows while the template still exists
    m_pDocTemplate.reset();
    // The documents are gone: a compaction cancelled by closing its window
    // ends at its next step, leaving its database whole, while all it uses lives.
    WaitForAbandonedJobs();
    m_pServices.reset();
    if (s_pApp == this)
        s_pApp = nullptr;
}

bool CVexlorApp::InitInstance(const std::vector<std::string>& args)
{
    const CCommandLineInfo cmd = ParseCommandLine(args);
    if (cmd.kind == CCommandLineInfo::ShellOpen && HandedToRunningInstance(cmd))
        return false;
    LoadSettings();
    if (!CreateMainFrame()) {
        m_nExitCode = 1;
        return false;
    }
    ListenForShellOpen();
    CarryOut(cmd);
    m_pMainFrame->UpdateCommandUI();
    return true;
}

// "-e PATH": the desktop's open goes to the instance already running. True
// when this process is done (m_nExitCode says how it went); false when it is
// to open the file itself.
bool CVexlorApp::HandedToRunningInstance(const CCommandLineInfo& cmd)
{
    const std::string path = CDocTemplate::AbsolutePath(cmd.path);
    const QString socket = CDdeServer::DefaultName();
    switch (CDdeServer::SendOpen(path, socket)) {
    case DdeSendResult::Accepted:
        m_nExitCode = 0;
        return true;
    case DdeSendResult::Refused:
        std::fprintf(stderr, "tessaly: the running Tessaly refused to open %s\n", cmd.path.c_str());
        m_nExitCode = 2;
        return true;
    case DdeSendResult::NotAnswering:
        // Not "cannot open": an instance is there and may still open it.
        std::fprintf(stderr, "tessaly: the running Tessaly (%s) did not answer; %s was not handed over\n",
                     socket.toLocal8Bit().constData(), cmd.path.c_str());
        m_nExitCode = 1;
        return true;
    case DdeSendResult::ForeignPeer:
        std::fprintf(stderr, "tessaly: %s is held by another user; nothing was sent to it\n",
                     socket.toLocal8Bit().constData());
        return false; // this process opens it; its own server replaces that socket
    case DdeSendResult::NoInstance:
        return false; // this process is the instance and carries it out
    }
    return false;
}

// 1. dialog colours, 2. the recent-file list, 3. the viewer font, 4. the help files
void CVexlorApp::LoadSettings()
{
    SetDialogBkColor();
    m_pServices = std::make_unique<CQtServices>(QString::fromUtf8(LoadString(AFX_IDS_APP_TITLE).data()));
    InstallHelpEngine();
    m_recentFiles.ReadList(CProfileFile::App());
    if (const std::string& why = CProfileFile::App().LoadError(); !why.empty()) {
        std::fprintf(stderr, "tessaly: %s\n", why.c_str());
        ShowMessage(why, {}, MsgIcon::Exclamation);
    }
    LoadViewerSettings();
    g_reading.Load(CProfileFile::App());
    m_readingLoaded = g_reading;
    g_helpFiles.Load();
    m_bSettingsLoaded = true;
}

// 5. the document template: CVexlorDoc shown in a CSplitter; 6. the main
// frame; 7. shown, at a share of the screen that leaves room around it (the
// toolkit's default of two thirds cuts the lists short on a small or scaled
// screen); 8. files dropped on it open as documents.
bool CVexlorApp::CreateMainFrame()
{
    m_pDocTemplate = std::make_unique<CDocTemplate>(
        std::string(LoadString(IDS_DOCSTRING)),
        [] { return std::make_unique<CVexlorDoc>(); },
        [](CDocument* doc) -> QWidget* { return new CSplitter(static_cast<CVexlorDoc*>(doc)); },
        &m_recentFiles);
    m_pMainFrame = std::make_unique<CMainFrame>(this, m_pDocTemplate.get(), &m_recentFiles);
    if (!m_pMainFrame->LoadFrame(IDR_MAINFRAME))
        return false;
    m_pServices->SetParentWindow(m_pMainFrame.get());
    if (const QScreen* screen = m_pMainFrame->screen()) {
        const QRect room = screen->availableGeometry();
        const QSize size = room.size() * FRAME_SHARE;
        m_pMainFrame->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, room));
    }
    m_pMainFrame->show();
    m_pMainFrame->setAcceptDrops(true);
    return true;
}

// 9. the shell's open command from other instances. Without it the program
// still runs; a later "-e" starts another instance.
void CVexlorApp::ListenForShellOpen()
{
    m_pDdeServer = std::make_unique<CDdeServer>([this](const std::string& path) { OnShellOpen(path); });
    const QString socket = CDdeServer::DefaultName();
    const bool listening = !socket.isEmpty() && m_pDdeServer->Listen(socket);
    if (!listening) {
        const std::string why = socket.isEmpty() ? CDdeServer::DefaultNameError() : m_pDdeServer->ErrorString();
        std::fprintf(stderr, "tessaly: not listening for \"tessaly -e\": %s\n", why.c_str());
    }
}

// 10. the command line
void CVexlorApp::CarryOut(const CCommandLineInfo& cmd)
{
    switch (cmd.kind) {
    case CCommandLineInfo::FileNew: OnFileNew(); break;
    case CCommandLineInfo::FileNothing: break;
    case CCommandLineInfo::FileOpen:
        for (const std::string& path : cmd.paths)
            m_pMainFrame->OpenDocumentFile(path);
        break;
    case CCommandLineInfo::ShellOpen: OnShellOpen(CDocTemplate::AbsolutePath(cmd.path)); break;
    case CCommandLineInfo::PrintHelp:
    case CCommandLineInfo::PrintVersion: break; // answered by main before any window
    }
}

int CVexlorApp::Run()
{
    const int code = QApplication::exec();
    const int exitCode = ExitInstance();
    return code != 0 ? code : exitCode;
}

int CVexlorApp::ExitInstance()
{
    if (!m_bSettingsLoaded)
        return m_nExitCode;
    m_bSettingsLoaded = false;
    SaveViewerSettings();
    g_helpFiles.Save();
    CProfileFile& profile = CProfileFile::App();
    g_reading.Save(profile, m_readingLoaded);
    m_recentFiles.WriteList(profile);
    if (std::string error; !profile.Save(&error))
        std::fprintf(stderr, "tessaly: the settings could not be written to %s: %s\n", profile.Path().c_str(),
                     error.c_str());
    return m_nExitCode;
}

void CVexlorApp::OnShellOpen(const std::string& path)
{
    // Another instance's open may arrive while a database is loaded or saved
    // (the window keeps painting then): it waits its turn.
    if (IsBusy()) {
        QTimer::singleShot(100, m_pMainFrame.get(), [this, path] { OnShellOpen(path); });
        return;
    }
    m_pMainFrame->OpenDocumentFile(path);
    m_pMainFrame->raise();
    m_pMainFrame->activateWindow();
}

bool CVexlorApp::Handles(int id) const
{
    return id == ID_APP_ABOUT || id == ID_FILE_NEW || id == ID_FILE_OPEN;
}

bool CVexlorApp::OnCommand(int id)
{
    switch (id) {
    case ID_APP_ABOUT: OnAppAbout(); return true;
    case ID_FILE_NEW: OnFileNew(); return true;
    case ID_FILE_OPEN: OnFileOpen(); return true;
    default: return false;
    }
}

void CVexlorApp::OnAppAbout()
{
    CAboutDlg dlg(m_pMainFrame.get());
    RunModal(dlg);
}

void CVexlorApp::OnFileNew()
{
    m_pDocTemplate->NewDocument();
}

void CVexlorApp::OnFileOpen()
{
    m_pDocTemplate->OnFileOpen();
}
