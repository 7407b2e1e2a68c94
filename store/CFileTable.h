// The database's file table.
#pragma once

#include "store/CCollection.h"
#include "store/CSourceFile.h"

#include <cstdint>

/// The database's files in the order they were added; owns them.
class CFileTable : public CCollection {
public:
    CFileTable() : CCollection(10, 10) {}
    ~CFileTable() override { Purge(); }
    CSourceFile* GetFile(std::int16_t i) const { return reinterpret_cast<CSourceFile*>(At(i)); }
    void DeleteItem(Slot item) override;
};
