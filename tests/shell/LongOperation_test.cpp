// Long operations in the window (loading and saving a database, adding
// files): the status bar is repainted only when its text changes, a progress
// bar shows the share done, and the window keeps painting while it refuses
// the user's input.
#include "ShellFixture.h"

#include "dialogs/CAddFilesDialog.h"
#include "lists/CTokenListView.h"
#include "platform/core/StatusText.h"
#include "platform/core/WaitCursor.h"
#include "platform/qt/CProgressPane.h"
#include "platform/qt/QtServices.h"
#include "store/CXRefDatabase.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using shelltest::ShellTest;

/// Counts the events of one type that reach an object.
class EventCounter : public QObject {
public:
    // The filter sees an event before the target handles it, so a count of 0 means that the event
    // was never delivered to the target. Qt drops the filter by itself when the counter is
    // destroyed.
    EventCounter(QObject* target, QEvent::Type type) : m_type(type) { target->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning false passes the event on to the target, so counting changes nothing. With
        // true the counted paints and keys would be swallowed.
        if (event->type() == m_type)
            ++count;
        return false;
    }

private:
    QEvent::Type m_type;
};

/// Sources with many distinct identifiers: a save reports many steps.
std::string ManyTokens(int count)
{
    std::string text;
    // The number makes each identifier distinct; a repeated name would add references but no new
    // names.
    for (int i = 0; i < count; ++i)
        text += "int name" + std::to_string(i) + ";\n";
    return text;
}

TEST_F(ShellTest, StatusBarIsRepaintedOnlyWhenItsTextChanges)
{
    Start();
    // The counter is installed after Start() has run the events, so the paints of the window's
    // first showing are not counted.
    EventCounter paints(Frame()->statusBar(), QEvent::Paint);
    for (int i = 0; i < 500; ++i)
        SetStatusText("Saving... 42% completed!");
    // No event loop runs between the calls, so this paint happened inside SetStatusText itself.
    // The other 499 calls found the text unchanged.
    EXPECT_EQ(paints.count, 1);
    EXPECT_EQ(Frame()->GetStatusText(), "Saving... 42% completed!");
    SetStatusText("Saving... 43% completed!");
    EXPECT_EQ(paints.count, 2);
}

TEST_F(ShellTest, LongSavesAndLoadsKeepPaintingShowTheirProgressAndRefuseInput)
{
    const std::string path = MakeDatabase("many.vxr", {{"many.c", ManyTokens(3000)}});
    Start({QString::fromStdString(path)});
    ASSERT_EQ(Children().size(), 1u);
    CProgressPane* progress = Frame()->ProgressPane();
    EXPECT_TRUE(progress->isHidden()) << "nothing long runs";

    std::vector<int> shares;
    // The connection is made after Start() has loaded the database, so shares holds only the steps
    // of the save.
    QObject::connect(progress, &QProgressBar::valueChanged, [&](int value) { shares.push_back(value); });
    QWidget* tokens = Children().front()->GetTokenView();
    EventCounter keys(tokens, QEvent::KeyPress);
    std::vector<std::string> texts;
    int runsWhileBusy = 0;
    bool shownWhileBusy = false;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        // Ticks outside the operation are ignored. The post-increment lets only the first busy
        // tick post the key, and the later ones just add to the count.
        if (!IsBusy())
            return;
        // The event loop runs in the middle of the save: paints, timers ...
        if (runsWhileBusy++ == 0) // ... but no key the user presses meanwhile
            QCoreApplication::postEvent(tokens, new QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, "z"));
        // One tick with the bar visible is enough, as the bar need not be up at the first or the
        // last tick.
        shownWhileBusy = shownWhileBusy || progress->isVisible();
        texts.push_back(Frame()->GetStatusText().toStdString());
    });
    // A timer of 0 ms fires whenever the event loop comes round, so its ticks show how often the
    // save let events run.
    during.start(0);
    CQtServices::SetResponsiveInterval(0);
    Frame()->Router().Dispatch(ID_FILE_SAVE);
    // The interval is a static setting that outlives this test, so it is put back for the tests
    // that follow.
    CQtServices::SetResponsiveInterval(50);
    during.stop();
    // A key that had been kept in the queue would be delivered here. Without this call the count
    // of 0 below could merely mean that the key was still waiting.
    QApplication::processEvents();

    EXPECT_GT(runsWhileBusy, 1) << "the window ran its events during the save";
    EXPECT_TRUE(shownWhileBusy);
    ASSERT_FALSE(shares.empty());
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_GE(shares.back(), 90);
    EXPECT_TRUE(progress->isHidden()) << "the save is over";
    ASSERT_FALSE(texts.empty());
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(texts.front().rfind("Saving... ", 0), 0u) << texts.front() << ": the progress texts are as they were";
    EXPECT_EQ(keys.count, 0) << "input during the save is refused, not kept for later";
    EXPECT_EQ(Frame()->GetStatusText(), "Ready");
    EXPECT_FALSE(ActiveDoc()->IsModified());

    // Loading is the same.
    const std::string copy = m_dir.File("copy.vxr");
    std::filesystem::copy_file(path, copy);
    shares.clear();
    // The reset also arms the key again: the first busy tick of the load posts another one. keys
    // is not reset, so its final 0 covers both the save and the load.
    runsWhileBusy = 0;
    shownWhileBusy = false;
    during.start(0);
    CQtServices::SetResponsiveInterval(0);
    ASSERT_TRUE(Frame()->OpenDocumentFile(copy));
    CQtServices::SetResponsiveInterval(50);
    during.stop();
    EXPECT_GT(runsWhileBusy, 1);
    EXPECT_TRUE(shownWhileBusy);
    ASSERT_FALSE(shares.empty());
    EXPECT_GE(shares.back(), 90);
    EXPECT_TRUE(progress->isHidden());
    EXPECT_EQ(keys.count, 0);
}

// Add Files: the bar follows the files recorded, while the status line keeps
// its "Processing" texts; it is gone when the list is up to date.
TEST_F(ShellTest, AddFilesShowsItsProgress)
{
    Start();
    ASSERT_NE(Active(), nullptr);
    QStringList names;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "f" + std::to_string(i) + ".c";
        testutil::WriteFile(m_dir.File(name), ManyTokens(50));
        names << QString::fromStdString(name);
    }
    // The hook runs this in place of exec(). The lambda works the real dialog and returns the
    // result it ends with. Both returns must be int, or the lambda's return type could not be
    // deduced.
    ExpectDialog([&](QDialog& dlg) {
        auto* dialog = qobject_cast<CAddFilesDialog*>(&dlg);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->SetCurrentDirectory(QString::fromStdString(m_dir.Path().string()));
        // The file list may fill only while events run, so the test waits until all 20 names are
        // there before it selects them.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->ListedFiles().size() == names.size(); }));
        EXPECT_TRUE(dialog->SelectFiles(names));
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        return dialog->result();
    });
    CProgressPane* progress = Frame()->ProgressPane();
    std::vector<int> shares;
    std::vector<bool> shown;
    std::vector<std::string> texts;
    // Value, visibility and status text are taken at the same moment, so the checks below hold for
    // each step of the bar and not just for its end.
    QObject::connect(progress, &QProgressBar::valueChanged, [&](int value) {
        shares.push_back(value);
        shown.push_back(progress->isVisible());
        texts.push_back(Frame()->GetStatusText().toStdString());
    });
    Frame()->Router().Dispatch(ID_ADD_FILES);

    ASSERT_GE(shares.size(), 10u) << "a step for each few files";
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_EQ(shares.back(), 100);
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](bool s) { return s; }));
    for (const std::string& text : texts)
        EXPECT_EQ(text.rfind("Processing " + m_dir.Path().string(), 0), 0u) << text;
    EXPECT_TRUE(progress->isHidden()) << "the work is done";
    EXPECT_EQ(Frame()->GetStatusText(), "Ready");
    EXPECT_EQ(ActiveDoc()->GetDatabase()->GetFileCount(), 20);
}

// Escape while Add Files indexes into a large database stops it: the
// document keeps the classic database the scan left.
TEST_F(ShellTest, EscapeStopsGoingLarge)
{
    Start();
    ASSERT_NE(Active(), nullptr);
    std::string many;
    // The loop includes MAX_COLLECTION itself and so writes MAX_COLLECTION + 1 distinct names, one
    // more than a classic database holds. That brings up the offer to go large.
    for (int i = 0; i <= MAX_COLLECTION; ++i)
        many += "n" + std::to_string(i) + " ";
    testutil::WriteFile(m_dir.File("many.c"), many);
    ExpectDialog([&](QDialog& dlg) {
        auto* dialog = qobject_cast<CAddFilesDialog*>(&dlg);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->SetCurrentDirectory(QString::fromStdString(m_dir.Path().string()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->ListedFiles().size() == 1; }));
        EXPECT_TRUE(dialog->SelectFiles({"many.c"}));
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        return dialog->result();
    });
    ExpectDialog([&](QDialog&) { // the offer to go large, taken; then Escape
        // The key is posted before the answer is returned, so it already waits in the queue when
        // indexing starts. After Dispatch() it would come too late, since the work is over by
        // then.
        QCoreApplication::postEvent(Frame(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        return int(QMessageBox::Yes);
    });
    CQtServices::SetResponsiveInterval(0);
    Frame()->Router().Dispatch(ID_ADD_FILES);
    CQtServices::SetResponsiveInterval(50);

    EXPECT_EQ(MessageTexts().size(), 1u) << "the offer, and no message after it";
    EXPECT_FALSE(ActiveDoc()->IsLarge());
    // The scan had filled the classic database up to its limit, and the one name beyond it is not
    // there.
    EXPECT_EQ(ActiveDoc()->GetBrowsable()->GetNameCount(), static_cast<std::uint32_t>(MAX_COLLECTION));
    EXPECT_EQ(Frame()->GetStatusText(), "Stopped: the database stays as it was.");
    EXPECT_TRUE(Frame()->ProgressPane()->isHidden());
}

} // namespace
