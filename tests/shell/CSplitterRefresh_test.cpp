// Refresh in the window and watching the sources: after a refresh the lists
// are what a database indexed afresh from the same files shows, the viewer
// shows the files as they are now, the history follows its tokens, and a
// file saved while the window is open shows in the lists by itself.
#include "SplitterFixture.h"
#include "platform/core/BackgroundJob.h"
#include "platform/core/FileLock.h"
#include "resources/CommandIds.h"
#include "indexer/ParallelIndex.h"
#include "reliability/DatabaseDiff.h"
#include "shell/CSourceWatcher.h"
#include "store/CLargeBuilder.h"
#include "store/CLargeDatabase.h"
#include "store/LargeParts.h"
#include "store/CLargeWriter.h"
#include "store/CSourceInputs.h"
#include "viewer/FileViewer.h"
#include "viewer/ReadingSettings.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <dirent.h>
#include <ctime>
#include <fcntl.h>

using namespace liststest;

namespace {

/// Every name with its references (path and line from 0), either kind.
std::vector<std::string> Listing(const CBrowsableDatabase& db)
{
    std::vector<std::string> lines;
    for (std::uint32_t t = 0; t < db.GetNameCount(); ++t) {
        std::string line(db.GetNameAt(t));
        for (std::uint32_t k = 0; k < db.GetNameRefCount(t); ++k) {
            const CRefEntry ref = db.GetRef(t, k);
            line += " " + std::string(db.GetFilePath(ref.file)) + ":" + std::to_string(ref.line);
        }
        lines.push_back(line);
    }
    return lines;
}

/// paths indexed afresh into a large database at path, as vxr index
/// --format large does; its listing.
std::vector<std::string> LargeAfresh(const std::vector<std::string>& paths, const std::string& path)
{
    CLargeBuilder builder(paths.size());
    IndexFilesLarge(builder, paths, 1);
    CLargeWriter writer;
    builder.Finish(writer, 1);
    std::string error;
    if (!writer.Save(path.c_str(), &error))
        return {error};
    const std::unique_ptr<CLargeDatabase> db = CLargeDatabase::Open(path.c_str(), error);
    return db ? Listing(*db) : std::vector<std::string>{error};
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (const std::string name = entry->d_name; name != "." && name != "..")
                names.push_back(name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

QStringList Rows(CListBox& list)
{
    QStringList rows;
    for (int i = 0; i < list.GetCount(); ++i)
        rows << list.ItemText(i);
    return rows;
}

class RefreshTest : public SplitterTest {
protected:
    ~RefreshTest() override { g_reading.watchFiles = true; }

    std::string Path(const std::string& name) { return m_dir.File(name); }
    /// Writes a file with a modification time in a second of its own, later
    /// than the scan, so that a database keeping whole seconds sees the change.
    void Rewrite(const std::string& name, const std::string& text)
    {
        testutil::WriteFile(Path(name), text);
        static std::time_t stamp = 2'000'000'000;
        const timespec times[2] = {{stamp, 0}, {stamp, 0}};
        ++stamp;
        ASSERT_EQ(::utimensat(AT_FDCWD, Path(name).c_str(), times, 0), 0);
    }
    /// The document's files indexed afresh, in the same order.
    std::vector<std::string> Afresh()
    {
        std::vector<std::string> paths;
        for (std::int16_t f = 0; f < Db().GetFileCount(); ++f)
            paths.emplace_back(Db().GetFilePath(static_cast<std::uint32_t>(f)));
        CXRefDatabase fresh;
        IndexFilesInOrder(fresh, paths, 1);
        return Listing(fresh);
    }
    /// What the window's token list shows, and the reference list for each token.
    std::vector<std::string> WindowListing(CSplitter& w)
    {
        std::vector<std::string> lines;
        CTokenListBox& tokens = w.GetTokenView()->ListBox();
        for (int t = 0; t < tokens.GetCount(); ++t) {
            w.GetTokenView()->SelectToken(static_cast<std::int16_t>(t), true);
            std::string line(m_doc->GetBrowsable()->GetNameAt(static_cast<std::uint32_t>(t)));
            CRefListView& refs = *w.GetRefView();
            for (int j = 0; j < refs.ListBox().GetCount(); ++j) {
                // "PATH : LINE", lines from 1
                const std::string place = refs.FullPlace(j).toStdString();
                const std::size_t colon = place.rfind(" : ");
                line += " " + place.substr(0, colon) + ":" + std::to_string(std::stoi(place.substr(colon + 3)) - 1);
            }
            lines.push_back(line);
        }
        return lines;
    }
    std::string LastStatus() { return m_status.Texts().empty() ? std::string() : m_status.Texts().back(); }
    /// Runs the event loop until the document's compaction is taken in.
    bool WaitForCompaction(int ms = 5000)
    {
        return QTest::qWaitFor([this] { return !m_doc->IsCompacting(); }, ms);
    }
};

TEST_F(RefreshTest, AfterEachChangeTheListsAreWhatIndexingAfreshShows)
{
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* status; ///< what the status line says
    };
    const Case cases[] = {
        {"changed, a name first appears", [this] { Rewrite("a.c", "alpha\nbeta gamma alpha\n"); },
         "Refreshed 1 file: a.c"},
        {"shrunk, a name disappears", [this] { Rewrite("b.c", "beta\n"); }, "Refreshed 1 file: b.c"},
        {"emptied", [this] { Rewrite("a.c", ""); }, "Refreshed 1 file: a.c"},
        {"deleted", [this] { std::remove(Path("b.c").c_str()); }, "Refreshed 1 file: b.c (gone)"},
        {"two changed", [this] {
             Rewrite("a.c", "delta\n");
             Rewrite("b.c", "delta epsilon\n");
         }, "Refreshed 2 files: a.c, b.c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_windows.clear();
        m_doc = std::make_unique<CVexlorDoc>();
        Scan({{"a.c", "alpha\nbeta\n"}, {"b.c", "beta zeta\nzeta\n"}});
        CSplitter& w = OpenWindow();
        c.change();

        ASSERT_TRUE(w.OnCommand(ID_REFRESH));
        EXPECT_EQ(LastStatus(), c.status);
        EXPECT_TRUE(m_doc->IsModified());
        EXPECT_EQ(Db().GetFileCount(), 2) << "a file that is gone keeps its entry";
        EXPECT_EQ(Listing(Db()), Afresh());
        EXPECT_EQ(WindowListing(w), Afresh()) << "the lists show the new database";
    }
}

TEST_F(RefreshTest, ARecreatedFileIsScannedAgainAndNothingChangedChangesNothing)
{
    Scan({{"a.c", "alpha\n"}, {"b.c", "beta\n"}});
    CSplitter& w = OpenWindow();
    const CXRefDatabase* before = &Db();
    ASSERT_TRUE(w.OnCommand(ID_REFRESH));
    EXPECT_EQ(LastStatus(), "Nothing changed: the database is up to date");
    EXPECT_EQ(&Db(), before);
    EXPECT_FALSE(m_doc->IsModified());

    std::remove(Path("b.c").c_str());
    w.OnCommand(ID_REFRESH);
    EXPECT_EQ(Listing(Db()), Afresh());
    Rewrite("b.c", "omega\n");
    w.OnCommand(ID_REFRESH);
    EXPECT_EQ(LastStatus(), "Refreshed 1 file: b.c");
    EXPECT_EQ(Listing(Db()), (std::vector<std::string>{"alpha " + Path("a.c") + ":0", "omega " + Path("b.c") + ":0"}));
}

TEST_F(RefreshTest, TheViewerAndEveryWindowShowTheNewTextAndKeepTheirPlace)
{
    Scan({{"a.c", "alpha\nbeta\nalpha\n"}});
    CSplitter& w = OpenWindow();
    CSplitter& other = OpenWindow();
    w.FindToken("alpha");
    w.GetRefView()->SelectRef(1);
    ASSERT_EQ(w.GetViewer()->GetCurLine(), 2);
    (void)w.GetViewer()->ShownLines(); // the lines are in the cache now

    // The same line lengths: the line starts do not change, only the text.
    Rewrite("a.c", "alpha\nzeta\nalpha\n");
    w.OnCommand(ID_REFRESH);
    EXPECT_EQ(SelectedToken(w), "alpha");
    EXPECT_EQ(w.GetRefView()->GetCurSel(), 1) << "the same reference, found by its order in the file";
    const std::vector<std::string> shown = w.GetViewer()->ShownLines();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "zeta"), shown.end()) << "not the cached old lines";
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "beta"), shown.end());
    EXPECT_EQ(Rows(other.GetTokenView()->ListBox()), Rows(w.GetTokenView()->ListBox()));
    EXPECT_EQ(other.GetBrowsable(), static_cast<const CBrowsableDatabase*>(&Db()));

    // Back and Forward still lead to places of the file, now the new one's.
    w.GoBack();
    EXPECT_EQ(w.GetViewer()->GetFile(), CViewedFile(&Db(), 0));
}

TEST_F(RefreshTest, HistoryEntriesFollowTheirTokenOrSayTheirPlaceIsGone)
{
    Scan({{"a.c", "main\nalpha main\n"}, {"b.c", "zeta\n\nmain zeta\n"}});
    CSplitter& w = OpenWindow();
    w.FindToken("main");
    w.GetRefView()->SelectRef(2); // b.c line 3
    w.AddToHistory();
    w.FindToken("alpha");
    w.AddToHistory();
    ASSERT_EQ(HistoryItems(w).size(), 2);

    // Two lines before main in b.c; alpha is gone from a.c.
    Rewrite("b.c", "// new\n\nzeta\n\nmain zeta\n");
    Rewrite("a.c", "main\nmain\n");
    w.OnCommand(ID_REFRESH);
    ASSERT_EQ(HistoryItems(w).size(), 2);
    EXPECT_EQ(HistoryItems(w)[0], "main : 3 : b.c : 5         ") << "the text names the new line";

    w.GoToHistoryEntry(0);
    EXPECT_EQ(SelectedToken(w), "main");
    EXPECT_EQ(w.GetViewer()->GetFile().GetPath(), Path("b.c"));
    EXPECT_EQ(w.GetViewer()->GetCurLine(), 4);

    m_status.Clear();
    w.GoToHistoryEntry(1);
    EXPECT_EQ(SelectedToken(w), "main") << "recalling a vanished place moves nothing";
    EXPECT_EQ(LastStatus(), "This place is gone since the files changed: alpha : 1 : a.c : 2         ");
}

TEST_F(RefreshTest, OpeningWithNewerFilesAsksOnceAndYesRefreshes)
{
    Scan({{"a.c", "alpha\n"}, {"b.c", "beta\n"}});
    const std::string saved = Path("db.vxr");
    ASSERT_TRUE(m_doc->OnSaveDocument(saved.c_str()));
    Rewrite("a.c", "gamma\n");
    Rewrite("b.c", "beta delta\n");

    testutil::MessageRecorder messages;
    messages.AnswerQuestions(true);
    m_doc = std::make_unique<CVexlorDoc>();
    ASSERT_TRUE(m_doc->OnOpenDocument(saved.c_str()));
    ASSERT_EQ(messages.Requests().size(), 1u) << "one message for both files";
    EXPECT_EQ(messages.Requests()[0].icon, MsgIcon::Question);
    EXPECT_EQ(messages.Requests()[0].parts.size(), 3u);
    EXPECT_EQ(messages.Requests()[0].parts.back(), REFRESH_NOW_QUESTION);
    EXPECT_TRUE(m_doc->IsModified());
    EXPECT_EQ(Listing(Db()), Afresh());
    EXPECT_EQ(LastStatus(), "Refreshed 2 files: a.c, b.c");
}

// A classic database written on disk by another program since it was read
// is read again when a window is activated, of whichever kind it is now (and
// a large one replaced by a classic one), the window and the history staying
// on their places; one the window cannot read, or one under changes of the
// window's own, leaves what it shows.
TEST_F(RefreshTest, AClassicDatabaseChangedOnDiskIsOpenedAgainOnActivationUnlessModified)
{
    const std::string saved = Path("db.vxr");
    const std::vector<std::pair<std::string, std::string>> sources = {{"a.c", "alpha beta\nalpha\n"},
                                                                      {"b.c", "beta\n"}};
    // Another program's save: the same files and c.c, written anew.
    const auto classic = [&] {
        CVexlorDoc other;
        other.MakeScanTarget();
        for (const char* name : {"a.c", "b.c"})
            ASSERT_TRUE(ScanFile(Path(name).c_str()));
        testutil::WriteFile(Path("c.c"), "added beta\n");
        ASSERT_TRUE(ScanFile(Path("c.c").c_str()));
        ASSERT_TRUE(other.OnSaveDocument(saved.c_str())) << other.GetErrorText();
    };
    const auto large = [&] {
        testutil::WriteFile(Path("c.c"), "added beta\n");
        std::remove(saved.c_str());
        ASSERT_EQ(LargeAfresh({Path("a.c"), Path("b.c"), Path("c.c")}, saved).size(), 3u);
    };
    const auto damaged = [&] { testutil::WriteFile(saved, "not a database\n"); };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool modified;
        bool large;          ///< the database opened is a large one
        const char* said;    ///< in the status line's last text
        bool reopened;
        std::size_t messages; ///< boxes shown
        bool largeAfter;      ///< the database shown at the end is a large one
    };
    const Case cases[] = {
        {"saved again by another program", classic, false, false,
         "\" was changed on disk by another program: opened it again", true, 0, false},
        {"replaced by a large database", large, false, false, ": opened it again", true, 0, true},
        {"a large database replaced by a classic one", classic, false, true, ": opened it again", true, 0, false},
        {"damaged", damaged, false, false, " and cannot be opened again: ", false, 1, false},
        {"saved again under changes of the window's own", classic, true, false, ": this window keeps your changes",
         false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_windows.clear();
        m_doc = std::make_unique<CVexlorDoc>();
        std::remove(Path("c.c").c_str());
        Scan(sources);
        if (c.large) {
            std::remove(saved.c_str());
            LargeAfresh({Path("a.c"), Path("b.c")}, saved);
        } else {
            ASSERT_TRUE(m_doc->OnSaveDocument(saved.c_str())) << m_doc->GetErrorText();
        }
        m_doc = std::make_unique<CVexlorDoc>();
        ASSERT_TRUE(m_doc->OnOpenDocument(saved.c_str()));
        ASSERT_EQ(m_doc->IsLarge(), c.large);
        CSplitter& w = OpenWindow();
        w.FindToken("beta");
        w.GetRefView()->SelectRef(1); // b.c line 1
        w.AddToHistory();
        w.OnActivated();
        EXPECT_EQ(LastStatus().find("changed on disk"), std::string::npos) << "nothing changed yet: " << LastStatus();

        m_doc->SetModifiedFlag(c.modified);
        c.change();
        testutil::MessageRecorder messages;
        m_status.Clear();
        w.OnActivated();
        EXPECT_NE(LastStatus().find("\"" + saved + "\""), std::string::npos) << LastStatus();
        EXPECT_NE(LastStatus().find(c.said), std::string::npos) << LastStatus();
        EXPECT_EQ(messages.Requests().size(), c.messages);
        std::uint32_t at = 0;
        EXPECT_EQ(m_doc->GetBrowsable()->FindName("added", at), c.reopened);
        EXPECT_EQ(m_doc->IsModified(), c.modified);
        EXPECT_EQ(m_doc->IsLarge(), c.largeAfter);
        EXPECT_EQ(m_doc->GetBrowsable()->GetNameAt(static_cast<std::uint32_t>(w.GetTokenView()->GetCurSel())), "beta")
            << "the window stays on its name";
        // The entry names the same place; its text counts the name's references now.
        EXPECT_EQ(HistoryItems(w), QStringList{c.reopened ? "beta : 3 : b.c : 1         " : "beta : 2 : b.c : 1         "});
        if (c.reopened) {
            EXPECT_EQ(WindowListing(w), LargeAfresh({Path("a.c"), Path("b.c"), Path("c.c")}, Path("afresh.vxr")));
            m_status.Clear();
            EXPECT_FALSE(m_doc->ReopenChangedOnDisk()) << "once read again it is what is on disk";
            EXPECT_TRUE(m_status.Texts().empty());
        }
    }
}

class WatchTest : public RefreshTest {
protected:
    /// Waits for the watcher's next refresh, at most ms; false when none came.
    bool WaitForRefresh(CSplitter& w, int ms, qint64* took = nullptr)
    {
        CSourceWatcher* watcher = CSourceWatcher::Of(w.GetDocument());
        if (!watcher)
            return false;
        QSignalSpy spy(watcher, &CSourceWatcher::refreshed);
        QElapsedTimer clock;
        clock.start();
        const bool came = spy.wait(ms);
        if (took)
            *took = clock.elapsed();
        return came;
    }
};

TEST_F(WatchTest, ASavedFileShowsInTheListsWithinASecondEvenInTheSameSecond)
{
    Scan({{"a.c", "alpha\n"}, {"b.c", "beta\n"}});
    CSplitter& w = OpenWindow();
    // Written in place (as many editors do), then twice more: the second and
    // third saves fall in the same second as the refresh before them.
    const char* texts[] = {"alpha gamma\n", "alpha delta\n", "epsilon\n"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        testutil::WriteFile(Path("a.c"), text);
        qint64 took = 0;
        ASSERT_TRUE(WaitForRefresh(w, 1000, &took)) << "no refresh within a second";
        std::printf("save to lists: %lld ms\n", static_cast<long long>(took));
        EXPECT_EQ(LastStatus(), "Refreshed 1 file: a.c");
        EXPECT_EQ(WindowListing(w), Afresh());
        EXPECT_TRUE(m_doc->IsModified());
    }

    // An editor's save by renaming a new file over the old one.
    testutil::WriteFile(Path("b.c.tmp"), "zeta\n");
    ASSERT_EQ(std::rename(Path("b.c.tmp").c_str(), Path("b.c").c_str()), 0);
    ASSERT_TRUE(WaitForRefresh(w, 1000));
    EXPECT_EQ(WindowListing(w), Afresh());
}

TEST_F(WatchTest, NothingRefreshesWhileOffOrWhileADialogIsUp)
{
    Scan({{"a.c", "alpha\n"}});
    CSplitter& w = OpenWindow();
    const std::vector<std::string> before = Listing(Db());

    ASSERT_TRUE(w.OnCommand(ID_WATCH_FILES)); // Vexlor > Watch Files: off
    EXPECT_FALSE(g_reading.watchFiles);
    testutil::WriteFile(Path("a.c"), "gamma\n");
    EXPECT_FALSE(WaitForRefresh(w, 700));
    EXPECT_EQ(Listing(Db()), before);
    EXPECT_FALSE(m_doc->IsModified());

    // On again; a save while a modal dialog is up waits for it to close.
    ASSERT_TRUE(w.OnCommand(ID_WATCH_FILES));
    EXPECT_TRUE(g_reading.watchFiles);
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    testutil::WriteFile(Path("a.c"), "delta\n");
    EXPECT_FALSE(WaitForRefresh(w, 700));
    EXPECT_EQ(Listing(Db()), before);
    dialog.close();
    ASSERT_TRUE(WaitForRefresh(w, 1000));
    EXPECT_EQ(Listing(Db()), Afresh());
}

} // namespace

namespace {

TEST_F(WatchTest, ALargeDatabaseRefreshesByCommandAndByWatchingAndSavesWhatItShows)
{
    testutil::WriteFile(Path("a.c"), "alpha beta\nalpha\n");
    testutil::WriteFile(Path("b.c"), "beta\n");
    testutil::WriteFile(Path("c.c"), "gamma\n");
    const std::string saved = Path("large.vxr");
    ASSERT_EQ(LargeAfresh({Path("a.c"), Path("b.c"), Path("c.c")}, saved).size(), 3u);
    testutil::WriteFile(Path("b.c"), "beta beta\n"); // changed since: told when opened, and declined
    m_doc = std::make_unique<CVexlorDoc>();
    {
        testutil::MessageRecorder messages;
        ASSERT_TRUE(m_doc->OnOpenDocument(saved.c_str()));
        ASSERT_EQ(messages.Texts(), std::vector<std::string>{"\x03The disk file \"" + Path("b.c") + "\" is newer.\n\x03"
                                                             "You might want to rebuild this XRef DataBase.\n"
                                                             + std::string(REFRESH_NOW_QUESTION)});
    }
    ASSERT_TRUE(m_doc->IsLarge());
    EXPECT_FALSE(m_doc->IsModified());
    CSplitter& w = OpenWindow();
    w.FindToken("alpha");
    w.GetRefView()->SelectRef(1);
    w.AddToHistory();

    // The same size, so only the time to the nanosecond tells; c.c is gone.
    testutil::WriteFile(Path("a.c"), "beta alpha\nalpha\n");
    std::remove(Path("c.c").c_str());
    ASSERT_TRUE(w.OnCommand(ID_REFRESH));
    // A segment of more than a tenth of this small base is compacted, beside
    // the window; the status line keeps what the refresh did beside it.
    ASSERT_GE(m_status.Texts().size(), 2u);
    EXPECT_EQ(m_status.Texts()[m_status.Texts().size() - 2], "Refreshed 3 files: a.c, b.c, c.c (gone)");
    EXPECT_EQ(LastStatus(), "Refreshed 3 files: a.c, b.c, c.c (gone). Compacting...");
    EXPECT_FALSE(m_doc->ReopenChangedOnDisk()) << "its own compaction is no other program's change";
    ASSERT_TRUE(WaitForCompaction());
    EXPECT_EQ(LastStatus(), "Refreshed 3 files: a.c, b.c, c.c (gone). Compacted the database");
    EXPECT_FALSE(m_doc->ReopenChangedOnDisk()) << "what it shows is what its refresh and compaction wrote";
    ASSERT_TRUE(m_doc->IsLarge());
    EXPECT_FALSE(m_doc->IsModified()) << "the change is written as a segment beside the database";
    EXPECT_EQ(m_doc->GetBrowsable()->GetSourceFileCount(), 3u) << "a file named alone that is gone stays an input";
    // c.c, gone, stays with nothing recorded, as indexing a file that cannot be read records it.
    const std::vector<std::string> afresh = LargeAfresh({Path("a.c"), Path("b.c"), Path("c.c")}, Path("afresh.vxr"));
    EXPECT_EQ(Listing(*m_doc->GetBrowsable()), afresh);
    EXPECT_EQ(WindowListing(w), afresh);
    EXPECT_EQ(HistoryItems(w), QStringList{"alpha : 2 : a.c : 2         "}) << "the same name, file and order";
    w.OnActivated();
    EXPECT_EQ(LastStatus().find("changed on disk"), std::string::npos) << "the window's own refresh is no change";
    EXPECT_EQ(FolderEntries(m_dir.File("")), (std::vector<std::string>{"a.c", "afresh.vxr", "b.c", "large.vxr"}));
    EXPECT_TRUE(testutil::ReadFile(saved) == testutil::ReadFile(Path("afresh.vxr")));
    std::string error;
    const std::unique_ptr<CLargeReader> reread = OpenLargeDatabase(saved, error);
    ASSERT_TRUE(reread) << error;
    EXPECT_EQ(Listing(*reread), afresh) << "what the window shows is on disk";

    // Watching writes the same way.
    testutil::WriteFile(Path("b.c"), "beta delta\n");
    ASSERT_TRUE(WaitForRefresh(w, 1000));
    ASSERT_TRUE(WaitForCompaction());
    const std::vector<std::string> watched = LargeAfresh({Path("a.c"), Path("b.c"), Path("c.c")}, Path("afresh.vxr"));
    EXPECT_EQ(WindowListing(w), watched);
    EXPECT_FALSE(m_doc->IsModified());
    EXPECT_TRUE(testutil::ReadFile(saved) == testutil::ReadFile(Path("afresh.vxr")));

    // Saving writes what the window shows, compacted: the segments go.
    ASSERT_TRUE(m_doc->OnSaveDocument(saved.c_str())) << m_doc->GetErrorText();
    const std::unique_ptr<CLargeDatabase> reopened = CLargeDatabase::Open(saved.c_str(), error);
    ASSERT_TRUE(reopened) << error;
    EXPECT_EQ(Listing(*reopened), watched);
    EXPECT_TRUE(testutil::ReadFile(saved) == testutil::ReadFile(Path("afresh.vxr")));
    EXPECT_EQ(FolderEntries(m_dir.File("")), (std::vector<std::string>{"a.c", "afresh.vxr", "b.c", "large.vxr"}));
}

} // namespace

namespace {

// Over a saved large database whose base is large against the change, each
// Refresh adds a segment and the window shows the base and the segments
// read merged on the fly, over the base it opened: through the whole
// reading interface what a fresh index answers, the document unmodified.
TEST_F(RefreshTest, ALargeDatabaseGainsOneSegmentARefresh)
{
    std::string big;
    for (int k = 0; k < 400; ++k)
        big += "int big_" + std::to_string(k) + " = alpha;\n";
    testutil::WriteFile(Path("big.c"), big);
    testutil::WriteFile(Path("a.c"), "alpha beta\n");
    const std::vector<std::string> files = {Path("big.c"), Path("a.c")};
    const std::string saved = Path("large.vxr");
    LargeAfresh(files, saved);
    m_doc = std::make_unique<CVexlorDoc>();
    ASSERT_TRUE(m_doc->OnOpenDocument(saved.c_str()));
    CSplitter& w = OpenWindow();
    // The base opened is read by each later state, never mapped again.
    const CLargeDatabase* base = m_doc->GetLargeDatabase()->LendBase(nullptr).get();
    for (const char* text : {"alpha gamma\n", "alpha delta epsilon\n"}) {
        testutil::WriteFile(Path("a.c"), text);
        const timespec later[2] = {{std::time(nullptr) + 10, 0}, {std::time(nullptr) + 10, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Path("a.c").c_str(), later, 0), 0);
        ASSERT_TRUE(w.OnCommand(ID_REFRESH));
        EXPECT_EQ(LastStatus(), "Refreshed 1 file: a.c");
        EXPECT_FALSE(m_doc->IsModified());
        EXPECT_EQ(WindowListing(w), LargeAfresh(files, Path("afresh.vxr")));
        std::string error;
        const std::unique_ptr<CLargeReader> afresh = OpenLargeDatabase(Path("afresh.vxr"), error);
        ASSERT_TRUE(afresh) << error;
        EXPECT_EQ(reliability::LargeDiff(*m_doc->GetLargeDatabase(), *afresh), "")
            << "the database shown answers as a fresh index does";
        EXPECT_EQ(m_doc->GetLargeDatabase()->LendBase(nullptr).get(), base) << text;
    }
    EXPECT_EQ(FolderEntries(m_dir.File("large.vxr.d")),
              (std::vector<std::string>{"0000000000000001.seg", "0000000000000002.seg", "parts"}));
}

TEST_F(WatchTest, AFileGoneFromItsFolderForAMomentIsTakenInAgainWhenItComesBack)
{
    const std::string folder = m_dir.Path().string();
    testutil::WriteFile(Path("a.c"), "alpha\n");
    testutil::WriteFile(Path("b.c"), "beta\n");
    CLargeBuilder builder(2);
    IndexFilesLarge(builder, {Path("a.c"), Path("b.c")}, 1);
    CLargeWriter writer;
    builder.Finish(writer, 1);
    CSourceInputs sources;
    sources.inputs.push_back({true, folder});
    sources.types = {"*.c"};
    sources.gitRules = false;
    writer.SetSources(sources);
    const std::string saved = Path("folder.vxr");
    std::string error;
    ASSERT_TRUE(writer.Save(saved.c_str(), &error)) << error;
    m_doc = std::make_unique<CVexlorDoc>();
    ASSERT_TRUE(m_doc->OnOpenDocument(saved.c_str()));
    CSplitter& w = OpenWindow();

    std::remove(Path("b.c").c_str()); // as a checkout that writes a file anew does
    ASSERT_TRUE(WaitForRefresh(w, 1000));
    EXPECT_EQ(m_doc->GetBrowsable()->GetSourceFileCount(), 1u) << "gone from its folder";
    testutil::WriteFile(Path("b.c"), "beta\n");
    ASSERT_TRUE(WaitForRefresh(w, 2000)) << "the watcher listens for the file it dropped";
    EXPECT_EQ(m_doc->GetBrowsable()->GetSourceFileCount(), 2u);
    std::uint32_t at = 0;
    EXPECT_TRUE(m_doc->GetBrowsable()->FindName("beta", at));
}

} // namespace

namespace {

/// Holds a compaction's thread at its first step until released; the
/// window's thread (which writes the segment) passes.
class CompactionGate {
public:
    CompactionGate()
    {
        s_window = std::this_thread::get_id();
        s_open = false;
        s_held = false;
        SetLargePartsStepHook(&Hold);
    }
    ~CompactionGate()
    {
        Open();
        SetLargePartsStepHook(nullptr);
    }
    static void Open() { s_open = true; }
    /// Whether a compaction is held at the gate.
    static bool Held() { return s_held; }

private:
    static void Hold(int)
    {
        if (std::this_thread::get_id() == s_window)
            return;
        s_held = true;
        while (!s_open)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    static inline std::thread::id s_window;
    static inline std::atomic<bool> s_open{false}, s_held{false};
};

class CompactTest : public RefreshTest {
protected:
    /// The refreshes are asked for here, not by watching.
    CompactTest() { g_reading.watchFiles = false; }
    /// a.c and b.c, indexed as a large database saved at large.vxr, open in a
    /// window. The base is small: every refresh's segment calls for a compaction.
    CSplitter& OpenSaved()
    {
        testutil::WriteFile(Path("a.c"), "alpha beta\nalpha\n");
        testutil::WriteFile(Path("b.c"), "beta\n");
        LargeAfresh(Files(), Path("large.vxr"));
        m_doc = std::make_unique<CVexlorDoc>();
        EXPECT_TRUE(m_doc->OnOpenDocument(Path("large.vxr").c_str()));
        return OpenWindow();
    }
    std::vector<std::string> Files() { return {Path("a.c"), Path("b.c")}; }
    /// Rewrites name with a time of its own, seen by a refresh.
    void Change(const std::string& name, const std::string& text)
    {
        testutil::WriteFile(Path(name), text);
        static std::time_t later = std::time(nullptr) + 10;
        const timespec times[2] = {{later, 0}, {later, 0}};
        ++later;
        ASSERT_EQ(::utimensat(AT_FDCWD, Path(name).c_str(), times, 0), 0);
    }
    /// Changes name and refreshes; the compaction that follows is held at the gate.
    void RefreshHeld(const std::string& name, const std::string& text)
    {
        Change(name, text);
        m_doc->Refresh();
        ASSERT_TRUE(QTest::qWaitFor([] { return CompactionGate::Held(); }, 5000));
    }
    /// Opens the gate from another thread a little later, while this one waits.
    static std::thread OpenGateSoon()
    {
        return std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            CompactionGate::Open();
        });
    }
    std::string ShownBytes()
    {
        std::string error;
        const CLargeDatabase* shown = m_doc->GetLargeDatabase()->Whole(error);
        EXPECT_TRUE(shown) << error;
        return shown ? std::string(reinterpret_cast<const char*>(shown->GetBytes()), shown->GetByteCount()) : "";
    }
};

// The refresh returns with the merged database shown while the compaction is
// held; the window answers meanwhile, and a refresh asked for then is queued.
// Once it is done the compacted base is shown, byte for byte a fresh index,
// at the same place.
TEST_F(CompactTest, ARefreshThatCompactsReturnsAndTheWindowAnswersMeanwhile)
{
    CSplitter& w = OpenSaved();
    CompactionGate gate;
    Change("a.c", "alpha gamma\nalpha\n");
    EXPECT_EQ(m_doc->Refresh(), "Refreshed 1 file: a.c");
    ASSERT_TRUE(m_doc->IsCompacting()) << "the refresh returned before the compaction is done";
    ASSERT_TRUE(QTest::qWaitFor([] { return CompactionGate::Held(); }, 5000));
    EXPECT_EQ(LastStatus(), "Refreshed 1 file: a.c. Compacting...");
    EXPECT_TRUE(std::filesystem::exists(Path("large.vxr.d"))) << "the segment is kept until the new base is in";

    const std::vector<std::string> afresh = LargeAfresh(Files(), Path("afresh.vxr"));
    EXPECT_EQ(WindowListing(w), afresh) << "the merged database answers while compacting";
    w.FindToken("gamma");
    w.GetRefView()->SelectRef(0);
    EXPECT_EQ(w.GetRefView()->FullPlace(0).toStdString(), Path("a.c") + " : 1");
    const CLargeReader* merged = m_doc->GetLargeDatabase();

    Change("b.c", "beta delta\n");
    EXPECT_EQ(m_doc->Refresh({Path("b.c")}), "Compacting...: the refresh follows");
    EXPECT_EQ(m_doc->GetLargeDatabase(), merged) << "queued, not run";

    CompactionGate::Open();
    ASSERT_TRUE(WaitForCompaction());
    EXPECT_EQ(LastStatus(), "Refreshed 1 file: b.c. Compacted the database")
        << "the queued refresh ran and compacted in turn";
    EXPECT_NE(m_doc->GetLargeDatabase(), merged) << "the compacted base is mapped in its place";
    EXPECT_FALSE(m_doc->IsModified());
    const std::vector<std::string> after = LargeAfresh(Files(), Path("afresh.vxr"));
    EXPECT_EQ(WindowListing(w), after) << "the queued refresh ran";
    EXPECT_TRUE(ShownBytes() == testutil::ReadFile(Path("afresh.vxr")));
    EXPECT_TRUE(testutil::ReadFile(Path("large.vxr")) == testutil::ReadFile(Path("afresh.vxr")));
    EXPECT_EQ(FolderEntries(m_dir.File("")), (std::vector<std::string>{"a.c", "afresh.vxr", "b.c", "large.vxr"}));
}

// A place shown stays shown when the compacted base takes the merged one's place.
TEST_F(CompactTest, TheWindowKeepsItsPlaceWhenTheCompactedBaseComesIn)
{
    CSplitter& w = OpenSaved();
    CompactionGate gate;
    RefreshHeld("a.c", "gamma alpha\nalpha\n");
    w.FindToken("alpha");
    w.GetRefView()->SelectRef(1);
    CompactionGate::Open();
    ASSERT_TRUE(WaitForCompaction());
    EXPECT_EQ(m_doc->GetBrowsable()->GetNameAt(static_cast<std::uint32_t>(w.GetTokenView()->GetCurSel())), "alpha");
    EXPECT_EQ(w.GetRefView()->GetCurSel(), 1);
}

// A save waits for the compaction (it holds the writers' lock) and saves
// what it compacted.
TEST_F(CompactTest, ASaveWaitsForTheCompaction)
{
    OpenSaved();
    CompactionGate gate;
    RefreshHeld("a.c", "alpha epsilon\n");
    std::thread opener = OpenGateSoon();
    ASSERT_TRUE(m_doc->OnSaveDocument(Path("large.vxr").c_str())) << m_doc->GetErrorText();
    opener.join();
    EXPECT_FALSE(m_doc->IsCompacting());
    LargeAfresh(Files(), Path("afresh.vxr"));
    EXPECT_TRUE(testutil::ReadFile(Path("large.vxr")) == testutil::ReadFile(Path("afresh.vxr")));
    EXPECT_EQ(FolderEntries(m_dir.File("")), (std::vector<std::string>{"a.c", "afresh.vxr", "b.c", "large.vxr"}));
}

// Closing the document while it compacts does not wait for the compaction:
// it is cancelled at its next step, leaving the base and its segment whole
// (the database on disk is the refreshed one) and nothing else behind.
TEST_F(CompactTest, ClosingWhileCompactingCancelsTheCompactionWithoutWaiting)
{
    OpenSaved();
    CompactionGate gate;
    RefreshHeld("b.c", "beta zeta\n");
    const std::string base = testutil::ReadFile(Path("large.vxr"));
    const std::vector<std::string> segments = FolderEntries(m_dir.File("large.vxr.d"));
    std::atomic<bool> opened{false};
    std::thread opener([&opened] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        opened = true;
        CompactionGate::Open();
    });
    m_windows.clear();
    m_doc.reset();
    EXPECT_FALSE(opened) << "closing waited for the compaction";
    opener.join();
    WaitForAbandonedJobs();
    QApplication::processEvents(); // a hand-back queued by the compaction finds no document

    EXPECT_TRUE(testutil::ReadFile(Path("large.vxr")) == base) << "the base is the one the segment is of";
    EXPECT_EQ(FolderEntries(m_dir.File("large.vxr.d")), segments);
    LargeAfresh(Files(), Path("afresh.vxr"));
    std::string error;
    const std::unique_ptr<CLargeReader> onDisk = OpenLargeDatabase(Path("large.vxr"), error);
    ASSERT_TRUE(onDisk) << error;
    const std::unique_ptr<CLargeReader> afresh = OpenLargeDatabase(Path("afresh.vxr"), error);
    ASSERT_TRUE(afresh) << error;
    EXPECT_EQ(reliability::LargeDiff(*onDisk, *afresh), "") << "the refresh's segment is kept";
    EXPECT_EQ(FolderEntries(m_dir.File("")),
              (std::vector<std::string>{"a.c", "afresh.vxr", "b.c", "large.vxr", "large.vxr.d"}));

    CFileLock lock;
    EXPECT_TRUE(lock.AcquireWithin(Path("large.vxr"), 0, &error)) << "the cancelled compaction let go of the lock: " << error;
}

} // namespace
