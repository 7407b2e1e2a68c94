// The panes with a fake host in place of the child window: what each asks of
// it, with what, when the user chooses something in it.
#include "ListsFixture.h"

#include "lists/CPaneHost.h"
#include "lists/CRefListView.h"
#include "lists/CTokenListView.h"
#include "store/CViewedFile.h"

#include <QTest>

#include <string>
#include <vector>

using namespace liststest;

namespace {

// The file is an index into the files as MakeDatabase entered them: 0 is /src/a.c and 1 is
// /src/b.h in the fixture's database. The line keeps the database's own counting, so At(1, 7)
// reaches the host as /src/b.h:7.
QueryPlace At(std::uint32_t file, std::uint64_t line)
{
    QueryPlace place;
    place.file = file;
    place.line = line;
    return place;
}

/// Writes each call as one line of text.
class FakeHost : public CPaneHost {
public:
    void ShowReferences(std::uint32_t name, Step step) override
    {
        calls.push_back("references " + std::to_string(name)
                        + (step == Step::New ? " new" : step == Step::Starts ? " starts" : " continues"));
    }
    // A file that tests false is written as (none), without asking for its path. The quotes let an
    // empty word still show, as in source /src/a.c:1 '' -1.
    void ShowSource(const CViewedFile& file, std::int32_t line, const std::string& word, std::int32_t ref) override
    {
        calls.push_back("source " + std::string(file ? file.GetPath() : "(none)") + ":" + std::to_string(line) + " '"
                        + word + "' " + std::to_string(ref));
    }
    void AddToHistory() override { calls.push_back("history"); }
    void GoToHistoryEntry(std::int16_t k) override { calls.push_back("entry " + std::to_string(k)); }
    void RemoveHistoryEntry(std::int16_t k) override { calls.push_back("remove " + std::to_string(k)); }
    void FindToken(const char* text) override { calls.push_back(std::string("find ") + text); }
    void GoToDefinition(const std::string& name) override { calls.push_back("definition " + name); }
    void HelpOnWord(const char* text) override { calls.push_back(std::string("help ") + text); }
    void NextPane() override { calls.push_back("next pane"); }
    void PrevPane() override { calls.push_back("previous pane"); }
    bool IsDocumentEmpty() const override { return false; }

    std::vector<std::string> calls;
};

class PaneHostTest : public ListsTest {
protected:
    PaneHostTest()
    {
        // The tests rely on this numbering: mutex is name 0 with references 0 (a.c:3) and 1
        // (b.h:7), and mutex_lock is name 1.
        m_db = MakeDatabase({{"mutex", "/src/a.c", 3}, {"mutex", "/src/b.h", 7}, {"mutex_lock", "/src/b.h", 9},
                             {"other", "/src/a.c", 1}});
    }
    // Hands over the record and leaves it empty, so each expectation sees just what the steps
    // since the last one caused, and a call too many fails it as well.
    std::vector<std::string> Calls() { return std::exchange(m_host.calls, {}); }

    std::unique_ptr<CXRefDatabase> m_db;
    // The views are locals of the test bodies and hold a pointer to this host, so it lives in the
    // fixture, which outlasts them.
    FakeHost m_host;
};

TEST_F(PaneHostTest, TheReferenceListHandsTheHostThePlaceTheWordAndTheReference)
{
    CRefListView view;
    view.SetFrame(&m_host);
    view.resize(300, 200);
    view.show();
    std::uint32_t mutex = 0;
    ASSERT_TRUE(m_db->FindName("mutex", mutex));
    // Setting the name already selects its first reference, so the host is asked for a.c:3 before
    // anything is chosen.
    view.SetName(m_db.get(), mutex);
    EXPECT_EQ(Calls(), std::vector<std::string>{"source /src/a.c:3 'mutex' 0"});
    view.SelectRef(1);
    EXPECT_EQ(Calls(), std::vector<std::string>{"source /src/b.h:7 'mutex' 1"});
    QTest::keyClick(&view.ListBox(), Qt::Key_Return);
    EXPECT_EQ(Calls(), std::vector<std::string>{"history"});

    // A query's places: the query's word is marked, the reference is the
    // token's on that line.
    view.ShowPlaces(CRefListView::Shows::Definitions, QStringLiteral("Definitions of mutex"), m_db.get(),
                    {At(1, 7)}, "mutex");
    EXPECT_EQ(Calls(), std::vector<std::string>{"source /src/b.h:7 'mutex' 1"});
    // Without a word there is no token to look for, so the reference is -1 although a.c:1 does
    // hold one, of other.
    view.ShowPlaces(CRefListView::Shows::Includers, QStringLiteral("Files including b.h"), m_db.get(),
                    {At(0, 1)}, {});
    EXPECT_EQ(Calls(), std::vector<std::string>{"source /src/a.c:1 '' -1"});
}

TEST_F(PaneHostTest, ATypedSearchIsOneStepThatItsCharactersRevise)
{
    CTokenListView view;
    view.SetFrame(&m_host);
    view.SetDatabase(m_db.get());
    view.resize(300, 200);
    view.show();
    Calls(); // the first fill
    view.ListBox().setFocus();
    // m, mu and mut all lead to name 0, yet each character makes a call of its own; the step tells
    // the host that the later ones belong to the first.
    QTest::keyClicks(&view.ListBox(), "mut");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"references 0 starts", "references 0 continues", "references 0 continues"}));
    QTest::keyClick(&view.ListBox(), Qt::Key_Down);
    EXPECT_EQ(Calls(), std::vector<std::string>{"references 1 new"}) << "a move of its own";
    QTest::keyClick(&view.ListBox(), Qt::Key_Tab);
    EXPECT_EQ(Calls(), std::vector<std::string>{"next pane"});
}

} // namespace
