// The Add Files command through a child window, its dialog answered through
// the modal hook: what is scanned in which order, the status line, the
// document's flags, what the user is told when something went wrong, and
// the offer to go large when a classic database cannot hold the files.
#include "shell/SplitterFixture.h"
#include "dialogs/CAddFilesDialog.h"
#include "platform/core/ProfileFile.h"
#include "platform/qt/ModalHook.h"
#include "store/CLargeDatabase.h"
#include "viewer/FileViewer.h"

#include <QDir>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <functional>

using namespace liststest;

namespace {

// Drives a window's Add Files command from dialog to database, with a modal hook standing in for
// the user. AddFiles runs the command and hands its dialog to the test's steps, which choose files
// with Show and click the real buttons. The same hook answers the offer to go large from
// m_offerAnswer and keeps its text, while plain notices land in m_messages, so a test can tell
// which way the user was told. A test writes its source files first, sets the answer before the
// command that needs it, and then reads the database, the status texts and the window's lists.
class AddFilesCommandTest : public SplitterTest {
protected:
    /// Runs the command; the dialog is shown the directory and given to steps.
    void AddFiles(std::function<void(CAddFilesDialog&)> steps, CSplitter* window = nullptr)
    {
        // The hook lives until this method returns, so it covers both dialogs the command can
        // open: first Add Files, and after the scan perhaps a message box with the offer. Message
        // boxes are sorted out first, because anything else has to be the Add Files dialog.
        CScopedModalHook hook([&](QDialog& dlg) {
            if (auto* box = qobject_cast<QMessageBox*>(&dlg)) {
                m_offers.push_back(box->text().toStdString());
                m_offerDetails.push_back(box->detailedText().toStdString());
                return int(m_offerAnswer);
            }
            auto* dialog = qobject_cast<CAddFilesDialog*>(&dlg);
            EXPECT_NE(dialog, nullptr);
            // EXPECT_NE records the failure but lets the lambda go on, so an unexpected dialog is
            // turned down here instead of being dereferenced below.
            if (!dialog)
                return int(QDialog::Rejected);
            // The steps end with a click on OK or Cancel, and the result the dialog then holds is
            // what the command gets back.
            steps(*dialog);
            return dialog->result();
        });
        (window ? *window : *m_window).OnAddFiles();
    }
    // Selects exactly these names in the directory. The order of names has no influence on the
    // scan. A failed ASSERT leaves only this helper, not the test that called it.
    static void Show(CAddFilesDialog& dialog, const std::string& directory, const QStringList& names)
    {
        dialog.SetCurrentDirectory(QString::fromStdString(directory));
        // The listing may fill after SetCurrentDirectory has returned, so events are processed
        // until each name has appeared; selecting earlier could miss files.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (const QString& name : names)
                if (!dialog.ListedFiles().contains(name))
                    return false;
            return true;
        }));
        // Drops whatever an earlier call or the dialog itself left selected, so that the next
        // click takes names and nothing else.
        dialog.FileList()->clearSelection();
        ASSERT_TRUE(dialog.SelectFiles(names));
    }
    // The name may hold a subdirectory, as in "sub/sub.c"; the test that uses one creates the
    // directory beforehand. Returns the full path, the form in which the database and the status
    // texts give it.
    std::string Source(const std::string& name, const std::string& text)
    {
        const std::string path = m_dir.File(name);
        testutil::WriteFile(path, text);
        return path;
    }
    // Reads the classic database's own file table in index order, which is the order of scanning.
    // Tests that end with a large database use BrowsedPaths instead.
    std::vector<std::string> FilePaths()
    {
        std::vector<std::string> paths;
        for (std::int16_t i = 0; i < Db().GetFileCount(); ++i)
            paths.push_back(Db().GetFileTable()->GetFile(i)->GetPath());
        return paths;
    }
    // Keeps the texts that begin with one of three words; rfind with position 0 matches at the
    // start only. Others, such as the closing "Ready", are left out, so the result can be compared
    // whole.
    std::vector<std::string> ProgressTexts()
    {
        std::vector<std::string> texts;
        for (const std::string& text : m_status.Texts())
            if (text.rfind("Processing ", 0) == 0 || text.rfind("Updating", 0) == 0 || text.rfind("Unable", 0) == 0)
                texts.push_back(text);
        return texts;
    }

    /// One line of count distinct names: past the classic token table.
    static std::string ManyNames(int count)
    {
        // A count of 3 gives "t0 t1 t2 " and a newline: each name occurs once, so the number of
        // names that do not fit equals the number of occurrences dropped.
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "t" + std::to_string(i) + " ";
        return text + "\n";
    }
    void AddManyNames(int count)
    {
        Source("many.c", ManyNames(count));
        AddFiles([&](CAddFilesDialog& dialog) {
            Show(dialog, m_dir.Path().string(), {"many.c"});
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        });
    }
    // Goes through the interface that the document offers for either kind of database, so it also
    // works once the document is large.
    std::vector<std::string> BrowsedPaths()
    {
        std::vector<std::string> paths;
        const CBrowsableDatabase& db = *m_doc->GetBrowsable();
        for (std::uint32_t f = 0; f < db.GetSourceFileCount(); ++f)
            paths.emplace_back(db.GetFilePath(f));
        return paths;
    }

    void SetUp() override { m_window = &OpenWindow(); }

    // Holds the plain notices. The offer arrives as a dialog through the hook and is not counted
    // here, which lets tests check that the user got one or the other.
    testutil::MessageRecorder m_messages;
    // Declining is the default; a test that wants the large database sets Yes before it runs the
    // command.
    QMessageBox::StandardButton m_offerAnswer = QMessageBox::No;
    std::vector<std::string> m_offers; ///< the texts of the message boxes that asked
    // Filled together with m_offers, so the same index belongs to the same box.
    std::vector<std::string> m_offerDetails;
    CSplitter* m_window = nullptr;
};

TEST_F(AddFilesCommandTest, ScansTheChosenFilesInListOrder)
{
    const std::string b = Source("b.c", "beta main\n");
    const std::string a = Source("A.C", "alpha\nmain\n");
    // Opening the window may have left texts of its own; from here on only those of the command
    // are recorded.
    m_status.Clear();
    AddFiles([&](CAddFilesDialog& dialog) {
        // The names are given in the reverse of the expected order, which shows that the list
        // decides and not the selection.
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
    // alpha, beta and main: main occurs in both files but is one name. The first, alpha, is
    // selected and has a single reference, hence the one row in the reference list below.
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
        // OK takes the current selection along with what Add has collected, so sub.c needs no
        // click on Add.
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    });
    // top.c was added first, yet sub/sub.c is scanned first: the collected files are put in order
    // of path, not of adding.
    EXPECT_EQ(FilePaths(), (std::vector<std::string>{sub, top}));
}

TEST_F(AddFilesCommandTest, CancelAfterAddsScansNothing)
{
    Source("a.c", "a\n");
    AddFiles([&](CAddFilesDialog& dialog) {
        Show(dialog, m_dir.Path().string(), {"a.c"});
        QTest::mouseClick(dialog.AddButton(), Qt::LeftButton);
        QTest::mouseClick(dialog.AddButton(), Qt::LeftButton);
        // Cancel discards what Add has collected, so the document must look as if the command had
        // never run: no files, not modified, no progress text.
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
            // The file is still offered to OK after Add has taken it; within one command the two
            // choices count as one.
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
        // The file has to exist while it is listed and added, and be missing when OK starts the
        // scan, so it is removed between the two.
        std::filesystem::remove(gone);
        Show(dialog, m_dir.Path().string(), {"kept.c"});
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    });
    // A file that fails still gets its "Done!" text and the scan goes on to the next one. The
    // notice comes once, after all files, instead of interrupting the scan.
    const std::vector<std::string> progress = {"Processing " + gone, "Unable to open input file " + gone,
                                               "Processing " + gone + "Done!", "Processing " + kept,
                                               "Processing " + kept + "Done!", "Updating the List."};
    EXPECT_EQ(ProgressTexts(), progress);
    ASSERT_EQ(m_messages.Requests().size(), 1u);
    EXPECT_EQ(m_messages.Requests()[0].text, "These files could not be opened:\n" + gone);
    EXPECT_EQ(m_messages.Requests()[0].caption, "WARNING");
}

// Declined, the classic database stays as the classic scan left it.
TEST_F(AddFilesCommandTest, WhatDidNotFitIsToldOnceWithTheOfferToGoLarge)
{
    // Five names more than the table holds, each occurring once, give the "5 occurrences" in the
    // text.
    AddManyNames(MAX_COLLECTION + 5);
    ASSERT_EQ(m_offers.size(), 1u);
    EXPECT_EQ(m_offers[0], "Not everything fitted in the database:\n"
                           "5 occurrences of new identifiers (the token table was full)\n\n"
                           "Make this a large database, which holds everything, and scan all its files again?");
    EXPECT_TRUE(m_messages.Texts().empty()) << "one message";
    EXPECT_FALSE(m_doc->IsLarge());
    // The names that fitted stay usable: the list is full to its limit.
    EXPECT_EQ(m_window->GetTokenView()->ListBox().GetCount(), MAX_COLLECTION);
    EXPECT_TRUE(m_doc->IsModified());
}

// A long list of files that could not be opened is cut in the box, whole
// behind its details.
TEST_F(AddFilesCommandTest, TheOfferCutsALongListOfFiles)
{
    std::vector<std::string> gone;
    AddFiles([&](CAddFilesDialog& dialog) {
        QStringList names;
        for (int i = 0; i < 30; ++i) {
            gone.push_back(Source("gone" + std::to_string(i) + ".c", "g\n"));
            names << QString::fromStdString("gone" + std::to_string(i) + ".c");
        }
        // One name too many is what brings up the offer; without it the missing files would be
        // told in a plain notice, as in the test above.
        Source("many.c", ManyNames(MAX_COLLECTION + 1));
        Show(dialog, m_dir.Path().string(), names + QStringList{"many.c"});
        // All 31 files are collected while they exist; the 30 are removed only afterwards, so each
        // fails to open during the scan.
        QTest::mouseClick(dialog.AddButton(), Qt::LeftButton);
        for (const std::string& path : gone)
            std::filesystem::remove(path);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    });
    ASSERT_EQ(m_offers.size(), 1u);
    // Thirty paths on lines of their own would already pass this bound, so the text must have been
    // cut; the "..." right before the question marks the place.
    EXPECT_LT(std::count(m_offers[0].begin(), m_offers[0].end(), '\n'), 25) << m_offers[0];
    EXPECT_NE(m_offers[0].find("...\n\nMake this a large database"), std::string::npos) << m_offers[0];
    for (const std::string& path : gone)
        EXPECT_NE(m_offerDetails[0].find(path), std::string::npos) << path;
    EXPECT_NE(m_offerDetails[0].find("1 occurrence"), std::string::npos) << m_offerDetails[0];
}

// Taken, the document holds a large database of its files and the new ones:
// nothing dropped; every window, the history and the trail follow; Save
// writes it; Add Files on it makes a new one of its files and the added.
TEST_F(AddFilesCommandTest, TheOfferTakenKeepsEverything)
{
    const std::string old = Source("old.c", "yak zeta\nzeta\n");
    AddFiles([&](CAddFilesDialog& dialog) {
        Show(dialog, m_dir.Path().string(), {"old.c"});
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    });
    m_window->FindToken("zeta"); // after the new names: its position changes
    m_window->GetRefView()->SelectRef(1);
    m_window->AddToHistory();
    ASSERT_EQ(HistoryItems(*m_window).size(), 1);
    const QString entry = HistoryItems(*m_window)[0];
    // A second window on the same document shows that the change of database reaches windows other
    // than the one that gave the command.
    CSplitter& second = OpenWindow(); // as New Window makes

    m_offerAnswer = QMessageBox::Yes;
    m_status.Clear();
    AddManyNames(MAX_COLLECTION + 5);
    ASSERT_EQ(m_offers.size(), 1u);
    EXPECT_TRUE(m_messages.Texts().empty());
    ASSERT_TRUE(m_doc->IsLarge());
    EXPECT_TRUE(m_doc->IsModified());
    EXPECT_FALSE(m_doc->IsEmpty());
    const CBrowsableDatabase& db = *m_doc->GetBrowsable();
    // The two added to the count are yak and zeta from old.c, which was scanned again along with
    // many.c.
    EXPECT_EQ(db.GetNameCount(), static_cast<std::uint32_t>(MAX_COLLECTION + 5 + 2));
    EXPECT_EQ(BrowsedPaths(), (std::vector<std::string>{old, m_dir.File("many.c")}));
    for (CSplitter* window : {m_window, &second}) {
        EXPECT_EQ(window->GetBrowsable(), &db);
        EXPECT_EQ(window->GetTokenView()->ListBox().GetCount(), MAX_COLLECTION + 5 + 2);
        EXPECT_EQ(HistoryItems(*window), QStringList{entry});
    }
    const std::vector<std::string>& texts = m_status.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Indexing into a large database: 2 of 2 files (Escape stops)"), texts.end());
    EXPECT_EQ(texts.back(), "Ready");

    // The history entry names the same place in the new database.
    m_window->GoToHistoryEntry(0);
    // zeta was at position 1, after yak. Now the t names and yak stand before it, so an entry that
    // kept the bare position would open a wrong name.
    EXPECT_EQ(m_window->GetTokenView()->GetCurSel(), static_cast<std::int32_t>(db.LowerBound("zeta")));
    EXPECT_EQ(m_window->GetRefView()->GetCurSel(), 1);
    EXPECT_EQ(std::string(m_window->GetViewer()->GetFile().GetPath()), old);
    EXPECT_EQ(m_window->GetViewer()->GetCurLine(), 1);
    // The places shown before name files of the new database.
    for (const ViewerPlace& place : m_window->Trail().Places())
        EXPECT_EQ(place.file.GetDatabase(), &db);
    // Going back must not lead to a file of the classic database, which the document no longer
    // holds.
    m_window->GoBack();
    EXPECT_EQ(m_window->GetViewer()->GetFile().GetDatabase(), &db);

    const std::string saved = m_dir.File("large.vxr");
    ASSERT_TRUE(m_doc->OnSaveDocument(saved.c_str())) << m_doc->GetErrorText();
    std::string error;
    // Opened apart from the document, so the count comes from the file on disk and not from
    // memory.
    std::unique_ptr<CLargeDatabase> reopened = CLargeDatabase::Open(saved.c_str(), error);
    ASSERT_TRUE(reopened) << error;
    EXPECT_EQ(reopened->GetNameCount(), db.GetNameCount());

    const std::string added = Source("new.c", "gamma zeta\n");
    AddFiles([&](CAddFilesDialog& dialog) {
        Show(dialog, m_dir.Path().string(), {"new.c"});
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(m_offers.size(), 1u) << "a large database asks nothing";
    ASSERT_TRUE(m_doc->IsLarge());
    // The files the document already had keep their order and the added one follows; sorting by
    // path would have put old.c last.
    EXPECT_EQ(BrowsedPaths(), (std::vector<std::string>{old, m_dir.File("many.c"), added}));
    std::uint32_t zeta = 0;
    // Asks the document again, since this command has replaced the database that db refers to. Two
    // references from old.c and one from new.c make 3.
    ASSERT_TRUE(m_doc->GetBrowsable()->FindName("zeta", zeta));
    EXPECT_EQ(m_doc->GetBrowsable()->GetNameRefCount(zeta), 3u);
    // The same place; its text tells the name's count now, as after a refresh.
    ASSERT_TRUE(entry.startsWith("zeta : 2 : "));
    // The eight characters replaced are "zeta : 2"; the rest of the entry, which tells the place,
    // must be unchanged.
    EXPECT_EQ(HistoryItems(*m_window), QStringList{QString(entry).replace(0, 8, "zeta : 3")});
}

// The setting makes a new document's database large, and empty.
TEST_F(AddFilesCommandTest, NewDatabasesAreLargeWhenTheSettingSaysSo)
{
    CProfileFile& profile = CProfileFile::App();
    // The profile is shared by the whole test program, so the value found is put back at the end.
    const std::string before = profile.GetString("Tessaly", "NewDatabaseKind", "");
    // Only "large" switches the kind; "classic" and an empty value both give a classic database.
    for (const char* kind : {"large", "classic", ""}) {
        profile.WriteString("Tessaly", "NewDatabaseKind", kind);
        // Created after the setting is written, and anew for each value, so no document carries
        // over the kind of the one before.
        CVexlorDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        EXPECT_EQ(doc.IsLarge(), std::string(kind) == "large") << kind;
        EXPECT_TRUE(doc.IsEmpty());
        EXPECT_EQ(doc.GetBrowsable()->GetNameCount(), 0u);
        EXPECT_EQ(doc.GetBrowsable()->GetSourceFileCount(), 0u);
    }
    profile.WriteString("Tessaly", "NewDatabaseKind", before);
    EXPECT_TRUE(m_messages.Texts().empty());
}

} // namespace
