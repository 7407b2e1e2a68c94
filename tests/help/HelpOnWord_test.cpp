// The child window's help commands: Setup Help File on the application's
// list, and help on a word with its message and status text.
#include "shell/CSplitter.h"

#include "help/CHelpFileList.h"
#include "help/CHelpSetupDialog.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StatusText.h"
#include "platform/qt/HelpEngine.h"
#include "platform/qt/ModalHook.h"
#include "store/CVexlorDoc.h"

#include <QListWidget>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A std::string, because the expected status texts are built from it by concatenation.
const std::string kClib = TESSALY_TEST_QCH;

// Replaces the message and status sinks by recorders and gives each test an empty help file list.
class HelpOnWordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list is global to the program, so it is emptied before and after each test; the
        // position is set back with it, so that the first path added becomes the current one.
        g_helpFiles.DeleteAll();
        g_helpFiles.m_nCurrent = 0;
        // Setting a sink hands back the one before it. The recorders capture this fixture, so
        // TearDown must put the old sinks back before the fixture is destroyed.
        m_previousMessages = SetMessageSink([this](const MessageRequest& m) { m_messages.push_back(m); });
        m_previousStatus = SetStatusSink([this](std::string_view text) { m_status.emplace_back(text); });
    }
    void TearDown() override
    {
        CHelpEngine::Instance().Reset();
        SetMessageSink(std::move(m_previousMessages));
        SetStatusSink(std::move(m_previousStatus));
        g_helpFiles.DeleteAll();
        g_helpFiles.m_nCurrent = 0;
    }
    QString PageText() const
    {
        CHelpWindow* w = CHelpEngine::Instance().Window();
        return w ? w->Browser()->toPlainText() : QString();
    }

    CVexlorDoc m_doc;
    // Built with a pointer to the document, so it must stay declared after m_doc: members are
    // created in this order and destroyed in reverse.
    CSplitter m_window{&m_doc};
    std::vector<MessageRequest> m_messages;
    std::vector<std::string> m_status;
    MessageSink m_previousMessages;
    StatusSink m_previousStatus;
};

int NoDialog(QDialog& dlg)
{
    ADD_FAILURE() << "unexpected dialog " << dlg.metaObject()->className();
    return QDialog::Rejected;
}

} // namespace

TEST_F(HelpOnWordTest, EmptyWordDoesNothing)
{
    // With a usable help file in place, the silence can only come from the empty word and not from
    // a missing setup.
    g_helpFiles.Add(kClib.c_str());
    CScopedModalHook hook(&NoDialog);
    m_window.HelpOnWord("");
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(m_status.empty());
    EXPECT_EQ(CHelpEngine::Instance().Window(), nullptr);
}

TEST_F(HelpOnWordTest, NoHelpFileAsksForTheSetup)
{
    for (std::int16_t current : {0, 3, -1}) { // empty list, then a position that names no path
        // The file is added once, in the second round, and stays for the third. So 0 is tried on
        // an empty list, and 3 and -1 on a list with one path.
        if (current == 3)
            g_helpFiles.Add(kClib.c_str());
        g_helpFiles.m_nCurrent = current;
        m_messages.clear();
        m_window.HelpOnWord("strcpy");
        ASSERT_EQ(m_messages.size(), 1u) << current;
        EXPECT_EQ(m_messages[0].text, "You have to setup the helpfile first!");
        EXPECT_EQ(m_messages[0].caption, "") << "the application title";
        // The status texts are not cleared between rounds, so this holds for all rounds so far: no
        // search is announced without a help file.
        EXPECT_TRUE(m_status.empty());
    }
}

TEST_F(HelpOnWordTest, ExactWordOpensThePageAndTellsTheStatusLine)
{
    g_helpFiles.Add(kClib.c_str());
    CScopedModalHook hook(&NoDialog);
    m_window.HelpOnWord("strcpy");
    EXPECT_TRUE(PageText().contains("strcpy copies one string into another."));
    // Comparing the whole vector also checks that one search writes exactly one status text.
    EXPECT_EQ(m_status, (std::vector<std::string>{"Search \"strcpy\" in <" + kClib + ">."}));
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(HelpOnWordTest, PartialWordOffersTheMatchingKeywords)
{
    g_helpFiles.Add(kClib.c_str());
    QStringList offered;
    CScopedModalHook hook([&](QDialog& dlg) {
        auto* chooser = qobject_cast<CHelpChooserDialog*>(&dlg);
        if (!chooser)
            return NoDialog(dlg);
        for (int i = 0; i < chooser->Choices()->count(); ++i)
            offered.append(chooser->Choices()->item(i)->text());
        // Row 0 is "strcat", so the page checked below is the one chosen and not simply the first
        // page of the file.
        chooser->Choices()->setCurrentRow(0);
        return int{QDialog::Accepted};
    });
    m_window.HelpOnWord("strc");
    EXPECT_EQ(offered, (QStringList{"strcat", "strcpy"}));
    EXPECT_TRUE(PageText().contains("strcat appends"));
    EXPECT_EQ(m_status, (std::vector<std::string>{"Search \"strc\" in <" + kClib + ">."}));
}

TEST_F(HelpOnWordTest, LongWordAndPathAreShownWhole)
{
    // No fixed buffer: the whole text arrives, even past the old 80 characters.
    const std::string path = "/no/such/dir/" + std::string(200, 'p') + ".qch";
    const std::string word(300, 'w');
    // The file need not exist: the status text must still name word and path in full when the
    // engine then fails to read the file.
    g_helpFiles.Add(path.c_str());
    m_window.HelpOnWord(word.c_str());
    ASSERT_EQ(m_messages.size(), 1u) << "the help engine says it cannot read the file";
    EXPECT_NE(m_messages[0].text.find("does not exist"), std::string::npos);
    EXPECT_EQ(m_status, (std::vector<std::string>{"Search \"" + word + "\" in <" + path + ">."}));
}

TEST_F(HelpOnWordTest, SetupHelpFileEditsTheApplicationsList)
{
    g_helpFiles.Add("/a.qch");
    g_helpFiles.Add("/b.qch");
    CScopedModalHook hook([](QDialog& dlg) {
        auto* setup = qobject_cast<CHelpSetupDialog*>(&dlg);
        if (!setup)
            return NoDialog(dlg);
        // The dialog runs without a parent, although the command is given to the child window.
        EXPECT_EQ(setup->parent(), nullptr);
        setup->ListFiles()->item(1)->setSelected(true);
        // The dialog is closed as rejected, yet the file selected in it must be the current one
        // afterwards: the selection does not wait for an accept.
        return int{QDialog::Rejected};
    });
    m_window.OnSetupHelpFile();
    // The position was 0 before the dialog, so "/b.qch" can only come from the selection made in
    // it.
    EXPECT_STREQ(g_helpFiles.GetCurrent(), "/b.qch");
}
