// Entry point of the core tests: what the program caches (the records of the
// databases it checked) goes under a private XDG_CACHE_HOME, removed at the
// end, so that no test reads or writes the user's own.
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    testutil::TempDir cache;
    setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
