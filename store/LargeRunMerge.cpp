#include "store/LargeRunMerge.h"

#include "platform/core/ParallelFor.h"
#include "store/CIncludeResolver.h"
#include "store/CLargeDatabase.h"
#include "store/CLargeStreamWriter.h"
#include "store/LargeFormat.h"

#include <algorithm>
#include <cerrno>
#include <queue>
#include <string_view>

using namespace large_format;

namespace {

/// Merged names written at a time: their references are encoded on every
/// thread, then written in order. Small enough that a batch's bytes are a
/// few megabytes, large enough to keep the threads busy.
constexpr std::uint32_t BATCH_NAMES = 1u << 16;

/// One name of one run: part of a merged name.
struct CSource {
    std::uint32_t run;
    std::uint32_t index;
};

class CRunMerge {
public:
    CRunMerge(const std::vector<const CLargeDatabase*>& runs, const CSourceInputs& sources, int fd, unsigned threads)
        : m_runs(runs), m_sources(sources), m_out(fd), m_threads(std::max(1u, threads))
    {
    }

    bool Into(std::string& error)
    {
        MapNames();
        ReleaseRuns();
        m_out.Expect(SECTION_NAMES, NAME_RECORD_SIZE * std::uint64_t{m_nNames});
        m_out.Expect(SECTION_TEXTS, m_textBytes);
        WriteFiles();
        ReleaseRuns();
        if (!WriteNames(error))
            return false;
        m_out.Close(SECTION_REFS);
        WriteIncludes();
        m_out.Append(SECTION_SOURCES, EncodeSources(m_sources));
        return m_out.Finish(error);
    }

private:
    /// The runs' pages go back to the system: the merge reads each byte of
    /// a run about once, and the file stays in the page cache.
    void ReleaseRuns() const
    {
        for (const CLargeDatabase* run : m_runs)
            run->ReleasePages();
    }

    /// The merged names in byte order (a k-way merge of the runs' names):
    /// where each run's names land, their number and their texts' bytes.
    void MapNames()
    {
        struct CHead {
            std::string_view name;
            std::uint32_t run;
        };
        auto after = [](const CHead& a, const CHead& b) { return a.name != b.name ? a.name > b.name : a.run > b.run; };
        std::priority_queue<CHead, std::vector<CHead>, decltype(after)> heads(after);
        m_runNames.resize(m_runs.size());
        std::vector<std::uint32_t> next(m_runs.size(), 0);
        for (std::uint32_t r = 0; r < m_runs.size(); ++r) {
            m_runNames[r].resize(m_runs[r]->GetNameCount());
            if (!m_runNames[r].empty())
                heads.push({m_runs[r]->GetNameAt(0), r});
        }
        std::string_view last;
        while (!heads.empty()) {
            const CHead head = heads.top();
            heads.pop();
            if (m_nNames == 0 || head.name != last) {
                m_textBytes += head.name.size() + 1;
                last = head.name;
                if (++m_nNames % BATCH_NAMES == 0)
                    ReleaseRuns();
            }
            m_runNames[head.run][next[head.run]] = m_nNames - 1;
            if (++next[head.run] < m_runNames[head.run].size())
                heads.push({m_runs[head.run]->GetNameAt(next[head.run]), head.run});
        }
    }

    /// Files, their paths and line starts: the runs' one after another.
    void WriteFiles()
    {
        std::uint64_t files = 0, pathBytes = 0, lineBytes = 0;
        for (const CLargeDatabase* run : m_runs) {
            m_fileBase.push_back(static_cast<std::uint32_t>(files));
            for (std::uint32_t f = 0; f < run->GetSourceFileCount(); ++f) {
                pathBytes += run->GetFilePath(f).size() + 1;
                lineBytes += run->GetLineStream(f).second;
            }
            files += run->GetSourceFileCount();
        }
        m_out.Expect(SECTION_FILES, FILE_RECORD_SIZE * files);
        m_out.Expect(SECTION_PATHS, pathBytes);
        m_out.Expect(SECTION_LINES, lineBytes);
        m_paths.reserve(files);
        unsigned char record[FILE_RECORD_SIZE];
        for (const CLargeDatabase* run : m_runs) {
            for (std::uint32_t f = 0; f < run->GetSourceFileCount(); ++f) {
                const std::string_view path = run->GetFilePath(f);
                const auto [lines, lineSize] = run->GetLineStream(f);
                PutU64(record, m_out.Size(SECTION_PATHS));
                PutU32(record + 8, static_cast<std::uint32_t>(path.size()));
                PutU32(record + 12, run->GetLineStartCount(f));
                PutU64(record + 16, m_out.Size(SECTION_LINES));
                PutU64(record + 24, run->GetFileSize(f));
                PutU64(record + 32, static_cast<std::uint64_t>(run->GetFileTime(f)));
                m_out.Append(SECTION_FILES, record, sizeof record);
                // A path's text is followed by a 0x00 in the run, as here.
                m_out.Append(SECTION_PATHS, reinterpret_cast<const unsigned char*>(path.data()), path.size() + 1);
                m_out.Append(SECTION_LINES, lines, lineSize);
                m_paths.push_back(path);
            }
        }
    }

    /// A batch of merged names: each one's sources, in run order.
    struct CBatch {
        std::uint32_t first = 0;               ///< the first merged name
        std::vector<std::uint32_t> begins;     ///< per name, its first source; one past the last at the end
        std::vector<CSource> sources;
        std::vector<std::uint64_t> refsBefore; ///< per name, the batch's references before it
    };

    /// The next batch, from merged name first on; next holds each run's
    /// first name not taken yet.
    void NextBatch(std::uint32_t first, std::vector<std::uint32_t>& next, CBatch& batch) const
    {
        const std::uint32_t end = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_nNames, std::uint64_t{first} + BATCH_NAMES));
        const std::uint32_t n = end - first;
        batch.first = first;
        batch.begins.assign(n + 1, 0);
        // Counted, then placed: a name's sources stay in run order.
        std::vector<std::uint32_t> ends(m_runs.size());
        for (std::uint32_t r = 0; r < m_runs.size(); ++r) {
            ends[r] = next[r];
            while (ends[r] < m_runNames[r].size() && m_runNames[r][ends[r]] < end)
                ++batch.begins[m_runNames[r][ends[r]++] - first + 1];
        }
        for (std::uint32_t k = 0; k < n; ++k)
            batch.begins[k + 1] += batch.begins[k];
        batch.sources.resize(batch.begins[n]);
        std::vector<std::uint32_t> at(batch.begins.begin(), batch.begins.end() - 1);
        for (std::uint32_t r = 0; r < m_runs.size(); ++r)
            for (; next[r] < ends[r]; ++next[r])
                batch.sources[at[m_runNames[r][next[r]] - first]++] = {r, next[r]};
        batch.refsBefore.assign(n + 1, 0);
        for (std::uint32_t k = 0; k < n; ++k) {
            std::uint64_t count = 0;
            for (std::uint32_t s = batch.begins[k]; s < batch.begins[k + 1]; ++s)
                count += m_runs[batch.sources[s].run]->GetNameRefCount(batch.sources[s].index);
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

    /// Merged name k of batch: its runs' references one after another (the
    /// runs hold consecutive files), in the merged numbering.
    void Encode(const CBatch& batch, std::uint32_t k, std::vector<CRefEntry>& refs, CEncoded& out) const
    {
        refs.clear();
        for (std::uint32_t s = batch.begins[k]; s < batch.begins[k + 1]; ++s) {
            const CSource source = batch.sources[s];
            const CLargeDatabase& run = *m_runs[source.run];
            const std::vector<std::uint32_t>& names = m_runNames[source.run];
            const std::size_t at = refs.size();
            const std::uint32_t count = run.GetNameRefCount(source.index);
            refs.resize(at + count);
            run.GetRefs(source.index, 0, count, refs.data() + at);
            for (std::size_t j = at; j < refs.size(); ++j) {
                refs[j].file += m_fileBase[source.run];
                if (refs[j].scope != NO_POSITION)
                    refs[j].scope = refs[j].scope < names.size() ? names[refs[j].scope] : NO_POSITION;
            }
        }
        const bool attributed = std::any_of(refs.begin(), refs.end(), [](const CRefEntry& ref) {
            return ref.kind != REF_USE || ref.defKind != 0 || ref.scope != NO_POSITION;
        });
        EncodeRefs(refs.data(), refs.size(), attributed, out.bytes);
        out.ends.push_back(out.bytes.size());
        out.counts.push_back(static_cast<std::uint32_t>(refs.size()));
        out.attributed.push_back(attributed);
    }

    /// The names, their texts and their reference streams, batch by batch.
    bool WriteNames(std::string& error)
    {
        std::vector<std::uint32_t> next(m_runs.size(), 0);
        CBatch batch;
        std::vector<CEncoded> parts;
        for (std::uint32_t first = 0; first < m_nNames; first += static_cast<std::uint32_t>(batch.begins.size() - 1)) {
            NextBatch(first, next, batch);
            const std::uint32_t n = static_cast<std::uint32_t>(batch.begins.size() - 1);
            for (std::uint32_t k = 0; k < n; ++k) {
                if (batch.refsBefore[k + 1] - batch.refsBefore[k] > 0x7FFFFFFFu) {
                    error = "a name has more references than a large database holds (2^31)";
                    errno = EFBIG;
                    return false;
                }
            }
            // Parts of about equal references, several a thread.
            const std::size_t partCount = std::min<std::size_t>(n, 4 * m_threads);
            std::vector<std::uint32_t> bounds = {0};
            for (std::size_t p = 1; p < partCount; ++p) {
                const std::uint64_t target = batch.refsBefore[n] * p / partCount;
                const auto it = std::lower_bound(batch.refsBefore.begin(), batch.refsBefore.end(), target);
                bounds.push_back(std::max(bounds.back(), static_cast<std::uint32_t>(it - batch.refsBefore.begin())));
            }
            bounds.push_back(n);
            parts.assign(bounds.size() - 1, {});
            ParallelFor(parts.size(), m_threads, [&](std::size_t p) {
                std::vector<CRefEntry> refs;
                for (std::uint32_t k = bounds[p]; k < bounds[p + 1]; ++k)
                    Encode(batch, k, refs, parts[p]);
            });
            for (std::size_t p = 0; p < parts.size(); ++p)
                WritePart(batch, bounds[p], parts[p]);
            ReleaseRuns();
        }
        return true;
    }

    void WritePart(const CBatch& batch, std::uint32_t from, const CEncoded& part)
    {
        std::size_t begin = 0;
        unsigned char record[NAME_RECORD_SIZE];
        for (std::size_t j = 0; j < part.ends.size(); ++j) {
            const CSource source = batch.sources[batch.begins[from + j]];
            const std::string_view name = m_runs[source.run]->GetNameAt(source.index);
            PutNameRecord(record, m_out.Size(SECTION_TEXTS), m_out.Size(SECTION_REFS), part.counts[j], name.size(),
                          part.attributed[j] != 0);
            m_out.Append(SECTION_NAMES, record, sizeof record);
            // A name's text is followed by a 0x00 in the run, as here.
            m_out.Append(SECTION_TEXTS, reinterpret_cast<const unsigned char*>(name.data()), name.size() + 1);
            m_out.Append(SECTION_REFS, part.bytes.data() + begin, part.ends[j] - begin);
            begin = part.ends[j];
        }
    }

    /// The include directives, the runs' one after another, resolved
    /// against all the files.
    void WriteIncludes()
    {
        std::uint64_t includes = 0, textBytes = 0;
        for (const CLargeDatabase* run : m_runs) {
            includes += run->GetIncludeCount();
            for (std::uint32_t k = 0; k < run->GetIncludeCount(); ++k)
                textBytes += run->GetInclude(k).name.size() + 1;
        }
        m_out.Expect(SECTION_INCLUDES, INCLUDE_RECORD_SIZE * includes);
        m_out.Expect(SECTION_INCLUDE_TEXTS, textBytes);
        const CIncludeResolver resolver(m_paths);
        unsigned char record[INCLUDE_RECORD_SIZE];
        for (std::uint32_t r = 0; r < m_runs.size(); ++r) {
            for (std::uint32_t k = 0; k < m_runs[r]->GetIncludeCount(); ++k) {
                const CLargeDatabase::CInclude inc = m_runs[r]->GetInclude(k);
                PutU32(record, inc.file + m_fileBase[r]);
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

    const std::vector<const CLargeDatabase*>& m_runs;
    const CSourceInputs& m_sources;
    CLargeStreamWriter m_out;
    const unsigned m_threads;
    std::vector<std::vector<std::uint32_t>> m_runNames; ///< per run, each name's merged position
    std::uint32_t m_nNames = 0;
    std::uint64_t m_textBytes = 0;
    std::vector<std::uint32_t> m_fileBase; ///< per run, the merged position of its first file
    std::vector<std::string_view> m_paths; ///< every file's, for resolving includes
};

} // namespace

bool WriteMergedRuns(const std::vector<const CLargeDatabase*>& runs, const CSourceInputs& sources, int fd,
                     unsigned threads, std::string& error)
{
    return CRunMerge(runs, sources, fd, threads).Into(error);
}
