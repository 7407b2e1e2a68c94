// Source files changed or deleted after they were indexed: opening the
// database says which file is newer and still opens it; the viewer shows what
// the file now holds at the recorded line starts, and empty lines where there
// is nothing to read.
#include "reliability/IndexAndView.h"
#include "document/CVexlorDoc.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using Lines = std::vector<std::string>;

TEST(ChangedSource, NewerFileIsReportedDeletedFileIsNotAndBothShowWhatTheyCan)
{
    testutil::TempDir dir;
    const std::string a = dir.File("a.c");
    const std::string b = dir.File("b.c");
    const std::string saved = dir.File("db.vxr");
    testutil::WriteFile(a, "int alpha;\nint beta;\nint gamma;\n");
    testutil::WriteFile(b, "int delta;\n");
    {
        CVexlorDoc doc;
        ASSERT_TRUE(reliability::Index(*doc.GetDatabase(), a));
        ASSERT_TRUE(reliability::Index(*doc.GetDatabase(), b));
        ASSERT_TRUE(doc.OnSaveDocument(saved.c_str())) << doc.GetErrorText();
    }
    struct stat st;
    ASSERT_EQ(::stat(a.c_str(), &st), 0);

    // a.c shrinks to two lines and is modified later; b.c is gone.
    testutil::WriteFile(a, "int alpha;\nchanged!\n");
    const timespec later[2] = {{st.st_mtime + 100, 0}, {st.st_mtime + 100, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), later, 0), 0);
    ASSERT_EQ(std::remove(b.c_str()), 0);

    testutil::MessageRecorder messages;
    CVexlorDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(saved.c_str()));
    // Declined (the recorder answers No): the database stays as it was read.
    EXPECT_EQ(messages.Texts(), Lines{"\x03The disk file \"" + a + "\" is newer.\n\x03"
                                      "You might want to rebuild this XRef DataBase.\n"
                                      + std::string(REFRESH_NOW_QUESTION)});
    EXPECT_FALSE(doc.IsModified());
    const CXRefDatabase& db = *doc.GetDatabase();
    ASSERT_EQ(db.GetFileCount(), 2);
    EXPECT_EQ(db.GetFileTable()->GetFile(0)->GetTimeStamp(), static_cast<std::int32_t>(st.st_mtime))
        << "the stored time stamp stays";

    CLineCache cache;
    // Line 2 was recorded at offset 21, now the end of the file.
    EXPECT_EQ(reliability::View(cache, *db.GetFileTable()->GetFile(0), 0, 4),
              (Lines{"int alpha;", "changed!", "", ""}));
    EXPECT_EQ(reliability::View(cache, *db.GetFileTable()->GetFile(0), 2, 1), Lines{""});
    EXPECT_EQ(reliability::View(cache, *db.GetFileTable()->GetFile(1), 0, 2), (Lines{"", ""}));
}
