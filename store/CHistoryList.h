// The history of places visited in a database.
#pragma once

#include "store/CCollection.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// History entries: a name position and a reference position of that name,
/// 32 bits each (a slot holds (name << 32) | reference), each with the text
/// shown for it, built when it was added. Every history pane of the database
/// shows these texts, so all panes stay in step with the entries. At most
/// MAX_COLLECTION entries, like every list of the classic database.
class CHistoryList : public CValueList {
public:
    CHistoryList() : CValueList(50, 50) {}
    /// Appends an entry; false when the list is full.
    bool AddEntry(std::uint32_t namePos, std::uint32_t refPos, std::string text = {});
    /// Appends an entry whose place is gone (a refresh removed it): it keeps
    /// its text, and GetEntry gives no position.
    bool AddVanishedEntry(std::string text) { return AddEntry(VANISHED, VANISHED, std::move(text)); }
    bool IsVanished(std::int16_t k) const { return static_cast<std::uint64_t>(At(k)) == Pack(VANISHED, VANISHED); }
    void GetEntry(std::int16_t k, std::uint32_t& namePos, std::uint32_t& refPos) const
    {
        const auto v = static_cast<std::uint64_t>(At(k));
        namePos = static_cast<std::uint32_t>(v >> 32);
        refPos = static_cast<std::uint32_t>(v);
    }
    /// The same in the classic database's 16-bit positions.
    void GetEntry(std::int16_t k, std::int16_t& tokenPos, std::int16_t& refPos) const
    {
        std::uint32_t name = 0, ref = 0;
        GetEntry(k, name, ref);
        tokenPos = static_cast<std::int16_t>(name);
        refPos = static_cast<std::int16_t>(ref);
    }
    const std::string& GetText(std::int16_t k) const { return m_texts[static_cast<std::size_t>(k)]; }
    /// Removes entry k (value and text); a position out of range changes nothing.
    void RemoveEntry(std::int16_t k);
    /// Same as RemoveEntry: hides the collection's RemoveAt so texts stay in step.
    void RemoveAt(std::int16_t k) { RemoveEntry(k); }
    /// A token was inserted at position pos of the token table: entries naming
    /// tokens at or after pos move with them, so each keeps naming its token.
    void OnTokenInserted(std::int16_t pos);

    bool checkInvariants() const; ///< the collection's, and one text per entry

private:
    static constexpr std::uint32_t VANISHED = 0xFFFFFFFFu; ///< no name or reference has this position

    static Slot Pack(std::uint32_t namePos, std::uint32_t refPos)
    {
        static_assert(sizeof(Slot) >= 8, "a slot holds both 32-bit positions");
        return (static_cast<Slot>(namePos) << 32) | refPos;
    }

    std::vector<std::string> m_texts; ///< parallel to the values
};
