/*
 * Keeps slots ordered by key. Insert and IndexOf both rely on Search, which reads keys through the
 * virtual GetKey and orders them through the virtual Compare; the name variant overrides just
 * those two. A stored item's key must not change in a way that alters its order, or Search can
 * miss it.
 */
#include "store/CSortedCollection.h"

#include "store/CNamedItem.h"

CSortedCollection::CSortedCollection(std::int16_t capacity, std::int16_t growBy)
{
    // The shared collection part was default-constructed by the most-derived class.
    m_nGrowBy = growBy;
    SetCapacity(capacity);
}

bool CSortedCollection::Search(const void* key, std::int16_t& index)
{
    int low = 0;
    int high = m_nCount - 1;
    bool found = false;
    while (low <= high) {
        int i = (low + high) >> 1;
        int r = Compare(GetKey(m_pSlots[i]), key);
        if (r < 0) {
            low = i + 1;
        } else {
            high = i - 1;
            // With duplicates the halving goes on to the left, ending at the first equal key.
            // Without them low = i ends the loop: keys 2, 5, 9 searched for 5 give i = 1, high =
            // 0, low = 1.
            if (r == 0) {
                found = true;
                if (!m_bAllowDups)
                    low = i;
            }
        }
    }
    index = static_cast<std::int16_t>(low);
    return found;
}

const void* CSortedCollection::GetKey(Slot item)
{
    return reinterpret_cast<const void*>(item);
}

std::int16_t CSortedCollection::IndexOf(Slot item)
{
    std::int16_t i = 0;
    if (!Search(GetKey(item), i))
        return -1;
    // Equal keys may belong to other items, so the scan looks for this very slot from the first
    // match on.
    if (m_bAllowDups)
        while (i < m_nCount && m_pSlots[i] != item)
            ++i;
    return i < m_nCount ? i : -1;
}

std::int16_t CSortedCollection::Insert(Slot item)
{
    std::int16_t i = 0;
    if (!Search(GetKey(item), i) || m_bAllowDups) {
        if (!InsertAt(i, item))
            return -1;
    }
    return i;
}

const void* CSortedNameCollection::GetKey(Slot item)
{
    return reinterpret_cast<const CNamedItem*>(item)->GetName();
}

int CSortedNameCollection::Compare(const void* key1, const void* key2)
{
    return CompareNames(static_cast<const char*>(key1), static_cast<const char*>(key2));
}

int CompareNames(const char* a, const char* b)
{
    // A nameless item (the loader's token before its text is read) sorts as "".
    const auto* p = reinterpret_cast<const unsigned char*>(a ? a : "");
    const auto* q = reinterpret_cast<const unsigned char*>(b ? b : "");
    while (*p && *p == *q) {
        ++p;
        ++q;
    }
    return *p < *q ? -1 : (*p > *q ? 1 : 0);
}
