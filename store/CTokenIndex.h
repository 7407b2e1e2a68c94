// A hash index in front of the sorted token table: finds the token of an
// identifier text in a probe or two instead of a binary search. The sorted
// table stays the truth (positions, Search for the token list's Find); the
// index maps texts to tokens only, so nothing in it moves when a token is
// inserted before others.
#pragma once

#include "store/CCollection.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

class CToken;

class CTokenIndex {
public:
    /// The hash of a text of length bytes (the NUL not included).
    static std::uint32_t Hash(const char* text, std::size_t length)
    {
        // Eight bytes a step, mixed by multiplication; the result is taken
        // from the high half, where every input bit has reached. The last
        // one to seven bytes are read in two overlapping or three single
        // loads, never past the text.
        std::uint64_t h = length * K;
        std::size_t i = 0;
        for (; i + 8 <= length; i += 8)
            h = Mix(h, Load<std::uint64_t>(text + i));
        if (std::size_t rest = length - i; rest >= 4) {
            const char* p = text + i;
            h = Mix(h, Load<std::uint32_t>(p) | static_cast<std::uint64_t>(Load<std::uint32_t>(p + rest - 4)) << 32);
        } else if (rest) {
            const auto* p = reinterpret_cast<const unsigned char*>(text + i);
            h = Mix(h, p[0] | p[rest / 2] << 8 | p[rest - 1] << 16);
        }
        h = (h ^ (h >> 32)) * K;
        return static_cast<std::uint32_t>(h >> 32);
    }

    /// The token whose text is text (length bytes, hash as Hash gives), or null.
    CToken* Find(const char* text, std::size_t length, std::uint32_t hash) const
    {
        if (!m_entries)
            return nullptr;
        for (std::uint32_t slot = hash & MASK;; slot = (slot + 1) & MASK) {
            const Entry& e = m_entries[slot];
            if (!e.token)
                return nullptr;
            if (e.hash == hash && e.length == length && Same(e.token, text, length))
                return e.token;
        }
    }
    /// Enters token, whose text must not be in the index yet.
    void Add(CToken* token);
    void Clear();
    std::size_t GetCount() const { return m_nCount; }

private:
    // A power of two above twice the most tokens a table holds, so that the
    // table is never more than half full and a miss ends after a few probes.
    static constexpr std::uint32_t SLOTS = 16384;
    static constexpr std::uint32_t MASK = SLOTS - 1;
    static_assert(SLOTS >= 2 * static_cast<std::uint32_t>(MAX_COLLECTION));

    struct Entry {
        std::uint32_t hash;   ///< Hash of the token's text; valid when token is set
        std::uint32_t length; ///< its length in bytes
        CToken* token;        ///< null: the slot is free
    };

    static bool Same(const CToken* token, const char* text, std::size_t length);

    static constexpr std::uint64_t K = 0x9E3779B97F4A7C15u; // 2^64 / golden ratio
    static std::uint64_t Mix(std::uint64_t h, std::uint64_t w)
    {
        h = (h ^ w) * K;
        return h ^ (h >> 29);
    }
    template <class T>
    static T Load(const char* p)
    {
        T v;
        std::memcpy(&v, p, sizeof v); // unaligned; the byte order only has to be the same every time
        return v;
    }

    std::unique_ptr<Entry[]> m_entries; ///< SLOTS entries, allocated by the first Add
    std::size_t m_nCount = 0;           ///< tokens entered
};
