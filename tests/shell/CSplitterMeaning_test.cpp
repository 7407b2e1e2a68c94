// What a name means, in the window with the real panes, over a classic
// database (its files classified afresh) and over a large one (what it
// stores): Go to Definition (the command, F12 again for the next, Ctrl+click
// in the viewer, the word at the caret), Back after it, Callers leading to
// each use, Included By, the reference list's caption and its return to the
// references, and the marks on a token's references.
#include "SplitterFixture.h"

#include "resources/CommandIds.h"
#include "indexer/ParallelIndex.h"
#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "viewer/FileViewer.h"

#include <QHelpEvent>
#include <QToolTip>

#include <filesystem>

using namespace liststest;

// Failures print the texts, not their bytes.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Lines from 1 as in the comments; the window counts from 0.
const std::vector<std::pair<std::string, std::string>> SOURCES = {
    {"defs.h", "int area(int w, int h);\n"          // 1: a prototype
               "extern int counter;\n"              // 2: declared, never defined
               "struct shape { int w; };\n"},
    {"a.c", "#include \"defs.h\"\n"                 // 1
            "static int mode = 1;\n"                // 2: a definition of mode
            "int area(int w, int h)\n"              // 3: the definition, after its prototype
            "{\n"
            "    return w * h;\n"
            "}\n"
            "static int twice(int x)\n"             // 7
            "{\n"
            "    return area(x, 2) + counter + mode;\n" // 9: uses in twice
            "}\n"},
    {"b.c", "#include \"defs.h\"\n"                 // 1
            "static int mode = 2;\n"                // 2: another definition
            "int total(void)\n"
            "{\n"
            "    return area(1, 2) + area(3, 4) + printf(\"x\");\n" // 5: two uses in total
            "}\n"
            "int after; /* <b>not markup</b> */\n"},    // 7
    {"c.c", "#define mode 3\n"                      // 1: and a third, a macro
            "static int twice(void) { return mode; }\n"}, // 2: another function called twice
};

/// The parameter: the database is a large one.
class MeaningTest : public SplitterTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        if (!GetParam()) {
            Scan(SOURCES);
            return;
        }
        ASSERT_TRUE(m_doc->OnOpenDocument(IndexLarge(SOURCES, "meaning.vxr").c_str()));
        ASSERT_TRUE(m_doc->IsLarge());
    }
    /// Writes sources and indexes them as vxr index --format large does
    /// (classified as they are scanned) into name; returns its path.
    std::string IndexLarge(const std::vector<std::pair<std::string, std::string>>& sources, const char* name)
    {
        std::vector<std::string> paths;
        for (const auto& [file, text] : sources) {
            paths.push_back(m_dir.File(file));
            testutil::WriteFile(paths.back(), text);
        }
        CLargeBuilder builder(paths.size());
        EXPECT_TRUE(IndexFilesLarge(builder, paths, 2).unopened.empty());
        CLargeWriter writer;
        builder.Finish(writer, 2);
        const std::string path = m_dir.File(name);
        std::string error;
        EXPECT_TRUE(writer.Save(path.c_str(), &error)) << error;
        return path;
    }
    std::string Token(CSplitter& w)
    {
        const std::int32_t t = w.GetTokenView()->GetCurSel();
        return t < 0 ? "(none)" : std::string(m_doc->GetBrowsable()->GetNameAt(static_cast<std::uint32_t>(t)));
    }

    /// A window whose token list has the focus: the commands ask about its token.
    CSplitter& Open()
    {
        CSplitter& w = OpenWindow();
        Focus(w, w.GetTokenView());
        return w;
    }
    void Focus(CSplitter& w, QWidget* pane)
    {
        QApplication::setActiveWindow(&w);
        pane->setFocus();
        QApplication::processEvents();
    }
    FileViewer& Viewer(CSplitter& w) { return *w.GetViewer(); }
    /// "FILE:LINE" the viewer shows (line from 1).
    std::string Shown(CSplitter& w)
    {
        const std::string path = Viewer(w).GetFile()->GetPath();
        return path.substr(path.rfind('/') + 1) + ":" + std::to_string(Viewer(w).GetCurLine() + 1);
    }
    QStringList Rows(CSplitter& w)
    {
        QStringList rows;
        CListBox& list = w.GetRefView()->ListBox();
        for (int j = 0; j < list.GetCount(); ++j)
            rows << list.ItemText(j).trimmed();
        return rows;
    }
    QString Caption(CSplitter& w) { return w.GetRefView()->Caption(); }
    std::string LastStatus() { return m_status.Texts().empty() ? "" : m_status.Texts().back(); }
    /// Runs a command as a user action: the trail records its place when it is over.
    void Command(CSplitter& w, int id)
    {
        w.OnCommand(id);
        QApplication::processEvents();
    }
    QPoint Cell(CSplitter& w, int col, int line)
    {
        const CTextGrid& g = Viewer(w).Grid();
        return QPoint((col - g.LeftCol()) * g.CharWidth() + g.CharWidth() / 2,
                      (line - g.TopLine()) * g.LineHeight() + g.LineHeight() / 2);
    }
};

TEST_P(MeaningTest, GoToDefinitionShowsTheFirstAndAgainTheNextRoundTheEnd)
{
    CSplitter& w = Open();
    w.FindToken("mode");
    ASSERT_EQ(Caption(w), "References of mode");
    EXPECT_TRUE(w.OnUpdateCommand(ID_GOTO_DEFINITION).value());

    Command(w, ID_GOTO_DEFINITION);
    EXPECT_EQ(Caption(w), "Definitions of mode (3)");
    EXPECT_EQ(Rows(w), QStringList({"a.c : 2", "b.c : 2", "c.c : 1"}));
    EXPECT_EQ(Shown(w), "a.c:2");
    EXPECT_EQ(LastStatus(), "Definition 1 of 3: " + m_dir.File("a.c") + " : 2");
    EXPECT_EQ(Token(w), "mode") << "the token list follows";

    const char* next[] = {"b.c:2", "c.c:1", "a.c:2"};
    for (const char* place : next) {
        Command(w, ID_GOTO_DEFINITION);
        EXPECT_EQ(Shown(w), place);
    }
    EXPECT_EQ(LastStatus(), "Definition 1 of 3: " + m_dir.File("a.c") + " : 2");

    // Among the definitions, Enter's history entry is the token's reference on that line.
    Command(w, ID_GOTO_DEFINITION);
    w.AddToHistory();
    ASSERT_EQ(HistoryItems(w).size(), 1);
    EXPECT_EQ(HistoryItems(w)[0].trimmed(), "mode : 5 : b.c : 2");

    // Choosing a token shows its references again, texts as always.
    w.FindToken("mode");
    EXPECT_EQ(Caption(w), "References of mode");
    EXPECT_EQ(Rows(w), QStringList({"a.c : 2", "a.c : 9", "b.c : 2", "c.c : 1", "c.c : 2"}));
}

TEST_P(MeaningTest, APrototypeIsNotADefinitionAndWhatIsOnlyDeclaredOrUsedIsSaid)
{
    CSplitter& w = Open();
    w.FindToken("area");
    Command(w, ID_GOTO_DEFINITION);
    EXPECT_EQ(Caption(w), "Definitions of area (1)");
    EXPECT_EQ(Shown(w), "a.c:3") << "past the prototype in defs.h";

    w.FindToken("counter");
    Command(w, ID_GOTO_DEFINITION);
    EXPECT_EQ(Caption(w), "Declarations of counter (1)");
    EXPECT_EQ(Shown(w), "defs.h:2");
    EXPECT_EQ(LastStatus(), "No definition of counter; declaration 1 of 1: " + m_dir.File("defs.h") + " : 2");

    w.FindToken("printf");
    const QStringList before = Rows(w);
    Command(w, ID_GOTO_DEFINITION);
    EXPECT_EQ(LastStatus(), "No definition or declaration of printf was found");
    EXPECT_EQ(Caption(w), "References of printf") << "the list is left as it was";
    EXPECT_EQ(Rows(w), before);
}

TEST_P(MeaningTest, CtrlClickGoesToTheDefinitionAndBackReturns)
{
    CSplitter& w = Open();
    w.FindToken("total");
    QApplication::processEvents();
    ASSERT_EQ(Shown(w), "b.c:3");
    // "    return area(1, 2) ...": area begins in column 11 of line 5.
    QTest::mouseClick(Viewer(w).viewport(), Qt::LeftButton, Qt::ControlModifier, Cell(w, 12, 4));
    QApplication::processEvents();
    EXPECT_EQ(Shown(w), "a.c:3");
    EXPECT_EQ(Caption(w), "Definitions of area (1)");
    EXPECT_FALSE(Viewer(w).HasSelection()) << "a Ctrl+click selects nothing";

    // Back: the line clicked (the place the jump left), then the place before it.
    Command(w, ID_NAV_BACK);
    EXPECT_EQ(Shown(w), "b.c:5");
    Command(w, ID_NAV_BACK);
    EXPECT_EQ(Shown(w), "b.c:3");
    EXPECT_EQ(Token(w), "total");
    Command(w, ID_NAV_FORWARD);
    Command(w, ID_NAV_FORWARD);
    EXPECT_EQ(Shown(w), "a.c:3");
}

TEST_P(MeaningTest, FromTheViewerTheSelectionOrTheWordAtTheCaretIsAskedAbout)
{
    CSplitter& w = Open();
    w.FindToken("twice");
    QApplication::processEvents();
    ASSERT_EQ(Shown(w), "a.c:7");
    Focus(w, &Viewer(w));
    // "    return area(x, 2) + counter + mode;" on line 9: the word "counter" selected.
    Viewer(w).Select(24, 8, 31, 8);
    EXPECT_EQ(w.QueryName(), "counter");
    Viewer(w).Select(24, 8, 33, 8); // "counter +": not one name, so the word at the caret
    EXPECT_EQ(w.QueryName(), "");
    Viewer(w).Select(11, 8, 13, 8);
    EXPECT_EQ(w.QueryName(), "ar") << "a selected name is asked about as it stands";
    Viewer(w).Select(36, 8, 36, 8); // no selection: the caret inside "mode"
    EXPECT_EQ(w.QueryName(), "mode");
    Command(w, ID_GOTO_DEFINITION);
    EXPECT_EQ(Caption(w), "Definitions of mode (3)");
}

TEST_P(MeaningTest, CallersListTheFunctionsAndLeadToEachUse)
{
    CSplitter& w = Open();
    w.FindToken("area");
    Command(w, ID_SHOW_CALLERS);
    EXPECT_EQ(Caption(w), "Callers of area (3 uses in 2 functions)");
    EXPECT_EQ(LastStatus(), "Callers of area: 3 uses in 2 functions");
    const QStringList rows = Rows(w);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].simplified(), "a.c : 9 twice");
    EXPECT_EQ(rows[1].simplified(), "b.c : 5 total");
    EXPECT_EQ(rows[2].simplified(), "b.c : 5 total");
    EXPECT_EQ(Shown(w), "a.c:9") << "the first use is shown";

    w.GetRefView()->SelectRef(1);
    QApplication::processEvents();
    EXPECT_EQ(Shown(w), "b.c:5");
    EXPECT_EQ(w.GetRefView()->ListBox().ItemToolTip(1),
              QString::fromStdString(m_dir.File("b.c")) + " : 5\nreturn area(1, 2) + area(3, 4) + printf(\"x\");")
        << "the path and the source line";

    w.FindToken("printf");
    Command(w, ID_SHOW_CALLERS);
    EXPECT_EQ(Caption(w), "Callers of printf (1 use in 1 function)");
    w.FindToken("mode");
    Command(w, ID_SHOW_CALLERS);
    EXPECT_EQ(Caption(w), "Callers of mode (2 uses in 2 functions)") << "twice in a.c and twice in c.c";
    w.FindToken("shape");
    Command(w, ID_SHOW_CALLERS);
    EXPECT_EQ(LastStatus(), "No function body uses shape");
    EXPECT_EQ(Caption(w), "References of shape");
}

TEST_P(MeaningTest, AToolTipShowsTheSourceLineAsPlainText)
{
    CSplitter& w = Open();
    w.FindToken("after");
    CRefListBox& list = w.GetRefView()->ListBox();
    const QString tip = QString::fromStdString(m_dir.File("b.c")) + " : 7\nint after; /* <b>not markup</b> */";
    EXPECT_EQ(list.ItemToolTip(0), tip);
    const QPoint pos = list.visualRect(list.model()->index(0, 0)).center();
    QHelpEvent help(QEvent::ToolTip, pos, list.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(list.viewport(), &help);
    EXPECT_TRUE(QToolTip::text().contains("&lt;b&gt;not markup&lt;/b&gt;")) << QToolTip::text().toStdString();
    QToolTip::hideText();
}

TEST_P(MeaningTest, IncludedByListsTheDirectivesNamingTheFileShown)
{
    CSplitter& w = Open();
    w.FindToken("counter"); // its only reference is in defs.h
    ASSERT_EQ(Shown(w), "defs.h:2");
    EXPECT_TRUE(w.OnUpdateCommand(ID_INCLUDED_BY).value());
    Command(w, ID_INCLUDED_BY);
    EXPECT_EQ(Caption(w), "Files including defs.h (2)");
    EXPECT_EQ(Rows(w), QStringList({"a.c : 1", "b.c : 1"}));
    EXPECT_EQ(LastStatus(), "defs.h is included by 2 files");
    EXPECT_EQ(Shown(w), "a.c:1");
    w.GetRefView()->SelectRef(1);
    EXPECT_EQ(Shown(w), "b.c:1");

    Command(w, ID_INCLUDED_BY); // b.c is shown now, and nothing includes it
    EXPECT_EQ(LastStatus(), "No file of the database includes b.c");
    EXPECT_EQ(Caption(w), "Files including defs.h (2)");
}

TEST_P(MeaningTest, ATokensDefinitionsAndDeclarationsAreMarked)
{
    CSplitter& w = Open();
    auto marks = [&] {
        QStringList out;
        const QAbstractItemModel* model = w.GetRefView()->ListBox().model();
        for (int j = 0; j < model->rowCount(); ++j)
            out << model->index(j, 0).data(CListLineDelegate::MARK_ROLE).toString();
        return out;
    };
    const QStringList marked = {"declaration (function)", "definition (function)", "", "", ""};
    w.FindToken("area");
    if (GetParam()) {
        EXPECT_EQ(marks(), marked) << "stored with the references";
    } else {
        EXPECT_EQ(marks(), QStringList({"", "", "", "", ""})) << "nothing is classified for the marks alone";
        EXPECT_FALSE(m_doc->HasQueries());
        Command(w, ID_SHOW_CALLERS); // classifies the files
        w.FindToken("area");
    }
    EXPECT_EQ(Rows(w), QStringList({"defs.h : 1", "a.c : 3", "a.c : 9", "b.c : 5", "b.c : 5"}))
        << "the texts stay as they are";
    EXPECT_EQ(marks(), marked);
}

TEST_P(MeaningTest, ADatabaseTakenInPlaceIsAskedAfresh)
{
    CSplitter& w = Open();
    w.FindToken("area");
    Command(w, ID_GOTO_DEFINITION); // the queries of the database open now
    ASSERT_EQ(Shown(w), "a.c:3");

    // What adding files to a large database does: the document takes the
    // larger database in place of the one it had.
    auto sources = SOURCES;
    sources.emplace_back("d.c", "int area(int w, int h) { return w + h; }\n");
    std::string error;
    auto larger = CLargeDatabase::Open(IndexLarge(sources, "larger.vxr").c_str(), error);
    ASSERT_TRUE(larger) << error;
    m_doc->TakeLargeDatabase(std::move(larger));
    QApplication::processEvents();

    w.FindToken("area");
    Command(w, ID_GOTO_DEFINITION);
    EXPECT_EQ(Caption(w), "Definitions of area (2)");
    Command(w, ID_GOTO_DEFINITION);
    EXPECT_EQ(Shown(w), "d.c:1");
}

TEST_P(MeaningTest, AFileGoneSinceIndexingIsSaid)
{
    std::filesystem::remove(m_dir.File("c.c"));
    CSplitter& w = Open();
    w.FindToken("mode");
    Command(w, ID_GOTO_DEFINITION);
    if (GetParam()) {
        EXPECT_EQ(Caption(w), "Definitions of mode (3)") << "stored when it was indexed";
        EXPECT_EQ(LastStatus(), "Definition 1 of 3: " + m_dir.File("a.c") + " : 2");
    } else {
        EXPECT_EQ(Caption(w), "Definitions of mode (2)") << "the files as they are now";
        EXPECT_EQ(LastStatus(), "Definition 1 of 2: " + m_dir.File("a.c") + " : 2 (1 file of the database could not be read: "
                                    + m_dir.File("c.c") + ")");
    }
}

INSTANTIATE_TEST_SUITE_P(BothKinds, MeaningTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Large" : "Classic"; });

} // namespace
