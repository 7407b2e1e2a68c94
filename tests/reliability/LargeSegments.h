// What tests of a large database of segments share: the database as its
// readers see it, and a refresh that adds a segment and never compacts.
#pragma once

#include "indexer/Refresh.h"
#include "platform/core/FileLock.h"
#include "store/LargeParts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace testutil {

/// The large database at path as every reader sees it: its base with its
/// segments merged.
inline std::string MergedView(const std::string& path)
{
    std::string error;
    const std::unique_ptr<CLargeDatabase> db = OpenLargeDatabase(path, error);
    EXPECT_TRUE(db) << error;
    return db ? std::string(reinterpret_cast<const char*>(db->GetBytes()), db->GetByteCount()) : std::string();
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
