// What tests of a large database of segments share: the database as its
// readers see it, and a refresh that adds a segment and never compacts.
#pragma once

#include "indexer/Refresh.h"
#include "platform/core/FileLock.h"
#include "reliability/DatabaseDiff.h"
#include "store/LargeParts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace testutil {

/// The large database at path as every reader sees it (its base with its
/// segments merged), read through its whole interface
/// (reliability::DescribeLarge): two paths that give the same text read
/// alike.
inline std::string MergedView(const std::string& path)
{
    std::string error;
    const std::unique_ptr<CLargeReader> db = OpenLargeDatabase(path, error);
    EXPECT_TRUE(db) << error;
    return db ? reliability::DescribeLarge(*db) : std::string();
}

/// Empty when the large database at path, as every reader sees it, answers
/// as the one at fresh (a fresh index) does; else their first difference.
inline std::string DiffFromFresh(const std::string& path, const std::string& fresh)
{
    std::string error;
    const std::unique_ptr<CLargeReader> db = OpenLargeDatabase(path, error);
    const std::unique_ptr<CLargeReader> afresh = db ? OpenLargeDatabase(fresh, error) : nullptr;
    return afresh ? reliability::LargeDiff(*db, *afresh) : "cannot open: " + error;
}

/// What vxr update does to a large database, without the compaction that
/// follows when the segments grow: one more segment of what changed (none
/// when nothing did).
inline void AppendSegment(const std::string& path)
{
    CFileLock lock;
    std::string error;
    ASSERT_TRUE(lock.Acquire(path, &error)) << error;
    CRefreshResult result;
    RefreshLargeBySegment(path, lock, 2, result, error);
    ASSERT_EQ(error, "");
}

} // namespace testutil
