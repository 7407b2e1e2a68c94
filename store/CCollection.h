// The collection family: growable arrays of slots with an explicit capacity
// and growth step, at most MAX_COLLECTION slots. Every list of the system is
// one of them. A slot holds either a pointer to an item on the heap or a plain
// 32-bit value; the owning class decides which, and DeleteItem decides how an
// item is released.
#pragma once

#include <cstdint>

/// No collection ever holds more slots than this.
constexpr std::int16_t MAX_COLLECTION = 8000;

/// Codes passed to CCollection::Error.
enum : std::int16_t {
    COLL_ERR_INDEX = 1, ///< a position out of range, or an item not present
    COLL_ERR_FULL = 2,  ///< an insert into a full collection that cannot grow
};

class CBaseObject {
public:
    virtual ~CBaseObject() = default;
    virtual void Purge() {}
};

class CCollection : public CBaseObject {
public:
    /// A slot: wide enough for a pointer; values use its low 32 bits.
    using Slot = std::uintptr_t;

    CCollection(std::int16_t capacity, std::int16_t growBy);
    CCollection(); ///< all fields 0; a subclass sets growth step and capacity
    ~CCollection() override; ///< releases the slot array only, never the items

    CCollection(const CCollection&) = delete;
    CCollection& operator=(const CCollection&) = delete;

    void Purge() override;                      ///< DeleteAll if owning, then SetCapacity(0)
    virtual std::int16_t IndexOf(Slot item);    ///< first equal slot, -1 if none
    virtual std::int16_t Insert(Slot item);     ///< appends; position, or -1 when full
    virtual void SetCapacity(std::int16_t n);
    virtual void DeleteItem(Slot item);         ///< releases the item's memory block

    std::int16_t GetCount() const { return m_nCount; }
    std::int16_t GetCapacity() const { return m_nCapacity; }
    std::int16_t GetGrowBy() const { return m_nGrowBy; }
    Slot At(std::int16_t i) const { return m_pSlots[i]; } ///< no range check

    /// Inserts item at position i (0..count). False, and Error called, when i
    /// is out of range or the collection is full and cannot grow: nothing is
    /// written outside the slot array.
    bool InsertAt(std::int16_t i, Slot item);
    void RemoveAt(std::int16_t i);
    void DeleteAll();

    /// The one place where index errors and refused inserts arrive.
    virtual void Error(std::int16_t code, std::int16_t info);

    bool checkInvariants() const;

protected:
    Slot* m_pSlots = nullptr;     ///< m_nAllocated slots; null while the capacity is 0
    std::int16_t m_nCount = 0;    ///< slots in use, at the front
    std::int16_t m_nCapacity = 0; ///< slots usable before the next growth step, at most MAX_COLLECTION
    std::int16_t m_nGrowBy = 0;   ///< slots added when an insert finds the array full
    bool m_bOwnsItems = true;     ///< Purge releases the items

private:
    /// Replaces the slot array by one of n slots, keeping the items.
    void Allocate(std::int16_t n);

    std::int16_t m_nAllocated = 0; ///< slots in the array: the capacity, or more after growth
};

/// Slots hold plain 32-bit values; nothing ever releases them.
class CValueList : public CCollection {
public:
    CValueList(std::int16_t capacity, std::int16_t growBy) : CCollection(capacity, growBy) {}
    std::uint32_t Value(std::int16_t i) const { return static_cast<std::uint32_t>(At(i)); }
    /// Appends v; false when the list is full.
    bool Append(std::uint32_t v)
    {
        if (m_nCount < m_nCapacity) { // the common case, without a call
            m_pSlots[m_nCount++] = v;
            return true;
        }
        return Insert(v) >= 0;
    }
    void DeleteItem(Slot) override {}
};
