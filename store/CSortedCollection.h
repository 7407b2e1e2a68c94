// Sorted collections: binary search over the slots by a key, and the variant
// keyed by a NUL-terminated name compared byte by byte (unsigned).
#pragma once

#include "store/CCollection.h"

/// Inherits CCollection as a virtual base: every class below shares one
/// collection part, which the most-derived class default-constructs.
class CSortedCollection : public virtual CCollection {
public:
    CSortedCollection(std::int16_t capacity, std::int16_t growBy);

    /// Binary search: true if key is present; index receives its position (the
    /// first of equal keys with duplicates), else the insertion position.
    virtual bool Search(const void* key, std::int16_t& index);
    virtual const void* GetKey(Slot item); ///< the item itself
    virtual int Compare(const void* key1, const void* key2) = 0;

    std::int16_t IndexOf(Slot item) override;
    /// Inserts in key order; with duplicates refused, an item whose key is
    /// present is not inserted and the present one's position is returned.
    /// -1 when the item had to be inserted but the collection is full.
    std::int16_t Insert(Slot item) override;

protected:
    bool m_bAllowDups = false; ///< equal keys may occur more than once
};

class CSortedNameCollection : public CSortedCollection {
public:
    CSortedNameCollection(std::int16_t capacity, std::int16_t growBy)
        : CSortedCollection(capacity, growBy) {}

    const void* GetKey(Slot item) override; ///< the CNamedItem's name
    int Compare(const void* key1, const void* key2) override; ///< -1, 0, 1
};

/// Byte-wise comparison of two NUL-terminated texts, bytes unsigned; a prefix
/// sorts first. Returns -1, 0 or 1.
int CompareNames(const char* a, const char* b);
