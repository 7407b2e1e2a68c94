#include "store/LargeStreamMerge.h"

#include "platform/core/ParallelFor.h"
#include "store/CIncludeResolver.h"
#include "store/CLargeDatabase.h"
#include "store/CLargeStreamWriter.h"
#include "store/LargeFormat.h"
#include "store/LargeMerge.h"

#include <algorithm>
#include <cerrno>
#include <queue>
#include <string_view>
#include <utility>

using namespace large_format;

namespace {

/// Merged names written at a time: their references are encoded on every
/// thread, then written in order. Small enough that a batch's bytes are a
/// few megabytes, large enough to keep the threads busy.
constexpr std::uint32_t BATCH_NAMES = 1u << 16;

/// One name of one part: part of a merged name.
struct CSource {
    std::uint32_t part;
    std::uint32_t index;
};

bool IsMarked(const CRefEntry& ref)
{
    return ref.kind != REF_USE || ref.defKind != 0 || ref.scope != NO_POSITION;
}

class CPartMerge {
public:
    CPartMerge(const std::vector<const CLargeDatabase*>& parts, const std::vector<CFileInPart>& files,
               const CSourceInputs& sources, int fd, unsigned threads, std::stop_token stop)
        : m_parts(parts), m_files(files), m_sources(sources), m_out(fd), m_threads(std::max(1u, threads)),
          m_stop(std::move(stop))
    {
    }

    bool Into(std::string& error)
    {
        ReleaseParts(); // what checking them at open read
        MapFiles();
        CountKept();
        ReleaseParts();
        MapNames();
        ReleaseParts();
        if (Stopped(error))
            return false;
        m_out.Expect(SECTION_NAMES, NAME_RECORD_SIZE * std::uint64_t{m_nNames});
        m_out.Expect(SECTION_TEXTS, m_textBytes);
        WriteFiles();
        ReleaseParts();
        if (!WriteNames(error) || Stopped(error))
            return false;
        m_out.Close(SECTION_REFS);
        WriteIncludes();
        m_out.Append(SECTION_SOURCES, EncodeSources(m_sources));
        return m_out.Finish(error);
    }

private:
    /// Whether stop was requested: then error says so (ECANCELED).
    bool Stopped(std::string& error) const
    {
        if (!m_stop.stop_requested())
            return false;
        error = "cancelled";
        errno = ECANCELED;
        return true;
    }
    /// The parts' pages go back to the system: the merge reads each byte of
    /// a part about once, and the file stays in the page cache.
    void ReleaseParts()
    {
        for (const CLargeDatabase* part : m_parts)
            part->ReleasePages();
        m_touched.assign(m_parts.size(), 0);
    }
    /// The same for the parts read since (of many runs, a batch of names
    /// reads few).
    void ReleaseTouched()
    {
        for (std::uint32_t p = 0; p < m_parts.size(); ++p)
            if (m_touched[p])
                m_parts[p]->ReleasePages();
        m_touched.assign(m_parts.size(), 0);
    }

    /// Where each part's files land (NO_POSITION: left out).
    void MapFiles()
    {
        m_fileMap.resize(m_parts.size());
        for (std::uint32_t p = 0; p < m_parts.size(); ++p)
            m_fileMap[p].assign(m_parts[p]->GetSourceFileCount(), NO_POSITION);
        for (std::uint32_t f = 0; f < m_files.size(); ++f)
            m_fileMap[m_files[f].part][m_files[f].index] = f;
        m_drops.resize(m_parts.size());
        for (std::uint32_t p = 0; p < m_parts.size(); ++p)
            m_drops[p] = std::count(m_fileMap[p].begin(), m_fileMap[p].end(), NO_POSITION) > 0;
    }

    /// Each name's references kept, in the parts that leave files out (the
    /// others keep them all): a name none of whose references is kept is
    /// not in the merged database.
    void CountKept()
    {
        m_kept.resize(m_parts.size());
        for (std::uint32_t p = 0; p < m_parts.size(); ++p) {
            if (!m_drops[p])
                continue;
            const CLargeDatabase& part = *m_parts[p];
            m_kept[p].assign(part.GetNameCount(), 0);
            ParallelFor((part.GetNameCount() + 4095) / 4096, m_threads, [&](std::size_t chunk) {
                std::vector<CRefEntry> refs;
                const std::uint32_t end = static_cast<std::uint32_t>(std::min<std::size_t>(part.GetNameCount(), (chunk + 1) * 4096));
                for (std::uint32_t i = static_cast<std::uint32_t>(chunk * 4096); i < end; ++i) {
                    refs.resize(part.GetNameRefCount(i));
                    part.GetRefs(i, 0, static_cast<std::uint32_t>(refs.size()), refs.data());
                    m_kept[p][i] = static_cast<std::uint32_t>(std::count_if(refs.begin(), refs.end(), [&](const CRefEntry& ref) {
                        return ref.file < m_fileMap[p].size() && m_fileMap[p][ref.file] != NO_POSITION;
                    }));
                }
            });
        }
    }

    std::uint32_t Kept(std::uint32_t part, std::uint32_t i) const
    {
        return m_drops[part] ? m_kept[part][i] : m_parts[part]->GetNameRefCount(i);
    }

    /// The merged names in byte order (a k-way merge of the parts' names
    /// that keep a reference): where each part's names land, their number
    /// and their texts' bytes.
    void MapNames()
    {
        struct CHead {
            std::string_view name;
            std::uint32_t part;
        };
        auto after = [](const CHead& a, const CHead& b) { return a.name != b.name ? a.name > b.name : a.part > b.part; };
        std::priority_queue<CHead, std::vector<CHead>, decltype(after)> heads(after);
        m_partNames.resize(m_parts.size());
        std::vector<std::uint32_t> next(m_parts.size(), 0);
        auto advance = [&](std::uint32_t p) { // to the part's next name that keeps a reference
            while (next[p] < m_partNames[p].size() && Kept(p, next[p]) == 0)
                ++next[p];
            if (next[p] < m_partNames[p].size())
                heads.push({m_parts[p]->GetNameAt(next[p]), p});
        };
        for (std::uint32_t p = 0; p < m_parts.size(); ++p) {
            m_partNames[p].assign(m_parts[p]->GetNameCount(), NO_POSITION);
            advance(p);
        }
        std::string_view last;
        while (!heads.empty()) {
            const CHead head = heads.top();
            heads.pop();
            if (m_nNames == 0 || head.name != last) {
                m_textBytes += head.name.size() + 1;
                last = head.name;
                if (++m_nNames % BATCH_NAMES == 0)
                    ReleaseTouched();
            }
            m_touched[head.part] = 1;
            m_partNames[head.part][next[head.part]++] = m_nNames - 1;
            advance(head.part);
        }
    }

    /// Files, their paths and line starts, each from its part.
    void WriteFiles()
    {
        std::uint64_t pathBytes = 0, lineBytes = 0;
        std::vector<unsigned char> lines;
        for (const CFileInPart& f : m_files) {
            pathBytes += m_parts[f.part]->GetFilePath(f.index).size() + 1;
            lineBytes += LineStream(f, lines).second;
        }
        m_out.Expect(SECTION_FILES, FILE_RECORD_SIZE * std::uint64_t{m_files.size()});
        m_out.Expect(SECTION_PATHS, pathBytes);
        m_out.Expect(SECTION_LINES, lineBytes);
        m_paths.reserve(m_files.size());
        unsigned char record[FILE_RECORD_SIZE];
        for (const CFileInPart& f : m_files) {
            const CLargeDatabase& part = *m_parts[f.part];
            const std::string_view path = part.GetFilePath(f.index);
            const auto [stream, size] = LineStream(f, lines);
            PutU64(record, m_out.Size(SECTION_PATHS));
            PutU32(record + 8, static_cast<std::uint32_t>(path.size()));
            PutU32(record + 12, part.GetLineStartCount(f.index));
            PutU64(record + 16, m_out.Size(SECTION_LINES));
            PutU64(record + 24, part.GetFileSize(f.index));
            PutU64(record + 32, static_cast<std::uint64_t>(part.GetFileTime(f.index)));
            m_out.Append(SECTION_FILES, record, sizeof record);
            // A path's text is followed by a 0x00 in the part, as here.
            m_out.Append(SECTION_PATHS, reinterpret_cast<const unsigned char*>(path.data()), path.size() + 1);
            m_out.Append(SECTION_LINES, stream, size);
            m_paths.push_back(path);
        }
    }

    /// A file's line starts as written now: the part's own bytes, or (an
    /// older version's) encoded again into scratch.
    std::pair<const unsigned char*, std::size_t> LineStream(const CFileInPart& f, std::vector<unsigned char>& scratch) const
    {
        const CLargeDatabase& part = *m_parts[f.part];
        if (part.IsCurrentVersion())
            return part.GetLineStream(f.index);
        std::vector<std::uint32_t> starts(part.GetLineStartCount(f.index));
        for (std::uint32_t i = 0; i < starts.size(); ++i)
            starts[i] = part.GetLineStart(f.index, i);
        scratch.clear();
        EncodeLineStarts(starts.data(), starts.size(), scratch);
        return {scratch.data(), scratch.size()};
    }

    /// A batch of merged names: each one's sources, in part order.
    struct CBatch {
        std::vector<std::uint32_t> begins;     ///< per name, its first source; one past the last at the end
        std::vector<CSource> sources;
        std::vector<std::uint64_t> refsBefore; ///< per name, the batch's references before it
    };

    /// The batch of merged names from first on; next holds each part's
    /// first name not taken yet.
    void NextBatch(std::uint32_t first, std::vector<std::uint32_t>& next, CBatch& batch)
    {
        const std::uint32_t end = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_nNames, std::uint64_t{first} + BATCH_NAMES));
        const std::uint32_t n = end - first;
        batch.begins.assign(n + 1, 0);
        // Counted, then placed: a name's sources stay in part order. A
        // part's names left out (NO_POSITION) are passed over.
        std::vector<std::uint32_t> ends(m_parts.size());
        for (std::uint32_t p = 0; p < m_parts.size(); ++p) {
            const std::vector<std::uint32_t>& names = m_partNames[p];
            for (ends[p] = next[p]; ends[p] < names.size() && (names[ends[p]] == NO_POSITION || names[ends[p]] < end); ++ends[p])
                if (names[ends[p]] != NO_POSITION)
                    ++batch.begins[names[ends[p]] - first + 1];
        }
        for (std::uint32_t k = 0; k < n; ++k)
            batch.begins[k + 1] += batch.begins[k];
        batch.sources.resize(batch.begins[n]);
        std::vector<std::uint32_t> at(batch.begins.begin(), batch.begins.end() - 1);
        for (std::uint32_t p = 0; p < m_parts.size(); ++p)
            for (; next[p] < ends[p]; ++next[p])
                if (m_partNames[p][next[p]] != NO_POSITION)
                    batch.sources[at[m_partNames[p][next[p]] - first]++] = {p, next[p]};
        for (const CSource& source : batch.sources)
            m_touched[source.part] = 1;
        batch.refsBefore.assign(n + 1, 0);
        for (std::uint32_t k = 0; k < n; ++k) {
            std::uint64_t count = 0;
            for (std::uint32_t s = batch.begins[k]; s < batch.begins[k + 1]; ++s)
                count += Kept(batch.sources[s].part, batch.sources[s].index);
            batch.refsBefore[k + 1] = batch.refsBefore[k] + count;
        }
    }

    /// A part of a batch encoded on one thread.
    struct CEncoded {
        std::vector<unsigned char> bytes;
        std::vector<std::size_t> ends; ///< per name, the end of its stream in bytes
        std::vector<std::uint32_t> counts;
        std::vector<char> attributed;
    };

    /// Merged name k of batch: its parts' references of the files kept, in
    /// the merged numbering and in file order.
    void Encode(const CBatch& batch, std::uint32_t k, std::vector<CRefEntry>& refs, CEncoded& out) const
    {
        refs.clear();
        for (std::uint32_t s = batch.begins[k]; s < batch.begins[k + 1]; ++s) {
            const CSource source = batch.sources[s];
            const CLargeDatabase& part = *m_parts[source.part];
            const std::vector<std::uint32_t>& files = m_fileMap[source.part];
            const std::vector<std::uint32_t>& names = m_partNames[source.part];
            const std::size_t at = refs.size();
            const std::uint32_t count = part.GetNameRefCount(source.index);
            refs.resize(at + count);
            part.GetRefs(source.index, 0, count, refs.data() + at);
            std::size_t kept = at;
            for (std::size_t j = at; j < refs.size(); ++j) {
                CRefEntry ref = refs[j];
                if (ref.file >= files.size() || files[ref.file] == NO_POSITION)
                    continue;
                ref.file = files[ref.file];
                if (ref.scope != NO_POSITION)
                    ref.scope = ref.scope < names.size() ? names[ref.scope] : NO_POSITION;
                refs[kept++] = ref;
            }
            refs.resize(kept);
        }
        // A file's references all come from one part, in line order: a
        // stable sort by file puts the parts' together (runs are in order).
        auto byFile = [](const CRefEntry& a, const CRefEntry& b) { return a.file < b.file; };
        if (!std::is_sorted(refs.begin(), refs.end(), byFile))
            std::stable_sort(refs.begin(), refs.end(), byFile);
        const bool attributed = std::any_of(refs.begin(), refs.end(), IsMarked);
        EncodeRefs(refs.data(), refs.size(), attributed, out.bytes);
        out.ends.push_back(out.bytes.size());
        out.counts.push_back(static_cast<std::uint32_t>(refs.size()));
        out.attributed.push_back(attributed);
    }

    /// The names, their texts and their reference streams, batch by batch.
    bool WriteNames(std::string& error)
    {
        std::vector<std::uint32_t> next(m_parts.size(), 0);
        CBatch batch;
        std::vector<CEncoded> encoded;
        for (std::uint32_t first = 0; first < m_nNames && !m_out.Failed();
             first += static_cast<std::uint32_t>(batch.begins.size() - 1)) {
            if (Stopped(error))
                return false;
            NextBatch(first, next, batch);
            const std::uint32_t n = static_cast<std::uint32_t>(batch.begins.size() - 1);
            for (std::uint32_t k = 0; k < n; ++k) {
                if (batch.refsBefore[k + 1] - batch.refsBefore[k] > 0x7FFFFFFFu) {
                    error = "a name has more references than a large database holds (2^31)";
                    errno = EFBIG;
                    return false;
                }
            }
            // Pieces of about equal references, several a thread.
            const std::size_t pieces = std::min<std::size_t>(n, 4 * m_threads);
            std::vector<std::uint32_t> bounds = {0};
            for (std::size_t p = 1; p < pieces; ++p) {
                const std::uint64_t target = batch.refsBefore[n] * p / pieces;
                const auto it = std::lower_bound(batch.refsBefore.begin(), batch.refsBefore.end(), target);
                bounds.push_back(std::max(bounds.back(), static_cast<std::uint32_t>(it - batch.refsBefore.begin())));
            }
            bounds.push_back(n);
            encoded.assign(bounds.size() - 1, {});
            ParallelFor(encoded.size(), m_threads, [&](std::size_t p) {
                std::vector<CRefEntry> refs;
                for (std::uint32_t k = bounds[p]; k < bounds[p + 1]; ++k)
                    Encode(batch, k, refs, encoded[p]);
            });
            for (std::size_t p = 0; p < encoded.size(); ++p)
                WritePiece(batch, bounds[p], encoded[p]);
            ReleaseTouched();
        }
        return true;
    }

    void WritePiece(const CBatch& batch, std::uint32_t from, const CEncoded& piece)
    {
        std::size_t begin = 0;
        unsigned char record[NAME_RECORD_SIZE];
        for (std::size_t j = 0; j < piece.ends.size(); ++j) {
            const CSource source = batch.sources[batch.begins[from + j]];
            const std::string_view name = m_parts[source.part]->GetNameAt(source.index);
            PutNameRecord(record, m_out.Size(SECTION_TEXTS), m_out.Size(SECTION_REFS), piece.counts[j], name.size(),
                          piece.attributed[j] != 0);
            m_out.Append(SECTION_NAMES, record, sizeof record);
            // A name's text is followed by a 0x00 in the part, as here.
            m_out.Append(SECTION_TEXTS, reinterpret_cast<const unsigned char*>(name.data()), name.size() + 1);
            m_out.Append(SECTION_REFS, piece.bytes.data() + begin, piece.ends[j] - begin);
            begin = piece.ends[j];
        }
    }

    /// The include directives, file by file from its part, resolved against
    /// all the files.
    void WriteIncludes()
    {
        std::vector<std::vector<std::uint32_t>> first;
        for (const CLargeDatabase* part : m_parts)
            first.push_back(FirstIncludes(*part));
        std::uint64_t includes = 0, textBytes = 0;
        for (const CFileInPart& f : m_files) {
            for (std::uint32_t k = first[f.part][f.index]; k < first[f.part][f.index + 1]; ++k)
                textBytes += m_parts[f.part]->GetInclude(k).name.size() + 1;
            includes += first[f.part][f.index + 1] - first[f.part][f.index];
        }
        m_out.Expect(SECTION_INCLUDES, INCLUDE_RECORD_SIZE * includes);
        m_out.Expect(SECTION_INCLUDE_TEXTS, textBytes);
        const CIncludeResolver resolver(m_paths);
        unsigned char record[INCLUDE_RECORD_SIZE];
        for (std::uint32_t f = 0; f < m_files.size(); ++f) {
            const CLargeDatabase& part = *m_parts[m_files[f].part];
            const std::vector<std::uint32_t>& firsts = first[m_files[f].part];
            for (std::uint32_t k = firsts[m_files[f].index]; k < firsts[m_files[f].index + 1]; ++k) {
                const CLargeDatabase::CInclude inc = part.GetInclude(k);
                PutU32(record, f);
                PutU32(record + 4, inc.line);
                PutU32(record + 8, static_cast<std::uint32_t>(m_out.Size(SECTION_INCLUDE_TEXTS)));
                PutU32(record + 12, static_cast<std::uint32_t>(inc.name.size()));
                PutU32(record + 16, resolver.Resolve(inc.name));
                m_out.Append(SECTION_INCLUDES, record, sizeof record);
                m_out.Append(SECTION_INCLUDE_TEXTS, reinterpret_cast<const unsigned char*>(inc.name.data()),
                             inc.name.size() + 1);
            }
        }
    }

    const std::vector<const CLargeDatabase*>& m_parts;
    const std::vector<CFileInPart>& m_files;
    const CSourceInputs& m_sources;
    CLargeStreamWriter m_out;
    const unsigned m_threads;
    const std::stop_token m_stop;
    std::vector<std::vector<std::uint32_t>> m_fileMap;   ///< per part, each file's merged position or NO_POSITION
    std::vector<char> m_drops;                           ///< per part, whether it leaves a file out
    std::vector<std::vector<std::uint32_t>> m_kept;      ///< per part that drops files, each name's references kept
    std::vector<std::vector<std::uint32_t>> m_partNames; ///< per part, each name's merged position or NO_POSITION
    std::uint32_t m_nNames = 0;
    std::uint64_t m_textBytes = 0;
    std::vector<std::string_view> m_paths; ///< every file's, for resolving includes
    std::vector<char> m_touched;           ///< per part, whether it was read since its pages were released
};

} // namespace

bool WriteMergedParts(const std::vector<const CLargeDatabase*>& parts, const std::vector<CFileInPart>& files,
                      const CSourceInputs& sources, int fd, unsigned threads, std::string& error,
                      std::stop_token stop)
{
    return CPartMerge(parts, files, sources, fd, threads, std::move(stop)).Into(error);
}

bool WriteMergedRuns(const std::vector<const CLargeDatabase*>& runs, const CSourceInputs& sources, int fd,
                     unsigned threads, std::string& error)
{
    std::vector<CFileInPart> files;
    for (std::uint32_t r = 0; r < runs.size(); ++r)
        for (std::uint32_t f = 0; f < runs[r]->GetSourceFileCount(); ++f)
            files.push_back({r, f});
    return WriteMergedParts(runs, files, sources, fd, threads, error);
}
