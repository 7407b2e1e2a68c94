// The document framework's document: titles, window captions, the windows
// that show it and the hints passed to them.
#include "platform/core/CDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tests the document through an observer that keeps what it is told. On a title change it asks the
// document for its own caption at that moment, so the recorded text shows the state the
// notification was sent in; on an update it stores hint and sender at the same position of two
// lists. The tests attach such views, change the document and compare the records.
struct RecordingView : CDocObserver {
    void OnDocumentTitleChanged(CDocument* doc) override { captions.push_back(doc->GetWindowCaption(this)); }
    void OnDocumentUpdate(CDocObserver* sender, int hint) override
    {
        hints.push_back(hint);
        senders.push_back(sender);
    }
    std::vector<std::string> captions;
    std::vector<int> hints;
    std::vector<CDocObserver*> senders;
};

TEST(CDocument, PathNameGivesTheBaseNameAsTitle)
{
    CDocument doc;
    doc.SetTitle("Vexlor1");
    doc.SetPathName("/home/user/My Projects/demo.vxr");
    EXPECT_EQ(doc.GetPathName(), "/home/user/My Projects/demo.vxr");
    EXPECT_EQ(doc.GetTitle(), "demo.vxr");
}

TEST(CDocument, NewDocumentClearsPathAndModifiedFlag)
{
    CDocument doc;
    doc.SetPathName("/tmp/a.vxr");
    doc.SetModifiedFlag(true);
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_TRUE(doc.GetPathName().empty());
    EXPECT_FALSE(doc.IsModified());
}

TEST(CDocument, CaptionsNumberTheWindowsOnlyWhenThereAreSeveral)
{
    CDocument doc;
    doc.SetTitle("Vexlor1");
    RecordingView first, second;
    doc.AddView(&first);
    EXPECT_EQ(doc.GetWindowCaption(&first), "Vexlor1");

    doc.AddView(&second);
    EXPECT_EQ(doc.GetWindowCaption(&first), "Vexlor1:1");
    EXPECT_EQ(doc.GetWindowCaption(&second), "Vexlor1:2");
    ASSERT_FALSE(first.captions.empty());
    EXPECT_EQ(first.captions.back(), "Vexlor1:1") << "the first window is told its caption changed";

    // With one window left the number goes, so the second view's caption turns from "Vexlor1:2" to
    // plain "Vexlor1", and it has to be told.
    doc.RemoveView(&first);
    EXPECT_EQ(doc.GetWindowCaption(&second), "Vexlor1");
    EXPECT_EQ(second.captions.back(), "Vexlor1");

    doc.SetTitle("demo.vxr");
    EXPECT_EQ(second.captions.back(), "demo.vxr");
}

TEST(CDocument, UpdateAllViewsSkipsTheSender)
{
    CDocument doc;
    RecordingView a, b, c;
    doc.AddView(&a);
    doc.AddView(&b);
    doc.AddView(&c);
    doc.AddView(&b); // added once only
    ASSERT_EQ(doc.GetViews().size(), 3u);

    doc.UpdateAllViews(&b, 7);
    EXPECT_EQ(a.hints, std::vector<int>{7});
    EXPECT_TRUE(b.hints.empty());
    EXPECT_EQ(c.hints, std::vector<int>{7});
    EXPECT_EQ(a.senders.front(), &b);

    // A null sender matches no view, so b, skipped before, now gets its first hint.
    doc.UpdateAllViews(nullptr, 9);
    EXPECT_EQ(b.hints, std::vector<int>{9});
}

TEST(CDocument, ModifiedFlagChangesTellTheWindowsOnce)
{
    CDocument doc;
    RecordingView view;
    doc.AddView(&view);
    // Drops whatever attaching the view recorded, so the count below covers the flag changes
    // alone.
    view.captions.clear();
    doc.SetModifiedFlag(true);
    doc.SetModifiedFlag(true);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(view.captions.size(), 1u);
}

} // namespace
