#include "store/CLargeBuilder.h"

#include "platform/core/ParallelFor.h"
#include "store/CIncludeResolver.h"
#include "store/CNameInterner.h"
#include "store/LargeFormat.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

using Name = CNameInterner::Name;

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
        const std::uint32_t id = m_pNames->Intern(o.text, CNameInterner::HashOf(o.text));
        if (attributed)
            ids[k] = id;
        file.occurrences.push_back(std::uint64_t{id} << 32 | o.line);
    }
    std::uint64_t bytes = file.path.capacity() + file.lineStream.capacity() + 8 * file.occurrences.capacity()
                          + file.kinds.capacity() + 4 * file.scopes.capacity();
    for (std::size_t k = 0; k < includeCount; ++k)
        if (includes[k].line <= 0xFFFFFFFFu) {
            file.includes.emplace_back(static_cast<std::uint32_t>(includes[k].line), std::string(includes[k].name));
            bytes += sizeof(file.includes.back()) + file.includes.back().second.capacity();
        }
    m_fileBytes.fetch_add(bytes, std::memory_order_relaxed);
}

std::uint64_t CLargeBuilder::MemoryUse() const
{
    return sizeof(File) * m_files.size() + m_fileBytes.load(std::memory_order_relaxed) + m_pNames->MemoryUse();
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
    // The tables that found and numbered the names are done with; their
    // texts stay until they are laid out (the sorted list points into them).
    m_pNames->ReleaseLookup();
    GiveBackFreedPages();
    CutRanges(merge);
    LayOutTexts(merge, writer);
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
    names = m_pNames->List();
    m_pNames->PrepareRanks();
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

    std::vector<std::vector<Name>> buckets(nRanges);
    std::vector<std::vector<std::vector<Name>>> parts(threads, std::vector<std::vector<Name>>(nRanges));
    const std::size_t chunk = (nNames + threads - 1) / threads;
    ParallelFor(threads, threads, [&](std::size_t t) {
        for (std::size_t i = t * chunk; i < std::min(nNames, (t + 1) * chunk); ++i) {
            const std::size_t r = static_cast<std::size_t>(
                std::upper_bound(splitters.begin(), splitters.end(), names[i]) - splitters.begin());
            parts[t][r].push_back(names[i]);
        }
    });
    std::vector<Name>().swap(names);
    ParallelFor(nRanges, threads, [&](std::size_t r) {
        for (auto& part : parts)
            buckets[r].insert(buckets[r].end(), part[r].begin(), part[r].end()), std::vector<Name>().swap(part[r]);
        std::sort(buckets[r].begin(), buckets[r].end());
    });
    names.reserve(nNames);
    for (auto& bucket : buckets) {
        names.insert(names.end(), bucket.begin(), bucket.end());
        std::vector<Name>().swap(bucket);
    }
    for (std::uint32_t r = 0; r < nNames; ++r)
        m_pNames->Rank(names[r].id) = r;
}

// Every file's occurrences renumbered to the names' positions and sorted (by
// name, then line), and each name's references counted.
void CLargeBuilder::RenumberOccurrences(Merge& merge)
{
    const CNameInterner& dict = *m_pNames;
    merge.counts = std::vector<std::atomic<std::uint32_t>>(merge.names.size());
    std::vector<std::atomic<std::uint32_t>>& counts = merge.counts;
    ParallelFor(m_files.size(), merge.threads, [&](std::size_t f) {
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

// The names' texts laid out range by range, and the dictionary freed, before
// the largest step: the texts once, as the file holds them, and their
// lengths are all that the records need of the names.
void CLargeBuilder::LayOutTexts(Merge& merge, const CLargeWriter& writer)
{
    const std::vector<Name>& names = merge.names;
    const std::vector<std::uint32_t>& bounds = merge.bounds;
    const std::size_t nRanges = merge.RangeCount();
    merge.textAt.assign(nRanges + 1, writer.GetTextBytes());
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
void CLargeBuilder::EncodeRanges(Merge& merge)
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
    });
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
void CLargeBuilder::AddIncludes(CLargeWriter& writer, unsigned threads)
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
