// The Add Files dialog driven directly: the file types, Add, Add Folder,
// Delete, OK with and without a selection, the name box, the sorted chosen
// list, and what a screen reader is shown of the lists.
#include "dialogs/CAddFilesDialog.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QDir>
#include <QListWidget>
#include <QTest>

#include <cstdlib>
#include <filesystem>

namespace {

// Fixture with a temporary directory of eight files and one subdirectory, and a dialog that the
// tests never run modally: they click its buttons and read result() and m_chosenPaths. Members are
// destroyed in reverse order, so the dialog goes before the message recorder and before the
// directory it lists.
class AddFilesDialogTest : public ::testing::Test {
protected:
    AddFilesDialogTest()
    {
        // Main.c and main.c differ only in case, so these tests need a file system that tells them
        // apart. notes.txt is the one name outside the C and C++ type, and "with blank.c" checks
        // that a blank does not split a name.
        for (const char* name : {"A.C", "b.c", "main.c", "main.cpp", "x.h", "notes.txt", "with blank.c", "Main.c"})
            testutil::WriteFile(m_dir.File(name), "int x;\n");
        // One file in sub gives that directory a listing count of 1, unlike the directory above
        // it.
        std::filesystem::create_directory(m_dir.Path() / "sub");
        testutil::WriteFile(m_dir.File("sub/s.c"), "int s;\n");
        // The fatal assertion sits in a void helper because ASSERT macros return from their
        // function, which a constructor does not allow. If the listing fails here, gtest skips the
        // test body; when a test body calls the helper, a failure ends only the helper.
        GoTo(Dir());
    }
    ~AddFilesDialogTest() override
    {
        // Members are still alive while the destructor body runs, so the dialog itself may be in
        // the list of top-level widgets. Anything beside it was left behind by the test.
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                    QApplication::topLevelWidgets() == QWidgetList{&m_dialog})
            << "a test leaked a window";
    }
    QString Dir() const { return QString::fromStdString(m_dir.Path().string()); }
    // filePath only joins the two parts; it does not check that the file exists.
    QString Path(const char* name) const { return QDir(Dir()).filePath(QString::fromUtf8(name)); }
    /// Changes directory and waits until the file list shows count files.
    void GoTo(const QString& directory, int count = -1)
    {
        // A count of -1 accepts any listing that is not empty. An exact count also waits out a
        // listing that is still being filled, so pass one when the number matters.
        m_dialog.SetCurrentDirectory(directory);
        WaitForListing(count);
    }
    void WaitForListing(int count = -1)
    {
        // The file system model lists in the background; the event loop runs
        // until the listing is there.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // qWaitFor handles events between two checks and gives up after its default timeout;
            // the failure text then shows what was listed at the end.
            const int listed = static_cast<int>(m_dialog.ListedFiles().size());
            return count < 0 ? listed > 0 : listed == count;
        })) << m_dialog.ListedFiles().join(", ").toStdString();
    }
    void Select(const QStringList& names)
    {
        // SelectFiles adds to the present selection, so clearing first makes names the whole
        // selection.
        m_dialog.FileList()->clearSelection();
        ASSERT_TRUE(m_dialog.SelectFiles(names)) << names.join(", ").toStdString();
    }
    void Press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    testutil::TempDir m_dir;
    testutil::MessageRecorder m_messages;
    CAddFilesDialog m_dialog;
};

TEST_F(AddFilesDialogTest, FileTypesFilterTheList)
{
    // Type 0 lists A.C although its pattern is written in lower case, so the match ignores case.
    // The directory sub is in none of the three listings.
    const struct {
        int type;
        QStringList listed;
    } cases[] = {{0, {"A.C", "b.c", "main.c", "main.cpp", "Main.c", "with blank.c", "x.h"}},
                 {1, {"x.h"}},
                 {2, {"A.C", "b.c", "main.c", "main.cpp", "Main.c", "notes.txt", "with blank.c", "x.h"}}};
    for (const auto& c : cases) {
        m_dialog.FileTypeBox()->setCurrentIndex(c.type);
        // The counts are 7, 1 and 8, so the wait cannot be met by the complete listing of the type
        // before.
        WaitForListing(static_cast<int>(c.listed.size()));
        QStringList listed = m_dialog.ListedFiles();
        // Both sides are sorted the same way because the order of the file list is not tested
        // here.
        listed.sort();
        QStringList expected = c.listed;
        expected.sort();
        EXPECT_EQ(listed, expected) << "type " << c.type;
    }
    EXPECT_EQ(m_dialog.FileTypeBox()->itemText(0), "C, C++ Files (*.c, *.cpp, *.h)");
    EXPECT_EQ(m_dialog.FileTypeBox()->itemText(2), "All Files (*.*)");
}

TEST_F(AddFilesDialogTest, AddCollectsSortedPathsAndKeepsTheDialogOpen)
{
    // The names are selected out of order, so the sorted result below comes from the chosen list
    // and not from the selection.
    Select({"with blank.c", "b.c", "A.C"});
    Press(m_dialog.AddButton());
    EXPECT_EQ(m_dialog.ChosenPaths(), (QStringList{Path("A.C"), Path("b.c"), Path("with blank.c")}));
    // Rejected is also the value a QDialog starts with, so this shows that Add did not accept the
    // dialog.
    EXPECT_EQ(m_dialog.result(), QDialog::Rejected) << "still open";
    // Add fills only the visible list; m_chosenPaths stays empty until OK accepts.
    EXPECT_TRUE(m_dialog.m_chosenPaths.empty());

    Press(m_dialog.AddButton()); // the same selection again
    // A path already in the list is dropped without a message, so the count stays at 3.
    EXPECT_EQ(m_dialog.ChosenPaths().size(), 3);
    EXPECT_TRUE(m_messages.Texts().empty());
}

TEST_F(AddFilesDialogTest, NamesDifferingInCaseOrExtensionAreAllKept)
{
    // The files are added in the reverse of the expected order. The list sorts without regard to
    // case first, and between Main.c and main.c the capital comes first.
    for (const char* name : {"main.cpp", "main.c", "Main.c"}) {
        Select({name});
        Press(m_dialog.AddButton());
    }
    EXPECT_EQ(m_dialog.ChosenPaths(), (QStringList{Path("Main.c"), Path("main.c"), Path("main.cpp")}));
}

TEST_F(AddFilesDialogTest, OkWithoutASelectionAddsNothing)
{
    // Nothing is selected and the name box is empty, so OK has no file to take; it warns and does
    // not accept the dialog.
    Press(m_dialog.OkButton());
    ASSERT_EQ(m_messages.Requests().size(), 1u);
    EXPECT_EQ(m_messages.Requests()[0].text, "Nothing to Add!");
    EXPECT_EQ(m_messages.Requests()[0].caption, "WARNING");
    EXPECT_EQ(m_messages.Requests()[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(m_dialog.result(), QDialog::Rejected);
    Press(m_dialog.AddButton());
    EXPECT_EQ(m_messages.Texts().back(), "Nothing to Add!");
}

TEST_F(AddFilesDialogTest, OkEndsTheDialogWithEveryChosenPath)
{
    Select({"b.c"});
    Press(m_dialog.AddButton());
    // The chosen list keeps full paths, so b.c survives the change of directory. OK then adds the
    // selected s.c to it before it accepts.
    GoTo(Path("sub"), 1);
    Select({"s.c"});
    Press(m_dialog.OkButton());
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
    const std::vector<std::string> expected = {Path("b.c").toStdString(), Path("sub/s.c").toStdString()};
    EXPECT_EQ(m_dialog.m_chosenPaths, expected);
}

TEST_F(AddFilesDialogTest, DeleteRemovesTheSelectedEntries)
{
    Select({"A.C", "b.c", "main.c", "main.cpp", "x.h"});
    Press(m_dialog.AddButton());
    QListWidget* chosen = m_dialog.ChosenList();
    // Rows 0, 2 and 4 are A.C, main.c and x.h. Removal by ascending row number would go wrong:
    // once row 0 is gone, row 2 is main.cpp, which must stay.
    for (int row : {0, 2, 4})
        chosen->item(row)->setSelected(true);
    Press(m_dialog.DeleteButton());
    EXPECT_EQ(m_dialog.ChosenPaths(), (QStringList{Path("b.c"), Path("main.cpp")}));

    // Delete must find no selection here, whatever the removal above left selected.
    chosen->clearSelection();
    Press(m_dialog.DeleteButton());
    ASSERT_EQ(m_messages.Requests().size(), 1u);
    EXPECT_EQ(m_messages.Requests()[0].text, "Nothing to Delete!");
    EXPECT_EQ(m_messages.Requests()[0].caption, "WARNING");
    EXPECT_EQ(m_messages.Requests()[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(m_dialog.ChosenPaths().size(), 2);
}

TEST_F(AddFilesDialogTest, TheNameBox)
{
    // A pattern becomes the filter.
    QTest::keyClicks(m_dialog.FileNameBox(), "*.txt");
    // The steps of this test build on each other. keyClicks types into the box as it stands, so OK
    // must not leave a handled pattern or directory in front of the next typed text.
    Press(m_dialog.OkButton());
    WaitForListing(1);
    EXPECT_EQ(m_dialog.ListedFiles(), QStringList{"notes.txt"});
    // A directory becomes the current directory.
    QTest::keyClicks(m_dialog.FileNameBox(), "sub");
    Press(m_dialog.OkButton());
    // The current directory changes within the click, so no wait is needed before reading it.
    EXPECT_EQ(m_dialog.CurrentDirectory(), Path("sub"));
    // A name that does not exist is refused.
    QTest::keyClicks(m_dialog.FileNameBox(), "missing.c");
    Press(m_dialog.OkButton());
    EXPECT_EQ(m_dialog.result(), QDialog::Rejected);
    // This is the first message of the test, so the pattern and the directory above were accepted
    // silently.
    ASSERT_EQ(m_messages.Requests().size(), 1u);
    EXPECT_NE(m_messages.Requests()[0].text.find("missing.c"), std::string::npos);
    EXPECT_TRUE(m_messages.Requests()[0].text.find("Nothing") == std::string::npos);
    // An existing file is chosen, with what was added before.
    m_dialog.FileNameBox()->setText("../with blank.c");
    // The name is resolved against the current directory, which is now sub, and the stored path no
    // longer contains "..". The blank needs no quotes when the box holds a single name.
    Press(m_dialog.OkButton());
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_dialog.m_chosenPaths, std::vector<std::string>{Path("with blank.c").toStdString()});
}

TEST_F(AddFilesDialogTest, SelectedNamesAreShownInTheNameBox)
{
    QTest::keyClicks(m_dialog.FileNameBox(), "typed.c");
    Select({"b.c"});
    EXPECT_EQ(m_dialog.FileNameBox()->text(), "b.c") << "the selection takes the place of a typed name";
    // Called without Select, so b.c stays selected and the box must show two names. With more than
    // one name each is quoted, even b.c, which was shown bare when it was alone.
    m_dialog.SelectFiles({"with blank.c"});
    // In the list's order, which the file system model may still be sorting.
    const QString both = m_dialog.FileNameBox()->text();
    EXPECT_TRUE(both == "\"b.c\" \"with blank.c\"" || both == "\"with blank.c\" \"b.c\"") << both.toStdString();
    m_dialog.FileList()->clearSelection();
    EXPECT_EQ(m_dialog.FileNameBox()->text(), "");

    // OK with the names the selection wrote adds the selected files.
    Select({"b.c", "with blank.c"});
    // The box now holds two quoted names. OK must treat them as the two selected files, not as one
    // typed file name that does not exist.
    Press(m_dialog.OkButton());
    EXPECT_TRUE(m_messages.Requests().empty());
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_dialog.m_chosenPaths,
              (std::vector<std::string>{Path("b.c").toStdString(), Path("with blank.c").toStdString()}));
}

TEST_F(AddFilesDialogTest, FileTypeDescriptionsShowWhole)
{
    QComboBox* types = m_dialog.FileTypeBox();
    QStyleOptionComboBox option;
    option.initFrom(types);
    option.rect = types->rect();
    // The style reports the part of the box left for text, without frame and arrow. Each
    // description must fit that width at the box's own font.
    const QRect field = types->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, types);
    for (int i = 0; i < types->count(); ++i)
        EXPECT_LE(types->fontMetrics().horizontalAdvance(types->itemText(i)), field.width())
            << types->itemText(i).toStdString();
    // geometry() is in the coordinates of the parent widget, so this comparison holds while the
    // combo box is a direct child of the dialog.
    EXPECT_TRUE(m_dialog.rect().contains(types->geometry()));
}

// Add Folder takes every file of the chosen type below the current
// directory: hidden folders are skipped outside a Git work tree, what Git
// ignores inside one; the type matches as the file list does (A.C is a C file
// there); what the chosen list holds already is not added twice.
TEST_F(AddFilesDialogTest, AddFolderAddsTheSourcesBelowTheCurrentDirectory)
{
    // Each file tests one rule: a hidden folder, a deeper level with the extension .cc, a file of
    // another type, an ignored directory and an ignored name pattern.
    for (const char* name : {".hidden/h.c", "sub/deep/d.cc", "sub/n.txt", "build/o.c", "sub/g.gen.c"}) {
        // create_directories accepts a directory that exists already, which sub does.
        std::filesystem::create_directories(std::filesystem::path(m_dir.File(name)).parent_path());
        testutil::WriteFile(m_dir.File(name), "int y;\n");
    }
    const QStringList outside = {"A.C",           "b.c",         "build/o.c", "Main.c",       "main.c", "main.cpp",
                                 "sub/deep/d.cc", "sub/g.gen.c", "sub/s.c",   "with blank.c", "x.h"};
    auto paths = [&](const QStringList& names) {
        QStringList full;
        for (const QString& name : names)
            full << Path(name.toUtf8().constData());
        return full;
    };

    // b.c is in the list before Add Folder finds it again, so a second entry would show up in the
    // comparison.
    Select({"b.c"});
    Press(m_dialog.AddButton());
    Press(m_dialog.AddFolderButton());
    EXPECT_EQ(m_dialog.ChosenPaths(), paths(outside)) << "sorted as the list sorts, b.c once";
    EXPECT_EQ(m_dialog.result(), QDialog::Rejected) << "still open";

    // Add Folder only adds, so the list is emptied before each new expectation.
    m_dialog.ChosenList()->clear();
    m_dialog.SetFileType(1);
    Press(m_dialog.AddFolderButton());
    EXPECT_EQ(m_dialog.ChosenPaths(), paths({"x.h"}));

    // Inside a work tree: .hidden is Git's to judge, build/ and *.gen.c are ignored.
    ASSERT_EQ(std::system(("git init -q '" + m_dir.Path().string() + "'").c_str()), 0);
    testutil::WriteFile(m_dir.File(".gitignore"), "build/\n*.gen.c\n");
    m_dialog.ChosenList()->clear();
    m_dialog.SetFileType(0);
    Press(m_dialog.AddFolderButton());
    EXPECT_EQ(m_dialog.ChosenPaths(), paths({".hidden/h.c", "A.C", "b.c", "Main.c", "main.c", "main.cpp",
                                             "sub/deep/d.cc", "sub/s.c", "with blank.c", "x.h"}));
    EXPECT_TRUE(m_messages.Texts().empty());

    // Below the current directory only; OK then takes what Add Folder chose.
    m_dialog.ChosenList()->clear();
    // The count is 2 because the file list shows g.gen.c beside s.c: only Add Folder applies the
    // ignore rules. n.txt is not of this type, and deep is a directory.
    GoTo(Path("sub"), 2);
    Press(m_dialog.AddFolderButton());
    m_dialog.SetFileType(2);
    // With all files shown, n.txt joins the two sources, which makes 3.
    WaitForListing(3);
    Select({"n.txt"});
    Press(m_dialog.OkButton());
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_dialog.m_chosenPaths,
              (std::vector<std::string>{Path("sub/deep/d.cc").toStdString(), Path("sub/n.txt").toStdString(),
                                        Path("sub/s.c").toStdString()}));
}

TEST_F(AddFilesDialogTest, AddFolderWithNothingToAddSaysSo)
{
    // sub holds only s.c, so a search for type 1, the headers, finds nothing and gives the same
    // warning as an empty selection.
    GoTo(Path("sub"), 1);
    m_dialog.SetFileType(1);
    Press(m_dialog.AddFolderButton());
    ASSERT_EQ(m_messages.Requests().size(), 1u);
    EXPECT_EQ(m_messages.Requests()[0].text, "Nothing to Add!");
    EXPECT_EQ(m_messages.Requests()[0].caption, "WARNING");
    EXPECT_TRUE(m_dialog.ChosenPaths().isEmpty());
}

// A screen reader reaches every row of the file and directory lists (each
// list exposes the rows of the directory shown, not the model's top level).
TEST_F(AddFilesDialogTest, ScreenReadersSeeEveryListedRow)
{
    m_dialog.SetFileType(2);
    // All eight files are listed under this type; waiting for them keeps the comparison below from
    // running on a partial listing.
    WaitForListing(8);
    auto accessibleNames = [](QWidget* list) {
        QStringList names;
        // A widget without an accessible interface gives an empty list, so the comparison fails
        // instead of the helper using a null pointer.
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
        if (!view)
            return names;
        for (int i = 0; i < view->childCount(); ++i)
            if (QAccessibleInterface* row = view->child(i))
                names << row->text(QAccessible::Name);
        names.sort();
        return names;
    };
    QStringList listed = m_dialog.ListedFiles();
    listed.sort();
    EXPECT_EQ(accessibleNames(m_dialog.FileList()), listed);
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(m_dialog.FileList());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->tableInterface(), nullptr);
    // The table interface is checked as well as the children, because it reports its number of
    // rows separately. 8 counts the files only, not sub.
    EXPECT_EQ(view->tableInterface()->rowCount(), 8);

    // The directory list may fill later than the file list, so its names are polled until they
    // match.
    ASSERT_TRUE(QTest::qWaitFor([&] { return accessibleNames(m_dialog.DirectoryList()) == QStringList({"..", "sub"}); }))
        << accessibleNames(m_dialog.DirectoryList()).join(", ").toStdString();
}

} // namespace

// The directory list shows the current directory's subdirectories and ".."
// to go up; activating an entry goes there and lists its files.
TEST_F(AddFilesDialogTest, DirectoryListGoesDownAndUp)
{
    QListView* dirs = m_dialog.DirectoryList();
    auto entries = [&] {
        QStringList names;
        // Rows are counted below the view's root index; without it the model would give its top
        // level instead of what the view shows.
        const QModelIndex root = dirs->rootIndex();
        for (int row = 0; row < dirs->model()->rowCount(root); ++row)
            names << dirs->model()->index(row, 0, root).data().toString();
        names.sort();
        return names;
    };
    auto activate = [&](const QString& name) {
        const QModelIndex root = dirs->rootIndex();
        for (int row = 0; row < dirs->model()->rowCount(root); ++row) {
            const QModelIndex entry = dirs->model()->index(row, 0, root);
            if (entry.data().toString() == name) {
                // The signal is emitted directly because the gesture that activates an entry, a
                // single or a double click, depends on the platform style.
                emit dirs->activated(entry);
                // Return at once: the handler has changed the directory, so root and entry must
                // not be used any more.
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return entries() == QStringList({"..", "sub"}); }))
        << entries().join(", ").toStdString();

    ASSERT_TRUE(activate("sub"));
    EXPECT_EQ(m_dialog.CurrentDirectory(), Path("sub"));
    WaitForListing(1);
    EXPECT_EQ(m_dialog.ListedFiles(), QStringList{"s.c"});

    // The list must have been filled for sub before ".." can be found in it and activated.
    ASSERT_TRUE(QTest::qWaitFor([&] { return entries() == QStringList{".."}; }));
    ASSERT_TRUE(activate(".."));
    // Going up gives the plain parent path, not one that ends in "..".
    EXPECT_EQ(m_dialog.CurrentDirectory(), Dir());
}
