/*
 * Chooses the loader by the file's signature and fills one of the two pointers in COpenedDatabase,
 * through which Get reaches the database.
 */
#include "store/OpenDatabase.h"

#include "platform/core/MessageBox.h"
#include "store/CLargeDatabase.h"
#include "store/CXRefDatabase.h"

#include <cerrno>
#include <cstdio>
#include <string>

// These members are defined here, where both database classes are complete, as unique_ptr needs to
// delete them.
COpenedDatabase::COpenedDatabase() = default;
COpenedDatabase::~COpenedDatabase() = default;
COpenedDatabase::COpenedDatabase(COpenedDatabase&&) noexcept = default;
COpenedDatabase& COpenedDatabase::operator=(COpenedDatabase&&) noexcept = default;

const CBrowsableDatabase& COpenedDatabase::Get() const
{
    if (large)
        return *large;
    // Call only after a successful open: with both pointers null there is nothing to refer to.
    return *classic;
}

bool OpenDatabaseFile(const char* path, COpenedDatabase& out, int* openError)
{
    out = COpenedDatabase();
    if (openError)
        *openError = 0;
    if (CLargeDatabase::IsLargeDatabaseFile(path)) {
        std::string error;
        out.large = CLargeDatabase::Open(path, error);
        if (!out.large)
            ShowMessage(error);
        return out.large != nullptr;
    }
    std::FILE* stream = std::fopen(path, "rb");
    if (!stream) {
        if (openError)
            *openError = errno;
        return false;
    }
    auto db = std::make_unique<CXRefDatabase>();
    const bool loaded = db->Load(stream);
    std::fclose(stream);
    // openError is still 0 here, which tells a failed load from a failed fopen.
    if (!loaded)
        return false;
    out.classic = std::move(db);
    return true;
}
