#include "shell/CVexlorApp.h"

#include "dialogs/CAboutDlg.h"
#include "font/ViewerSettings.h"
#include "help/CHelpEngine.h"
#include "help/CHelpFileList.h"
#include "platform/core/ProfileFile.h"
#include "platform/qt/CDocTemplate.h"
#include "platform/qt/ModalHook.h"
#include "platform/qt/QtServices.h"
#include "resources/CommandIds.h"
#include "resources/Resources.h"
#include "shell/CDdeServer.h"
#include "shell/CMainFrame.h"
#include "shell/CommandLine.h"
#include "shell/CSplitter.h"
#include "store/CVexlorDoc.h"

#include <QApplication>

#include <cstdio>
#include <vector>

CVexlorApp* CVexlorApp::s_pApp = nullptr;


CVexlorApp::CVexlorApp()
{
    s_pApp = this;
}

CVexlorApp::~CVexlorApp()
{
    m_pDdeServer.reset();
    m_pMainFrame.reset(); // closes the child windows while the template still exists
    m_pDocTemplate.reset();
    m_pServices.reset();
    if (s_pApp == this)
        s_pApp = nullptr;
}

bool CVexlorApp::InitInstance(const std::vector<std::string>& args)
{
    const CCommandLineInfo cmd = ParseCommandLine(args);

    // "-e PATH": the desktop's open goes to the instance already running.
    if (cmd.kind == CCommandLineInfo::ShellOpen) {
        switch (CDdeServer::SendOpen(CDocTemplate::AbsolutePath(cmd.path))) {
        case DdeSendResult::Accepted:
            m_nExitCode = 0;
            return false;
        case DdeSendResult::Refused:
            std::fprintf(stderr, "tessaly: cannot open %s\n", cmd.path.c_str());
            m_nExitCode = 2;
            return false;
        case DdeSendResult::NoInstance:
            break; // this process is the instance and carries it out below
        }
    }

    // 1. dialog colours
    SetDialogBkColor();
    m_pServices = std::make_unique<CQtServices>(QString::fromUtf8(LoadString(AFX_IDS_APP_TITLE).data()));
    InstallHelpEngine();
    // 2. the recent-file list, 3. the viewer font, 4. the help files
    m_recentFiles.ReadList(CProfileFile::App());
    LoadViewerSettings();
    g_reading.Load(CProfileFile::App());
    m_readingLoaded = g_reading;
    g_helpFiles.Load();
    m_bSettingsLoaded = true;

    // 5. the document template: CVexlorDoc shown in a CSplitter
    m_pDocTemplate = std::make_unique<CDocTemplate>(
        std::string(LoadString(IDS_DOCSTRING)),
        [] { return std::make_unique<CVexlorDoc>(); },
        [](CDocument* doc) -> QWidget* { return new CSplitter(static_cast<CVexlorDoc*>(doc)); },
        &m_recentFiles);

    // 6. the main frame
    m_pMainFrame = std::make_unique<CMainFrame>(this, m_pDocTemplate.get(), &m_recentFiles);
    if (!m_pMainFrame->LoadFrame(IDR_MAINFRAME)) {
        m_nExitCode = 1;
        return false;
    }
    m_pServices->SetParentWindow(m_pMainFrame.get());
    // 7. shown; 8. files dropped on it open as documents
    m_pMainFrame->show();
    m_pMainFrame->setAcceptDrops(true);

    // 9. the shell's open command from other instances
    m_pDdeServer = std::make_unique<CDdeServer>([this](const std::string& path) { OnShellOpen(path); });
    m_pDdeServer->Listen(); // without it the program still runs; later "-e" starts another instance

    // 10. the command line
    switch (cmd.kind) {
    case CCommandLineInfo::FileNew: OnFileNew(); break;
    case CCommandLineInfo::FileNothing: break;
    case CCommandLineInfo::FileOpen: m_pMainFrame->OpenDocumentFile(cmd.path); break;
    case CCommandLineInfo::ShellOpen: OnShellOpen(CDocTemplate::AbsolutePath(cmd.path)); break;
    }
    m_pMainFrame->UpdateCommandUI();
    return true;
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
    if (!profile.Save())
        std::fprintf(stderr, "tessaly: the settings could not be written to %s\n", profile.Path().c_str());
    return m_nExitCode;
}

void CVexlorApp::OnShellOpen(const std::string& path)
{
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
