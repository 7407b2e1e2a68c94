// The Add Files command through a child window, its dialog answered through
// the modal hook: what is scanned in which order, the status line, the
// document's flags, and what the user is told when something went wrong.
#include "shell/SplitterFixture.h"
#include "dialogs/CAddFilesDialog.h"
#include "platform/qt/ModalHook.h"

#include <QDir>
#include <QListView>
#include <QPushButton>

#include <filesystem>
#include <functional>

using namespace liststest;

namespace {

class AddFilesCommandTest : public SplitterTest {
protected:
    /// Runs the command; the dialog is shown the directory and given to steps.
    void AddFiles(std::function<void(CAddFilesDialog&)> steps, CSplitter* window = nullptr)
    {
        CScopedModalHook hook([&](QDialog& dlg) {
            auto* dialog = qobject_cast<CAddFilesDialog*>(&dlg);
            EXPECT_NE(dialog, nullptr);
            if (!dialog)
                return int(QDialog::Rejected);
            steps(*dialog);
            return dialog->result();
        });
        (window ? *window : *m_window).OnAddFiles();
    }
    static void Show(CAddFilesDialog& dialog, const std::string& directory, const QStringList& names)
    {
        dialog.SetCurrentDirectory(QString::fromStdString(directory));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (const QString& name : names)
                if (!dialog.ListedFiles().contains(name))
                    return false;
            return true;
        }));
        dialog.FileList()->clearSelection();
        ASSERT_TRUE(dialog.SelectFiles(names));
    }
    std::string Source(const std::string& name, const std::string& text)
    {
        const std::string path = m_dir.File(name);
        testutil::WriteFile(path, text);
        return path;
    }
    std::vector<std::string> FilePaths()
    {
        std::vector<std::string> paths;
        for (std::int16_t i = 0; i < Db().GetFileCount(); ++i)
            paths.push_back(Db().GetFileTable()->GetFile(i)->GetPath());
        return paths;
    }
    std::vector<std::string> ProgressTexts()
    {
        std::vector<std::string> texts;
        for (const std::string& text : m_status.Texts())
            if (text.rfind("Processing ", 0) == 0 || text.rfind("Updating", 0) == 0 || text.rfind("Unable", 0) == 0)
                texts.push_back(text);
        return texts;
    }

    void SetUp() override { m_window = &OpenWindow(); }

    testutil::MessageRecorder m_messages;
    CSplitter* m_window = nullptr;
};

TEST_F(AddFilesCommandTest, ScansTheChosenFilesInListOrder)
{
    const std::string b = Source("b.c", "beta main\n");
    const std::string a = Source("A.C", "alpha\nmain\n");
    m_status.Clear();
    AddFiles([&](CAddFilesDialog& dialog) {
        Show(dialog, m_dir.Path().string(), {"b.c", "A.C"});
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(FilePaths(), (std::vector<std::string>{a, b}));
    const std::vector<std::string> progress = {"Processing " + a, "Processing " + a + "Done!",
                                               "Processing " + b, "Processing " + b + "Done!",
                                               "Updating the List."};
    EXPECT_EQ(ProgressTexts(), progress);
    EXPECT_EQ(m_status.Texts().back(), "Ready") << "the work is done";
    EXPECT_TRUE(m_doc->IsModified());
    EXPECT_FALSE(m_doc->IsEmpty());
    EXPECT_EQ(m_window->GetTokenView()->ListBox().GetCount(), 3);
    EXPECT_EQ(SelectedToken(*m_window), "alpha");
    EXPECT_EQ(m_window->GetRefView()->ListBox().GetCount(), 1);
    EXPECT_TRUE(m_messages.Texts().empty());
}

TEST_F(AddFilesCommandTest, TwoDirectoriesInOneCommand)
{
    std::filesystem::create_directory(m_dir.Path() / "sub");
    const std::string top = Source("top.c", "t\n");
    const std::string sub = Source("sub/sub.c", "s\n");
    AddFiles([&](CAddFilesDialog& dialog) {
        Show(dialog, m_dir.Path().string(), {"top.c"});
        QTest::mouseClick(dialog.AddButton(), Qt::LeftButton);
        Show(dialog, (m_dir.Path() / "sub").string(), {"sub.c"});
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(FilePaths(), (std::vector<std::string>{sub, top}));
}

TEST_F(AddFilesCommandTest, CancelAfterAddsScansNothing)
{
    Source("a.c", "a\n");
    AddFiles([&](CAddFilesDialog& dialog) {
        Show(dialog, m_dir.Path().string(), {"a.c"});
        QTest::mouseClick(dialog.AddButton(), Qt::LeftButton);
        QTest::mouseClick(dialog.AddButton(), Qt::LeftButton);
        QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(FilePaths().empty());
    EXPECT_FALSE(m_doc->IsModified());
    EXPECT_TRUE(m_doc->IsEmpty());
    EXPECT_TRUE(ProgressTexts().empty());
}

TEST_F(AddFilesCommandTest, AFileChosenTwiceIsScannedOncePerCommand)
{
    const std::string a = Source("a.c", "a\n");
    for (int command = 0; command < 2; ++command)
        AddFiles([&](CAddFilesDialog& dialog) {
            Show(dialog, m_dir.Path().string(), {"a.c"});
            QTest::mouseClick(dialog.AddButton(), Qt::LeftButton);
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        });
    // Once in each command: a second command enters the file again.
    EXPECT_EQ(FilePaths(), (std::vector<std::string>{a, a}));
}

TEST_F(AddFilesCommandTest, FilesThatCannotBeOpenedAreListedAtTheEnd)
{
    const std::string gone = Source("gone.c", "g\n");
    const std::string kept = Source("kept.c", "k\n");
    AddFiles([&](CAddFilesDialog& dialog) {
        Show(dialog, m_dir.Path().string(), {"gone.c"});
        QTest::mouseClick(dialog.AddButton(), Qt::LeftButton);
        std::filesystem::remove(gone);
        Show(dialog, m_dir.Path().string(), {"kept.c"});
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    });
    const std::vector<std::string> progress = {"Processing " + gone, "Unable to open input file " + gone,
                                               "Processing " + gone + "Done!", "Processing " + kept,
                                               "Processing " + kept + "Done!", "Updating the List."};
    EXPECT_EQ(ProgressTexts(), progress);
    ASSERT_EQ(m_messages.Requests().size(), 1u);
    EXPECT_EQ(m_messages.Requests()[0].text, "These files could not be opened:\n" + gone);
    EXPECT_EQ(m_messages.Requests()[0].caption, "WARNING");
}

TEST_F(AddFilesCommandTest, WhatDidNotFitIsToldOnce)
{
    std::string text; // on one line, so only the token table overflows
    for (int i = 0; i < MAX_COLLECTION + 5; ++i)
        text += "t" + std::to_string(i) + " ";
    Source("many.c", text);
    AddFiles([&](CAddFilesDialog& dialog) {
        Show(dialog, m_dir.Path().string(), {"many.c"});
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    });
    ASSERT_EQ(m_messages.Requests().size(), 1u);
    EXPECT_EQ(m_messages.Requests()[0].text,
              "Not everything fitted in the database:\n"
              "5 occurrences of new identifiers (the token table was full)");
    EXPECT_EQ(m_window->GetTokenView()->ListBox().GetCount(), MAX_COLLECTION);
}

} // namespace
