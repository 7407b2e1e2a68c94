// The line texts a query prints: read only from regular files (a source
// replaced by a FIFO does not block). No file's lines are kept: each line is
// read when it is printed, so what the line mode holds does not grow with
// the queries it answers.
#include "query/CNameQueries.h"

#include "reliability/ChildProcess.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QueryPlace LineOf(std::uint32_t file, std::uint64_t line)
{
    QueryPlace place;
    place.file = file;
    place.line = line;
    return place;
}

TEST(LineText, ASourceReplacedByAFifoGivesNothingWithoutWaiting)
{
    testutil::TempDir dir;
    const std::string path = dir.File("a.c");
    testutil::WriteFile(path, "int a;\n");
    CNameQueries q({path});
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    auto child = reliability::RunInChild([&] {
        ::alarm(10); // a blocking open would hang here: the alarm ends the child instead
        return q.LineText(LineOf(0, 0));
    });
    EXPECT_TRUE(child.exited) << "signal " << child.signal;
    EXPECT_EQ(child.output, "");
}

} // namespace
