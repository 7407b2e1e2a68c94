// Opening a .vxr file of either kind for reading: the large format is
// recognised by its signature, anything else is read as a classic database.
#pragma once

#include "store/CBrowsableDatabase.h"

#include <memory>

class CLargeDatabase;
class CXRefDatabase;

struct COpenedDatabase {
    std::unique_ptr<CXRefDatabase> classic;
    std::unique_ptr<CLargeDatabase> large;

    COpenedDatabase();
    ~COpenedDatabase();
    COpenedDatabase(COpenedDatabase&&) noexcept;
    COpenedDatabase& operator=(COpenedDatabase&&) noexcept;

    /// The database opened (one of the two).
    const CBrowsableDatabase& Get() const;
};

/// Opens path into out. Damage is told through ShowMessage (the classic
/// loader's texts for a classic file, one sentence for a large one); a file
/// that cannot be opened at all says nothing and sets openError (if given)
/// to the errno value (0 otherwise). False on any failure, and out then
/// holds nothing.
bool OpenDatabaseFile(const char* path, COpenedDatabase& out, int* openError = nullptr);
