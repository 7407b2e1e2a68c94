// The dictionary of names that CLargeBuilder records into from several
// threads at once: each distinct text gets an id, and keeps one lasting copy
// whose address never changes (threads hold them in caches of their own
// without the lock). Finish lists the names, ranks them in byte order, and
// drops the lookup tables before the texts.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class CNameInterner {
public:
    /// A name as Finish sorts it: its lasting text, its id, and its first
    /// eight bytes as a big-endian number (zero bytes after a shorter text),
    /// which order most pairs of names without reading the texts.
    struct Name {
        const char* text;
        std::uint32_t length;
        std::uint32_t id;
        std::uint64_t head;

        static Name Of(const char* text, std::uint32_t length, std::uint32_t id);
        std::string_view View() const { return {text, length}; }
        /// Byte order of the texts (names hold no zero bytes, so the padding
        /// sorts a prefix first, as it should).
        friend bool operator<(const Name& a, const Name& b)
        {
            if (a.head != b.head)
                return a.head < b.head;
            return a.View() < b.View();
        }
    };

    CNameInterner();
    ~CNameInterner();
    CNameInterner(const CNameInterner&) = delete;
    CNameInterner& operator=(const CNameInterner&) = delete;

    static std::uint64_t HashOf(std::string_view text);

    /// The id of text (hash is HashOf(text)), entered when new; any thread.
    /// Many calls are answered by the calling thread's cache, without a lock.
    /// *bytesAdded grows by about what a new name takes: the caller sums
    /// them (a count shared by the threads would be one cache line that
    /// every new name writes).
    std::uint32_t Intern(std::string_view text, std::uint64_t hash, std::uint64_t* bytesAdded);

    /// Every name, in no particular order (no Intern meanwhile), listed on threads threads.
    std::vector<Name> List(unsigned threads) const;
    /// Room for the ranks, then the rank of name id (its position in byte order).
    void PrepareRanks();
    std::uint32_t& Rank(std::uint32_t id) { return m_ranks[id & (SHARDS - 1)][id >> 8]; }
    std::uint32_t Rank(std::uint32_t id) const { return m_ranks[id & (SHARDS - 1)][id >> 8]; }
    /// Frees the tables that find and list the names: no Intern, List or
    /// PrepareRanks after it; the texts and the ranks stay.
    void ReleaseLookup();

private:
    struct Shard;
    static constexpr unsigned SHARDS = 256;
    std::uint32_t InternShared(std::string_view text, std::uint64_t hash, const char** stored,
                               std::uint64_t* bytesAdded);

    std::unique_ptr<Shard[]> m_shards;
    std::unique_ptr<std::vector<std::uint32_t>[]> m_ranks; ///< by shard: index -> sorted position
    const std::uint64_t m_serial; ///< tells the interners apart in the threads' caches
};
