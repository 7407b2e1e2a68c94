// A token: a name and its references.
#pragma once

#include "store/CNamedItem.h"
#include "store/CRefList.h"

#include <cstdint>

class CToken : public CNamedItem {
public:
    /// A token made by the scan: capacity 10, growth step 10. The loader makes
    /// empty ones with capacity 0.
    explicit CToken(const char* name = nullptr, std::int16_t capacity = 10)
        : CNamedItem(), m_refs(capacity, 10)
    {
        if (name)
            SetName(name);
    }
    CRefList* GetRefList() override { return &m_refs; }
    const CRefList& Refs() const { return m_refs; }
    std::int16_t GetRefCount() const { return m_refs.GetCount(); }

    CRefList m_refs; ///< references in the order they were recorded
};
