// The lines the queries print: read through the line starts recorded of a
// file while it is as it was scanned, found afresh once it has changed, for
// the queries over a large database and over files classified on the spot.
#include "query/CNameQueries.h"

#include "indexer/ParallelIndex.h"
#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class QueryLineText : public ::testing::TestWithParam<bool> {
protected:
    /// The queries over path: from a large database of it, or classified now.
    std::unique_ptr<CNameQueries> Queries(const std::string& path)
    {
        if (!GetParam())
            return std::make_unique<CNameQueries>(std::vector<std::string>{path});
        CLargeBuilder builder(1);
        IndexFilesLarge(builder, {path}, 1);
        CLargeWriter writer;
        builder.Finish(writer, 1);
        const std::string db = dir.File("q.vxr");
        EXPECT_TRUE(writer.Save(db.c_str()));
        std::string error;
        m_db = CLargeDatabase::Open(db.c_str(), error);
        EXPECT_TRUE(m_db) << error;
        return std::make_unique<CNameQueries>(*m_db);
    }
    static std::string Line(const CNameQueries& q, std::uint64_t line)
    {
        QueryPlace place;
        place.line = line;
        return q.LineText(place);
    }

    testutil::TempDir dir;
    std::unique_ptr<CLargeDatabase> m_db;
};

TEST_P(QueryLineText, ReadsEachLineAsRecordedAndAfreshOnceTheFileChanged)
{
    const std::string path = dir.File("a.c");
    testutil::WriteFile(path, "first\r\n\tsecond line\n\n" + std::string(70'000, 'x') + "\nlast, no line end");
    auto q = Queries(path);
    const struct {
        std::uint64_t line;
        std::string text;
    } cases[] = {
        {0, "first"},         // a CR before the LF is part of the line end
        {1, "\tsecond line"},
        {2, ""},
        {3, std::string(65'536, 'x')}, // at most 64 KiB of a line
        {4, "last, no line end"},
        {5, ""},              // past the end
        {1ull << 40, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Line(*q, c.line), c.text) << c.line;
    // All at once, a line asked twice: lines 0 to 3 read in one run, line 4
    // (past the long line's bound and a gap) in another.
    std::vector<std::uint64_t> lines{0};
    std::vector<std::string> texts{"first"};
    for (const auto& c : cases) {
        lines.push_back(c.line);
        texts.push_back(c.text);
    }
    EXPECT_EQ(q->LineTexts(0, lines), texts);

    // A long session (cscope -l) outlives edits: the next answer sees them.
    testutil::WriteFile(path, "inserted\nfirst\n");
    (void)q->References("first");
    EXPECT_EQ(Line(*q, 0), "inserted") << "the recorded starts no longer fit the file";
    EXPECT_EQ(Line(*q, 1), "first");
    EXPECT_EQ(q->LineTexts(0, {0, 0, 1, 2, 9}), (std::vector<std::string>{"inserted", "inserted", "first", "", ""}));
    EXPECT_EQ(q->LineTexts(1, {0}), std::vector<std::string>{""}) << "a file the queries do not have";
}

INSTANTIATE_TEST_SUITE_P(StoredAndClassified, QueryLineText, ::testing::Bool());

} // namespace
