// The child window's help commands: Setup Help File on the application's
// list, and help on a word with its message and status text.
#include "shell/CSplitter.h"

#include "help/HelpFixture.h"
#include "dialogs/CHelpSetupDialog.h"
#include "help/CHelpEngine.h"
#include "help/CHelpFileList.h"
#include "document/CVexlorDoc.h"
#include "testutil/TestUtil.h"

#include <QListWidget>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using helptest::NoDialog;
const std::string kClib = helptest::kClib;

/// A child window on an empty database, with the application's help file
/// list emptied before and after.
class HelpOnWordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list is one global object that outlives each test, so a path left by an earlier test
        // would otherwise decide which file the next one searches.
        g_helpFiles.DeleteAll();
        g_helpFiles.m_nCurrent = 0;
    }
    void TearDown() override
    {
        // The engine is also shared through Instance(). EmptyWordDoesNothing expects it to have no
        // window, whichever test ran before.
        CHelpEngine::Instance().Reset();
        g_helpFiles.DeleteAll();
        g_helpFiles.m_nCurrent = 0;
    }
    const std::vector<std::string>& Status() const { return m_status.Texts(); }
    const std::vector<MessageRequest>& Messages() const { return m_messages.Requests(); }
    QString PageText() const
    {
        CHelpWindow* w = CHelpEngine::Instance().Window();
        // Without a help window the text is empty, so a contains() check fails as an ordinary
        // expectation instead of going through a null pointer.
        return w ? w->Browser()->toPlainText() : QString();
    }

    // Declaration order matters: the window is built with a pointer to the document, so the
    // document is constructed first and destroyed last.
    CVexlorDoc m_doc;
    CSplitter m_window{&m_doc};
    testutil::MessageRecorder m_messages;
    testutil::StatusRecorder m_status;
};

} // namespace

TEST_F(HelpOnWordTest, EmptyWordDoesNothing)
{
    // With a usable file on the list, only the empty word can be the reason that nothing happens.
    g_helpFiles.Add(kClib.c_str());
    CScopedModalHook hook(&NoDialog);
    m_window.HelpOnWord("");
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(Status().empty());
    EXPECT_EQ(CHelpEngine::Instance().Window(), nullptr);
}

TEST_F(HelpOnWordTest, NoHelpFileAsksForTheSetup)
{
    for (std::int16_t current : {0, 3, -1}) { // empty list, then a position that names no path
        // The path is added once, in the second pass, and stays for the third. The list then holds
        // position 0 only, so both 3 and -1 fall outside it.
        if (current == 3)
            g_helpFiles.Add(kClib.c_str());
        g_helpFiles.m_nCurrent = current;
        // Messages are cleared so that each pass counts its own. The status texts are not, as they
        // must stay empty through all three passes.
        m_messages.Clear();
        m_window.HelpOnWord("strcpy");
        ASSERT_EQ(Messages().size(), 1u) << current;
        EXPECT_EQ(Messages()[0].text, "You have to setup the helpfile first!");
        EXPECT_EQ(Messages()[0].caption, "") << "the application title";
        EXPECT_TRUE(Status().empty());
    }
}

TEST_F(HelpOnWordTest, ExactWordOpensThePageAndTellsTheStatusLine)
{
    g_helpFiles.Add(kClib.c_str());
    CScopedModalHook hook(&NoDialog);
    m_window.HelpOnWord("strcpy");
    EXPECT_TRUE(PageText().contains("strcpy copies one string into another."));
    EXPECT_EQ(Status(), (std::vector<std::string>{"Search \"strcpy\" in <" + kClib + ">."}));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(HelpOnWordTest, PartialWordOffersTheMatchingKeywords)
{
    g_helpFiles.Add(kClib.c_str());
    QStringList offered;
    // The chooser's rows are copied while it is open, then row 0 is accepted. Row 0 is "strcat",
    // which is why the page checked below is that one and not strcpy's.
    CScopedModalHook hook([&](QDialog& dlg) {
        auto* chooser = qobject_cast<CHelpChooserDialog*>(&dlg);
        if (!chooser)
            return NoDialog(dlg);
        for (int i = 0; i < chooser->Choices()->count(); ++i)
            offered.append(chooser->Choices()->item(i)->text());
        chooser->Choices()->setCurrentRow(0);
        return int{QDialog::Accepted};
    });
    m_window.HelpOnWord("strc");
    EXPECT_EQ(offered, (QStringList{"strcat", "strcpy"}));
    EXPECT_TRUE(PageText().contains("strcat appends"));
    EXPECT_EQ(Status(), (std::vector<std::string>{"Search \"strc\" in <" + kClib + ">."}));
}

TEST_F(HelpOnWordTest, LongWordAndPathAreShownWhole)
{
    // No fixed buffer: the whole text arrives, even past the old 80 characters.
    const std::string path = "/no/such/dir/" + std::string(200, 'p') + ".qch";
    // The path has 13 + 200 + 4 = 217 characters and the word 300, so the expected status text is
    // 533 characters long.
    const std::string word(300, 'w');
    g_helpFiles.Add(path.c_str());
    m_window.HelpOnWord(word.c_str());
    ASSERT_EQ(Messages().size(), 1u) << "the help engine says it cannot read the file";
    EXPECT_NE(Messages()[0].text.find("does not exist"), std::string::npos);
    // The search is announced in the status line even though the file cannot be read.
    EXPECT_EQ(Status(), (std::vector<std::string>{"Search \"" + word + "\" in <" + path + ">."}));
}

TEST_F(HelpOnWordTest, SetupHelpFileEditsTheApplicationsList)
{
    g_helpFiles.Add("/a.qch");
    g_helpFiles.Add("/b.qch");
    CScopedModalHook hook([](QDialog& dlg) {
        auto* setup = qobject_cast<CHelpSetupDialog*>(&dlg);
        if (!setup)
            return NoDialog(dlg);
        EXPECT_EQ(setup->parent(), nullptr);
        // Selecting the second row is enough: the dialog is then rejected, yet the current path
        // has moved from position 0 to "/b.qch".
        setup->ListFiles()->item(1)->setSelected(true);
        return int{QDialog::Rejected};
    });
    m_window.OnSetupHelpFile();
    EXPECT_STREQ(g_helpFiles.GetCurrent(), "/b.qch");
}
