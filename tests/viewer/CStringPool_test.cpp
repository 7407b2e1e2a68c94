// The line cache's string pool: strings packed into fixed chunks, the edge of
// a chunk, reset, and windows that need more chunks than the first table.
#include "viewer/CStringPool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CStringPool, StringAtTheChunkEdge)
{
    // u + n + 1 > chunk size moves to the next chunk; equal still fits.
    struct Case {
        std::size_t first, second; // lengths stored one after the other
        std::uint16_t chunkOfSecond;
        std::uint16_t usedAfter;
    } cases[] = {
        {1000, 22, 0, 1024}, // 1001 + 23 fills chunk 0 exactly
        {1000, 23, 1, 24},   // one byte more: the second string opens chunk 1
        {1023, 0, 1, 1},     // a full chunk leaves no room even for a NUL
        {0, 1022, 0, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        CStringPool pool(1024);
        const std::string a(c.first, 'a'), b(c.second, 'b');
        const char* pa = pool.Store(a.c_str());
        const char* pb = pool.Store(b.c_str());
        ASSERT_NE(pa, nullptr);
        ASSERT_NE(pb, nullptr);
        EXPECT_EQ(pool.CurrentChunk(), c.chunkOfSecond);
        EXPECT_EQ(pool.UsedInChunk(), c.usedAfter);
        EXPECT_EQ(std::string(pa), a); // the first string did not move
        EXPECT_EQ(std::string(pb), b);
        EXPECT_TRUE(pool.checkInvariants());
    }
}

TEST(CStringPool, TextLongerThanAChunkIsRefused)
{
    CStringPool pool(16);
    EXPECT_NE(pool.Store(std::string(15, 'x').c_str()), nullptr);
    EXPECT_EQ(pool.Store(std::string(16, 'x').c_str()), nullptr);
    EXPECT_TRUE(pool.checkInvariants());
}

TEST(CStringPool, ResetKeepsChunkZeroAndStartsOver)
{
    CStringPool pool(1024);
    const char* first = pool.Store("first");
    for (int i = 0; i < 10; ++i)
        pool.Store(std::string(300, 'x').c_str());
    EXPECT_GT(pool.CurrentChunk(), 0);
    pool.Reset();
    EXPECT_EQ(pool.CurrentChunk(), 0);
    EXPECT_EQ(pool.UsedInChunk(), 0);
    EXPECT_TRUE(pool.checkInvariants());
    // The next string reuses the start of chunk 0.
    EXPECT_EQ(pool.Store("again"), first);
}

TEST(CStringPool, MoreChunksThanTheInitialTable)
{
    CStringPool pool(1024);
    std::vector<const char*> copies;
    const std::size_t n = CStringPool::INITIAL_CHUNKS * 2 + 3; // two strings of 500 per chunk
    for (std::size_t i = 0; i < n * 2; ++i)
        copies.push_back(pool.Store(std::string(500, static_cast<char>('a' + i % 26)).c_str()));
    EXPECT_EQ(pool.CurrentChunk(), n - 1);
    for (std::size_t i = 0; i < copies.size(); ++i)
        ASSERT_EQ(std::string(copies[i]), std::string(500, static_cast<char>('a' + i % 26))) << i;
    EXPECT_TRUE(pool.checkInvariants());
    pool.Reset();
    EXPECT_TRUE(pool.checkInvariants());
}

} // namespace
