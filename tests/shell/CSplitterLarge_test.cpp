// The child window over a large database opened from its file: more names
// than the classic lists hold, a file longer than 65536 lines. Type-ahead
// search, references, the viewer, history (two windows) and Back and Forward
// work in 32-bit positions through the browsing interface.
#include "SplitterFixture.h"

#include "platform/qt/ModalHook.h"
#include "reliability/LargeSegments.h"
#include "resources/CommandIds.h"
#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "viewer/FileViewer.h"

#include <QDialog>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <cstdio>

using namespace liststest;

namespace {

constexpr std::uint32_t NAMES = 9000; ///< n00000 .. n08999, one a line of a.c
constexpr std::uint32_t BIG_LINES = 70'000;
constexpr std::uint32_t DEEP_LINE = BIG_LINES - 1; ///< past what a classic reference holds

std::string NameOf(std::uint32_t i)
{
    char name[16];
    std::snprintf(name, sizeof name, "n%05u", i);
    return name;
}

/// Line starts of text, as the scanner records them: the offset after each line feed but the last.
std::vector<std::uint32_t> LineStarts(const std::string& text)
{
    std::vector<std::uint32_t> starts;
    for (std::size_t k = 0; k + 1 < text.size(); ++k)
        if (text[k] == '\n')
            starts.push_back(static_cast<std::uint32_t>(k + 1));
    return starts;
}

class LargeWindowTest : public SplitterTest {
protected:
    void SetUp() override
    {
        // a.c: "int nK;" on line K. big.c: "deep" on line 5 and on its last line.
        std::string a;
        for (std::uint32_t i = 0; i < NAMES; ++i)
            a += "int " + NameOf(i) + ";\n";
        std::string big;
        for (std::uint32_t k = 0; k < BIG_LINES; ++k)
            big += k == 5 || k == DEEP_LINE ? "deep at " + std::to_string(k + 1) + "\n" : "filler\n";
        m_a = m_dir.File("a.c");
        m_big = m_dir.File("big.c");
        testutil::WriteFile(m_a, a);
        testutil::WriteFile(m_big, big);

        CLargeWriter writer;
        const std::vector<std::uint32_t> aStarts = LineStarts(a), bigStarts = LineStarts(big);
        writer.AddFile(m_a, a.size(), 0, aStarts.data(), aStarts.size());
        writer.AddFile(m_big, big.size(), 0, bigStarts.data(), bigStarts.size());
        const CRefEntry deep[] = {{1, 5}, {1, DEEP_LINE}};
        ASSERT_TRUE(writer.AddName("deep", deep, 2));
        for (std::uint32_t i = 0; i < NAMES; ++i) {
            const CRefEntry one{0, i};
            ASSERT_TRUE(writer.AddName(NameOf(i), &one, 1));
        }
        const std::string path = m_dir.File("large.vxr");
        std::string error;
        ASSERT_TRUE(writer.Save(path.c_str(), &error)) << error;
        ASSERT_TRUE(m_doc->OnOpenDocument(path.c_str()));
        ASSERT_TRUE(m_doc->IsLarge());
    }

    std::string Selected(CSplitter& w)
    {
        const std::int32_t t = w.GetTokenView()->GetCurSel();
        return t < 0 ? "(none)" : std::string(m_doc->GetBrowsable()->GetNameAt(static_cast<std::uint32_t>(t)));
    }
    QString RefRow(CSplitter& w, int j) { return w.GetRefView()->ListBox().ItemText(j).trimmed(); }
    /// "FILE:LINE" of what the viewer shows, the line from 1.
    std::string Shown(CSplitter& w)
    {
        const std::string path = w.GetViewer()->GetFile()->GetPath();
        return path.substr(path.rfind('/') + 1) + ":" + std::to_string(w.GetViewer()->GetCurLine() + 1);
    }
    void Type(CSplitter& w, const char* text)
    {
        w.GetTokenView()->ListBox().setFocus();
        QTest::keyClicks(&w.GetTokenView()->ListBox(), text);
    }

    std::string m_a, m_big;
};

TEST_F(LargeWindowTest, ADatabaseChangedOnDiskIsOpenedAgainOnTheNextActivationUnlessModified)
{
    const std::string path = m_doc->GetPathName();
    // a.c gains "added", which sorts before every name there was.
    auto replace = [&] {
        CLargeWriter other;
        const std::string a = testutil::ReadFile(m_a);
        const std::vector<std::uint32_t> starts = LineStarts(a);
        other.AddFile(m_a, a.size(), 0, starts.data(), starts.size());
        const CRefEntry deep{0, 3}, added{0, 1};
        ASSERT_TRUE(other.AddName("added", &added, 1));
        ASSERT_TRUE(other.AddName("deep", &deep, 1));
        std::string error;
        ASSERT_TRUE(other.Save(path.c_str(), &error)) << error;
    };
    auto segment = [&] { // as vxr update from a shell does: the base stays as it was
        const FileIdentity base = FileIdentity::Of(path);
        testutil::WriteFile(m_a, testutil::ReadFile(m_a) + "int added;\n");
        testutil::AppendSegment(path);
        ASSERT_EQ(FileIdentity::Of(path), base);
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool modified;
    };
    const Case cases[] = {
        {"replaced", replace, false},
        {"a segment written", segment, false},
        {"replaced under changes of the window's own", replace, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The database as written at first, in a new document.
        m_windows.clear();
        m_doc = std::make_unique<CVexlorDoc>();
        std::filesystem::remove_all(LargePartsFolder(path));
        SetUp();
        CSplitter& w = OpenWindow();
        testutil::StatusRecorder status;
        w.OnActivated();
        for (const std::string& text : status.Texts())
            EXPECT_EQ(text.find("changed on disk"), std::string::npos) << text;
        ASSERT_EQ(Selected(w), "deep");
        m_doc->SetModifiedFlag(c.modified);
        c.change();
        w.OnActivated();
        ASSERT_FALSE(status.Texts().empty());
        const std::string said = status.Texts().back();
        EXPECT_NE(said.find("\"" + path + "\" was changed on disk"), std::string::npos) << said;
        if (c.modified) {
            EXPECT_NE(said.find("keeps your changes"), std::string::npos) << said;
            EXPECT_EQ(m_doc->GetBrowsable()->GetNameAt(0), "deep") << "the database as it was opened";
            EXPECT_TRUE(m_doc->IsModified());
            ASSERT_TRUE(m_doc->OnSaveDocument(path.c_str())) << m_doc->GetErrorText();
            EXPECT_FALSE(m_doc->ReopenChangedOnDisk()) << "what it saved is what is there";
        } else {
            EXPECT_NE(said.find("opened it again"), std::string::npos) << said;
            EXPECT_EQ(m_doc->GetBrowsable()->GetNameAt(0), "added");
            EXPECT_EQ(Selected(w), "deep") << "the window stays on its name";
            EXPECT_FALSE(m_doc->IsModified());
            // Once read again, it is what is on disk: nothing more to say.
            const std::size_t before = status.Texts().size();
            EXPECT_FALSE(m_doc->ReopenChangedOnDisk());
            EXPECT_EQ(status.Texts().size(), before);
        }
    }
}

TEST_F(LargeWindowTest, TypeAheadSearchesEveryName)
{
    CSplitter& w = OpenWindow();
    ASSERT_EQ(w.GetTokenView()->ListBox().GetCount(), static_cast<int>(NAMES + 1));
    EXPECT_EQ(Selected(w), "deep"); // the first name, shown at once
    EXPECT_EQ(Shown(w), "big.c:6");

    Type(w, "n0899");
    EXPECT_EQ(Selected(w), "n08990"); // beyond any classic position
    EXPECT_EQ(w.GetTokenView()->GetCurSel(), 8991);
    EXPECT_EQ(m_status.Texts().back(), "Searching for partial string \"n0899\"");
    EXPECT_EQ(RefRow(w, 0), "a.c : 8991");
    EXPECT_EQ(Shown(w), "a.c:8991");
    // The row is scrolled into the pane, and the rows around it take clicks and keys.
    CTokenListBox& list = w.GetTokenView()->ListBox();
    EXPECT_TRUE(list.viewport()->rect().contains(list.visualRect(list.model()->index(8991, 0))));
    Click(list, 8992);
    EXPECT_EQ(Selected(w), "n08991");
    EXPECT_EQ(Shown(w), "a.c:8992");
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(Selected(w), "n08992");
    QTest::keyClick(&list, Qt::Key_End);
    EXPECT_EQ(Selected(w), "n08999");
    EXPECT_TRUE(list.viewport()->rect().contains(list.visualRect(list.model()->index(NAMES, 0))));
    g_searchBuffer.Clear();
    Type(w, "n0899");

    Type(w, "9z"); // n08999, then nothing not less than "n089999z": the selection stays
    EXPECT_EQ(Selected(w), "n08999");
    QTest::keyClick(&w.GetTokenView()->ListBox(), Qt::Key_Backspace);
    EXPECT_EQ(Selected(w), "n08999");

    w.FindToken("n1");
    EXPECT_EQ(m_status.Texts().back(), "Can't find \"n1\"");
    EXPECT_EQ(Selected(w), "n08999");
}

TEST_F(LargeWindowTest, ReferencesShowTheirLinesPastTheClassicLimits)
{
    CSplitter& w = OpenWindow();
    w.FindToken("deep");
    ASSERT_EQ(w.GetRefView()->ListBox().GetCount(), 2);
    EXPECT_EQ(RefRow(w, 0), "big.c : 6");
    EXPECT_EQ(RefRow(w, 1), QString("big.c : %1").arg(BIG_LINES));
    EXPECT_EQ(w.GetRefView()->FullPlace(1), QString::fromStdString(m_big) + QString(" : %1").arg(BIG_LINES));

    w.GetRefView()->SelectRef(1);
    EXPECT_EQ(Shown(w), "big.c:70000");
    EXPECT_EQ(m_status.Texts().back(), m_big + " : 70000");
    QApplication::processEvents();
    const std::vector<std::string> lines = w.GetViewer()->ShownLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "deep at 70000"), lines.end());
    EXPECT_EQ(w.GetViewer()->Grid().LineCount(), static_cast<std::int32_t>(BIG_LINES));
    EXPECT_TRUE(w.GetViewer()->HeaderText().startsWith(QString::fromStdString(m_big)));
}

TEST_F(LargeWindowTest, HistoryRecallsTokenAndReferenceInEveryWindow)
{
    CSplitter& w = OpenWindow();
    CSplitter& other = OpenWindow();
    w.FindToken("deep");
    w.GetRefView()->SelectRef(1);
    w.AddToHistory();
    w.FindToken(NameOf(8500).c_str());
    w.AddToHistory();
    // The line is left-justified in 10 columns, as in the reference list.
    const QStringList expected{"deep : 2 : big.c : 70000     ", "n08500 : 1 : a.c : 8501      "};
    EXPECT_EQ(HistoryItems(w), expected);
    EXPECT_EQ(HistoryItems(other), expected);

    w.GoToHistoryEntry(0);
    EXPECT_EQ(Selected(w), "deep");
    EXPECT_EQ(w.GetRefView()->GetCurSel(), 1);
    EXPECT_EQ(Shown(w), "big.c:70000");
    other.GoToHistoryEntry(1);
    EXPECT_EQ(Selected(other), "n08500");
    EXPECT_EQ(Shown(other), "a.c:8501");

    w.RemoveHistoryEntry(0);
    EXPECT_EQ(HistoryItems(other), QStringList{expected[1]});
}

TEST_F(LargeWindowTest, BackAndForwardReturnToTokenReferenceAndLine)
{
    CSplitter& w = OpenWindow();
    w.FindToken(NameOf(8200).c_str());
    QApplication::processEvents(); // the action is over: its place enters the trail
    w.FindToken("deep");
    QApplication::processEvents();
    w.GetRefView()->SelectRef(1);
    QApplication::processEvents();

    w.GoBack();
    EXPECT_EQ(Shown(w), "big.c:6");
    EXPECT_EQ(w.GetRefView()->GetCurSel(), 0);
    w.GoBack();
    EXPECT_EQ(Selected(w), "n08200");
    EXPECT_EQ(Shown(w), "a.c:8201");
    w.GoForward();
    w.GoForward();
    EXPECT_EQ(Selected(w), "deep");
    EXPECT_EQ(w.GetRefView()->GetCurSel(), 1);
    EXPECT_EQ(Shown(w), "big.c:70000");
    EXPECT_FALSE(w.Trail().CanGoForward());
}

// Adding to a large database makes a new one (tests/shell/CSplitterAddFiles_test.cpp);
// cancelled, the database stays as it was.
TEST_F(LargeWindowTest, AddFilesCancelledChangesNothing)
{
    CSplitter& w = OpenWindow();
    const CBrowsableDatabase* before = m_doc->GetBrowsable();
    testutil::MessageRecorder messages;
    int dialogs = 0;
    CScopedModalHook cancel([&](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    w.OnCommand(ID_ADD_FILES);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(m_doc->GetBrowsable(), before);
    EXPECT_EQ(w.GetTokenView()->ListBox().GetCount(), static_cast<int>(NAMES + 1));
    EXPECT_FALSE(m_doc->IsModified());
}

TEST_F(LargeWindowTest, ClosingTheDatabaseLeavesTheCacheNothingOfIt)
{
    FileViewer keeper; // a viewer alive throughout: the cache is not flushed when the window goes
    {
        CSplitter& w = OpenWindow();
        w.FindToken("deep");
        w.GetRefView()->SelectRef(1);
        QApplication::processEvents();
        m_windows.clear();
    }
    m_doc.reset(); // unmapped
    // Another database with the same path but other line starts (shorter
    // lines): its viewer must not seek with the closed one's.
    std::string text;
    for (int k = 0; k < 1000; ++k)
        text += k == 500 ? "deep\n" : "x" + std::to_string(k) + "\n";
    testutil::WriteFile(m_big, text);
    CLargeWriter writer;
    const std::vector<std::uint32_t> starts = LineStarts(text);
    writer.AddFile(m_big, text.size(), 0, starts.data(), starts.size());
    const CRefEntry deep{0, 500};
    ASSERT_TRUE(writer.AddName("deep", &deep, 1));
    const std::string path = m_dir.File("small.vxr");
    ASSERT_TRUE(writer.Save(path.c_str()));
    m_doc = std::make_unique<CVexlorDoc>();
    ASSERT_TRUE(m_doc->OnOpenDocument(path.c_str()));
    CSplitter& w = OpenWindow();
    EXPECT_EQ(Shown(w), "big.c:501");
    EXPECT_EQ(w.GetViewer()->Grid().LineCount(), 1000);
    QApplication::processEvents();
    const std::vector<std::string> lines = w.GetViewer()->ShownLines();
    const std::int32_t top = w.GetViewer()->Grid().TopLine();
    ASSERT_GT(top, 0);
    ASSERT_GT(lines.size(), static_cast<std::size_t>(500 - top));
    EXPECT_EQ(lines[0], "x" + std::to_string(top));
    EXPECT_EQ(lines[static_cast<std::size_t>(500 - top)], "deep");
}

} // namespace
