// Start-up with its command line and the services it connects, the document
// commands (New, Open, Save, Save As, Close with the save prompt), the
// recent-file list in the profile file, the About box, dropped files and the
// shell's open command.
#include "ShellFixture.h"

#include <QScreen>

#include "dialogs/CAboutDlg.h"
#include "help/CHelpEngine.h"
#include "platform/core/CRecentFileList.h"
#include "platform/qt/CDocTemplate.h"
#include "platform/qt/WinHelp.h"
#include "resources/CommandIds.h"
#include "shell/CDdeServer.h"
#include "lists/CTokenListView.h"
#include "store/CLargeWriter.h"
#include "store/CBrowsableDatabase.h"
#include "store/CXRefDatabase.h"

#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
/// How long a test waits for the instance socket to answer: generous, since
/// the whole suite runs in parallel on a loaded machine and a wait that ends
/// too early reads as a fault that is not there.
constexpr int SOCKET_WAIT_MS = 30000;

using shelltest::ShellTest;

// Keeps the order of the windows, so a comparison also checks the order in which documents were
// opened. A document with two windows appears twice.
std::vector<std::string> Titles(const std::vector<CSplitter*>& children)
{
    std::vector<std::string> titles;
    for (CSplitter* child : children)
        titles.push_back(child->GetDocument()->GetTitle());
    return titles;
}

/// Answers a file dialog by choosing path.
ShellTest::Answer ChooseFile(const std::string& path)
{
    // The path is captured by value, because the answer runs after this function has returned and
    // may outlive the caller's string.
    return [path](QDialog& dlg) {
        // A cast to a reference throws when another kind of dialog appears, so the wrong dialog
        // cannot be answered by accident.
        auto& files = dynamic_cast<QFileDialog&>(dlg);
        files.selectFile(QString::fromStdString(path));
        return static_cast<int>(QDialog::Accepted);
    };
}

// ---- start-up --------------------------------------------------------------

TEST_F(ShellTest, NoArgumentsOpenOneNewDatabaseMaximised)
{
    Start();
    ASSERT_EQ(Children().size(), 1u);
    EXPECT_EQ(Titles(Children()), std::vector<std::string>{"Vexlor1"});
    // Maximising is checked on the subwindow inside the area, not on the main frame.
    EXPECT_TRUE(Area()->currentSubWindow()->isMaximized());
    EXPECT_TRUE(ActiveDoc()->IsEmpty());
    EXPECT_FALSE(ActiveDoc()->IsModified());
}

TEST_F(ShellTest, StartUpConnectsTheHelpEngineToTheHelpCall)
{
    // Without an engine the help call finds nothing to ask.
    struct RestoreHelp {
        // Setting an empty handler returns the one before it, so initialising this struct both
        // removes the handler and keeps it. The destructor puts it back even when a fatal
        // assertion leaves the test early.
        PartialKeyHandler previous;
        ~RestoreHelp()
        {
            // The engine is a single shared instance, so it is reset here, or its help window
            // would be carried over into the tests that follow.
            CHelpEngine::Instance().Reset();
            SetPartialKeyHandler(std::move(previous));
        }
    } restore{SetPartialKeyHandler({})};
    const QString clib = QString::fromUtf8(TESSALY_TEST_QCH);
    // With no handler set the call reports failure and no help window comes into being.
    EXPECT_FALSE(WinHelp(nullptr, clib, HELP_PARTIALKEY, "strcpy"));
    EXPECT_EQ(CHelpEngine::Instance().Window(), nullptr);

    Start();
    // The call is repeated with the same arguments. Start() is the one thing in between, so the
    // success comes from what start-up connected.
    EXPECT_TRUE(WinHelp(nullptr, clib, HELP_PARTIALKEY, "strcpy"));
    ASSERT_NE(CHelpEngine::Instance().Window(), nullptr);
    EXPECT_TRUE(CHelpEngine::Instance().Window()->Browser()->toPlainText().contains("strcpy"));
}

TEST_F(ShellTest, FirstWindowTakesMostOfTheScreen)
{
    Start();
    const QRect room = Frame()->screen()->availableGeometry();
    // The frame geometry includes the window's title bar and borders, so the decoration has to fit
    // on the screen too.
    const QRect frame = Frame()->frameGeometry();
    EXPECT_TRUE(room.contains(frame)) << frame.width() << "x" << frame.height();
    // At least four fifths each way: on a screen with 1000 usable pixels across, 800 or more.
    EXPECT_GE(frame.width(), room.width() * 4 / 5);
    EXPECT_GE(frame.height(), room.height() * 4 / 5);
}

TEST_F(ShellTest, ShellSwitchesOpenNothing)
{
    for (QStringList args : {QStringList{"-e"}, QStringList{"/e"}, QStringList{"-E"}, QStringList{"/E"},
                             QStringList{"-embedding"}}) {
        // Each spelling gets an application of its own, stopped before the next starts. Both
        // prefixes and both cases of the letter count as a switch and not as a path.
        Start(args);
        EXPECT_TRUE(Children().empty()) << args.join(' ').toStdString();
        Stop();
    }
    EXPECT_TRUE(DialogsSeen().empty());
}

TEST_F(ShellTest, EachCommandLineArgumentIsOneDocument)
{
    // The shell split the line: a path with blanks arrives as one argument.
    const std::string path = MakeDatabase("my demo.vxr", {{"a.c", "int alpha;\n"}});
    Start({QString::fromStdString(path)});
    ASSERT_EQ(Children().size(), 1u);
    EXPECT_EQ(ActiveDoc()->GetPathName(), path);
    EXPECT_EQ(ActiveDoc()->GetTitle(), "my demo.vxr");
    EXPECT_FALSE(ActiveDoc()->IsEmpty());
    EXPECT_EQ(Frame()->windowTitle(), "Tessaly - my demo.vxr");
    // The application has to be stopped before it can be started again with other arguments.
    Stop();

    const std::string other = MakeDatabase("b.vxr", {{"b.c", "int beta;\n"}});
    Start({QString::fromStdString(path), QString::fromStdString(other)});
    // The windows come up in the order of the arguments, each with the file name without its
    // folder as title.
    EXPECT_EQ(Titles(Children()), (std::vector<std::string>{"my demo.vxr", "b.vxr"}));
    EXPECT_TRUE(DialogsSeen().empty());
}

TEST_F(ShellTest, CommandLinePathThatCannotBeOpened)
{
    // -x is a path like any other: there is no such file, so nothing opens,
    // and the message says why.
    ExpectMessageBox();
    // The box appears during start-up itself, so its answer has to be registered before this call.
    Start({"-x"});
    EXPECT_TRUE(Children().empty());
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_TRUE(MessageTexts()[0].startsWith("Cannot open")) << MessageTexts()[0].toStdString();
    EXPECT_TRUE(MessageTexts()[0].contains("-x")) << MessageTexts()[0].toStdString();
    Stop();

    // Not a database: the loader's message alone, and still no window.
    const std::string notes = m_dir.File("notes.vxr");
    testutil::WriteFile(notes, "just some text that is certainly no database header\n");
    ExpectMessageBox();
    Start({QString::fromStdString(notes)});
    EXPECT_TRUE(Children().empty());
    EXPECT_EQ(MessageTexts().back(), "Fail Token Collection Header!");
    // The texts add up over both starts: one for -x and one for the file that is no database. A
    // second message about the same file would make it three.
    EXPECT_EQ(MessageTexts().size(), 2u);
    EXPECT_EQ(Frame()->CurrentMenuId(), 2);
}

// ---- documents -----------------------------------------------------------

TEST_F(ShellTest, NewDocumentsAreNumbered)
{
    Start();
    Frame()->Router().Dispatch(ID_FILE_NEW);
    Frame()->Router().Dispatch(ID_FILE_NEW);
    // The window made at start-up takes number 1, so the two commands continue with 2 and 3.
    EXPECT_EQ(Titles(Children()), (std::vector<std::string>{"Vexlor1", "Vexlor2", "Vexlor3"}));
    EXPECT_EQ(Frame()->windowTitle(), "Tessaly - Vexlor3");
}

TEST_F(ShellTest, FileOpenThroughTheDialog)
{
    const std::string path = MakeDatabase("demo.vxr", {{"a.c", "int alpha;\n"}});
    // The switch starts the program without a document, so the window counts below begin at zero.
    Start({"-e"});
    QString filter;
    // The answer runs while the command is being dispatched, so filter is filled by the time
    // Dispatch returns and capturing it by reference is enough.
    ExpectDialog([&](QDialog& dlg) {
        auto& files = dynamic_cast<QFileDialog&>(dlg);
        // value(0) gives an empty string when the dialog has no filters, and the comparison below
        // then fails in the ordinary way.
        filter = files.nameFilters().value(0);
        files.selectFile(QString::fromStdString(path));
        return static_cast<int>(QDialog::Accepted);
    });
    Frame()->Router().Dispatch(ID_FILE_OPEN);
    EXPECT_EQ(filter, "VEXLOR Files (*.vxr)");
    ASSERT_EQ(Children().size(), 1u);
    EXPECT_EQ(ActiveDoc()->GetPathName(), path);

    // Opening it again activates the window it already has.
    Frame()->Router().Dispatch(ID_FILE_NEW);
    EXPECT_NE(m_app->GetMainFrame()->OpenDocumentFile(path), nullptr);
    // Two windows: the opened database and the new document. A third would mean that the path had
    // been loaded a second time.
    EXPECT_EQ(Children().size(), 2u);
    EXPECT_EQ(ActiveDoc()->GetPathName(), path);

    // A cancelled dialog opens nothing.
    ExpectDialog([](QDialog&) { return static_cast<int>(QDialog::Rejected); });
    Frame()->Router().Dispatch(ID_FILE_OPEN);
    EXPECT_EQ(Children().size(), 2u);
}

TEST_F(ShellTest, SaveAsAddsTheDefaultExtensionAndSaveWritesBack)
{
    Start();
    CVexlorDoc* doc = ActiveDoc();
    // The content is put straight into the database, past the usual way of loading it, so the test
    // sets the empty and modified flags itself.
    doc->GetDatabase()->AddFile("/src/a.c");
    doc->GetDatabase()->AddReference("alpha", 0);
    doc->SetEmpty(false);
    doc->SetModifiedFlag(true);

    // Chosen without an extension, so the ".vxr" in the checks below has to come from the program.
    const std::string chosen = m_dir.File("saved");
    ExpectDialog(ChooseFile(chosen));
    Frame()->Router().Dispatch(ID_FILE_SAVE); // no path yet: Save As
    EXPECT_EQ(doc->GetPathName(), chosen + ".vxr");
    EXPECT_EQ(doc->GetTitle(), "saved.vxr");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(std::filesystem::exists(chosen + ".vxr"));
    EXPECT_EQ(Frame()->windowTitle(), "Tessaly - saved.vxr");

    // File Save writes back to the same file without asking.
    doc->GetDatabase()->AddReference("beta", 1);
    doc->SetModifiedFlag(true);
    // The size is taken before the second save. The added name has to make the file longer, which
    // shows that it was really written and that the flag was not just cleared.
    const auto before = std::filesystem::file_size(chosen + ".vxr");
    Frame()->Router().Dispatch(ID_FILE_SAVE);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_GT(std::filesystem::file_size(chosen + ".vxr"), before);
}

TEST_F(ShellTest, FailedSaveSaysWhyAndKeepsTheDocumentModified)
{
    Start();
    CVexlorDoc* doc = ActiveDoc();
    doc->SetModifiedFlag(true);
    // The folders "gone" and "deeper" are not created, so the file cannot be written.
    const std::string target = m_dir.File("gone/deeper/x.vxr");
    // The answers are registered in the order of the dialogs: first the file is chosen, then the
    // failure is reported.
    ExpectDialog(ChooseFile(target));
    ExpectMessageBox();
    Frame()->Router().Dispatch(ID_FILE_SAVE_AS);
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_TRUE(MessageTexts()[0].contains(QString::fromStdString(target))) << MessageTexts()[0].toStdString();
    // Still modified and still without a path, so a later close would ask again and nothing is
    // lost.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(doc->GetPathName().empty()) << "the failed name is not taken";
    EXPECT_EQ(doc->GetTitle(), "Vexlor1");
}

TEST_F(ShellTest, ClosingAModifiedDocumentAsks)
{
    Start();
    // The flag alone brings up the question; the document has no content yet.
    ActiveDoc()->SetModifiedFlag(true);

    // Cancel: the window stays.
    ExpectMessageBox(QMessageBox::Cancel);
    Frame()->Router().Dispatch(ID_FILE_CLOSE);
    ASSERT_EQ(Children().size(), 1u);
    EXPECT_EQ(MessageTexts().back(), "Save changes to Vexlor1?");

    // Yes, then the Save As dialog cancelled: still open.
    ExpectMessageBox(QMessageBox::Yes);
    // The document has no path, so saving from the prompt leads to the Save As dialog. Cancelling
    // that counts as not saved and stops the close.
    ExpectDialog([](QDialog&) { return static_cast<int>(QDialog::Rejected); });
    Frame()->Router().Dispatch(ID_FILE_CLOSE);
    ASSERT_EQ(Children().size(), 1u);

    // Closing the window itself asks as well; No discards.
    ExpectMessageBox(QMessageBox::No);
    // This way goes through the window's close event and not through the File Close command. The
    // window is removed by a deferred event, which has to run before the windows are counted.
    Area()->currentSubWindow()->close();
    shelltest::ProcessDeferredEvents();
    EXPECT_TRUE(Children().empty());
}

TEST_F(ShellTest, ExitAsksForEveryModifiedDocument)
{
    Start();
    Frame()->Router().Dispatch(ID_FILE_NEW);
    for (CSplitter* child : Children())
        child->GetDocument()->SetModifiedFlag(true);

    ExpectMessageBox(QMessageBox::No);
    // Cancel on the second document calls off the whole exit. The first window is still there
    // despite its No, so the questions come before any window is closed.
    ExpectMessageBox(QMessageBox::Cancel);
    Frame()->Router().Dispatch(ID_APP_EXIT);
    EXPECT_TRUE(Frame()->isVisible()) << "the second document was kept open";
    EXPECT_EQ(Children().size(), 2u);

    const std::string path = m_dir.File("kept.vxr");
    // The earlier No did not clear the first document's flag, so both are asked about again.
    ExpectMessageBox(QMessageBox::No);
    ExpectMessageBox(QMessageBox::Yes);
    // Yes on a document without a path needs a file name as well, so a file dialog follows the
    // second question.
    ExpectDialog(ChooseFile(path));
    Frame()->Router().Dispatch(ID_APP_EXIT);
    EXPECT_FALSE(Frame()->isVisible());
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(ShellTest, NewWindowShowsTheSameDocument)
{
    Start();
    Frame()->Router().Dispatch(ID_WINDOW_NEW);
    std::vector<CSplitter*> children = Children();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->GetDocument(), children[1]->GetDocument());
    // The numbers after the colon tell apart the windows of one document. They go away again when
    // a single window is left.
    EXPECT_EQ(Area()->subWindowList()[0]->windowTitle(), "Vexlor1:1");
    EXPECT_EQ(Area()->subWindowList()[1]->windowTitle(), "Vexlor1:2");

    // Closing one window leaves the document open in the other, without asking.
    children[0]->GetDocument()->SetModifiedFlag(true);
    // Deleting takes the window away at once, so the count on the next line is right without
    // running deferred events. Index 1 in creation order is the window ending in ":2".
    delete Area()->subWindowList(QMdiArea::CreationOrder)[1];
    ASSERT_EQ(Children().size(), 1u);
    EXPECT_EQ(Area()->subWindowList()[0]->windowTitle(), "Vexlor1");
    EXPECT_TRUE(DialogsSeen().empty());
}

TEST_F(ShellTest, WindowMenuListsTheOpenWindows)
{
    Start();
    Frame()->Router().Dispatch(ID_FILE_NEW);
    QMenu* window = nullptr;
    // The menu is looked up by its visible text, so renaming it in the program stops the test at
    // the null check below.
    for (QAction* popup : Frame()->menuBar()->actions())
        if (popup->text() == "&Window")
            window = popup->menu();
    ASSERT_NE(window, nullptr);
    // The entries for open windows are filled in when the menu is about to show. Sending the
    // signal by hand stands in for opening it.
    emit window->aboutToShow();
    std::vector<std::string> items;
    // The star marks the checked entry, which is the active window; separators are left out.
    for (QAction* action : window->actions())
        if (!action->isSeparator())
            items.push_back(action->text().toStdString() + (action->isChecked() ? "*" : ""));
    EXPECT_EQ(items, (std::vector<std::string>{"&New Window", "&Cascade", "&Tile", "&Arrange Icons",
                                               "&1 Vexlor1", "&2 Vexlor2*"}));
    // The last but one entry is "&1 Vexlor1", the window that is not active, so triggering it has
    // a visible effect.
    window->actions().at(window->actions().size() - 2)->trigger();
    EXPECT_EQ(ActiveDoc()->GetTitle(), "Vexlor1");
}

TEST_F(ShellTest, RecentFileListWrittenAtExitAndReadAtStart)
{
    const std::string first = MakeDatabase("first.vxr", {{"a.c", "int a;\n"}});
    const std::string second = MakeDatabase("second.vxr", {{"b.c", "int b;\n"}});
    Start({QString::fromStdString(first)});
    Frame()->OpenDocumentFile(second);
    Stop();

    // A fresh object reads the file from disk, so the test sees what was written at exit and not
    // what the running program holds in memory.
    CProfileFile onDisk(CProfileFile::App().Path());
    ASSERT_TRUE(onDisk.Load());
    // The newest comes first: second was opened last and takes File1, moving first down to File2.
    EXPECT_EQ(onDisk.GetString("Recent File List", "File1", ""), second);
    EXPECT_EQ(onDisk.GetString("Recent File List", "File2", ""), first);

    Start({"-e"});
    ASSERT_EQ(m_app->RecentFiles().GetCount(), 2);
    // The entries' command ids follow each other, so adding 1 gives the second entry, which is the
    // older file.
    QAction* entry = Frame()->CommandAction(ID_FILE_MRU_FILE1 + 1);
    QMenu* file = Frame()->menuBar()->actions().front()->menu();
    // The texts of the recent files are refreshed when the File menu is about to show.
    emit file->aboutToShow();
    EXPECT_EQ(entry->text().toStdString(), "&2 " + first);
    EXPECT_TRUE(entry->isEnabled());
    // Opening the second entry also moves it to the top, so the list is now first, then second.
    entry->trigger();
    ASSERT_EQ(Children().size(), 1u);
    EXPECT_EQ(ActiveDoc()->GetPathName(), first);

    // An entry that cannot be opened any more leaves the list.
    std::filesystem::remove(second);
    ExpectMessageBox();
    // After that move the second position holds the deleted file. The open fails, the entry is
    // dropped and the list shrinks from 2 to 1.
    Frame()->CommandAction(ID_FILE_MRU_FILE1 + 1)->trigger();
    ASSERT_EQ(m_app->RecentFiles().GetCount(), 1);
    EXPECT_EQ(m_app->RecentFiles()[0], first);
}

TEST_F(ShellTest, AboutBoxShowsIconVersionAndOk)
{
    Start({"-e"});
    QStringList texts;
    bool icon = false;
    QStringList buttons;
    QString caption;
    // The dialog is inspected while it is open, as its labels and buttons may be gone once the
    // command returns. What was found is copied into the variables above.
    ExpectDialog([&](QDialog& dlg) {
        caption = dlg.windowTitle();
        for (QLabel* label : dlg.findChildren<QLabel*>()) {
            // A label with a picture counts as the icon; the others contribute their text, so an
            // extra line of text would break the comparison below.
            if (!label->pixmap().isNull())
                icon = true;
            else
                texts << label->text();
        }
        for (QPushButton* button : dlg.findChildren<QPushButton*>())
            buttons << button->text() + (button->isDefault() ? "*" : "");
        dlg.findChild<QPushButton*>()->click();
        // Returns what the click made of the dialog, so the button has to end it by itself.
        return dlg.result();
    });
    Frame()->Router().Dispatch(ID_APP_ABOUT);
    EXPECT_EQ(DialogsSeen().back().className, "CAboutDlg");
    EXPECT_EQ(caption, "About VEXLOR");
    EXPECT_TRUE(icon);
    EXPECT_EQ(texts, QStringList{"Tessaly Version 1.0"});
    // The star shows that OK is the default button, and the one-element list that there is no
    // other.
    EXPECT_EQ(buttons, QStringList{"OK*"});
}

TEST_F(ShellTest, DroppedFilesOpenAsDocuments)
{
    const std::string a = MakeDatabase("a.vxr", {{"a.c", "int a;\n"}});
    const std::string b = MakeDatabase("b.vxr", {{"b.c", "int b;\n"}});
    Start({"-e"});
    // The events hold a plain pointer to this object and do not own it, so it has to outlive both
    // of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)), QUrl::fromLocalFile(QString::fromStdString(b))});
    const QPoint at = Frame()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Frame(), &enter);
    // In a real drag the drop arrives only when the enter event was accepted. The drop below is
    // sent directly, so acceptance needs a check of its own.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Frame(), &drop);
    EXPECT_EQ(Titles(Children()), (std::vector<std::string>{"a.vxr", "b.vxr"}));
}

TEST_F(ShellTest, LargeDatabasesOpenFromTheCommandLineAndByDrops)
{
    // Writes a database with one file and one name that has one reference. The checks inside are
    // the non-fatal kind, because a fatal one cannot be used in a function that returns a value.
    auto writeLarge = [this](const char* file, const char* name) {
        const std::string path = m_dir.File(file);
        CLargeWriter writer;
        writer.AddFile(m_dir.File("a.c"), 0, 0, nullptr, 0);
        const CRefEntry ref{0, 0};
        EXPECT_TRUE(writer.AddName(name, &ref, 1));
        EXPECT_TRUE(writer.Save(path.c_str()));
        return path;
    };
    const std::string a = writeLarge("a.vxr", "alpha");
    const std::string b = writeLarge("b.vxr", "beta");
    // No other instance is running, so -e leaves the path to this process.
    Start({"-e", QString::fromStdString(a)});
    ASSERT_EQ(Children().size(), 1u);
    EXPECT_TRUE(ActiveDoc()->IsLarge());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(b))});
    const QPoint at = Frame()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Frame(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Frame(), &drop);
    ASSERT_EQ(Titles(Children()), (std::vector<std::string>{"a.vxr", "b.vxr"}));
    // Each window lists the one name of its own file, so the two databases have not been mixed up.
    for (CSplitter* child : Children())
        EXPECT_EQ(child->GetTokenView()->ListBox().GetCount(), 1);
    EXPECT_EQ(Children()[1]->GetBrowsable()->GetNameAt(0), "beta");
}

// ---- the shell's open command --------------------------------------------

TEST_F(ShellTest, RunningInstanceOpensWhatItIsSent)
{
    const std::string path = MakeDatabase("sent.vxr", {{"a.c", "int a;\n"}});
    Start({"-e"});
    ASSERT_TRUE(m_app->GetDdeServer()->IsListening());

    // -1 means no answer yet. The sending thread writes the value while this one polls it, hence
    // the atomic.
    std::atomic<int> result{-1};
    // The call returns with the answer and holds up its thread until then. Here that is a separate
    // thread, so this one can go on running events.
    std::jthread sender([&] { result = static_cast<int>(CDdeServer::SendOpen(path)); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result != -1; }, SOCKET_WAIT_MS));
    sender.join();
    EXPECT_EQ(result, static_cast<int>(DdeSendResult::Accepted));
    // Accepting and opening are two steps: the sender may have its answer before the window
    // exists, so this needs a second wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Children().size() == 1; }, SOCKET_WAIT_MS));
    EXPECT_EQ(ActiveDoc()->GetPathName(), path);

    // Whatever is not the open command is refused and opens nothing.
    std::jthread bad([&] {
        QLocalSocket socket;
        socket.connectToServer(CDdeServer::DefaultName());
        if (!socket.waitForConnected(5000))
            return;
        socket.write("system\n[delete(\"/etc\")]\n");
        socket.waitForBytesWritten(5000);
        QByteArray reply;
        // A reply may arrive in pieces, so reading goes on until the line end or until nothing
        // comes for five seconds.
        while (!reply.endsWith('\n') && socket.waitForReadyRead(5000))
            reply += socket.readAll();
        // 100 stands for exactly the error line and 101 for any other reply, so an accepted
        // command would be told apart.
        result = reply == "error\n" ? 100 : 101;
    });
    result = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return result != -1; }, SOCKET_WAIT_MS));
    bad.join();
    EXPECT_EQ(result, 100);
    EXPECT_EQ(Children().size(), 1u);
}

TEST_F(ShellTest, BusyInstanceAnswersAtOnceAndOpensWhenItIsFree)
{
    const std::string path = MakeDatabase("a \"quoted\" name.vxr", {{"a.c", "int a;\n"}});
    Start({"-e"});
    ASSERT_TRUE(m_app->GetDdeServer()->IsListening());

    // The window's thread is busy (as in a long save) and runs no events
    // until the sender has its answer.
    std::atomic<int> result{-1};
    std::thread sender([&] { result = static_cast<int>(CDdeServer::SendOpen(path)); });
    // The limit turns a missing answer into a failed check after ten seconds. The steady clock is
    // not affected by changes to the system time.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (result == -1 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Joined before the fatal assertion further down, because leaving the test with a joinable
    // std::thread would end the whole program.
    sender.join();
    EXPECT_EQ(result, static_cast<int>(DdeSendResult::Accepted)) << "answered while busy";
    EXPECT_TRUE(Children().empty()) << "the open waits for the window";
    // Waiting this way runs events again, and the open that was put off happens now.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Children().size() == 1; }));
    EXPECT_EQ(ActiveDoc()->GetPathName(), path) << "a name with quotes arrives whole";
}

TEST(CDdeServer, SocketLeftByAnInstanceThatIsGoneIsTakenOver)
{
    testutil::TempDir dir;
    const std::string name = dir.File("tessaly.socket");
    // A socket file nobody listens on, as a crashed instance leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Cuts off a path too long for the field and still ends it with a zero. The folder's path has
    // to be short enough, or the file would get another name than the one checked below.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.c_str());
    // Binding creates the file, and closing the descriptor does not remove it. As listen was not
    // called, a connection to it is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(name));

    CDdeServer server([](const std::string&) {});
    EXPECT_TRUE(server.Listen(QString::fromStdString(name)));
    // A second instance does not take a live one's place.
    CDdeServer second([](const std::string&) {});
    EXPECT_FALSE(second.Listen(QString::fromStdString(name)));
    // The failed attempt must not have removed or replaced the socket of the first server.
    EXPECT_TRUE(server.IsListening());
}

/// A running instance in a thread of its own, recording what it is sent.
class InstanceThread : public QThread {
public:
    // Filled while the thread runs and read by the test after wait() has returned, so it needs no
    // lock.
    std::vector<std::string> opened;
    // Polled from the test's thread while this one is still starting, so it has to be atomic.
    std::atomic<bool> listening{false};

protected:
    // The server is a local of run(), so it is created in this thread and goes away when the event
    // loop ends. The first path received ends that loop, so the thread stops by itself.
    void run() override
    {
        CDdeServer server([this](const std::string& path) {
            opened.push_back(path);
            quit();
        });
        listening = server.Listen();
        exec();
    }
};

TEST_F(ShellTest, DashEHandsThePathToTheRunningInstance)
{
    const std::string path = MakeDatabase("handed.vxr", {{"a.c", "int a;\n"}});
    InstanceThread instance;
    instance.start();
    // The instance has to be listening before the application starts. Otherwise nobody would
    // answer, and the application would open the path itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return instance.listening.load(); }));

    auto app = std::make_unique<CVexlorApp>();
    // False tells the caller not to enter the event loop. Together with exit code 0 it means the
    // work was handed over and did not fail.
    EXPECT_FALSE(app->InitInstance({"-e", path})) << "this process ends";
    EXPECT_EQ(app->ExitCode(), 0);
    EXPECT_EQ(app->GetMainFrame(), nullptr) << "no window of its own";
    // Waits for the thread to end, which makes reading the recorded paths valid and lets the
    // QThread be destroyed, as destroying a running one is fatal.
    ASSERT_TRUE(instance.wait(10000));
    EXPECT_EQ(instance.opened, std::vector<std::string>{path});
}

TEST_F(ShellTest, DashEWithoutARunningInstanceOpensThePathItself)
{
    const std::string path = MakeDatabase("alone.vxr", {{"a.c", "int a;\n"}});
    Start({"-e", QString::fromStdString(path)});
    ASSERT_EQ(Children().size(), 1u);
    EXPECT_EQ(ActiveDoc()->GetPathName(), path);
    // With nobody to hand the path to, this process becomes the instance that later ones can send
    // to.
    EXPECT_TRUE(m_app->GetDdeServer()->IsListening());
}

} // namespace
