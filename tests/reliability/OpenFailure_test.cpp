// Opening databases through the document template, the way File Open, the
// recent-file list and the command line do: a file that cannot be opened is
// reported with the reason, and a path that is not UTF-8 is opened as it is.
#include "platform/qt/CDocTemplate.h"
#include "platform/qt/ModalHook.h"
#include "platform/qt/QtServices.h"
#include "document/CVexlorDoc.h"
#include "store/CXRefDatabase.h"
#include "testutil/TestUtil.h"

#include <QAbstractButton>
#include <QMdiArea>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class OpenThroughTemplate : public ::testing::Test {
protected:
    OpenThroughTemplate()
        : m_template("Tessaly\nVexlor\nVEXLOR\nVEXLOR Files (*.vxr)\n.vxr\nVexlorFileType\nVEXLOR File Type",
                     [] { return std::make_unique<CVexlorDoc>(); },
                     [](CDocument*) { return new QWidget; }, nullptr)
    {
        m_template.SetMdiArea(&m_area);
    }

    testutil::TempDir m_dir;
    QMdiArea m_area;
    CDocTemplate m_template;
};

} // namespace

TEST_F(OpenThroughTemplate, FileThatCannotBeOpenedIsReportedWithTheReason)
{
    const std::string path = m_dir.File("gone.vxr");
    testutil::MessageRecorder messages;
    EXPECT_EQ(m_template.OpenDocumentFile(path), nullptr);
    EXPECT_TRUE(m_template.Documents().empty());
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Cannot open \"" + path + "\": No such file or directory"});

    // A damaged file: the loader's message alone, not a second one.
    testutil::WriteFile(path, "not a database");
    messages.Clear();
    EXPECT_EQ(m_template.OpenDocumentFile(path), nullptr);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Fail Token Collection Header!"});
}

TEST_F(OpenThroughTemplate, PathThatIsNotUtf8OpensAsItIs)
{
    const std::string path = m_dir.File("caf\xe9 \xff.vxr"); // Latin-1 bytes
    {
        CXRefDatabase db;
        ASSERT_TRUE(db.SaveToPath(path.c_str()));
    }
    testutil::MessageRecorder messages;
    CDocument* doc = m_template.OpenDocumentFile(path);
    ASSERT_NE(doc, nullptr) << ::testing::PrintToString(messages.Texts());
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_TRUE(messages.Texts().empty());
    // Opening it again finds the open document instead of making another.
    EXPECT_EQ(m_template.OpenDocumentFile(path), doc);
}

TEST_F(OpenThroughTemplate, AFifoNamedLikeADatabaseIsRefusedWithoutWaiting)
{
    const std::string fifo = m_dir.File("pipe.vxr");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    testutil::MessageRecorder messages;
    ::alarm(10); // a blocking open would hang the test: the alarm ends it instead
    EXPECT_EQ(m_template.OpenDocumentFile(fifo), nullptr);
    ::alarm(0);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Cannot open \"" + fifo + "\": it is a FIFO, not a regular file"});
}

TEST_F(OpenThroughTemplate, NewerSourcesAreToldInOneBoxAndOnlyForADatabaseThatLoaded)
{
    const std::string path = m_dir.File("newer.vxr");
    std::vector<std::string> expected;
    {
        CXRefDatabase db;
        for (int i = 0; i < 40; ++i) {
            std::string source = m_dir.File("s" + std::to_string(i) + ".c");
            testutil::WriteFile(source, "x\n");
            db.AddFile(source.c_str(), 1); // recorded long before the file's time on disk
            db.AddReference("x", 0);
            expected.push_back("\x03The disk file \"" + source + "\" is newer.\n\x03You might want to rebuild this XRef DataBase.");
        }
        expected.push_back(REFRESH_NOW_QUESTION);
        ASSERT_TRUE(db.SaveToPath(path.c_str()));
    }
    testutil::MessageRecorder messages;
    CDocument* doc = m_template.OpenDocumentFile(path);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(messages.Requests().size(), 1u);
    EXPECT_EQ(messages.Requests()[0].parts, expected);
    EXPECT_EQ(messages.Requests()[0].icon, MsgIcon::Question);

    // The same file cut short: its damage alone, no word of newer files.
    m_template.CloseAllDocuments();
    std::string bytes = testutil::ReadFile(path);
    testutil::WriteFile(path, bytes.substr(0, bytes.size() - 2));
    messages.Clear();
    EXPECT_EQ(m_template.OpenDocumentFile(path), nullptr);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"The database file ends early."});
}

TEST(LongMessage, ManyLinesAreShownInOneBoxThatScrolls)
{
    CQtServices services("Tessaly");
    std::vector<std::string> lines(60, "The disk file \"/src/a.c\" is newer.");
    int boxes = 0;
    int scrollRange = 0;
    CScopedModalHook hook([&](QDialog& dlg) {
        ++boxes;
        if (auto* box = dynamic_cast<CLongMessageBox*>(&dlg)) {
            box->show();
            scrollRange = box->TextView()->verticalScrollBar()->maximum();
        }
        return int(QDialog::Accepted);
    });
    ShowMessages(lines);
    EXPECT_EQ(boxes, 1);
    EXPECT_GT(scrollRange, 0) << "sixty lines must scroll";
}

// A question gets Yes and No, in a short box and in a long one that scrolls;
// only Yes answers yes.
TEST(LongMessage, AQuestionIsAnsweredByItsButtons)
{
    CQtServices services("Tessaly");
    struct Case {
        std::size_t lines;
        int button; ///< what the dialog returns
        bool yes;
    };
    const Case cases[] = {{2, QMessageBox::Yes, true}, {2, QMessageBox::No, false},
                          {60, QDialog::Accepted, true}, {60, QDialog::Rejected, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines, button " + std::to_string(c.button));
        QStringList buttons;
        CScopedModalHook hook([&](QDialog& dlg) {
            for (QAbstractButton* button : dlg.findChildren<QAbstractButton*>())
                buttons << button->text().remove('&');
            return c.button;
        });
        std::vector<std::string> lines(c.lines, "The disk file \"/src/a.c\" is newer.");
        lines.back() = "Refresh now?";
        EXPECT_EQ(AskMessages(lines), c.yes);
        EXPECT_TRUE(buttons.contains("Yes") && buttons.contains("No")) << buttons.join(",").toStdString();
    }
}

TEST_F(OpenThroughTemplate, SavingOverAFileChangedOnDiskAsksFirst)
{
    const std::string path = m_dir.File("db.vxr");
    {
        CXRefDatabase db;
        db.AddReference("ours", 0);
        ASSERT_TRUE(db.SaveToPath(path.c_str()));
    }
    CDocument* doc = m_template.OpenDocumentFile(path);
    ASSERT_NE(doc, nullptr);
    int asked = 0;
    int answer = QMessageBox::No;
    CScopedModalHook hook([&](QDialog&) { return ++asked, answer; });

    // Unchanged on disk: saved without a question.
    doc->SetModifiedFlag(true);
    EXPECT_TRUE(m_template.OnFileSave(doc));
    EXPECT_EQ(asked, 0);

    // Another program replaces the file, with the same bytes even: its identity tells.
    const std::string theirs = testutil::ReadFile(path);
    testutil::WriteFile(path + ".new", theirs);
    ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
    doc->SetModifiedFlag(true);
    EXPECT_FALSE(m_template.OnFileSave(doc));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(doc->IsModified());

    answer = QMessageBox::Yes;
    EXPECT_TRUE(m_template.OnFileSave(doc));
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(doc->IsModified());
    // Once saved, the file is ours again: no question.
    doc->SetModifiedFlag(true);
    EXPECT_TRUE(m_template.OnFileSave(doc));
    EXPECT_EQ(asked, 2);
}
