#include "store/CLargeBuilder.h"

#include "platform/core/ParallelFor.h"
#include "store/CIncludeResolver.h"
#include "store/LargeFormat.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

/// A name of the dictionary: its text (in the dictionary's blocks), its id,
/// and its first eight bytes as a big-endian number (zero bytes after a
/// shorter text), which order most pairs of names without reading the texts.
struct NameRef {
    const char* text;
    std::uint32_t length;
    std::uint32_t id;
    std::uint64_t head;

    static NameRef Of(const char* text, std::uint32_t length, std::uint32_t id)
    {
        std::uint64_t head = 0;
        for (std::uint32_t i = 0; i < 8; ++i)
            head = head << 8 | (i < length ? static_cast<unsigned char>(text[i]) : 0);
        return {text, length, id, head};
    }
    std::string_view View() const { return {text, length}; }
    /// Byte order of the texts (names hold no zero bytes, so the padding
    /// sorts a prefix first, as it should).
    friend bool operator<(const NameRef& a, const NameRef& b)
    {
        if (a.head != b.head)
            return a.head < b.head;
        return a.View() < b.View();
    }
};

std::uint64_t HashOf(std::string_view text)
{
    return XXH3_64bits(text.data(), text.size());
}

} // namespace

// Names interned from every thread: 256 shards chosen by the low byte of the
// hash, each an open-addressing table under its own lock. An id is the name's
// index in its shard, shifted left by 8, with the shard in the low byte. The
// texts lie in blocks that never move, so a text's address stays valid (and
// its bytes unchanged) for the dictionary's life: threads keep them in caches
// of their own without the lock.
struct CLargeBuilder::Dictionary {
    static constexpr unsigned SHARDS = 256;
    static constexpr std::size_t BLOCK = 256 * 1024; ///< bytes of one text block (names are shorter)

    struct Shard {
        std::mutex lock;
        std::vector<std::uint64_t> slots; ///< hash high half << 32 | index + 1; 0 free
        std::vector<const char*> texts;   ///< index -> the text, followed by a NUL
        std::vector<std::uint32_t> lengths;
        std::vector<std::unique_ptr<char[]>> blocks;
        std::size_t blockUsed = BLOCK;
        std::vector<std::uint32_t> rank; ///< index -> sorted position, filled by Finish

        /// The index of text, entered when new; *stored receives its lasting copy.
        std::uint32_t Intern(std::string_view text, std::uint64_t hash, const char** stored)
        {
            std::lock_guard guard(lock);
            if (2 * (texts.size() + 1) > slots.size())
                Grow();
            const std::uint32_t tag = static_cast<std::uint32_t>(hash >> 32);
            const std::size_t mask = slots.size() - 1;
            for (std::size_t s = (hash >> 8) & mask;; s = (s + 1) & mask) {
                const std::uint64_t slot = slots[s];
                if (slot == 0) {
                    const std::uint32_t index = static_cast<std::uint32_t>(texts.size());
                    texts.push_back(Keep(text));
                    lengths.push_back(static_cast<std::uint32_t>(text.size()));
                    slots[s] = std::uint64_t{tag} << 32 | (index + 1);
                    *stored = texts.back();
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
        /// Frees all but the texts' blocks: no Intern, Text or rank after it.
        void ReleaseLookup()
        {
            std::vector<std::uint64_t>().swap(slots);
            std::vector<const char*>().swap(texts);
            std::vector<std::uint32_t>().swap(lengths);
            std::vector<std::uint32_t>().swap(rank);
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
                const std::uint32_t index = static_cast<std::uint32_t>(slot) - 1;
                std::size_t s = (HashOf(Text(index)) >> 8) & mask;
                while (slots[s] != 0)
                    s = (s + 1) & mask;
                slots[s] = slot;
            }
        }
    };

    Shard shards[SHARDS];
    const std::uint64_t serial; ///< tells the dictionaries apart in the threads' caches

    Dictionary() : serial(NextSerial()) {}
    static std::uint64_t NextSerial()
    {
        static std::atomic<std::uint64_t> next{1};
        return next++;
    }

    std::uint32_t Intern(std::string_view text, std::uint64_t hash, const char** stored)
    {
        const unsigned shard = static_cast<unsigned>(hash & (SHARDS - 1));
        return shards[shard].Intern(text, hash, stored) << 8 | shard;
    }
    std::uint32_t& Rank(std::uint32_t id) { return shards[id & (SHARDS - 1)].rank[id >> 8]; }
};

namespace {

/// A thread's own table of the names it met lately, in front of the shared
/// dictionary: most occurrences are of names the thread has seen in earlier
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

CLargeBuilder::CLargeBuilder(std::size_t fileCount) : m_files(fileCount), m_pDictionary(new Dictionary) {}

CLargeBuilder::~CLargeBuilder() = default;

CLargeBuildDrops CLargeBuilder::GetDrops() const
{
    return {m_droppedLines.load(), m_droppedLineStarts.load(), m_droppedNames.load()};
}

void CLargeBuilder::RecordFile(std::uint32_t f, std::string path, std::uint64_t size, std::int64_t modifiedNs,
                               const std::uint64_t* lineStarts, std::size_t lineStartCount,
                               const Occurrence* occurrences, std::size_t occurrenceCount, const Include* includes,
                               std::size_t includeCount)
{
    File& file = m_files[f];
    file.path = std::move(path);
    file.size = size;
    file.modifiedNs = modifiedNs;
    thread_local std::vector<std::uint32_t> starts;
    starts.clear();
    starts.reserve(lineStartCount);
    for (std::size_t i = 0; i < lineStartCount; ++i) {
        if (lineStarts[i] > 0xFFFFFFFFu) {
            m_droppedLineStarts += lineStartCount - i; // offsets only grow
            break;
        }
        starts.push_back(static_cast<std::uint32_t>(lineStarts[i]));
    }
    file.lineStartCount = static_cast<std::uint32_t>(starts.size());
    large_format::EncodeLineStarts(starts.data(), starts.size(), file.lineStream);
    file.lineStream.shrink_to_fit();

    thread_local NameCache cache;
    bool attributed = false;
    for (std::size_t k = 0; k < occurrenceCount && !attributed; ++k)
        attributed = occurrences[k].kind != REF_USE || occurrences[k].defKind != 0
                     || occurrences[k].function != NO_POSITION;
    // The name id of every occurrence given, for the enclosing functions.
    thread_local std::vector<std::uint32_t> ids;
    if (attributed)
        ids.assign(occurrenceCount, NO_POSITION);
    auto attribute = [&](std::size_t k) {
        const Occurrence& o = occurrences[k];
        const std::uint32_t scope = o.function < k ? ids[o.function] : NO_POSITION;
        file.kinds.push_back(static_cast<std::uint8_t>(o.kind | o.defKind << 2));
        file.scopes.push_back(scope);
    };

    file.occurrences.reserve(occurrenceCount);
    if (attributed)
        file.kinds.reserve(occurrenceCount), file.scopes.reserve(occurrenceCount);
    for (std::size_t k = 0; k < occurrenceCount; ++k) {
        const Occurrence& o = occurrences[k];
        if (o.line > 0xFFFFFFFFu) {
            ++m_droppedLines;
            continue;
        }
        if (o.text.size() > large_format::MAX_NAME_LENGTH) {
            ++m_droppedNames;
            continue;
        }
        if (attributed)
            attribute(k);
        const std::uint64_t hash = HashOf(o.text);
        const std::uint32_t id = cache.Find(m_pDictionary->serial, o.text, hash, [&](const char** stored) {
            return m_pDictionary->Intern(o.text, hash, stored);
        });
        if (attributed)
            ids[k] = id;
        file.occurrences.push_back(std::uint64_t{id} << 32 | o.line);
    }
    for (std::size_t k = 0; k < includeCount; ++k)
        if (includes[k].line <= 0xFFFFFFFFu)
            file.includes.emplace_back(static_cast<std::uint32_t>(includes[k].line), std::string(includes[k].name));
}

void CLargeBuilder::Finish(CLargeWriter& writer, unsigned threads)
{
    threads = std::max(1u, threads);
    Dictionary& dict = *m_pDictionary;
#if defined(__GLIBC__)
    // What the scanning threads freed (their scan buffers) stays in their
    // heaps otherwise, under the merge's peak.
    malloc_trim(0);
#endif

    // ---- 1. the names in byte order -----------------------------------------
    std::vector<NameRef> names;
    {
        std::size_t total = 0;
        for (auto& shard : dict.shards)
            total += shard.texts.size();
        names.reserve(total);
        for (unsigned s = 0; s < Dictionary::SHARDS; ++s) {
            auto& shard = dict.shards[s];
            shard.rank.resize(shard.texts.size());
            for (std::uint32_t i = 0; i < shard.texts.size(); ++i)
                names.push_back(NameRef::Of(shard.texts[i], shard.lengths[i], i << 8 | s));
        }
    }
    const std::size_t nNames = names.size();
    {
        // Ranges between sampled splitters, each sorted on its own; names
        // are distinct, so the result does not depend on the order within.
        const std::size_t ranges = std::max<std::size_t>(1, std::min<std::size_t>(nNames / 4096, 8 * threads));
        std::vector<NameRef> sample;
        const std::size_t step = std::max<std::size_t>(1, nNames / (ranges * 64));
        for (std::size_t i = 0; i < nNames; i += step)
            sample.push_back(names[i]);
        std::sort(sample.begin(), sample.end());
        std::vector<NameRef> splitters;
        for (std::size_t r = 1; r < ranges; ++r)
            splitters.push_back(sample[r * sample.size() / ranges]);
        splitters.erase(std::unique(splitters.begin(), splitters.end(),
                                    [](const NameRef& a, const NameRef& b) { return a.View() == b.View(); }),
                        splitters.end());
        const std::size_t nRanges = splitters.size() + 1;

        std::vector<std::vector<NameRef>> buckets(nRanges);
        std::vector<std::vector<std::vector<NameRef>>> parts(threads, std::vector<std::vector<NameRef>>(nRanges));
        const std::size_t chunk = (nNames + threads - 1) / threads;
        ParallelFor(threads, threads, [&](std::size_t t) {
            for (std::size_t i = t * chunk; i < std::min(nNames, (t + 1) * chunk); ++i) {
                const std::size_t r = static_cast<std::size_t>(
                    std::upper_bound(splitters.begin(), splitters.end(), names[i]) - splitters.begin());
                parts[t][r].push_back(names[i]);
            }
        });
        std::vector<NameRef>().swap(names);
        ParallelFor(nRanges, threads, [&](std::size_t r) {
            for (auto& part : parts)
                buckets[r].insert(buckets[r].end(), part[r].begin(), part[r].end()), std::vector<NameRef>().swap(part[r]);
            std::sort(buckets[r].begin(), buckets[r].end());
        });
        names.reserve(nNames);
        for (auto& bucket : buckets) {
            names.insert(names.end(), bucket.begin(), bucket.end());
            std::vector<NameRef>().swap(bucket);
        }
    }
    for (std::uint32_t r = 0; r < nNames; ++r)
        dict.Rank(names[r].id) = r;

    // ---- 2. occurrences renumbered to positions, sorted; counts per name ----
    std::vector<std::atomic<std::uint32_t>> counts(nNames);
    ParallelFor(m_files.size(), threads, [&](std::size_t f) {
        std::vector<std::uint64_t>& occ = m_files[f].occurrences;
        std::vector<std::uint8_t>& kinds = m_files[f].kinds;
        std::vector<std::uint32_t>& scopes = m_files[f].scopes;
        for (std::uint64_t& v : occ)
            v = std::uint64_t{dict.Rank(static_cast<std::uint32_t>(v >> 32))} << 32 | (v & 0xFFFFFFFFu);
        if (kinds.empty()) {
            std::sort(occ.begin(), occ.end()); // by name, then line
        } else {
            // The same order, each occurrence's attributes going with it
            // (they also order the occurrences of a name on one line, so the
            // result depends on the file alone).
            std::vector<std::pair<std::uint64_t, std::uint64_t>> both(occ.size());
            for (std::size_t k = 0; k < occ.size(); ++k) {
                const std::uint32_t scope = scopes[k] == NO_POSITION ? NO_POSITION : dict.Rank(scopes[k]);
                both[k] = {occ[k], std::uint64_t{kinds[k]} << 32 | scope};
            }
            std::sort(both.begin(), both.end());
            for (std::size_t k = 0; k < occ.size(); ++k) {
                occ[k] = both[k].first;
                kinds[k] = static_cast<std::uint8_t>(both[k].second >> 32);
                scopes[k] = static_cast<std::uint32_t>(both[k].second);
            }
        }
        for (std::size_t k = 0; k < occ.size();) {
            std::size_t end = k + 1;
            while (end < occ.size() && occ[end] >> 32 == occ[k] >> 32)
                ++end;
            counts[occ[k] >> 32].fetch_add(static_cast<std::uint32_t>(end - k), std::memory_order_relaxed);
            k = end;
        }
    });

    // The tables that found and numbered the names are done with; their
    // texts stay until they are laid out below (the sorted list points into
    // them).
    for (auto& shard : dict.shards)
        shard.ReleaseLookup();
#if defined(__GLIBC__)
    malloc_trim(0); // glibc would keep the pages for the next allocations, not give them back
#endif

    // ---- 3. ranges of names with about equal numbers of references ----------
    std::uint64_t totalRefs = 0;
    for (auto& c : counts)
        totalRefs += c.load(std::memory_order_relaxed);
    const std::uint64_t perRange = std::max<std::uint64_t>(4096, totalRefs / (8 * threads) + 1);
    std::vector<std::uint32_t> bounds = {0};
    for (std::uint64_t acc = 0, r = 0; r < nNames; ++r) {
        acc += counts[r].load(std::memory_order_relaxed);
        if (acc >= perRange && r + 1 < nNames) {
            bounds.push_back(static_cast<std::uint32_t>(r + 1));
            acc = 0;
        }
    }
    bounds.push_back(static_cast<std::uint32_t>(nNames));

    // ---- 3b. the names' texts laid out range by range; the dictionary goes -
    // (before the largest step: the texts once, as the file holds them, and
    // their lengths are all that the records need of the names)
    const std::size_t nRanges = bounds.size() - 1;
    std::vector<std::uint64_t> textAt(nRanges + 1, writer.GetTextBytes());
    for (std::size_t p = 0; p < nRanges; ++p) {
        std::uint64_t text = 0;
        for (std::uint32_t r = bounds[p]; r < bounds[p + 1]; ++r)
            text += names[r].length + 1;
        textAt[p + 1] = textAt[p] + text;
    }
    std::vector<std::vector<unsigned char>> texts(nRanges);
    std::vector<std::uint16_t> lengths(nNames); // names are at most MAX_NAME_LENGTH
    ParallelFor(nRanges, threads, [&](std::size_t p) {
        texts[p].resize(textAt[p + 1] - textAt[p]); // zeros: the 0x00 after each text is there
        std::uint64_t text = 0;
        for (std::uint32_t r = bounds[p]; r < bounds[p + 1]; ++r) {
            std::memcpy(texts[p].data() + text, names[r].text, names[r].length);
            lengths[r] = static_cast<std::uint16_t>(names[r].length);
            text += names[r].length + 1;
        }
    });
    std::vector<NameRef>().swap(names);
    m_pDictionary.reset();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif

    // ---- 4. each range gathers its references in file order and encodes them
    struct RangeOut {
        std::vector<unsigned char> bytes;
        std::vector<std::uint32_t> ends; ///< per name, the end of its stream in bytes
        std::vector<char> attributed;    ///< per name, whether its references carry kind and scope
    };
    std::vector<RangeOut> out(nRanges);
    ParallelFor(out.size(), threads, [&](std::size_t p) {
        const std::uint32_t lo = bounds[p];
        const std::uint32_t hi = bounds[p + 1];
        std::vector<std::uint64_t> start(hi - lo + 1, 0);
        for (std::uint32_t r = lo; r < hi; ++r)
            start[r - lo + 1] = start[r - lo] + counts[r].load(std::memory_order_relaxed);
        std::vector<CRefEntry> refs(start.back());
        std::vector<std::uint64_t> cursor(start.begin(), start.end() - 1);
        for (std::uint32_t f = 0; f < m_files.size(); ++f) {
            const std::vector<std::uint64_t>& occ = m_files[f].occurrences;
            const std::vector<std::uint8_t>& kinds = m_files[f].kinds;
            const std::vector<std::uint32_t>& scopes = m_files[f].scopes;
            auto from = std::lower_bound(occ.begin(), occ.end(), std::uint64_t{lo} << 32);
            auto to = std::lower_bound(from, occ.end(), std::uint64_t{hi} << 32);
            for (auto it = from; it != to; ++it) {
                CRefEntry& ref = refs[cursor[(*it >> 32) - lo]++];
                ref.file = f;
                ref.line = static_cast<std::uint32_t>(*it);
                if (!kinds.empty()) {
                    const std::size_t k = static_cast<std::size_t>(it - occ.begin());
                    ref.kind = static_cast<std::uint8_t>(kinds[k] & 3);
                    ref.defKind = static_cast<std::uint8_t>(kinds[k] >> 2);
                    ref.scope = scopes[k];
                }
            }
        }
        RangeOut& o = out[p];
        o.ends.reserve(hi - lo);
        o.attributed.reserve(hi - lo);
        for (std::uint32_t r = lo; r < hi; ++r) {
            const CRefEntry* first = refs.data() + start[r - lo];
            const CRefEntry* last = refs.data() + start[r - lo + 1];
            const bool attributed = std::any_of(first, last, [](const CRefEntry& ref) {
                return ref.kind != REF_USE || ref.defKind != 0 || ref.scope != NO_POSITION;
            });
            large_format::EncodeRefs(first, static_cast<std::size_t>(last - first), attributed, o.bytes);
            o.ends.push_back(static_cast<std::uint32_t>(o.bytes.size()));
            o.attributed.push_back(attributed);
        }
    });
    for (File& file : m_files) {
        std::vector<std::uint64_t>().swap(file.occurrences);
        std::vector<std::uint8_t>().swap(file.kinds);
        std::vector<std::uint32_t>().swap(file.scopes);
    }
#if defined(__GLIBC__)
    // The occurrences were many small blocks in the threads' heaps; handing
    // their pages back now keeps them from adding to the writer's buffers at
    // the peak (glibc keeps freed pages otherwise).
    malloc_trim(0);
#endif

    // ---- 5. into the writer, in order ----------------------------------------
    std::size_t pathBytes = 0;
    for (const File& file : m_files)
        pathBytes += file.path.size();
    writer.Reserve(m_files.size(), 0, pathBytes, 0, 0, 0);
    for (File& file : m_files)
        writer.AddEncodedFile(file.path, file.size, file.modifiedNs, file.lineStartCount, std::move(file.lineStream));
    // Include directives, by file then line: resolved on all cores (a common
    // base name has many candidates), then added in order.
    std::vector<std::string_view> paths;
    paths.reserve(m_files.size());
    for (const File& file : m_files)
        paths.emplace_back(file.path);
    const CIncludeResolver resolver(paths);
    std::vector<std::vector<std::uint32_t>> resolved(m_files.size());
    ParallelFor(m_files.size(), threads, [&](std::size_t f) {
        resolved[f].reserve(m_files[f].includes.size());
        for (const auto& include : m_files[f].includes)
            resolved[f].push_back(resolver.Resolve(include.second));
    });
    for (std::uint32_t f = 0; f < m_files.size(); ++f) {
        for (std::size_t k = 0; k < m_files[f].includes.size(); ++k)
            writer.AddInclude(f, m_files[f].includes[k].first, m_files[f].includes[k].second, resolved[f][k]);
        std::vector<std::pair<std::uint32_t, std::string>>().swap(m_files[f].includes);
    }
    // Each range lays out its name records on its own, from where the ranges
    // before it end.
    std::vector<std::uint64_t> refAt(nRanges + 1, writer.GetRefBytes());
    for (std::size_t p = 0; p < nRanges; ++p)
        refAt[p + 1] = refAt[p] + out[p].bytes.size();
    std::vector<std::vector<unsigned char>> records(nRanges);
    ParallelFor(nRanges, threads, [&](std::size_t p) {
        const std::uint32_t lo = bounds[p];
        records[p].resize(std::size_t{large_format::NAME_RECORD_SIZE} * (bounds[p + 1] - lo));
        std::uint64_t text = textAt[p];
        for (std::uint32_t r = lo; r < bounds[p + 1]; ++r) {
            const std::uint32_t begin = r == lo ? 0 : out[p].ends[r - lo - 1];
            large_format::PutNameRecord(records[p].data() + large_format::NAME_RECORD_SIZE * (r - lo), text,
                                        refAt[p] + begin, counts[r].load(std::memory_order_relaxed), lengths[r],
                                        out[p].attributed[r - lo] != 0);
            text += lengths[r] + 1;
        }
    });
    for (std::size_t p = 0; p < nRanges; ++p) {
        if (bounds[p + 1] == bounds[p])
            continue;
        const std::uint16_t length = lengths[bounds[p + 1] - 1];
        const std::string_view last(reinterpret_cast<const char*>(texts[p].data()) + texts[p].size() - length - 1, length);
        writer.AddEncodedNames(bounds[p + 1] - bounds[p], last, std::move(records[p]), std::move(texts[p]),
                               std::move(out[p].bytes));
    }
}
