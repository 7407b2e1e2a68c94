#include "store/LargeMerge.h"

#include "platform/core/ParallelFor.h"
#include "store/CIncludeResolver.h"
#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "store/LargeFormat.h"

#include <algorithm>
#include <string_view>

using namespace large_format;

namespace {

/// Where a name of the merged database comes from (NO_POSITION: not there).
struct CNameSource {
    std::uint32_t old = NO_POSITION;
    std::uint32_t scan = NO_POSITION;
};

/// Where block b of a stream of blocks blocks begins, from the stream's start.
std::size_t BlockOffset(const CLargeDatabase::CRefBytes& stream, std::uint32_t blocks, std::uint32_t b)
{
    return b == 0 ? (blocks > 1 ? 4 * std::size_t{blocks - 1} : 0) : GetU32(stream.data + 4 * (b - 1));
}

/// The file of the first reference of block b of name i's stream; 0 when the
/// stream is damaged there (so that the block is looked at).
std::uint32_t BlockFirstFile(const CLargeDatabase& db, std::uint32_t i, std::uint32_t b)
{
    const CLargeDatabase::CRefBytes stream = db.GetRefBytes(i);
    const std::size_t offset = BlockOffset(stream, (db.GetNameRefCount(i) + REF_BLOCK - 1) / REF_BLOCK, b);
    if (offset >= stream.size)
        return 0;
    const unsigned char* p = stream.data + offset;
    std::uint32_t file = 0;
    return GetVarint(p, stream.data + stream.size, file) ? file : 0;
}

class CMerge {
public:
    CMerge(const CLargeDatabase& old, const CLargeDatabase& scans, const std::vector<CMergedFile>& files,
           unsigned threads)
        : m_old(old), m_scans(scans), m_files(files), m_threads(std::max(1u, threads))
    {
    }

    void Into(CLargeWriter& writer)
    {
        MapFiles();
        CountDropped();
        MapNames();
        EncodeStreams();
        Write(writer);
    }

private:
    void MapFiles()
    {
        m_oldToNew.assign(m_old.GetSourceFileCount(), NO_POSITION);
        m_scanToNew.assign(m_scans.GetSourceFileCount(), NO_POSITION);
        m_sameFiles = m_files.size() == m_old.GetSourceFileCount();
        for (std::uint32_t p = 0; p < m_files.size(); ++p) {
            const CMergedFile& f = m_files[p];
            (f.scanned ? m_scanToNew : m_oldToNew)[f.index] = p;
            m_sameFiles = m_sameFiles && (f.scanned || f.index == p);
        }
        m_droppedBefore.assign(m_old.GetSourceFileCount() + 1, 0);
        for (std::uint32_t f = 0; f < m_old.GetSourceFileCount(); ++f)
            m_droppedBefore[f + 1] = m_droppedBefore[f] + (m_oldToNew[f] == NO_POSITION);
    }

    bool AnyDropped(std::uint32_t lo, std::uint32_t hi) const
    {
        hi = std::min<std::uint32_t>(hi, m_old.GetSourceFileCount() - 1);
        return lo <= hi && m_droppedBefore[hi + 1] != m_droppedBefore[lo];
    }

    void CountDropped()
    {
        if (m_droppedBefore.back() == 0) {
            m_dropped.assign(m_old.GetNameCount(), 0);
            return;
        }
        std::vector<char> dropped(m_old.GetSourceFileCount());
        for (std::uint32_t f = 0; f < dropped.size(); ++f)
            dropped[f] = m_oldToNew[f] == NO_POSITION;
        m_dropped = CountReferencesIn(m_old, dropped, m_threads);
    }

    /// The merged names in byte order: the old ones that keep a reference,
    /// and those of the scans.
    void MapNames()
    {
        const std::uint32_t nOld = m_old.GetNameCount();
        const std::uint32_t nScan = m_scans.GetNameCount();
        std::vector<std::uint32_t> scanInOld(nScan, NO_POSITION);
        ParallelFor((nScan + 1023) / 1024, m_threads, [&](std::size_t chunk) {
            const std::uint32_t end = static_cast<std::uint32_t>(std::min<std::size_t>(nScan, (chunk + 1) * 1024));
            for (std::uint32_t j = static_cast<std::uint32_t>(chunk * 1024); j < end; ++j) {
                const std::uint32_t i = m_old.LowerBound(m_scans.GetNameAt(j));
                if (i < nOld && m_old.GetNameAt(i) == m_scans.GetNameAt(j))
                    scanInOld[j] = i;
            }
        });
        std::vector<std::uint32_t> oldInScans(nOld, NO_POSITION);
        for (std::uint32_t j = 0; j < nScan; ++j)
            if (scanInOld[j] != NO_POSITION)
                oldInScans[scanInOld[j]] = j;

        m_oldNamePos.assign(nOld, NO_POSITION);
        m_scanNamePos.assign(nScan, NO_POSITION);
        m_names.reserve(nOld);
        std::uint32_t j = 0;
        auto nextNew = [&] {
            while (j < nScan && scanInOld[j] != NO_POSITION)
                ++j;
        };
        auto addScan = [&](std::uint32_t scan, std::uint32_t old) {
            m_scanNamePos[scan] = static_cast<std::uint32_t>(m_names.size());
            if (old != NO_POSITION)
                m_oldNamePos[old] = m_scanNamePos[scan];
            m_names.push_back({old, scan});
        };
        nextNew();
        for (std::uint32_t i = 0; i < nOld; ++i) {
            const bool kept = m_dropped[i] < m_old.GetNameRefCount(i);
            if (!kept && oldInScans[i] == NO_POSITION)
                continue;
            for (; j < nScan && m_scans.GetNameAt(j) < m_old.GetNameAt(i); ++j, nextNew())
                addScan(j, NO_POSITION);
            if (oldInScans[i] != NO_POSITION) {
                addScan(oldInScans[i], i);
            } else {
                m_oldNamePos[i] = static_cast<std::uint32_t>(m_names.size());
                m_names.push_back({i, NO_POSITION});
            }
        }
        for (; j < nScan; ++j, nextNew())
            addScan(j, NO_POSITION);
        m_sameNames = m_names.size() == nOld
                      && std::all_of(m_names.begin(), m_names.end(), [](const CNameSource& n) { return n.old != NO_POSITION; });
    }

    std::uint32_t Count(const CNameSource& name) const
    {
        return (name.old != NO_POSITION ? m_old.GetNameRefCount(name.old) - m_dropped[name.old] : 0)
               + (name.scan != NO_POSITION ? m_scans.GetNameRefCount(name.scan) : 0);
    }

    /// Whether the old streams' bytes stand as they are in the merged
    /// database: files and names where they were, and the encoding the same.
    bool SameNumbering() const { return m_sameFiles && m_sameNames && m_old.IsCurrentVersion(); }

    /// Whether name's stream is the old one, byte for byte: none of its
    /// references left or came, and its bytes stand as they are.
    bool Unchanged(const CNameSource& name) const
    {
        return name.old != NO_POSITION && name.scan == NO_POSITION && m_dropped[name.old] == 0 && SameNumbering();
    }

    /// A name's references in the merged numbering, from old or the scans.
    static void Renumber(const CLargeDatabase& db, std::uint32_t i, const std::vector<std::uint32_t>& files,
                         const std::vector<std::uint32_t>& names, std::vector<CRefEntry>& out)
    {
        const std::uint32_t count = db.GetNameRefCount(i);
        out.resize(count);
        db.GetRefs(i, 0, count, out.data());
        std::size_t kept = 0;
        for (CRefEntry ref : out) {
            ref.file = files[ref.file];
            if (ref.file == NO_POSITION)
                continue;
            if (ref.scope != NO_POSITION)
                ref.scope = names[ref.scope];
            out[kept++] = ref;
        }
        out.resize(kept);
    }

    /// Name's merged stream appended to out, made of the old one's bytes
    /// where the change does not reach: with files and names where they
    /// were, the blocks before the first that may hold a changed file are
    /// the same bytes, and so are those after the last when the references
    /// between keep a whole number of blocks. Only the blocks between are
    /// decoded and encoded. False (out unchanged) when that does not apply:
    /// the kind and scope marks would change, or the old stream is damaged.
    bool EncodeAroundTheChange(const CNameSource& name, std::vector<unsigned char>& out, std::vector<CRefEntry>& middle,
                               std::vector<CRefEntry>& fromScans) const
    {
        const std::uint32_t i = name.old;
        const CLargeDatabase::CRefBytes stream = m_old.GetRefBytes(i);
        const std::uint32_t count = m_old.GetNameRefCount(i);
        const std::uint32_t blocks = (count + REF_BLOCK - 1) / REF_BLOCK;
        // Blocks b0 .. b1 may hold a changed file (block b holds the files
        // from its first reference's to the next block's first; new
        // references of a changed file land where the file is).
        std::uint32_t b0 = blocks, b1 = 0;
        for (std::uint32_t b = 0, first = 0; b < blocks; ++b) {
            const std::uint32_t next = b + 1 < blocks ? BlockFirstFile(m_old, i, b + 1) : NO_POSITION;
            if (next != NO_POSITION && next < first)
                return false; // out of order: damaged
            if (AnyDropped(first, next))
                b0 = std::min(b0, b), b1 = b;
            first = next;
        }
        if (b0 == blocks || (b0 == 0 && b1 + 1 == blocks))
            return false; // nothing to keep
        for (std::uint32_t b = 1; b <= blocks; ++b)
            if (BlockOffset(stream, blocks, b - 1) > (b < blocks ? BlockOffset(stream, blocks, b) : stream.size))
                return false; // damaged
        // The references between: the old ones of kept files, and the new.
        const std::uint32_t from = b0 * REF_BLOCK;
        const std::uint32_t to = std::min(count, (b1 + 1) * REF_BLOCK);
        auto marked = [](const CRefEntry& ref) {
            return ref.kind != REF_USE || ref.defKind != 0 || ref.scope != NO_POSITION;
        };
        middle.resize(to - from);
        m_old.GetRefs(i, from, to - from, middle.data());
        bool oldMarked = std::any_of(middle.begin(), middle.end(), marked); // among the old references decoded
        std::erase_if(middle, [&](const CRefEntry& ref) { return m_oldToNew[ref.file] == NO_POSITION; });
        if (name.scan != NO_POSITION) {
            Renumber(m_scans, name.scan, m_scanToNew, m_scanNamePos, fromScans);
            const std::size_t kept = middle.size();
            middle.insert(middle.end(), fromScans.begin(), fromScans.end());
            std::inplace_merge(middle.begin(), middle.begin() + kept, middle.end(),
                               [](const CRefEntry& a, const CRefEntry& b) { return a.file < b.file; });
        }
        // After the change, the old blocks stay whole only on a block boundary.
        std::uint32_t keptAfter = to;
        if (to < count && middle.size() % REF_BLOCK != 0) {
            const std::size_t at = middle.size();
            middle.resize(at + (count - to));
            m_old.GetRefs(i, to, count - to, middle.data() + at);
            oldMarked = oldMarked || std::any_of(middle.begin() + static_cast<std::ptrdiff_t>(at), middle.end(), marked);
            keptAfter = count;
        }
        // Whether the new stream carries kinds and scopes: the old blocks
        // kept carry them as the old stream did; a marked reference of the
        // old stream that was not decoded lies in them.
        const bool newMarked = std::any_of(middle.begin(), middle.end(), marked);
        if (!stream.attributes && newMarked)
            return false; // the kept blocks would need the marks they lack
        if (stream.attributes && oldMarked && !newMarked)
            return false; // the marks may all be gone: only the whole stream tells
        const bool attributed = stream.attributes;
        const std::uint64_t total = std::uint64_t{from} + middle.size() + (count - keptAfter);
        const std::uint32_t newBlocks = static_cast<std::uint32_t>((total + REF_BLOCK - 1) / REF_BLOCK);
        const std::uint32_t afterBlocks = (count - keptAfter + REF_BLOCK - 1) / REF_BLOCK;

        std::vector<unsigned char> between;
        EncodeRefs(middle.data(), middle.size(), attributed, between);
        const std::uint32_t betweenBlocks = static_cast<std::uint32_t>((middle.size() + REF_BLOCK - 1) / REF_BLOCK);
        const std::size_t betweenTable = betweenBlocks > 1 ? 4 * (betweenBlocks - 1) : 0;

        const std::size_t table = newBlocks > 1 ? 4 * (newBlocks - 1) : 0;
        const std::size_t start = out.size();
        out.resize(start + table);
        const std::size_t before = BlockOffset(stream, blocks, 0);
        const std::size_t prefixEnd = BlockOffset(stream, blocks, b0);
        const std::size_t suffixBegin = keptAfter < count ? BlockOffset(stream, blocks, b1 + 1) : stream.size;
        auto setOffset = [&](std::uint32_t block, std::size_t offset) {
            if (block > 0)
                PutU32(out.data() + start + 4 * (block - 1), static_cast<std::uint32_t>(offset));
        };
        for (std::uint32_t b = 0; b < b0; ++b)
            setOffset(b, table + BlockOffset(stream, blocks, b) - before);
        out.insert(out.end(), stream.data + before, stream.data + prefixEnd);
        for (std::uint32_t b = 0; b < betweenBlocks; ++b)
            setOffset(b0 + b, out.size() - start + (b == 0 ? 0 : GetU32(between.data() + 4 * (b - 1)) - betweenTable));
        out.insert(out.end(), between.begin() + static_cast<std::ptrdiff_t>(betweenTable), between.end());
        const std::size_t suffixAt = out.size() - start;
        for (std::uint32_t b = 0; b < afterBlocks; ++b)
            setOffset(b0 + betweenBlocks + b, suffixAt + BlockOffset(stream, blocks, b1 + 1 + b) - suffixBegin);
        out.insert(out.end(), stream.data + suffixBegin, stream.data + (keptAfter < count ? stream.size : suffixBegin));
        return true;
    }

    struct CRange {
        std::vector<unsigned char> bytes;
        std::vector<std::size_t> ends; ///< per name, the end of its stream in bytes (unchanged ones: none)
        std::vector<char> attributed;
    };

    void EncodeStreams()
    {
        std::uint64_t total = 0;
        for (const CNameSource& name : m_names)
            total += Unchanged(name) ? 0 : Count(name);
        const std::uint64_t perRange = std::max<std::uint64_t>(4096, total / (8 * m_threads) + 1);
        m_bounds = {0};
        for (std::uint64_t acc = 0, r = 0; r < m_names.size(); ++r) {
            acc += Unchanged(m_names[r]) ? 1 : Count(m_names[r]);
            if (acc >= perRange && r + 1 < m_names.size()) {
                m_bounds.push_back(static_cast<std::uint32_t>(r + 1));
                acc = 0;
            }
        }
        m_bounds.push_back(static_cast<std::uint32_t>(m_names.size()));
        m_ranges.assign(m_bounds.size() - 1, {});
        ParallelFor(m_ranges.size(), m_threads, [&](std::size_t p) {
            CRange& range = m_ranges[p];
            std::vector<CRefEntry> fromOld, fromScans, merged;
            for (std::uint32_t r = m_bounds[p]; r < m_bounds[p + 1]; ++r) {
                const CNameSource& name = m_names[r];
                if (Unchanged(name)) {
                    range.ends.push_back(range.bytes.size());
                    range.attributed.push_back(0);
                    continue;
                }
                if (SameNumbering() && name.old != NO_POSITION
                    && EncodeAroundTheChange(name, range.bytes, fromOld, fromScans)) {
                    range.ends.push_back(range.bytes.size());
                    range.attributed.push_back(m_old.GetRefBytes(name.old).attributes);
                    continue;
                }
                fromOld.clear();
                fromScans.clear();
                if (name.old != NO_POSITION)
                    Renumber(m_old, name.old, m_oldToNew, m_oldNamePos, fromOld);
                if (name.scan != NO_POSITION)
                    Renumber(m_scans, name.scan, m_scanToNew, m_scanNamePos, fromScans);
                // A file's references all come from one side: merging by file
                // keeps each file's own order.
                merged.resize(fromOld.size() + fromScans.size());
                std::merge(fromOld.begin(), fromOld.end(), fromScans.begin(), fromScans.end(), merged.begin(),
                           [](const CRefEntry& a, const CRefEntry& b) { return a.file < b.file; });
                const bool attributed = std::any_of(merged.begin(), merged.end(), [](const CRefEntry& ref) {
                    return ref.kind != REF_USE || ref.defKind != 0 || ref.scope != NO_POSITION;
                });
                EncodeRefs(merged.data(), merged.size(), attributed, range.bytes);
                range.ends.push_back(range.bytes.size());
                range.attributed.push_back(attributed);
            }
        });
    }

    void Write(CLargeWriter& writer)
    {
        std::vector<std::string_view> paths;
        paths.reserve(m_files.size());
        std::size_t lineStarts = 0, pathBytes = 0, textBytes = 0, refBytes = 0;
        for (const CMergedFile& f : m_files) {
            const CLargeDatabase& from = f.scanned ? m_scans : m_old;
            paths.push_back(from.GetFilePath(f.index));
            pathBytes += paths.back().size();
            lineStarts += from.GetLineStartCount(f.index);
        }
        for (const CNameSource& name : m_names)
            textBytes += (name.old != NO_POSITION ? m_old.GetNameAt(name.old) : m_scans.GetNameAt(name.scan)).size();
        for (const CRange& range : m_ranges)
            refBytes += range.bytes.size();
        writer.Reserve(m_files.size(), lineStarts, pathBytes, m_names.size(), textBytes, refBytes);

        std::vector<std::uint32_t> starts;
        for (std::uint32_t p = 0; p < m_files.size(); ++p) {
            const CLargeDatabase& from = m_files[p].scanned ? m_scans : m_old;
            const std::uint32_t f = m_files[p].index;
            std::vector<unsigned char> lines;
            if (from.IsCurrentVersion()) {
                const auto [stream, size] = from.GetLineStream(f);
                lines.assign(stream, stream + size);
            } else {
                starts.resize(from.GetLineStartCount(f));
                for (std::uint32_t i = 0; i < starts.size(); ++i)
                    starts[i] = from.GetLineStart(f, i);
                EncodeLineStarts(starts.data(), starts.size(), lines);
            }
            writer.AddEncodedFile(paths[p], from.GetFileSize(f), from.GetFileTime(f), from.GetLineStartCount(f),
                                  std::move(lines));
        }
        WriteIncludes(writer, paths);
        for (std::size_t p = 0; p < m_ranges.size(); ++p) {
            std::size_t begin = 0;
            for (std::uint32_t r = m_bounds[p]; r < m_bounds[p + 1]; ++r) {
                const CNameSource& name = m_names[r];
                const std::size_t end = m_ranges[p].ends[r - m_bounds[p]];
                if (Unchanged(name)) {
                    const CLargeDatabase::CRefBytes stream = m_old.GetRefBytes(name.old);
                    writer.AddBorrowedName(m_old.GetNameAt(name.old), m_old.GetNameRefCount(name.old),
                                           stream.attributes, stream.data, stream.size);
                } else {
                    writer.AddEncodedName(name.old != NO_POSITION ? m_old.GetNameAt(name.old)
                                                                  : m_scans.GetNameAt(name.scan),
                                          Count(name), m_ranges[p].attributed[r - m_bounds[p]] != 0,
                                          m_ranges[p].bytes.data() + begin, end - begin);
                }
                begin = end;
            }
            std::vector<unsigned char>().swap(m_ranges[p].bytes);
        }
    }

    /// Each file's include directives, from where the file comes, resolved
    /// against the merged files (the old resolution holds while every file
    /// keeps its position and path).
    void WriteIncludes(CLargeWriter& writer, const std::vector<std::string_view>& paths)
    {
        const CIncludeResolver resolver(paths);
        const std::vector<std::uint32_t> oldFirst = FirstIncludes(m_old);
        const std::vector<std::uint32_t> scanFirst = FirstIncludes(m_scans);
        for (std::uint32_t p = 0; p < m_files.size(); ++p) {
            const CLargeDatabase& from = m_files[p].scanned ? m_scans : m_old;
            const std::vector<std::uint32_t>& first = m_files[p].scanned ? scanFirst : oldFirst;
            const std::uint32_t f = m_files[p].index;
            for (std::uint32_t k = first[f]; k < first[f + 1]; ++k) {
                const CLargeDatabase::CInclude inc = from.GetInclude(k);
                const bool keep = m_sameFiles && !m_files[p].scanned;
                writer.AddInclude(p, inc.line, inc.name, keep ? inc.resolved : resolver.Resolve(inc.name));
            }
        }
    }

    const CLargeDatabase& m_old;
    const CLargeDatabase& m_scans;
    const std::vector<CMergedFile>& m_files;
    const unsigned m_threads;
    std::vector<std::uint32_t> m_oldToNew, m_scanToNew; ///< file positions; NO_POSITION: dropped
    std::vector<std::uint32_t> m_droppedBefore;         ///< dropped old files before each
    bool m_sameFiles = false;                           ///< every kept old file keeps its position
    std::vector<std::uint32_t> m_dropped;               ///< per old name, references in dropped files
    std::vector<CNameSource> m_names;
    std::vector<std::uint32_t> m_oldNamePos, m_scanNamePos;
    bool m_sameNames = false; ///< the merged names are the old ones
    std::vector<std::uint32_t> m_bounds;
    std::vector<CRange> m_ranges;
};

} // namespace

std::vector<std::uint32_t> CountReferencesIn(const CLargeDatabase& db, const std::vector<char>& files, unsigned threads)
{
    const std::uint32_t nFiles = static_cast<std::uint32_t>(files.size());
    std::vector<std::uint32_t> markedBefore(nFiles + 1, 0);
    for (std::uint32_t f = 0; f < nFiles; ++f)
        markedBefore[f + 1] = markedBefore[f] + (files[f] != 0);
    auto anyMarked = [&](std::uint32_t lo, std::uint32_t hi) {
        hi = std::min<std::uint32_t>(hi, nFiles - 1);
        return lo <= hi && markedBefore[hi + 1] != markedBefore[lo];
    };
    const std::uint32_t nNames = db.GetNameCount();
    std::vector<std::uint32_t> counts(nNames, 0);
    if (markedBefore.back() == 0)
        return counts;
    std::uint32_t lastMarked = 0;
    for (std::uint32_t f = 0; f < nFiles; ++f)
        if (files[f])
            lastMarked = f;
    // Only the blocks whose files reach a marked one are decoded: a name's
    // blocks are in file order, so block b holds files from its first
    // reference's to the next block's first; none past the last marked file.
    ParallelFor((nNames + 4095) / 4096, std::max(1u, threads), [&](std::size_t chunk) {
        std::vector<CRefEntry> block(REF_BLOCK);
        const std::uint32_t end = static_cast<std::uint32_t>(std::min<std::size_t>(nNames, (chunk + 1) * 4096));
        for (std::uint32_t i = static_cast<std::uint32_t>(chunk * 4096); i < end; ++i) {
            const std::uint32_t count = db.GetNameRefCount(i);
            const std::uint32_t blocks = (count + REF_BLOCK - 1) / REF_BLOCK;
            std::uint32_t first = blocks ? BlockFirstFile(db, i, 0) : 0;
            for (std::uint32_t b = 0; b < blocks && first <= lastMarked; ++b) {
                const std::uint32_t next = b + 1 < blocks ? BlockFirstFile(db, i, b + 1) : NO_POSITION;
                if (anyMarked(next < first ? 0 : first, next)) {
                    const std::uint32_t n = std::min(REF_BLOCK, count - b * REF_BLOCK);
                    db.GetRefs(i, b * REF_BLOCK, n, block.data());
                    for (std::uint32_t k = 0; k < n; ++k)
                        counts[i] += block[k].file < nFiles && files[block[k].file];
                }
                first = next;
            }
        }
    });
    return counts;
}

std::vector<std::uint32_t> FirstIncludes(const CLargeDatabase& db)
{
    std::vector<std::uint32_t> first(db.GetSourceFileCount() + 1, 0);
    for (std::uint32_t k = 0; k < db.GetIncludeCount(); ++k)
        ++first[db.GetInclude(k).file + 1];
    for (std::uint32_t f = 0; f < db.GetSourceFileCount(); ++f)
        first[f + 1] += first[f];
    return first;
}

void MergeLargeDatabases(const CLargeDatabase& old, const CLargeDatabase& scans, const std::vector<CMergedFile>& files,
                         CLargeWriter& writer, unsigned threads)
{
    CMerge(old, scans, files, threads).Into(writer);
}
