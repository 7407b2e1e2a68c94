// The help engine adapter: partial-key search of a Qt help file, the chooser,
// the reused help window, and the messages for files it cannot read.
#include "help/CHelpEngine.h"

#include "HelpFixture.h"
#include "testutil/TestUtil.h"

#include <QDesktopServices>
#include <QListView>
#include <QTextDocument>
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
    // The engine is one shared instance, so a window opened by one test would still be there for
    // the next. FilesItCannotReadGetAMessage, for one, expects that no window exists.
    void TearDown() override { CHelpEngine::Instance().Reset(); }
    // The text is empty both when there is no window and when the window shows no page; tests that
    // care about the difference check Window() as well.
    QString PageText() const
    {
        CHelpWindow* w = CHelpEngine::Instance().Window();
        return w ? w->Browser()->toPlainText() : QString();
    }
    // Needs a window, so a search that opens one has to come first.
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

// A word matches at the start of a keyword or just after one of its leading qualifiers, without
// regard to case, and the matches keep the order of the index. So "strc" finds "std::strcat"
// behind its "std::", but not "xstrcpy".
TEST(PartialKey, KeywordsBeginningWithTheWord)
{
    // The odd entries are there to be refused: "2::strcpy" does not count as qualified, so
    // "STRCPY" gives "strcpy" alone, and the "std::" inside the brackets of
    // "operator==(std::vector)" does not lead its keyword, so "vector" passes it by.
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

// The result is the position of the first keyword that does not sort before the word, ignoring
// case, or the last position when all sort before it. "STRCP" comes after "strcat" and before
// "strcpy", which gives 2; "zz" is past the end and gives 2 as well.
TEST(PartialKey, NearestKeyword)
{
    const QStringList index = {"printf", "strcat", "strcpy"};
    struct Case { const char* word; int expected; } cases[] = {
        {"a", 0}, {"printf", 0}, {"q", 1}, {"STRCP", 2}, {"zz", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NearestKeyword(index, c.word), c.expected) << c.word;
    // An empty index has no last keyword to fall back on, so callers must expect -1.
    EXPECT_EQ(NearestKeyword({}, "a"), -1);
}

// NoDialog fails the test if the chooser runs, so this also shows that a single match goes
// straight to its page.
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
    // The same pointer proves reuse, and the word in capitals still finds the lower-case keyword.
    EXPECT_EQ(CHelpEngine::Instance().Window(), window);
    EXPECT_TRUE(PageText().contains("printf writes formatted output."));
}

TEST_F(HelpEngineTest, SeveralMatchesAreOffered)
{
    QStringList offered;
    // A dialog other than the chooser is passed to NoDialog, so a stray dialog fails the test
    // instead of being accepted unseen.
    CScopedModalHook hook([&](QDialog& dlg) {
        auto* chooser = qobject_cast<CHelpChooserDialog*>(&dlg);
        if (!chooser)
            return NoDialog(dlg);
        offered = Items(chooser->Choices());
        // If "strcpy" were not offered, indexOf would give -1 and no row would be current; the
        // comparison of the offered list below then tells why.
        chooser->Choices()->setCurrentRow(static_cast<int>(offered.indexOf("strcpy")));
        // The braces turn the enumerator into an int, because both returns of the lambda must have
        // the same type as NoDialog's.
        return int{QDialog::Accepted};
    });
    ASSERT_TRUE(WinHelp(nullptr, kClib, HELP_PARTIALKEY, "strc"));
    EXPECT_EQ(offered, (QStringList{"strcat", "strcpy"}));
    EXPECT_TRUE(PageText().contains("strcpy copies"));
}

TEST_F(HelpEngineTest, CancellingTheChooserShowsNoPage)
{
    CScopedModalHook hook([](QDialog&) { return int{QDialog::Rejected}; });
    // "str" matches both strcat and strcpy, so the chooser runs. The call still succeeds after a
    // cancel: its result does not tell whether a page was shown.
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
    // No keyword begins with "q"; in the order printf, strcat, strcpy the first one after it is
    // strcat.
    EXPECT_EQ(IndexCurrent(), "strcat");
    EXPECT_TRUE(PageText().isEmpty());
    EXPECT_TRUE(m_messages.Requests().empty());
}

TEST_F(HelpEngineTest, FilesItCannotReadGetAMessage)
{
    QTemporaryDir dir;
    const QString hlp = dir.filePath("old.hlp");
    const QString damaged = dir.filePath("damaged.qch");
    // The stream is a temporary that is closed at the end of the statement, so the whole content
    // is on disk before the engine opens the file.
    std::ofstream(hlp.toStdString()) << "?_\x03\x01 not a Qt help file";
    std::ofstream(damaged.toStdString()) << "SQLite format 3, but cut short";

    struct Case { QString path; const char* says; } cases[] = {
        {dir.filePath("missing.qch"), "does not exist"},
        {hlp, "is a Windows help file"},
        {damaged, "cannot be read"},
    };
    CScopedModalHook hook(&NoDialog);
    for (const auto& c : cases) {
        // Without this the messages would pile up from case to case and the count of one below
        // would fail at the second.
        m_messages.Clear();
        EXPECT_FALSE(WinHelp(nullptr, c.path, HELP_PARTIALKEY, "strcpy"));
        const std::vector<std::string> texts = m_messages.Texts();
        ASSERT_EQ(texts.size(), 1u) << c.path.toStdString();
        // The message must give the reason that belongs to the case and also the full path, so
        // that the user knows which file is meant.
        EXPECT_NE(texts[0].find(c.says), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find(c.path.toStdString()), std::string::npos) << texts[0];
    }
    // A file that cannot be read must not leave an empty help window behind.
    EXPECT_EQ(CHelpEngine::Instance().Window(), nullptr);
}

namespace {

/// Stands in for the desktop's browser: records the links it is asked to open.
class DesktopBrowser : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    // Invokable because QDesktopServices calls its handler by name through the meta-object; a
    // plain method would not be found.
    Q_INVOKABLE void Open(const QUrl& url) { opened.append(url); }
};

} // namespace

TEST_F(HelpEngineTest, AHostilePageReadsOnlyTheHelpFilesOwnResources)
{
    // The page holds <img src="file:///dev/zero"> and other ways out of the help file.
    CScopedModalHook hook(&NoDialog);
    ASSERT_TRUE(WinHelp(nullptr, QString::fromUtf8(TESSALY_TEST_HOSTILE_QCH), HELP_PARTIALKEY, "hostile"));
    EXPECT_TRUE(PageText().contains("the help file's own page")) << PageText().toStdString();
    CHelpBrowser* browser = CHelpEngine::Instance().Window()->Browser();

    // The names try an absolute URL, a bare path, a climb out of the directory and the web.
    // Reading /dev/zero would never reach an end, so a name let through could hang the run instead
    // of just failing.
    for (const char* outside : {"file:///dev/zero", "/dev/zero", "../../../../../../dev/zero", "file:///etc/passwd",
                                "https://example.org/a.png"}) {
        const QVariant data = browser->loadResource(QTextDocument::ImageResource, QUrl(QString::fromUtf8(outside)));
        EXPECT_TRUE(data.toByteArray().isEmpty()) << outside;
    }
    // The counterpart of the loop above: it shows that the empty results come from a refusal and
    // not from a loader that returns nothing at all.
    const QByteArray own = browser->loadResource(QTextDocument::ImageResource, QUrl("dot.png")).toByteArray();
    EXPECT_TRUE(own.startsWith("\x89PNG")) << "the help file's own image is shown";
    // One byte less than the image needs, so an image of 100 bytes would meet a limit of 99 and be
    // refused.
    browser->SetResourceLimit(own.size() - 1);
    EXPECT_TRUE(browser->loadResource(QTextDocument::ImageResource, QUrl("dot.png")).toByteArray().isEmpty())
        << "above the size bound";
    browser->SetResourceLimit(CHelpBrowser::MAX_RESOURCE_BYTES);

    // Links: the web goes to the desktop's browser, local files nowhere, the help file's own pages here.
    DesktopBrowser desktop;
    QDesktopServices::setUrlHandler("https", &desktop, "Open");
    // Local files get a handler too, so a link wrongly passed on is recorded here instead of
    // reaching the real desktop.
    QDesktopServices::setUrlHandler("file", &desktop, "Open");
    const QUrl page = browser->source();
    // Emitting the signal stands for a click on the link and runs whatever is connected to it.
    emit browser->anchorClicked(QUrl("file:///etc/passwd"));
    EXPECT_EQ(browser->source(), page);
    emit browser->anchorClicked(QUrl("https://example.org/page"));
    // The list must hold exactly this one link, which also proves that the file link before it was
    // not passed on.
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl("https://example.org/page")});
    EXPECT_EQ(browser->source(), page);
    emit browser->anchorClicked(QUrl("page2.html#there"));
    EXPECT_EQ(browser->source(), page.resolved(QUrl("page2.html#there")));
    EXPECT_TRUE(browser->toPlainText().contains("page two"));
    // The handlers are registered for the whole process while their receiver is a local object, so
    // they are removed before it goes out of scope.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_TRUE(m_messages.Texts().empty());
}

#include "CHelpEngine_test.moc"
