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
    /// What the index compares of a text: its length, a hash of the whole,
    /// and its first eight bytes, which for a shorter text are all of it
    /// (packed, so that length and head together tell it).
    struct Key {
        std::uint64_t head;
        std::uint32_t hash;
        std::uint32_t length;
    };

    /// The key of a text of length bytes (the NUL not included). Reads no
    /// byte past the text.
    static Key KeyOf(const char* text, std::size_t length)
    {
        // Eight bytes a step, mixed by multiplication; the hash is taken
        // from the high half, where every input bit has reached.
        Key key{0, 0, static_cast<std::uint32_t>(length)};
        std::uint64_t h = length * K;
        std::size_t i = 0;
        for (; i + 8 <= length; i += 8)
            h = Mix(h, Load<std::uint64_t>(text + i));
        if (std::size_t rest = length - i; rest)
            h = Mix(h, Pack(text + i, rest));
        key.head = length >= 8 ? Load<std::uint64_t>(text) : Pack(text, length);
        h = (h ^ (h >> 32)) * K;
        key.hash = static_cast<std::uint32_t>(h >> 32);
        return key;
    }

    /// The token whose text is text (with key as KeyOf gives), or null.
    CToken* Find(const Key& key, const char* text) const
    {
        if (!m_entries)
            return nullptr;
        const std::uint16_t tag = TagOf(key);
        for (std::uint32_t slot = key.hash & MASK;; slot = (slot + 1) & MASK) {
            if (m_tags[slot] == 0)
                return nullptr;
            if (m_tags[slot] != tag)
                continue;
            const Entry& e = m_entries[slot];
            if (e.key.head == key.head && e.key.hash == key.hash && e.key.length == key.length
                && (key.length <= 8 || SameTail(e.token, text, key.length)))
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
        Key key;       ///< the key of the token's text; valid when the slot's tag is not 0
        CToken* token; ///< the token; null in a free slot
    };

    /// Part of the hash beside the slot's bits, never 0 (0 marks a free slot).
    static std::uint16_t TagOf(const Key& key) { return static_cast<std::uint16_t>((key.hash >> 16) | 1); }

    /// Bytes 8 and on of the token's text equal those of text (both length bytes).
    static bool SameTail(const CToken* token, const char* text, std::size_t length);

    static constexpr std::uint64_t K = 0x9E3779B97F4A7C15u; // 2^64 / golden ratio
    static std::uint64_t Mix(std::uint64_t h, std::uint64_t w)
    {
        h = (h ^ w) * K;
        return h ^ (h >> 29);
    }
    /// Up to seven bytes in one value, which with n tells them: two
    /// overlapping loads of four, or three single bytes.
    static std::uint64_t Pack(const char* p, std::size_t n)
    {
        if (n >= 4)
            return Load<std::uint32_t>(p) | static_cast<std::uint64_t>(Load<std::uint32_t>(p + n - 4)) << 32;
        if (n == 0)
            return 0;
        const auto* b = reinterpret_cast<const unsigned char*>(p);
        return b[0] | b[n / 2] << 8 | b[n - 1] << 16;
    }
    template <class T>
    static T Load(const char* p)
    {
        T v;
        std::memcpy(&v, p, sizeof v); // unaligned; the byte order only has to be the same every time
        return v;
    }

    // The tags are probed first: at 32 KB they stay in the nearest cache, so
    // a text that is not in the index (most, once the table is full) is
    // told without touching the entries.
    std::unique_ptr<std::uint16_t[]> m_tags; ///< SLOTS tags, parallel to m_entries
    std::unique_ptr<Entry[]> m_entries; ///< SLOTS entries, allocated by the first Add
    std::size_t m_nCount = 0;           ///< tokens entered
};
