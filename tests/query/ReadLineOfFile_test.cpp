// One source line read for a tool tip: by its 0-based number, without its
// line end, "" for what is not there, never blocking on what is not a
// regular file, and at most 64 KiB of a line however long it is.
#include "query/CNameQueries.h"

#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(ReadLineOfFile, ReadsTheLineAsTheFileHoldsItNow)
{
    testutil::TempDir dir;
    const std::string path = dir.File("a.c");
    testutil::WriteFile(path, "first\r\n\tsecond line\n\nlast, no line end");
    const struct {
        std::uint64_t line;
        const char* text;
    } cases[] = {
        {0, "first"},             // a CR before the LF is part of the line end
        {1, "\tsecond line"},     // the text as it stands, tabs kept
        {2, ""},
        {3, "last, no line end"},
        {4, ""},                  // past the end
        {1ull << 40, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadLineOfFile(path, c.line), c.text) << c.line;

    testutil::WriteFile(path, "edited\n");
    EXPECT_EQ(ReadLineOfFile(path, 0), "edited") << "read afresh each time";
}

TEST(ReadLineOfFile, WhatCannotBeReadGivesNothing)
{
    testutil::TempDir dir;
    EXPECT_EQ(ReadLineOfFile(dir.File("gone.c"), 0), "");
    EXPECT_EQ(ReadLineOfFile(dir.Path().string(), 0), "") << "a directory";
    const std::string fifo = dir.File("fifo.c");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadLineOfFile(fifo, 0), "") << "a FIFO in a source's place does not block";
}

TEST(ReadLineOfFile, AVeryLongLineIsCut)
{
    testutil::TempDir dir;
    const std::string path = dir.File("long.c");
    testutil::WriteFile(path, std::string(200'000, 'x') + "\nnext\n");
    EXPECT_EQ(ReadLineOfFile(path, 0), std::string(65'536, 'x'));
    EXPECT_EQ(ReadLineOfFile(path, 1), "next") << "the lines after it still count";
}

} // namespace
