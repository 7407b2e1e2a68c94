// The help engine adapter: partial-key search of a Qt help file, the chooser,
// the reused help window, and the messages for files it cannot read.
#include "help/CHelpEngine.h"

#include "HelpFixture.h"
#include "testutil/TestUtil.h"

#include <QListView>
#include <QListWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using helptest::NoDialog;
const QString kClib = QString::fromUtf8(helptest::kClib);

class HelpEngineTest : public ::testing::Test {
protected:
    void TearDown() override { CHelpEngine::Instance().Reset(); }
    QString PageText() const
    {
        CHelpWindow* w = CHelpEngine::Instance().Window();
        return w ? w->Browser()->toPlainText() : QString();
    }
    QString IndexCurrent() const
    {
        return CHelpEngine::Instance().Window()->Index()->currentIndex().data().toString();
    }

    testutil::MessageRecorder m_messages;
};

QStringList Items(const QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items.append(list->item(i)->text());
    return items;
}

} // namespace

TEST(PartialKey, KeywordsBeginningWithTheWord)
{
    const QStringList index = {"operator==(std::vector)", "printf", "std::pmr::vector", "std::strcat",
                               "strcat", "StrCmp", "strcpy", "xstrcpy", "2::strcpy"};
    struct Case { const char* word; QStringList expected; } cases[] = {
        {"strc", {"std::strcat", "strcat", "StrCmp", "strcpy"}},
        {"STRCPY", {"strcpy"}},
        {"strcat", {"std::strcat", "strcat"}},
        {"std::s", {"std::strcat"}},
        {"vector", {"std::pmr::vector"}}, // only leading qualifiers are passed over
        {"pmr", {"std::pmr::vector"}},
        {"cpy", {}},
        {"printf(", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeywordsBeginningWith(index, c.word), c.expected) << c.word;
}

TEST(PartialKey, NearestKeyword)
{
    const QStringList index = {"printf", "strcat", "strcpy"};
    struct Case { const char* word; int expected; } cases[] = {
        {"a", 0}, {"printf", 0}, {"q", 1}, {"STRCP", 2}, {"zz", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NearestKeyword(index, c.word), c.expected) << c.word;
    EXPECT_EQ(NearestKeyword({}, "a"), -1);
}

TEST_F(HelpEngineTest, OneMatchOpensItsPageAtOnce)
{
    CScopedModalHook hook(&NoDialog);
    ASSERT_TRUE(WinHelp(nullptr, kClib, HELP_PARTIALKEY, "strcpy"));
    CHelpWindow* window = CHelpEngine::Instance().Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(PageText().contains("strcpy copies one string into another.")) << PageText().toStdString();
    EXPECT_EQ(IndexCurrent(), "strcpy");
    EXPECT_TRUE(m_messages.Requests().empty());

    // The window stays and is reused for the next search.
    ASSERT_TRUE(WinHelp(nullptr, kClib, HELP_PARTIALKEY, "PRINTF"));
    EXPECT_EQ(CHelpEngine::Instance().Window(), window);
    EXPECT_TRUE(PageText().contains("printf writes formatted output."));
}

TEST_F(HelpEngineTest, SeveralMatchesAreOffered)
{
    QStringList offered;
    CScopedModalHook hook([&](QDialog& dlg) {
        auto* chooser = qobject_cast<CHelpChooserDialog*>(&dlg);
        if (!chooser)
            return NoDialog(dlg);
        offered = Items(chooser->Choices());
        chooser->Choices()->setCurrentRow(static_cast<int>(offered.indexOf("strcpy")));
        return int{QDialog::Accepted};
    });
    ASSERT_TRUE(WinHelp(nullptr, kClib, HELP_PARTIALKEY, "strc"));
    EXPECT_EQ(offered, (QStringList{"strcat", "strcpy"}));
    EXPECT_TRUE(PageText().contains("strcpy copies"));
}

TEST_F(HelpEngineTest, CancellingTheChooserShowsNoPage)
{
    CScopedModalHook hook([](QDialog&) { return int{QDialog::Rejected}; });
    ASSERT_TRUE(WinHelp(nullptr, kClib, HELP_PARTIALKEY, "str"));
    EXPECT_TRUE(PageText().isEmpty());
}

TEST_F(HelpEngineTest, NoMatchShowsTheIndexAtTheNearestKeyword)
{
    CScopedModalHook hook(&NoDialog);
    ASSERT_TRUE(WinHelp(nullptr, kClib, HELP_PARTIALKEY, "q"));
    CHelpWindow* window = CHelpEngine::Instance().Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(IndexCurrent(), "strcat");
    EXPECT_TRUE(PageText().isEmpty());
    EXPECT_TRUE(m_messages.Requests().empty());
}

TEST_F(HelpEngineTest, FilesItCannotReadGetAMessage)
{
    QTemporaryDir dir;
    const QString hlp = dir.filePath("old.hlp");
    const QString damaged = dir.filePath("damaged.qch");
    std::ofstream(hlp.toStdString()) << "?_\x03\x01 not a Qt help file";
    std::ofstream(damaged.toStdString()) << "SQLite format 3, but cut short";

    struct Case { QString path; const char* says; } cases[] = {
        {dir.filePath("missing.qch"), "does not exist"},
        {hlp, "is a Windows help file"},
        {damaged, "cannot be read"},
    };
    CScopedModalHook hook(&NoDialog);
    for (const auto& c : cases) {
        m_messages.Clear();
        EXPECT_FALSE(WinHelp(nullptr, c.path, HELP_PARTIALKEY, "strcpy"));
        const std::vector<std::string> texts = m_messages.Texts();
        ASSERT_EQ(texts.size(), 1u) << c.path.toStdString();
        EXPECT_NE(texts[0].find(c.says), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find(c.path.toStdString()), std::string::npos) << texts[0];
    }
    EXPECT_EQ(CHelpEngine::Instance().Window(), nullptr);
}
