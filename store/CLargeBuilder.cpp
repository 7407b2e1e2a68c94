#include "store/CLargeBuilder.h"

#include "platform/core/ParallelFor.h"
#include "store/CLargeStreamWriter.h"
#include "store/CIncludeResolver.h"
#include "store/CNameInterner.h"
#include "store/LargeFormat.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <semaphore>
#include <thread>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

using Name = CNameInterner::Name;

namespace {

/// One file's distinct names, numbered in the order they first occur: most
/// of a file's occurrences repeat a name it had already, and are found here,
/// in a table the size of the file that stays in the core's caches, without
/// the shared dictionary; a new name is interned there once.
class FileNames {
public:
    /// Forgets the last file's names; a file of occurrences occurrences comes.
    void Begin(std::size_t occurrences)
    {
        NextGeneration();
        std::size_t size = 64; // at most half full, for as many names as occurrences (up to a bound: grown past it)
        while (size < 2 * std::min<std::size_t>(occurrences, 16384))
            size *= 2;
        m_mask = size - 1;
        if (m_slots.size() < size)
            m_slots.resize(size);
        m_texts.clear();
        m_ids.clear();
    }
    /// The file's number of text; intern(hash) gives a new name's id in the dictionary.
    template <class Intern>
    std::uint32_t Find(std::string_view text, Intern&& intern)
    {
        const std::uint64_t hash = CNameInterner::HashOf(text);
        for (std::size_t s = hash & m_mask;; s = (s + 1) & m_mask) {
            Slot& slot = m_slots[s];
            if (slot.generation != m_generation) {
                const auto local = static_cast<std::uint32_t>(m_ids.size());
                slot = {hash, m_generation, local};
                m_texts.push_back(text);
                m_ids.push_back(intern(hash));
                if (2 * m_ids.size() > m_mask + 1) // at most half full
                    Grow();
                return local;
            }
            if (slot.hash == hash && m_texts[slot.local] == text)
                return slot.local;
        }
    }
    /// By the file's number, each name's id in the dictionary.
    const std::vector<std::uint32_t>& Ids() const { return m_ids; }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t generation = 0; ///< the file it was filled for; another: free
        std::uint32_t local = 0;
    };
    /// A new stamp: every slot is free.
    void NextGeneration()
    {
        if (++m_generation == 0) { // wrapped: the old stamps could look current
            std::fill(m_slots.begin(), m_slots.end(), Slot{});
            m_generation = 1;
        }
    }
    /// Twice the slots in use, the current file's names placed again by their hashes.
    void Grow()
    {
        std::vector<Slot> kept;
        for (std::size_t s = 0; s <= m_mask; ++s)
            if (m_slots[s].generation == m_generation)
                kept.push_back(m_slots[s]);
        m_mask = 2 * m_mask + 1;
        if (m_slots.size() <= m_mask)
            m_slots.resize(m_mask + 1);
        NextGeneration();
        for (Slot slot : kept) {
            slot.generation = m_generation;
            std::size_t s = slot.hash & m_mask;
            while (m_slots[s].generation == m_generation)
                s = (s + 1) & m_mask;
            m_slots[s] = slot;
        }
    }
    std::vector<Slot> m_slots; ///< the first m_mask + 1 in use for the current file
    std::size_t m_mask = 0;
    std::uint32_t m_generation = 0;
    std::vector<std::string_view> m_texts; ///< by the file's number (the caller's bytes)
    std::vector<std::uint32_t> m_ids;
};

/// Sorts, within each run of one name in occ (by name, lines in the order
/// given), what is out of order: the occurrences of a name on one line by
/// kind and scope, and lines that were not given in order; the attributes
/// (when not empty) go with their occurrences.
void SortTies(std::vector<std::uint64_t>& occ, std::vector<std::uint8_t>& kinds, std::vector<std::uint32_t>& scopes)
{
    const bool attributed = !kinds.empty();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> both;
    for (std::size_t k = 0; k < occ.size();) {
        std::size_t end = k + 1;
        bool ordered = true;
        for (; end < occ.size() && occ[end] >> 32 == occ[k] >> 32; ++end)
            ordered = ordered && occ[end - 1] < occ[end];
        if (!ordered && !attributed) {
            std::sort(occ.begin() + k, occ.begin() + end);
        } else if (!ordered) {
            both.clear();
            for (std::size_t j = k; j < end; ++j)
                both.emplace_back(occ[j], std::uint64_t{kinds[j]} << 32 | scopes[j]);
            std::sort(both.begin(), both.end());
            for (std::size_t j = k; j < end; ++j) {
                occ[j] = both[j - k].first;
                kinds[j] = static_cast<std::uint8_t>(both[j - k].second >> 32);
                scopes[j] = static_cast<std::uint32_t>(both[j - k].second);
            }
        }
        k = end;
    }
}

} // namespace

CLargeBuilder::CLargeBuilder(std::size_t fileCount) : m_files(fileCount), m_pNames(new CNameInterner) {}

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

    bool attributed = false;
    for (std::size_t k = 0; k < occurrenceCount && !attributed; ++k)
        attributed = occurrences[k].kind != REF_USE || occurrences[k].defKind != 0
                     || occurrences[k].function != NO_POSITION;
    // The file's own name of every occurrence given, for the enclosing functions.
    thread_local std::vector<std::uint32_t> locals;
    if (attributed)
        locals.assign(occurrenceCount, NO_POSITION);
    thread_local FileNames names;
    names.Begin(occurrenceCount);
    std::uint64_t nameBytes = 0; // what the names new to the dictionary take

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
        const std::uint32_t local =
            names.Find(o.text, [&](std::uint64_t hash) { return m_pNames->Intern(o.text, hash, &nameBytes); });
        if (attributed) {
            file.kinds.push_back(static_cast<std::uint8_t>(o.kind | o.defKind << 2));
            file.scopes.push_back(o.function < k ? locals[o.function] : NO_POSITION);
            locals[k] = local;
        }
        file.occurrences.push_back(std::uint64_t{local} << 32 | o.line);
    }
    file.names = names.Ids();
    std::uint64_t bytes = file.path.capacity() + file.lineStream.capacity() + 8 * file.occurrences.capacity()
                          + file.kinds.capacity() + 4 * file.scopes.capacity() + 4 * file.names.capacity()
                          + nameBytes;
    for (std::size_t k = 0; k < includeCount; ++k)
        if (includes[k].line <= 0xFFFFFFFFu) {
            file.includes.emplace_back(static_cast<std::uint32_t>(includes[k].line), std::string(includes[k].name));
            bytes += sizeof(file.includes.back()) + file.includes.back().second.capacity();
        }
    m_fileBytes.fetch_add(bytes, std::memory_order_relaxed);
}

std::uint64_t CLargeBuilder::MemoryUse() const
{
    return sizeof(File) * m_files.size() + m_fileBytes.load(std::memory_order_relaxed);
}

void CLargeBuilder::KeepFirst(std::size_t count)
{
    if (count < m_files.size())
        m_files.resize(count);
}

// What the phases of Finish hand on to each other.
struct CLargeBuilder::Merge {
    unsigned threads = 1;
    std::vector<Name> names;                     ///< in byte order (until the texts are laid out)
    std::vector<std::atomic<std::uint32_t>> counts; ///< per name position, its references
    std::vector<std::uint32_t> bounds;           ///< ranges of name positions: [bounds[p], bounds[p + 1])
    std::vector<std::uint64_t> textAt;           ///< per range, where its texts begin in the section
    std::vector<std::vector<unsigned char>> texts; ///< per range, its texts as the file holds them
    std::vector<std::uint16_t> lengths;          ///< per name position (names are at most MAX_NAME_LENGTH)
    struct RangeOut {
        std::vector<unsigned char> bytes;
        std::vector<std::uint32_t> ends; ///< per name, the end of its stream in bytes
        std::vector<char> attributed;    ///< per name, whether its references carry kind and scope
    };
    std::vector<RangeOut> out;
    /// Per file, RangeCount () + 1 entries: where each range's occurrences begin.
    std::vector<std::uint32_t> rangeStarts;

    std::size_t RangeCount() const { return bounds.size() - 1; }
};

namespace {

void GiveBackFreedPages()
{
#if defined(__GLIBC__)
    malloc_trim(0); // glibc would keep the pages for the next allocations, not give them back
#endif
}

} // namespace

void CLargeBuilder::Finish(CLargeWriter& writer, unsigned threads)
{
    Merge merge;
    merge.threads = std::max(1u, threads);
    // What the scanning threads freed (their scan buffers) stays in their
    // heaps otherwise, under the merge's peak.
    GiveBackFreedPages();
    SortNames(merge);
    RenumberOccurrences(merge);
    GiveBackFreedPages();
    CutRanges(merge);
    NoteRangeStarts(merge);
    LayOutTexts(merge, writer.GetTextBytes());
    EncodeRanges(merge);
    AddFiles(writer);
    AddIncludes(writer, merge.threads);
    AddNames(merge, writer);
}

// The names in byte order: ranges between sampled splitters, each sorted on
// its own thread; names are distinct, so the result does not depend on the
// order within. Each name's id is then ranked with its position.
void CLargeBuilder::SortNames(Merge& merge)
{
    const unsigned threads = merge.threads;
    std::vector<Name>& names = merge.names;
    names = m_pNames->List(threads);
    m_pNames->PrepareRanks();
    // The tables that found and listed the names are done with, before the
    // sort's copies; the texts stay until they are laid out (the list
    // points into them).
    m_pNames->ReleaseLookup();
    const std::size_t nNames = names.size();
    const std::size_t ranges = std::max<std::size_t>(1, std::min<std::size_t>(nNames / 4096, 8 * threads));
    std::vector<Name> sample;
    const std::size_t step = std::max<std::size_t>(1, nNames / (ranges * 64));
    for (std::size_t i = 0; i < nNames; i += step)
        sample.push_back(names[i]);
    std::sort(sample.begin(), sample.end());
    std::vector<Name> splitters;
    for (std::size_t r = 1; r < ranges; ++r)
        splitters.push_back(sample[r * sample.size() / ranges]);
    splitters.erase(std::unique(splitters.begin(), splitters.end(),
                                [](const Name& a, const Name& b) { return a.View() == b.View(); }),
                    splitters.end());
    const std::size_t nRanges = splitters.size() + 1;

    // Each thread's chunk of the list counted by range, then scattered to
    // its ranges' places: at[t * nRanges + r] is where chunk t's names of
    // range r go.
    const std::size_t chunk = (nNames + threads - 1) / threads;
    std::vector<std::uint32_t> rangeOf(nNames);
    std::vector<std::size_t> at(threads * nRanges + 1, 0);
    ParallelFor(threads, threads, [&](std::size_t t) {
        for (std::size_t i = t * chunk; i < std::min(nNames, (t + 1) * chunk); ++i) {
            rangeOf[i] = static_cast<std::uint32_t>(
                std::upper_bound(splitters.begin(), splitters.end(), names[i]) - splitters.begin());
            ++at[t * nRanges + rangeOf[i]];
        }
    });
    std::vector<std::size_t> rangeAt(nRanges + 1, 0);
    for (std::size_t r = 0, sum = 0; r < nRanges; ++r) {
        rangeAt[r] = sum;
        for (std::size_t t = 0; t < threads; ++t) {
            const std::size_t n = at[t * nRanges + r];
            at[t * nRanges + r] = sum;
            sum += n;
        }
        rangeAt[r + 1] = sum;
    }
    std::vector<Name> sorted(nNames);
    ParallelFor(threads, threads, [&](std::size_t t) {
        for (std::size_t i = t * chunk; i < std::min(nNames, (t + 1) * chunk); ++i)
            sorted[at[t * nRanges + rangeOf[i]]++] = names[i];
    });
    std::vector<Name>().swap(names);
    std::vector<std::uint32_t>().swap(rangeOf);
    ParallelFor(nRanges, threads, [&](std::size_t r) {
        std::sort(sorted.begin() + rangeAt[r], sorted.begin() + rangeAt[r + 1]);
        for (std::size_t p = rangeAt[r]; p < rangeAt[r + 1]; ++p)
            m_pNames->Rank(sorted[p].id) = static_cast<std::uint32_t>(p);
    });
    names = std::move(sorted);
}

// Every file's occurrences renumbered to the names' positions and sorted (by
// name, then line, then kind and scope), and each name's references counted.
// The occurrences came in line order, so a stable counting sort by the
// file's names, ranked, orders them; a name met twice on one line (or lines
// given out of order) has its run sorted whole.
void CLargeBuilder::RenumberOccurrences(Merge& merge)
{
    const CNameInterner& dict = *m_pNames;
    merge.counts = std::vector<std::atomic<std::uint32_t>>(merge.names.size());
    std::vector<std::atomic<std::uint32_t>>& counts = merge.counts;
    ParallelFor(m_files.size(), merge.threads, [&](std::size_t f) {
        File& file = m_files[f];
        const bool attributed = !file.kinds.empty();
        const std::size_t nNames = file.names.size();
        // ranked: (position, the file's number) in position order; rankOf: by number.
        thread_local std::vector<std::uint64_t> ranked;
        thread_local std::vector<std::uint32_t> rankOf, at;
        ranked.resize(nNames);
        rankOf.resize(nNames);
        for (std::uint32_t i = 0; i < nNames; ++i) {
            rankOf[i] = dict.Rank(file.names[i]);
            ranked[i] = std::uint64_t{rankOf[i]} << 32 | i;
        }
        std::vector<std::uint32_t>().swap(file.names);
        std::sort(ranked.begin(), ranked.end());
        // at[number]: its occurrences, then where the next of them goes.
        at.assign(nNames, 0);
        for (const std::uint64_t v : file.occurrences)
            ++at[v >> 32];
        std::uint32_t sum = 0;
        for (const std::uint64_t r : ranked) {
            const std::uint32_t i = static_cast<std::uint32_t>(r);
            const std::uint32_t n = at[i];
            at[i] = sum;
            counts[r >> 32].fetch_add(n, std::memory_order_relaxed);
            sum += n;
        }
        // Scattered from copies into the file's own vectors: no allocation a
        // file, which would leave the heaps fragmented at the merge's peak.
        thread_local std::vector<std::uint64_t> occ;
        thread_local std::vector<std::uint8_t> kinds;
        thread_local std::vector<std::uint32_t> scopes;
        occ.assign(file.occurrences.begin(), file.occurrences.end());
        kinds.assign(file.kinds.begin(), file.kinds.end());
        scopes.assign(file.scopes.begin(), file.scopes.end());
        for (std::size_t k = 0; k < occ.size(); ++k) {
            const std::uint32_t i = static_cast<std::uint32_t>(occ[k] >> 32);
            const std::uint32_t to = at[i]++;
            file.occurrences[to] = std::uint64_t{rankOf[i]} << 32 | (occ[k] & 0xFFFFFFFFu);
            if (attributed) {
                file.kinds[to] = kinds[k];
                file.scopes[to] = scopes[k] == NO_POSITION ? NO_POSITION : rankOf[scopes[k]];
            }
        }
        SortTies(file.occurrences, file.kinds, file.scopes);
    });
}

// Ranges of name positions with about equal numbers of references, eight a
// thread, so that the encoding keeps every core busy.
void CLargeBuilder::CutRanges(Merge& merge)
{
    const std::size_t nNames = merge.names.size();
    std::uint64_t totalRefs = 0;
    for (auto& c : merge.counts)
        totalRefs += c.load(std::memory_order_relaxed);
    const std::uint64_t perRange = std::max<std::uint64_t>(4096, totalRefs / (8 * merge.threads) + 1);
    merge.bounds = {0};
    for (std::uint64_t acc = 0, r = 0; r < nNames; ++r) {
        acc += merge.counts[r].load(std::memory_order_relaxed);
        if (acc >= perRange && r + 1 < nNames) {
            merge.bounds.push_back(static_cast<std::uint32_t>(r + 1));
            acc = 0;
        }
    }
    merge.bounds.push_back(static_cast<std::uint32_t>(nNames));
}

// Where each range's occurrences begin in every file, in one pass over its
// sorted occurrences, so that a range finds its part of a file without a
// search.
void CLargeBuilder::NoteRangeStarts(Merge& merge)
{
    const std::vector<std::uint32_t>& bounds = merge.bounds;
    const std::size_t nRanges = merge.RangeCount();
    merge.rangeStarts.resize(m_files.size() * (nRanges + 1));
    ParallelFor(m_files.size(), merge.threads, [&](std::size_t f) {
        const std::vector<std::uint64_t>& occ = m_files[f].occurrences;
        std::uint32_t* starts = merge.rangeStarts.data() + f * (nRanges + 1);
        std::size_t p = 0;
        for (std::uint32_t k = 0; k < occ.size(); ++k)
            while (p <= nRanges && occ[k] >> 32 >= bounds[p])
                starts[p++] = k;
        for (; p <= nRanges; ++p)
            starts[p] = static_cast<std::uint32_t>(occ.size());
    });
}

// The names' texts laid out range by range, and the dictionary freed, before
// the largest step: the texts once, as the file holds them, and their
// lengths are all that the records need of the names.
void CLargeBuilder::LayOutTexts(Merge& merge, std::uint64_t textBase)
{
    const std::vector<Name>& names = merge.names;
    const std::vector<std::uint32_t>& bounds = merge.bounds;
    const std::size_t nRanges = merge.RangeCount();
    merge.textAt.assign(nRanges + 1, textBase);
    for (std::size_t p = 0; p < nRanges; ++p) {
        std::uint64_t text = 0;
        for (std::uint32_t r = bounds[p]; r < bounds[p + 1]; ++r)
            text += names[r].length + 1;
        merge.textAt[p + 1] = merge.textAt[p] + text;
    }
    merge.texts.resize(nRanges);
    merge.lengths.resize(names.size());
    ParallelFor(nRanges, merge.threads, [&](std::size_t p) {
        std::vector<unsigned char>& texts = merge.texts[p];
        texts.resize(merge.textAt[p + 1] - merge.textAt[p]); // zeros: the 0x00 after each text is there
        std::uint64_t text = 0;
        for (std::uint32_t r = bounds[p]; r < bounds[p + 1]; ++r) {
            std::memcpy(texts.data() + text, names[r].text, names[r].length);
            merge.lengths[r] = static_cast<std::uint16_t>(names[r].length);
            text += names[r].length + 1;
        }
    });
    std::vector<Name>().swap(merge.names);
    m_pNames.reset();
    GiveBackFreedPages();
}

// Each range gathers its references from every file in file order and
// encodes them; the occurrences are freed after.
void CLargeBuilder::EncodeRanges(Merge& merge, const std::function<void(std::size_t)>& encoded)
{
    const std::vector<std::uint32_t>& bounds = merge.bounds;
    merge.out.resize(merge.RangeCount());
    ParallelFor(merge.out.size(), merge.threads, [&](std::size_t p) {
        const std::uint32_t lo = bounds[p];
        const std::uint32_t hi = bounds[p + 1];
        std::vector<std::uint64_t> start(hi - lo + 1, 0);
        for (std::uint32_t r = lo; r < hi; ++r)
            start[r - lo + 1] = start[r - lo] + merge.counts[r].load(std::memory_order_relaxed);
        std::vector<CRefEntry> refs(start.back());
        std::vector<std::uint64_t> cursor(start.begin(), start.end() - 1);
        const std::size_t stride = merge.RangeCount() + 1;
        for (std::uint32_t f = 0; f < m_files.size(); ++f) {
            const std::vector<std::uint64_t>& occ = m_files[f].occurrences;
            const std::vector<std::uint8_t>& kinds = m_files[f].kinds;
            const std::vector<std::uint32_t>& scopes = m_files[f].scopes;
            const std::uint32_t* starts = merge.rangeStarts.data() + f * stride + p;
            auto from = occ.begin() + starts[0];
            auto to = occ.begin() + starts[1];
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
        Merge::RangeOut& o = merge.out[p];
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
        if (encoded)
            encoded(p);
    });
    std::vector<std::uint32_t>().swap(merge.rangeStarts);
    for (File& file : m_files) {
        std::vector<std::uint64_t>().swap(file.occurrences);
        std::vector<std::uint8_t>().swap(file.kinds);
        std::vector<std::uint32_t>().swap(file.scopes);
    }
    // The occurrences were many small blocks in the threads' heaps; handing
    // their pages back now keeps them from adding to the writer's buffers at
    // the peak.
    GiveBackFreedPages();
}

void CLargeBuilder::AddFiles(CLargeWriter& writer)
{
    std::size_t pathBytes = 0;
    for (const File& file : m_files)
        pathBytes += file.path.size();
    writer.Reserve(m_files.size(), 0, pathBytes, 0, 0, 0);
    for (File& file : m_files)
        writer.AddEncodedFile(file.path, file.size, file.modifiedNs, file.lineStartCount, std::move(file.lineStream));
}

// Include directives, by file then line: resolved on all cores (a common
// base name has many candidates), then added in order.
std::vector<std::vector<std::uint32_t>> CLargeBuilder::ResolveIncludes(unsigned threads) const
{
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
    return resolved;
}

void CLargeBuilder::AddIncludes(CLargeWriter& writer, unsigned threads)
{
    const std::vector<std::vector<std::uint32_t>> resolved = ResolveIncludes(threads);
    for (std::uint32_t f = 0; f < m_files.size(); ++f) {
        for (std::size_t k = 0; k < m_files[f].includes.size(); ++k)
            writer.AddInclude(f, m_files[f].includes[k].first, m_files[f].includes[k].second, resolved[f][k]);
        std::vector<std::pair<std::uint32_t, std::string>>().swap(m_files[f].includes);
    }
}

// Each range lays out its name records on its own, from where the ranges
// before it end, and hands them to the writer with its texts and streams.
void CLargeBuilder::AddNames(Merge& merge, CLargeWriter& writer)
{
    const std::vector<std::uint32_t>& bounds = merge.bounds;
    const std::size_t nRanges = merge.RangeCount();
    std::vector<std::uint64_t> refAt(nRanges + 1, writer.GetRefBytes());
    for (std::size_t p = 0; p < nRanges; ++p)
        refAt[p + 1] = refAt[p] + merge.out[p].bytes.size();
    std::vector<std::vector<unsigned char>> records(nRanges);
    ParallelFor(nRanges, merge.threads, [&](std::size_t p) {
        const std::uint32_t lo = bounds[p];
        records[p].resize(std::size_t{large_format::NAME_RECORD_SIZE} * (bounds[p + 1] - lo));
        std::uint64_t text = merge.textAt[p];
        for (std::uint32_t r = lo; r < bounds[p + 1]; ++r) {
            const std::uint32_t begin = r == lo ? 0 : merge.out[p].ends[r - lo - 1];
            large_format::PutNameRecord(records[p].data() + large_format::NAME_RECORD_SIZE * (r - lo), text,
                                        refAt[p] + begin, merge.counts[r].load(std::memory_order_relaxed),
                                        merge.lengths[r], merge.out[p].attributed[r - lo] != 0);
            text += merge.lengths[r] + 1;
        }
    });
    for (std::size_t p = 0; p < nRanges; ++p) {
        if (bounds[p + 1] == bounds[p])
            continue;
        const std::vector<unsigned char>& texts = merge.texts[p];
        const std::uint16_t length = merge.lengths[bounds[p + 1] - 1];
        const std::string_view last(reinterpret_cast<const char*>(texts.data()) + texts.size() - length - 1, length);
        writer.AddEncodedNames(bounds[p + 1] - bounds[p], last, std::move(records[p]), std::move(merge.texts[p]),
                               std::move(merge.out[p].bytes));
    }
}

void CLargeBuilder::FinishTo(CLargeStreamWriter& out, const CSourceInputs* sources, unsigned threads)
{
    using namespace large_format;
    Merge merge;
    merge.threads = std::max(1u, threads);
    GiveBackFreedPages(); // as in Finish
    // The files' sections are placed here, before the thread that writes
    // them starts, so that placing the names' sections later reads nothing
    // it changes. Their include directives are encoded there too, once the
    // dictionary is freed (not at the merge's peak), but go out last: they
    // follow the references, whose size is known last.
    std::uint64_t pathBytes = 0, lineBytes = 0;
    for (const File& file : m_files)
        pathBytes += file.path.size() + 1, lineBytes += file.lineStream.size();
    out.Expect(SECTION_FILES, FILE_RECORD_SIZE * std::uint64_t{m_files.size()});
    out.Expect(SECTION_PATHS, pathBytes);
    out.Expect(SECTION_LINES, lineBytes);
    out.Append(SECTION_LINES, nullptr, 0);
    std::vector<unsigned char> includes, includeTexts;
    std::binary_semaphore textsLaidOut{0};
    std::jthread files([&] {
        StreamFiles(out);
        textsLaidOut.acquire();
        EncodeIncludes(merge.threads, includes, includeTexts);
    });

    SortNames(merge);
    RenumberOccurrences(merge);
    GiveBackFreedPages();
    CutRanges(merge);
    NoteRangeStarts(merge);
    LayOutTexts(merge, 0);
    textsLaidOut.release();
    out.Expect(SECTION_NAMES, NAME_RECORD_SIZE * std::uint64_t{merge.lengths.size()});
    out.Expect(SECTION_TEXTS, merge.textAt.back());

    // Ranges go out in order, by whichever thread finds the next one ready;
    // a thread that finds another writing goes on encoding.
    std::mutex lock;
    std::vector<char> ready(merge.RangeCount(), 0);
    std::size_t next = 0;
    bool writing = false;
    EncodeRanges(merge, [&](std::size_t p) {
        {
            const std::lock_guard<std::mutex> hold(lock);
            ready[p] = 1;
            if (writing)
                return;
            writing = true;
        }
        for (;;) {
            std::size_t q;
            {
                const std::lock_guard<std::mutex> hold(lock);
                if (next == ready.size() || !ready[next]) {
                    writing = false;
                    return;
                }
                q = next++;
            }
            StreamRange(merge, q, out);
        }
    });
    files.join();
    out.Close(SECTION_REFS);
    out.Append(SECTION_INCLUDES, includes);
    out.Close(SECTION_INCLUDES);
    out.Append(SECTION_INCLUDE_TEXTS, includeTexts);
    out.Close(SECTION_INCLUDE_TEXTS);
    if (sources)
        out.Append(SECTION_SOURCES, EncodeSources(*sources));
}

void CLargeBuilder::StreamFiles(CLargeStreamWriter& out)
{
    using namespace large_format;
    unsigned char record[FILE_RECORD_SIZE];
    for (File& file : m_files) {
        PutU64(record, out.Size(SECTION_PATHS));
        PutU32(record + 8, static_cast<std::uint32_t>(file.path.size()));
        PutU32(record + 12, file.lineStartCount);
        PutU64(record + 16, out.Size(SECTION_LINES));
        PutU64(record + 24, file.size);
        PutU64(record + 32, static_cast<std::uint64_t>(file.modifiedNs));
        out.Append(SECTION_FILES, record, sizeof record);
        // With its 0x00, which std::string keeps after its text.
        out.Append(SECTION_PATHS, reinterpret_cast<const unsigned char*>(file.path.c_str()), file.path.size() + 1);
        out.Append(SECTION_LINES, file.lineStream);
        std::vector<unsigned char>().swap(file.lineStream);
    }
}

void CLargeBuilder::EncodeIncludes(unsigned threads, std::vector<unsigned char>& records,
                                   std::vector<unsigned char>& texts)
{
    using namespace large_format;
    const std::vector<std::vector<std::uint32_t>> resolved = ResolveIncludes(threads);
    std::size_t count = 0, textBytes = 0;
    for (const File& file : m_files)
        for (const auto& include : file.includes)
            ++count, textBytes += include.second.size() + 1;
    records.reserve(INCLUDE_RECORD_SIZE * count);
    texts.reserve(textBytes);
    for (std::uint32_t f = 0; f < m_files.size(); ++f) {
        for (std::size_t k = 0; k < m_files[f].includes.size(); ++k) {
            const auto& [line, name] = m_files[f].includes[k];
            unsigned char* r = &*records.insert(records.end(), INCLUDE_RECORD_SIZE, 0);
            PutU32(r, f);
            PutU32(r + 4, line);
            PutU32(r + 8, static_cast<std::uint32_t>(texts.size()));
            PutU32(r + 12, static_cast<std::uint32_t>(name.size()));
            PutU32(r + 16, resolved[f][k]);
            texts.insert(texts.end(), name.c_str(), name.c_str() + name.size() + 1);
        }
        std::vector<std::pair<std::uint32_t, std::string>>().swap(m_files[f].includes);
    }
}

// Range p's name records (the ranges before it written, its references'
// place is known), texts and references, then freed.
void CLargeBuilder::StreamRange(Merge& merge, std::size_t p, CLargeStreamWriter& out)
{
    using namespace large_format;
    const std::uint32_t lo = merge.bounds[p];
    const std::uint32_t hi = merge.bounds[p + 1];
    Merge::RangeOut& o = merge.out[p];
    const std::uint64_t refAt = out.Size(SECTION_REFS);
    thread_local std::vector<unsigned char> records;
    records.resize(std::size_t{NAME_RECORD_SIZE} * (hi - lo));
    std::uint64_t text = merge.textAt[p];
    for (std::uint32_t r = lo; r < hi; ++r) {
        const std::uint32_t begin = r == lo ? 0 : o.ends[r - lo - 1];
        PutNameRecord(records.data() + NAME_RECORD_SIZE * (r - lo), text, refAt + begin,
                      merge.counts[r].load(std::memory_order_relaxed), merge.lengths[r], o.attributed[r - lo] != 0);
        text += merge.lengths[r] + 1;
    }
    out.Append(SECTION_NAMES, records);
    out.Append(SECTION_TEXTS, merge.texts[p]);
    out.Append(SECTION_REFS, o.bytes);
    std::vector<unsigned char>().swap(merge.texts[p]);
    std::vector<unsigned char>().swap(o.bytes);
    std::vector<std::uint32_t>().swap(o.ends);
    std::vector<char>().swap(o.attributed);
}
