// The history of places visited in a database.
#pragma once

#include "store/CCollection.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// History entries: (token position << 16) | reference position, each with
/// the text shown for it, built when it was added. Every history pane of the
/// database shows these texts, so all panes stay in step with the entries.
class CHistoryList : public CValueList {
public:
    CHistoryList() : CValueList(50, 50) {}
    /// Appends an entry; false when the list is full.
    bool AddEntry(std::int16_t tokenPos, std::int16_t refPos, std::string text = {});
    /// Appends an entry whose place is gone (a refresh removed it): it keeps
    /// its text, and GetEntry gives token and reference -1.
    bool AddVanishedEntry(std::string text);
    bool IsVanished(std::int16_t k) const { return Value(k) == VANISHED; }
    void GetEntry(std::int16_t k, std::int16_t& tokenPos, std::int16_t& refPos) const
    {
        std::uint32_t v = Value(k);
        tokenPos = static_cast<std::int16_t>(v >> 16);
        refPos = static_cast<std::int16_t>(v & 0xFFFF);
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
    static constexpr std::uint32_t VANISHED = 0xFFFFFFFFu; ///< token and reference -1, which no position is

    std::vector<std::string> m_texts; ///< parallel to the values
};
