#include "store/CNameInterner.h"

#include "platform/core/ParallelFor.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

CNameInterner::Name CNameInterner::Name::Of(const char* text, std::uint32_t length, std::uint32_t id)
{
    std::uint64_t head = 0;
    for (std::uint32_t i = 0; i < 8; ++i)
        head = head << 8 | (i < length ? static_cast<unsigned char>(text[i]) : 0);
    return {text, length, id, head};
}

std::uint64_t CNameInterner::HashOf(std::string_view text)
{
    return XXH3_64bits(text.data(), text.size());
}

namespace {

/// The lock of a shard, held for a probe or two: a waiter spins a little,
/// then yields, where a mutex would put it to sleep and wake it again by a
/// system call at about every clash of two threads on a shard.
class ShardLock {
public:
    void lock()
    {
        for (unsigned spins = 0; m_taken.exchange(true, std::memory_order_acquire);)
            while (m_taken.load(std::memory_order_relaxed))
                if (++spins < 64)
                    Pause();
                else
                    std::this_thread::yield();
    }
    void unlock() { m_taken.store(false, std::memory_order_release); }

private:
    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }
    std::atomic<bool> m_taken{false};
};

} // namespace

// 256 shards chosen by the low byte of the hash, each an open-addressing
// table under its own lock, placed by the high half of the hash, which the
// slot keeps: a shard grows without reading the texts. An id is the name's
// index in its shard, shifted left by 8, with the shard in the low byte. The
// texts lie in blocks that never move, so a text's address stays valid (and
// its bytes unchanged) for the interner's life. A shard has cache lines of
// its own: the threads take different shards' locks without sharing a line.
struct alignas(64) CNameInterner::Shard {
    static constexpr std::size_t BLOCK = 256 * 1024; ///< bytes of one text block (names are shorter)

    ShardLock lock;
    std::vector<std::uint64_t> slots; ///< hash high half << 32 | index + 1; 0 free
    std::vector<const char*> texts;   ///< index -> the text, followed by a NUL
    std::vector<std::uint32_t> lengths;
    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t blockUsed = BLOCK;

    /// The index of text, entered when new; *stored receives its lasting copy.
    std::uint32_t Intern(std::string_view text, std::uint64_t hash, const char** stored, bool* added)
    {
        std::lock_guard guard(lock);
        if (2 * (texts.size() + 1) > slots.size())
            Grow();
        const std::uint32_t tag = static_cast<std::uint32_t>(hash >> 32);
        const std::size_t mask = slots.size() - 1;
        for (std::size_t s = tag & mask;; s = (s + 1) & mask) {
            const std::uint64_t slot = slots[s];
            if (slot == 0) {
                const std::uint32_t index = static_cast<std::uint32_t>(texts.size());
                texts.push_back(Keep(text));
                lengths.push_back(static_cast<std::uint32_t>(text.size()));
                slots[s] = std::uint64_t{tag} << 32 | (index + 1);
                *stored = texts.back();
                *added = true;
                return index;
            }
            const std::uint32_t index = static_cast<std::uint32_t>(slot) - 1;
            if (slot >> 32 == tag && Text(index) == text) {
                *stored = texts[index];
                return index;
            }
        }
    }
    std::string_view Text(std::uint32_t index) const { return {texts[index], lengths[index]}; }
    void ReleaseLookup()
    {
        std::vector<std::uint64_t>().swap(slots);
        std::vector<const char*>().swap(texts);
        std::vector<std::uint32_t>().swap(lengths);
    }
    const char* Keep(std::string_view text)
    {
        if (BLOCK - blockUsed < text.size() + 1) {
            blocks.emplace_back(new char[std::max(BLOCK, text.size() + 1)]);
            blockUsed = 0;
        }
        char* copy = blocks.back().get() + blockUsed;
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
        blockUsed += text.size() + 1;
        return copy;
    }
    void Grow()
    {
        std::vector<std::uint64_t> old = std::move(slots);
        slots.assign(std::max<std::size_t>(1024, 2 * old.size()), 0);
        const std::size_t mask = slots.size() - 1;
        for (std::uint64_t slot : old) {
            if (slot == 0)
                continue;
            std::size_t s = (slot >> 32) & mask;
            while (slots[s] != 0)
                s = (s + 1) & mask;
            slots[s] = slot;
        }
    }
};

namespace {

std::uint64_t NextSerial()
{
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

/// A thread's own table of the names it met lately, in front of the shared
/// shards: most occurrences are of names the thread has seen in earlier
/// files, and are found here without a lock. Direct-mapped: a name takes the
/// slot of its hash, and a miss simply replaces what was there, so the
/// frequent names stay and nothing is ever cleared in bulk.
class NameCache {
public:
    template <class Intern>
    std::uint32_t Find(std::uint64_t serial, std::string_view text, std::uint64_t hash, Intern&& intern)
    {
        if (serial != m_serial) {
            m_slots.assign(SLOTS, Slot{});
            m_serial = serial;
        }
        Slot& slot = m_slots[(hash >> 20) & (SLOTS - 1)];
        if (slot.text && slot.hash == hash && slot.length == text.size()
            && std::memcmp(slot.text, text.data(), text.size()) == 0)
            return slot.id;
        const char* stored = nullptr;
        const std::uint32_t id = intern(&stored);
        slot = Slot{hash, stored, static_cast<std::uint32_t>(text.size()), id};
        return id;
    }

private:
    static constexpr std::size_t SLOTS = std::size_t{1} << 16; // 1.5 MB a thread
    struct Slot {
        std::uint64_t hash = 0;
        const char* text = nullptr;
        std::uint32_t length = 0;
        std::uint32_t id = 0;
    };
    std::vector<Slot> m_slots;
    std::uint64_t m_serial = 0;
};

} // namespace

CNameInterner::CNameInterner()
    : m_shards(new Shard[SHARDS]), m_ranks(new std::vector<std::uint32_t>[SHARDS]), m_serial(NextSerial())
{
}

CNameInterner::~CNameInterner() = default;

std::uint32_t CNameInterner::InternShared(std::string_view text, std::uint64_t hash, const char** stored,
                                          std::uint64_t* bytesAdded)
{
    const unsigned shard = static_cast<unsigned>(hash & (SHARDS - 1));
    bool added = false;
    const std::uint32_t id = m_shards[shard].Intern(text, hash, stored, &added) << 8 | shard;
    if (added) // the text and its NUL, its pointer and length, two slots of the table (half full)
        *bytesAdded += text.size() + 1 + 8 + 4 + 16;
    return id;
}

std::uint32_t CNameInterner::Intern(std::string_view text, std::uint64_t hash, std::uint64_t* bytesAdded)
{
    thread_local NameCache cache;
    return cache.Find(m_serial, text, hash,
                      [&](const char** stored) { return InternShared(text, hash, stored, bytesAdded); });
}

std::vector<CNameInterner::Name> CNameInterner::List(unsigned threads) const
{
    std::vector<std::size_t> at(SHARDS + 1, 0); // where each shard's names go
    for (unsigned s = 0; s < SHARDS; ++s)
        at[s + 1] = at[s] + m_shards[s].texts.size();
    std::vector<Name> names(at[SHARDS]);
    ParallelFor(SHARDS, threads, [&](std::size_t s) {
        const Shard& shard = m_shards[s];
        for (std::uint32_t i = 0; i < shard.texts.size(); ++i)
            names[at[s] + i] = Name::Of(shard.texts[i], shard.lengths[i], i << 8 | static_cast<std::uint32_t>(s));
    });
    return names;
}

void CNameInterner::PrepareRanks()
{
    for (unsigned s = 0; s < SHARDS; ++s)
        m_ranks[s].resize(m_shards[s].texts.size());
}

void CNameInterner::ReleaseLookup()
{
    for (unsigned s = 0; s < SHARDS; ++s)
        m_shards[s].ReleaseLookup();
}
