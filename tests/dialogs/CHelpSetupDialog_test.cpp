// The Help Setup dialog: the list box mirrors the help file list, a selection
// makes a file current at once, Add New File appends a file not yet listed.
#include "dialogs/CHelpSetupDialog.h"

#include "help/CHelpFileList.h"
#include "platform/qt/ModalHook.h"

#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

// Runs the dialog through its real DoModal call while a modal hook plays the user. The help file
// list belongs to the fixture, so tests can check it after the dialog is gone.
class HelpSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Neither path has to exist; the list takes them as plain names. They get the indexes 0
        // and 1, so the next file added is number 2.
        m_files.Add("/usr/share/doc/a.qch");
        m_files.Add("/usr/share/doc/b.qch");
        m_files.m_nCurrent = 0;
    }

    QString MakeFile(const char* name)
    {
        const QString path = m_dir.filePath(name);
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before its path is returned.
        std::ofstream(path.toStdString()) << "x";
        return path;
    }

    /// Runs the dialog; inDialog acts in it (as the user would) and returns its result.
    /// A file dialog opened meanwhile is answered with fileChoice (empty: cancelled).
    int Run(const std::function<int(CHelpSetupDialog&)>& inDialog, const QString& fileChoice = {})
    {
        // The hook is entered twice in tests that add a file: first for the setup dialog, whose
        // action clicks Add, and from within that click for the file dialog. What it returns
        // becomes the result of the dialog.
        CScopedModalHook hook([&](QDialog& dlg) -> int {
            if (auto* setup = qobject_cast<CHelpSetupDialog*>(&dlg))
                return inDialog(*setup);
            if (auto* files = qobject_cast<QFileDialog*>(&dlg)) {
                m_filters = files->nameFilters();
                if (fileChoice.isEmpty())
                    return QDialog::Rejected;
                files->selectFile(fileChoice);
                return QDialog::Accepted;
            }
            ADD_FAILURE() << "unexpected dialog";
            // Any other dialog is turned down after the failure is recorded, so the test does not
            // wait for a user.
            return QDialog::Rejected;
        });
        CHelpSetupDialog dlg;
        // The dialog works on the fixture's list through this pointer, which must be set before
        // DoModal.
        dlg.m_pHelpFiles = &m_files;
        return dlg.DoModal();
    }

    static QStringList Items(const CHelpSetupDialog& dlg)
    {
        QStringList items;
        for (int i = 0; i < dlg.ListFiles()->count(); ++i)
            items.append(dlg.ListFiles()->item(i)->text());
        return items;
    }
    static int SelectedRow(const CHelpSetupDialog& dlg)
    {
        const auto selected = dlg.ListFiles()->selectedItems();
        // -1 stands for no selection, the same value the list uses for no current file.
        return selected.isEmpty() ? -1 : dlg.ListFiles()->row(selected.front());
    }

    QTemporaryDir m_dir;
    CHelpFileList m_files;
    QStringList m_filters;
};

} // namespace

TEST_F(HelpSetupTest, ShowsTheListWithTheCurrentFileSelected)
{
    // Indexes 0 and 1 are valid; 2 is one past the end and -1 means none, and both show no
    // selection.
    for (std::int16_t current : {0, 1, 2, -1}) {
        m_files.m_nCurrent = current;
        Run([&](CHelpSetupDialog& dlg) {
            EXPECT_EQ(dlg.windowTitle(), "Help Setup");
            EXPECT_EQ(dlg.findChild<QLabel*>()->text(), "Select the help file:");
            EXPECT_EQ(Items(dlg), (QStringList{"/usr/share/doc/a.qch", "/usr/share/doc/b.qch"}));
            EXPECT_EQ(SelectedRow(dlg), current < 2 ? current : -1) << current;
            return int{QDialog::Accepted};
        });
        // Filling the list box and selecting a row must not be taken for a user's choice, so even
        // the out-of-range 2 stays as it was.
        EXPECT_EQ(m_files.m_nCurrent, current) << "showing the dialog changes nothing";
    }
}

TEST_F(HelpSetupTest, SelectingAnEntryMakesItCurrentEvenOnCancel)
{
    Run([](CHelpSetupDialog& dlg) {
        QListWidget* list = dlg.ListFiles();
        // Item views take mouse events on their viewport, so the click goes there, at the middle
        // of row 1.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        return int{QDialog::Rejected};
    });
    EXPECT_STREQ(m_files.GetCurrent(), "/usr/share/doc/b.qch");
}

TEST_F(HelpSetupTest, AddNewFileAppendsItAndMakesItCurrent)
{
    const QString added = MakeFile("cppreference.qch");
    Run([](CHelpSetupDialog& dlg) {
        QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
        // Two files were listed, so the new one is row 2; it is selected while the dialog is still
        // open.
        EXPECT_EQ(SelectedRow(dlg), 2);
        EXPECT_EQ(dlg.ListFiles()->item(2)->text(), dlg.ListFiles()->currentItem()->text());
        return int{QDialog::Rejected}; // Cancel keeps the change
    }, added);
    EXPECT_EQ(m_filters, (QStringList{"Qt Help Files (*.qch)", "Window Help Files (*.hlp)", "All Files (*.*)"}));
    ASSERT_EQ(m_files.GetCount(), 3);
    EXPECT_EQ(QString::fromUtf8(m_files.Path(2)), added);
    EXPECT_EQ(m_files.m_nCurrent, 2);
}

TEST_F(HelpSetupTest, AddingAListedFileChangesNothing)
{
    const QString path = MakeFile("listed.qch");
    m_files.Add(path.toUtf8().constData());
    // The listed file has index 2 while 1 is current, so a wrong jump to the chosen file would
    // show.
    m_files.m_nCurrent = 1;
    Run([](CHelpSetupDialog& dlg) {
        QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
        EXPECT_EQ(dlg.ListFiles()->count(), 3);
        EXPECT_EQ(SelectedRow(dlg), 1);
        return int{QDialog::Accepted};
    }, path);
    EXPECT_EQ(m_files.GetCount(), 3);
    EXPECT_EQ(m_files.m_nCurrent, 1);
}

TEST_F(HelpSetupTest, PathsDifferingInCaseAreDifferentFiles)
{
    const QString lower = MakeFile("ref.qch");
    const QString upper = MakeFile("REF.qch");
    m_files.Add(lower.toUtf8().constData());
    // ref.qch is at index 2. REF.qch must not be taken for it, so it is appended at index 3 and
    // becomes current.
    Run([](CHelpSetupDialog& dlg) {
        QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
        return int{QDialog::Accepted};
    }, upper);
    ASSERT_EQ(m_files.GetCount(), 4);
    EXPECT_EQ(QString::fromUtf8(m_files.Path(3)), upper);
    EXPECT_EQ(m_files.m_nCurrent, 3);
}

TEST_F(HelpSetupTest, CancelledFileDialogAddsNothing)
{
    m_files.m_nCurrent = 1;
    // No file choice is passed, so the hook rejects the file dialog.
    Run([](CHelpSetupDialog& dlg) {
        QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
        EXPECT_EQ(dlg.ListFiles()->count(), 2);
        return int{QDialog::Accepted};
    });
    EXPECT_EQ(m_files.GetCount(), 2);
    EXPECT_EQ(m_files.m_nCurrent, 1);
}
