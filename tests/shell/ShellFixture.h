// The shell's window tests: a whole application (CVexlorApp with its main
// frame) started offscreen for each test, every modal dialog answered through
// the modal hook, databases made from small source files on disk, and a
// private runtime directory for the instance socket.
#pragma once

#include "platform/core/ProfileFile.h"
#include "platform/qt/ModalHook.h"
#include "resources/CommandIds.h"
#include "indexer/IndexFiles.h"
#include "scanner/ScanDriver.h"
#include "shell/CMainFrame.h"
#include "shell/CSplitter.h"
#include "shell/CVexlorApp.h"
#include "document/CVexlorDoc.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace shelltest {

/// One dialog the code ran, as the hook saw it.
struct DialogSeen {
    QString className; ///< "QMessageBox", "QFileDialog", "CAboutDlg", ...
    QString text;      ///< a message box's text; empty for other dialogs
};

/// Delivers pending deletions (windows closed with WA_DeleteOnClose) and events.
inline void ProcessDeferredEvents()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

class ShellTest : public ::testing::Test {
public:
    /// Answers one dialog: returns what exec() would have returned.
    using Answer = std::function<int(QDialog&)>;

protected:
    ShellTest()
        : m_hook([this](QDialog& dlg) { return OnDialog(dlg); })
    {
        // The instance socket of these tests is their own.
        m_previousRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        setenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit().constData(), 1);
        // Each test starts with an empty recent-file list.
        for (int i = 1; i <= 4; ++i)
            CProfileFile::App().WriteString("Recent File List", "File" + std::to_string(i), "");
    }

    ~ShellTest() override
    {
        m_app.reset();
        ProcessDeferredEvents();
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a test leaked a window";
        EXPECT_TRUE(m_answers.empty()) << "a dialog the test expected never came";
        if (m_previousRuntime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", m_previousRuntime.c_str(), 1);
    }

    static std::vector<std::string> Args(const QStringList& args)
    {
        std::vector<std::string> bytes;
        for (const QString& arg : args)
            bytes.push_back(QFile::encodeName(arg).toStdString());
        return bytes;
    }

    /// Starts the application with args and waits for the frame to be active.
    void Start(QStringList args = {})
    {
        m_app = std::make_unique<CVexlorApp>();
        ASSERT_TRUE(m_app->InitInstance(Args(args)));
        ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
        QApplication::processEvents();
    }

    /// Shuts the application down as the end of the event loop would.
    void Stop()
    {
        m_app->ExitInstance();
        m_app.reset();
        ProcessDeferredEvents();
    }

    CMainFrame* Frame() const { return m_app->GetMainFrame(); }
    QMdiArea* Area() const { return Frame()->MdiArea(); }
    CSplitter* Active() const { return Frame()->ActiveChild(); }
    std::vector<CSplitter*> Children() const
    {
        std::vector<CSplitter*> children;
        for (QMdiSubWindow* sub : Area()->subWindowList(QMdiArea::CreationOrder))
            if (auto* child = qobject_cast<CSplitter*>(sub->widget()))
                children.push_back(child);
        return children;
    }
    CVexlorDoc* ActiveDoc() const { return Active() ? Active()->GetDocument() : nullptr; }

    /// The next dialog is answered by answer (dialogs are answered in order).
    void ExpectDialog(Answer answer) { m_answers.push_back(std::move(answer)); }
    /// The next dialog is a message box; it is answered with button.
    void ExpectMessageBox(QMessageBox::StandardButton button = QMessageBox::Ok)
    {
        ExpectDialog([button](QDialog&) { return static_cast<int>(button); });
    }
    const std::vector<DialogSeen>& DialogsSeen() const { return m_seen; }
    std::vector<QString> MessageTexts() const
    {
        std::vector<QString> texts;
        for (const DialogSeen& seen : m_seen)
            if (seen.className == QLatin1String("QMessageBox"))
                texts.push_back(seen.text);
        return texts;
    }

    /// A database file made from source files written into the test's
    /// directory ({file name, text} pairs), scanned in order. Returns its path.
    std::string MakeDatabase(const std::string& name, const std::vector<std::pair<std::string, std::string>>& sources)
    {
        CVexlorDoc doc;
        doc.MakeScanTarget();
        for (const auto& [file, text] : sources) {
            const std::string path = m_dir.File(file);
            testutil::WriteFile(path, text);
            EXPECT_TRUE(ScanFile(path.c_str())) << path;
        }
        doc.SetEmpty(false);
        const std::string path = m_dir.File(name);
        EXPECT_TRUE(doc.OnSaveDocument(path.c_str())) << doc.GetErrorText();
        return path;
    }

    testutil::TempDir m_dir;
    std::unique_ptr<CVexlorApp> m_app;

private:
    int OnDialog(QDialog& dlg)
    {
        DialogSeen seen{QString::fromLatin1(dlg.metaObject()->className()), {}};
        if (auto* box = qobject_cast<QMessageBox*>(&dlg))
            seen.text = box->text();
        m_seen.push_back(seen);
        if (m_answers.empty()) {
            ADD_FAILURE() << "unexpected dialog " << seen.className.toStdString() << ": " << seen.text.toStdString();
            return QDialog::Rejected;
        }
        Answer answer = std::move(m_answers.front());
        m_answers.pop_front();
        return answer(dlg);
    }

    QTemporaryDir m_runtime;
    std::string m_previousRuntime;
    CScopedModalHook m_hook;
    std::deque<Answer> m_answers;
    std::vector<DialogSeen> m_seen;
};

} // namespace shelltest
