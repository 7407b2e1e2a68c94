// Source files far beyond what the store records: 100,000 lines, and a line of
// 1 MB. Indexing keeps what fits, counts what does not, never wraps a line
// number; the viewer still shows every line, wherever it lies.
#include "reliability/IndexAndView.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Lines = std::vector<std::string>;

TEST(LargeSource, HundredThousandLinesIndexedAndViewed)
{
    testutil::TempDir dir;
    const std::string path = dir.File("long.c");
    std::string text;
    for (int i = 0; i < 100000; ++i) {
        if (i == 50000)
            text += "middle();\r\n"; // CR LF: one line feed, two bytes
        else if (i == 70000)
            text += "beyond;\n";
        else
            text += "x = " + std::to_string(i) + ";\n";
    }
    testutil::WriteFile(path, text);

    CXRefDatabase db;
    ASSERT_TRUE(reliability::Index(db, path));
    const CSourceFile& file = *db.GetFileTable()->GetFile(0);
    EXPECT_EQ(file.GetLineStarts().GetCount(), MAX_COLLECTION);
    EXPECT_EQ(file.GetLineStarts().Value(MAX_COLLECTION - 1), text.find("x = 8000;"));

    // "x" on every line: 8000 references fit; of the others, those on lines
    // above 65535 are counted as such. "beyond" (line 70000) cannot be held.
    const CDropCounts& drops = db.GetDropCounts();
    EXPECT_EQ(drops.lineStarts, 100000u - MAX_COLLECTION);
    EXPECT_EQ(drops.references, 65536u - 1 - MAX_COLLECTION); // lines 8000..65535 but 50000
    EXPECT_EQ(drops.lines, 100000u - 65536u);                  // "x" and "beyond" alike
    EXPECT_EQ(drops.tokens, 0u);
    std::int16_t i = 0;
    ASSERT_TRUE(db.Search("middle", i));
    EXPECT_EQ(db.GetToken(i)->Refs().GetLine(0), 50000);
    EXPECT_FALSE(db.Search("beyond", i));

    CLineCache cache;
    EXPECT_EQ(reliability::View(cache, file, 0, 2), (Lines{"x = 0;", "x = 1;"}));
    EXPECT_EQ(reliability::View(cache, file, 7999, 3), (Lines{"x = 7999;", "x = 8000;", "x = 8001;"}));
    EXPECT_EQ(reliability::View(cache, file, 49999, 3), (Lines{"x = 49999;", "middle();", "x = 50001;"}));
    EXPECT_EQ(reliability::View(cache, file, 70000, 1), (Lines{"beyond;"}));
    EXPECT_EQ(reliability::View(cache, file, 99998, 4), (Lines{"x = 99998;", "x = 99999;", "", ""}));
    // Back up the file again: windows before the last one read are still right.
    EXPECT_EQ(reliability::View(cache, file, 65536, 1), (Lines{"x = 65536;"}));
}

TEST(LargeSource, LineOfOneMegabyteIndexedAndViewed)
{
    testutil::TempDir dir;
    const std::string path = dir.File("wide.c");
    const std::size_t wide = 1 << 20;
    std::string line;
    while (line.size() < wide)
        line += "w + ";
    line.resize(wide);
    // An identifier far longer than one match attempt, and a string left open
    // to the end of a long line (the longest attempt the rules make).
    const std::string longName(3000, 'n');
    const std::string openString = "\"" + std::string(200000, 's');
    testutil::WriteFile(path, "int a;\n" + line + "\n" + longName + "\n" + openString + "\ntail;\n");

    CXRefDatabase db;
    ASSERT_TRUE(reliability::Index(db, path));
    const CSourceFile& file = *db.GetFileTable()->GetFile(0);
    ASSERT_EQ(file.GetLineStarts().GetCount(), 5);
    EXPECT_EQ(file.GetLineStarts().Value(1), 7 + wide + 1);
    std::int16_t i = 0;
    ASSERT_TRUE(db.Search("w", i));
    EXPECT_EQ(db.GetToken(i)->GetRefCount(), MAX_COLLECTION);
    EXPECT_EQ(db.GetDropCounts().references, wide / 4 - MAX_COLLECTION);
    ASSERT_TRUE(db.Search("tail", i));
    EXPECT_EQ(db.GetToken(i)->Refs().GetLine(0), 4);
    for (std::int16_t k = 0; k < db.GetCount(); ++k)
        EXPECT_LE(std::string(db.GetToken(k)->GetName()).size(), 511u);

    CLineCache cache;
    Lines window = reliability::View(cache, file, 0, 4);
    EXPECT_EQ(window[0], "int a;");
    EXPECT_EQ(window[1], line.substr(0, CCachedFile::MAX_LINE)); // one item, cut at MAX_LINE
    EXPECT_EQ(window[2], longName);
    EXPECT_EQ(window[3], openString.substr(0, CCachedFile::MAX_LINE));
    EXPECT_EQ(reliability::View(cache, file, 2, 1), (Lines{longName}));
    EXPECT_EQ(reliability::View(cache, file, 4, 2), (Lines{"tail;", ""}));
}
