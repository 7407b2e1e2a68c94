#include "store/CLargeBuilder.h"

#include "platform/core/ParallelFor.h"
#include "store/LargeFormat.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

/// A name of the dictionary: its text (in the dictionary's arenas) and id.
struct NameRef {
    const char* text;
    std::uint32_t length;
    std::uint32_t id;
    std::string_view View() const { return {text, length}; }
};

std::uint64_t HashOf(std::string_view text)
{
    return XXH3_64bits(text.data(), text.size());
}

} // namespace

// Names interned from every thread: 256 shards chosen by the low byte of the
// hash, each an open-addressing table under its own lock. An id is the name's
// index in its shard, shifted left by 8, with the shard in the low byte.
struct CLargeBuilder::Dictionary {
    static constexpr unsigned SHARDS = 256;

    struct Shard {
        std::mutex lock;
        std::vector<std::uint64_t> slots; ///< hash high half << 32 | index + 1; 0 free
        std::vector<std::uint32_t> offsets; ///< index -> where the text starts in arena
        std::vector<std::uint32_t> lengths;
        std::vector<char> arena; ///< the texts, each followed by a NUL
        std::vector<std::uint32_t> rank; ///< index -> sorted position, filled by Finish

        std::uint32_t Intern(std::string_view text, std::uint64_t hash)
        {
            std::lock_guard guard(lock);
            if (2 * (offsets.size() + 1) > slots.size())
                Grow();
            const std::uint32_t tag = static_cast<std::uint32_t>(hash >> 32);
            const std::size_t mask = slots.size() - 1;
            for (std::size_t s = (hash >> 8) & mask;; s = (s + 1) & mask) {
                const std::uint64_t slot = slots[s];
                if (slot == 0) {
                    const std::uint32_t index = static_cast<std::uint32_t>(offsets.size());
                    offsets.push_back(static_cast<std::uint32_t>(arena.size()));
                    lengths.push_back(static_cast<std::uint32_t>(text.size()));
                    arena.insert(arena.end(), text.begin(), text.end());
                    arena.push_back('\0');
                    slots[s] = std::uint64_t{tag} << 32 | (index + 1);
                    return index;
                }
                const std::uint32_t index = static_cast<std::uint32_t>(slot) - 1;
                if (slot >> 32 == tag && Text(index) == text)
                    return index;
            }
        }
        std::string_view Text(std::uint32_t index) const { return {arena.data() + offsets[index], lengths[index]}; }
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

    std::uint32_t Intern(std::string_view text, std::uint64_t hash)
    {
        const unsigned shard = static_cast<unsigned>(hash & (SHARDS - 1));
        return shards[shard].Intern(text, hash) << 8 | shard;
    }
    std::uint32_t& Rank(std::uint32_t id) { return shards[id & (SHARDS - 1)].rank[id >> 8]; }
};

CLargeBuilder::CLargeBuilder(std::size_t fileCount) : m_files(fileCount), m_pDictionary(new Dictionary) {}

CLargeBuilder::~CLargeBuilder() = default;

CLargeBuildDrops CLargeBuilder::GetDrops() const
{
    return {m_droppedLines.load(), m_droppedLineStarts.load(), m_droppedNames.load()};
}

void CLargeBuilder::RecordFile(std::uint32_t f, std::string path, std::uint64_t size, std::int64_t modifiedNs,
                               const std::uint64_t* lineStarts, std::size_t lineStartCount,
                               const Occurrence* occurrences, std::size_t occurrenceCount)
{
    File& file = m_files[f];
    file.path = std::move(path);
    file.size = size;
    file.modifiedNs = modifiedNs;
    file.lineStarts.reserve(lineStartCount);
    for (std::size_t i = 0; i < lineStartCount; ++i) {
        if (lineStarts[i] > 0xFFFFFFFFu) {
            m_droppedLineStarts += lineStartCount - i; // offsets only grow
            break;
        }
        file.lineStarts.push_back(static_cast<std::uint32_t>(lineStarts[i]));
    }

    // Each distinct name of the file goes to the shared dictionary once; a
    // small table of the thread's own finds the repeats.
    struct Local {
        std::uint64_t hash;
        std::string_view text;
        std::uint32_t id;
    };
    thread_local std::vector<Local> local;
    std::size_t size2 = 64;
    while (size2 < 2 * occurrenceCount && size2 < (std::size_t{1} << 16))
        size2 *= 2;
    local.assign(size2, Local{0, {}, 0});
    const std::size_t mask = size2 - 1;
    std::size_t distinct = 0;

    file.occurrences.reserve(occurrenceCount);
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
        const std::uint64_t hash = HashOf(o.text);
        std::size_t s = (hash >> 20) & mask;
        while (local[s].text.data() && (local[s].hash != hash || local[s].text != o.text))
            s = (s + 1) & mask;
        if (!local[s].text.data()) {
            if (2 * ++distinct > size2) { // the table is half full: from here on, straight to the dictionary
                --distinct;
                file.occurrences.push_back(std::uint64_t{m_pDictionary->Intern(o.text, hash)} << 32 | o.line);
                continue;
            }
            local[s] = {hash, o.text, m_pDictionary->Intern(o.text, hash)};
        }
        file.occurrences.push_back(std::uint64_t{local[s].id} << 32 | o.line);
    }
}

void CLargeBuilder::Finish(CLargeWriter& writer, unsigned threads)
{
    threads = std::max(1u, threads);
    Dictionary& dict = *m_pDictionary;

    // ---- 1. the names in byte order -----------------------------------------
    std::vector<NameRef> names;
    {
        std::size_t total = 0;
        for (auto& shard : dict.shards)
            total += shard.offsets.size();
        names.reserve(total);
        for (unsigned s = 0; s < Dictionary::SHARDS; ++s) {
            auto& shard = dict.shards[s];
            shard.rank.resize(shard.offsets.size());
            for (std::uint32_t i = 0; i < shard.offsets.size(); ++i)
                names.push_back({shard.arena.data() + shard.offsets[i], shard.lengths[i], i << 8 | s});
        }
    }
    const std::size_t nNames = names.size();
    auto less = [](const NameRef& a, const NameRef& b) { return a.View() < b.View(); };
    {
        // Ranges between sampled splitters, each sorted on its own; names
        // are distinct, so the result does not depend on the order within.
        const std::size_t ranges = std::max<std::size_t>(1, std::min<std::size_t>(nNames / 4096, 8 * threads));
        std::vector<std::string_view> sample;
        const std::size_t step = std::max<std::size_t>(1, nNames / (ranges * 64));
        for (std::size_t i = 0; i < nNames; i += step)
            sample.push_back(names[i].View());
        std::sort(sample.begin(), sample.end());
        std::vector<std::string_view> splitters;
        for (std::size_t r = 1; r < ranges; ++r)
            splitters.push_back(sample[r * sample.size() / ranges]);
        splitters.erase(std::unique(splitters.begin(), splitters.end()), splitters.end());
        const std::size_t nRanges = splitters.size() + 1;

        std::vector<std::vector<NameRef>> buckets(nRanges);
        std::vector<std::vector<std::vector<NameRef>>> parts(threads, std::vector<std::vector<NameRef>>(nRanges));
        const std::size_t chunk = (nNames + threads - 1) / threads;
        ParallelFor(threads, threads, [&](std::size_t t) {
            for (std::size_t i = t * chunk; i < std::min(nNames, (t + 1) * chunk); ++i) {
                const std::size_t r = static_cast<std::size_t>(
                    std::upper_bound(splitters.begin(), splitters.end(), names[i].View()) - splitters.begin());
                parts[t][r].push_back(names[i]);
            }
        });
        std::vector<NameRef>().swap(names);
        ParallelFor(nRanges, threads, [&](std::size_t r) {
            for (auto& part : parts)
                buckets[r].insert(buckets[r].end(), part[r].begin(), part[r].end()), std::vector<NameRef>().swap(part[r]);
            std::sort(buckets[r].begin(), buckets[r].end(), less);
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
        for (std::uint64_t& v : occ)
            v = std::uint64_t{dict.Rank(static_cast<std::uint32_t>(v >> 32))} << 32 | (v & 0xFFFFFFFFu);
        std::sort(occ.begin(), occ.end()); // by name, then line
        for (std::size_t k = 0; k < occ.size();) {
            std::size_t end = k + 1;
            while (end < occ.size() && occ[end] >> 32 == occ[k] >> 32)
                ++end;
            counts[occ[k] >> 32].fetch_add(static_cast<std::uint32_t>(end - k), std::memory_order_relaxed);
            k = end;
        }
    });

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

    // ---- 4. each range gathers its references in file order and encodes them
    struct RangeOut {
        std::vector<unsigned char> bytes;
        std::vector<std::uint32_t> ends; ///< per name, the end of its stream in bytes
    };
    std::vector<RangeOut> out(bounds.size() - 1);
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
            auto from = std::lower_bound(occ.begin(), occ.end(), std::uint64_t{lo} << 32);
            auto to = std::lower_bound(from, occ.end(), std::uint64_t{hi} << 32);
            for (auto it = from; it != to; ++it) {
                CRefEntry& ref = refs[cursor[(*it >> 32) - lo]++];
                ref.file = f;
                ref.line = static_cast<std::uint32_t>(*it);
            }
        }
        RangeOut& o = out[p];
        o.ends.reserve(hi - lo);
        for (std::uint32_t r = lo; r < hi; ++r) {
            large_format::EncodeRefs(refs.data() + start[r - lo], start[r - lo + 1] - start[r - lo], false, o.bytes);
            o.ends.push_back(static_cast<std::uint32_t>(o.bytes.size()));
        }
    });
    for (File& file : m_files)
        std::vector<std::uint64_t>().swap(file.occurrences);

    // ---- 5. into the writer, in order ----------------------------------------
    for (File& file : m_files) {
        writer.AddFile(file.path, file.size, file.modifiedNs, file.lineStarts.data(), file.lineStarts.size());
        std::vector<std::uint32_t>().swap(file.lineStarts);
    }
    for (std::size_t p = 0; p < out.size(); ++p) {
        std::uint32_t begin = 0;
        for (std::uint32_t r = bounds[p]; r < bounds[p + 1]; ++r) {
            const std::uint32_t end = out[p].ends[r - bounds[p]];
            writer.AddEncodedName(names[r].View(), counts[r].load(std::memory_order_relaxed), false,
                                  out[p].bytes.data() + begin, end - begin);
            begin = end;
        }
        std::vector<unsigned char>().swap(out[p].bytes);
    }
}
