// The buffered text-mode input: CR LF as one line feed, Ctrl+Z as the end,
// raw byte offsets, and the raw window the scanner reads.
#include "platform/core/TextInput.h"

#include "reliability/ChildProcess.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

namespace {

struct Read {
    std::string text;                ///< every character Get delivered
    std::vector<std::int64_t> tells; ///< Tell() after each line feed
};

Read ReadAll(CTextInput& in)
{
    Read r;
    for (int c; (c = in.Get()) != CTextInput::END;) {
        r.text += static_cast<char>(c);
        if (c == '\n')
            r.tells.push_back(in.Tell());
    }
    return r;
}

class TextInputTest : public ::testing::Test {
protected:
    std::string Write(std::string_view bytes)
    {
        std::string path = dir.File("f" + std::to_string(++n));
        testutil::WriteFile(path, bytes);
        return path;
    }
    testutil::TempDir dir;
    int n = 0;
};

TEST_F(TextInputTest, TranslatesLineEndsAndKeepsRawOffsets)
{
    struct Case {
        std::string bytes, text;
        std::vector<std::int64_t> tells;
    } cases[] = {
        {"a\nb\n", "a\nb\n", {2, 4}},
        {"a\r\nb\r\n", "a\nb\n", {3, 6}},
        {"a\rb\r", "a\rb\r", {}},                 // lone CRs stay
        {"\r\r\n", "\r\n", {3}},
        {std::string("x\0y", 3), std::string("x\0y", 3), {}}, // NUL is the scanner's business
        {"\xe9\xff\x80", "\xe9\xff\x80", {}},
        {"ab\x1a" "cd\n", "ab", {}},               // Ctrl+Z ends the text
        {"\r\x1a\n", "\r", {}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        CTextInput in;
        ASSERT_TRUE(in.Open(Write(c.bytes).c_str()));
        Read r = ReadAll(in);
        EXPECT_EQ(r.text, c.text) << "bytes: " << testing::PrintToString(c.bytes);
        EXPECT_EQ(r.tells, c.tells) << "bytes: " << testing::PrintToString(c.bytes);
        EXPECT_EQ(in.Get(), CTextInput::END) << "the end stays";
        EXPECT_FALSE(in.HasError());
    }
}

TEST_F(TextInputTest, CrLfSplitAcrossBlocksIsOneLineFeed)
{
    std::string bytes(CTextInput::BUFFER - 1, 'x');
    bytes += "\r\nz\r";
    CTextInput in;
    ASSERT_TRUE(in.Open(Write(bytes).c_str()));
    Read r = ReadAll(in);
    EXPECT_EQ(r.text, std::string(CTextInput::BUFFER - 1, 'x') + "\nz\r");
    EXPECT_EQ(r.tells, std::vector<std::int64_t>{static_cast<std::int64_t>(CTextInput::BUFFER) + 1});
}

TEST_F(TextInputTest, ReadLineAndSeek)
{
    CTextInput in;
    ASSERT_TRUE(in.Open(Write("first\r\nsecond line\nlast").c_str()));
    char buf[8];
    bool atEnd = true;
    EXPECT_EQ(in.ReadLine(buf, sizeof buf, &atEnd), 5u);
    EXPECT_STREQ(buf, "first");
    EXPECT_FALSE(atEnd);
    EXPECT_EQ(in.Tell(), 7);
    EXPECT_EQ(in.ReadLine(buf, sizeof buf), 7u); // cut at cap - 1, nothing more consumed
    EXPECT_STREQ(buf, "second ");
    EXPECT_EQ(in.ReadLine(buf, sizeof buf), 4u);
    EXPECT_STREQ(buf, "line");
    EXPECT_EQ(in.ReadLine(buf, sizeof buf, &atEnd), 4u);
    EXPECT_STREQ(buf, "last");
    EXPECT_FALSE(atEnd);
    EXPECT_EQ(in.ReadLine(buf, sizeof buf, &atEnd), 0u);
    EXPECT_TRUE(atEnd);

    ASSERT_TRUE(in.Seek(7));
    EXPECT_EQ(in.ReadLine(buf, sizeof buf), 7u);
    EXPECT_STREQ(buf, "second ");
    EXPECT_FALSE(in.Seek(-1));
}

TEST_F(TextInputTest, SeekClearsTheCtrlZEndAndWorksOutsideTheBlock)
{
    std::string bytes = "ab\x1a" "cd";
    bytes += std::string(2 * CTextInput::BUFFER, 'y');
    bytes += "end";
    CTextInput in;
    ASSERT_TRUE(in.Open(Write(bytes).c_str()));
    EXPECT_EQ(ReadAll(in).text, "ab");
    ASSERT_TRUE(in.Seek(3));
    EXPECT_EQ(in.Get(), 'c');
    ASSERT_TRUE(in.Seek(static_cast<std::int64_t>(bytes.size()) - 3));
    EXPECT_EQ(ReadAll(in).text, "end");
    ASSERT_TRUE(in.Seek(0));
    EXPECT_EQ(in.Get(), 'a');
}

TEST_F(TextInputTest, PathsThatCannotBeOpened)
{
    CTextInput in;
    EXPECT_FALSE(in.Open(dir.File("missing").c_str()));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(in.IsOpen());
    EXPECT_FALSE(in.Open(dir.Path().c_str())); // a directory cannot be read as a text
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(in.IsOpen());
    EXPECT_EQ(in.Get(), CTextInput::END);
    EXPECT_EQ(in.RawFill(10), 0u);
    EXPECT_EQ(in.RawData()[0], 0);
}

TEST_F(TextInputTest, OnlyRegularFilesOpenAndNothingPastTheSizeAtOpenIsRead)
{
    std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {fifo, "it is a FIFO, not a regular file"},
        {"/dev/zero", "it is a character device, not a regular file"},
    };
    // A blocking open of the FIFO would hang: the child ends by the alarm instead.
    auto child = reliability::RunInChild([&] {
        alarm(10);
        std::string seen;
        for (const Case& c : cases) {
            CTextInput in;
            bool opened = in.Open(c.path.c_str());
            seen += std::string(opened ? "opened" : in.OpenError()) + (errno == EINVAL ? " EINVAL" : "") + "\n";
        }
        return seen;
    });
    ASSERT_TRUE(child.exited) << "ended by signal " << child.signal;
    EXPECT_EQ(child.output, std::string(cases[0].reason) + " EINVAL\n" + cases[1].reason + " EINVAL\n");

    // A file that grows while it is read is read to the size it had at open.
    std::string path = Write("one\ntwo\n");
    CTextInput in;
    ASSERT_TRUE(in.Open(path.c_str()));
    {
        std::FILE* f = std::fopen(path.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputs(std::string(200000, 'x').c_str(), f);
        std::fclose(f);
    }
    EXPECT_EQ(ReadAll(in).text, "one\ntwo\n");
}

TEST_F(TextInputTest, RawWindowIsUntranslatedAndEndsWithNul)
{
    std::string bytes = "a\r\n\x1a";
    bytes += std::string(CTextInput::BUFFER, 'q');
    CTextInput in;
    ASSERT_TRUE(in.Open(Write(bytes).c_str()));
    ASSERT_GE(in.RawFill(4), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(in.RawData()), 4), "a\r\n\x1a");
    // Consume up to a few bytes before the block's end, then ask for more than
    // is left: the unread bytes move to the front and reading goes on.
    in.RawSkip(in.RawAvail() - 3);
    std::int64_t before = in.Tell();
    std::size_t avail = in.RawFill(100);
    EXPECT_EQ(avail, bytes.size() - static_cast<std::size_t>(before));
    EXPECT_EQ(in.Tell(), before);
    EXPECT_EQ(in.RawData()[avail], 0);
    in.RawSkip(avail);
    EXPECT_EQ(in.RawFill(100), 0u);
    EXPECT_EQ(in.RawData()[0], 0);
    EXPECT_EQ(in.Tell(), static_cast<std::int64_t>(bytes.size()));
}

} // namespace
