#include "store/CCollection.h"

#include <algorithm>
#include <cstring>
#include <new>

CCollection::CCollection(std::int16_t capacity, std::int16_t growBy)
    : m_nGrowBy(growBy)
{
    SetCapacity(capacity);
}

CCollection::CCollection() = default;

CCollection::~CCollection()
{
    delete[] m_pSlots;
}

void CCollection::Purge()
{
    if (m_bOwnsItems)
        DeleteAll();
    SetCapacity(0);
    CBaseObject::Purge();
}

std::int16_t CCollection::IndexOf(Slot item)
{
    for (std::int16_t i = 0; i < m_nCount; ++i)
        if (m_pSlots[i] == item)
            return i;
    Error(COLL_ERR_INDEX, 0);
    return -1;
}

std::int16_t CCollection::Insert(Slot item)
{
    std::int16_t position = m_nCount;
    return InsertAt(position, item) ? position : -1;
}

void CCollection::SetCapacity(std::int16_t n)
{
    n = std::clamp<std::int16_t>(n, m_nCount, MAX_COLLECTION);
    if (n == m_nCapacity)
        return;
    // Growing into room already allocated moves nothing; any other change
    // allocates exactly n slots. Either way the slots that become part of
    // the capacity are zero; the array's room beyond it is left untouched,
    // so memory that is never used is never written either.
    std::int16_t fresh = m_nCapacity;
    if (n == 0 || n < m_nCapacity || n > m_nAllocated) {
        Allocate(n);
        fresh = m_nCount;
    }
    if (n > fresh)
        std::fill(m_pSlots + fresh, m_pSlots + n, Slot{0});
    m_nCapacity = n;
}

void CCollection::Allocate(std::int16_t n)
{
    Slot* slots = nullptr;
    if (n > 0) {
        slots = new Slot[static_cast<std::size_t>(n)]; // SetCapacity zeroes what it needs
        if (m_nCount > 0)
            std::memcpy(slots, m_pSlots, sizeof(Slot) * static_cast<std::size_t>(m_nCount));
    }
    delete[] m_pSlots;
    m_pSlots = slots;
    m_nAllocated = n;
}

void CCollection::DeleteItem(Slot item)
{
    // Without a subclass's DeleteItem an item is a plain memory block from new:
    // it is released without running any destructor.
    ::operator delete(reinterpret_cast<void*>(item));
}

bool CCollection::InsertAt(std::int16_t i, Slot item)
{
    if (i < 0 || i > m_nCount) {
        Error(COLL_ERR_INDEX, 0);
        return false;
    }
    if (m_nCount == m_nCapacity) {
        // Computed in int: count + step may not fit 16 bits; SetCapacity cuts at the limit.
        int wanted = std::min<int>(m_nCount + m_nGrowBy, MAX_COLLECTION);
        // The capacity grows by the step, but the array at least doubles, so
        // that a list growing by small steps is not copied at every step.
        if (wanted > m_nAllocated)
            Allocate(static_cast<std::int16_t>(std::min<int>(std::max<int>(wanted, 2 * m_nAllocated), MAX_COLLECTION)));
        SetCapacity(static_cast<std::int16_t>(wanted));
        if (m_nCount >= m_nCapacity) {
            Error(COLL_ERR_FULL, 0);
            return false;
        }
    }
    std::memmove(m_pSlots + i + 1, m_pSlots + i, sizeof(Slot) * static_cast<std::size_t>(m_nCount - i));
    m_pSlots[i] = item;
    ++m_nCount;
    return true;
}

void CCollection::RemoveAt(std::int16_t i)
{
    if (i < 0 || i >= m_nCount) {
        Error(COLL_ERR_INDEX, 0);
        return;
    }
    --m_nCount;
    // The slot that falls out of use keeps its old contents.
    std::memmove(m_pSlots + i, m_pSlots + i + 1, sizeof(Slot) * static_cast<std::size_t>(m_nCount - i));
}

void CCollection::DeleteAll()
{
    for (std::int16_t i = 0; i < m_nCount; ++i)
        DeleteItem(m_pSlots[i]);
    m_nCount = 0;
    std::fill_n(m_pSlots, m_nCapacity, Slot{0});
}

void CCollection::Error(std::int16_t, std::int16_t)
{
}

bool CCollection::checkInvariants() const
{
    if (m_nCount < 0 || m_nCount > m_nCapacity)
        return false; // 0 <= count <= capacity
    if (m_nCapacity > MAX_COLLECTION)
        return false; // never more than the limit
    if ((m_nCapacity == 0) != (m_pSlots == nullptr))
        return false; // the slot array exists exactly while the capacity is above 0
    if (m_nAllocated < m_nCapacity || m_nAllocated > MAX_COLLECTION)
        return false; // the array holds the capacity, and never more than the limit
    return m_nGrowBy >= 0; // a negative step would shrink on insert
}
