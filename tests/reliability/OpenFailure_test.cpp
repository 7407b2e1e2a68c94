// Opening databases through the document template, the way File Open, the
// recent-file list and the command line do: a file that cannot be opened is
// reported with the reason, and a path that is not UTF-8 is opened as it is.
#include "platform/qt/CDocTemplate.h"
#include "store/CVexlorDoc.h"
#include "store/CXRefDatabase.h"
#include "testutil/TestUtil.h"

#include <QMdiArea>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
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
