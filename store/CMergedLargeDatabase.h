// A large database's base and segments read as one database, merged on the
// fly: what a fresh index of the same files gives, answered without making
// it. The positions of the merged names are the base's, with the names that
// have no reference left taken out and the segments' new names put in: two
// small sorted tables (the names gone, the names come) map a position by
// binary search. A name no segment touches reads the base's references with
// their files and enclosing functions renumbered; a name a segment touches
// has its merged references made once, when first asked, and kept.
#pragma once

#include "store/CLargeReader.h"
#include "store/LargeParts.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CIncludeResolver;

class CMergedLargeDatabase final : public CLargeReader {
public:
    /// The view of parts (which it keeps). Reads the base's files and names,
    /// and each segment's references; null with error when the base is
    /// damaged there.
    static std::unique_ptr<CMergedLargeDatabase> Open(std::unique_ptr<CLargeParts> parts, unsigned threads,
                                                      std::string& error);
    ~CMergedLargeDatabase() override;

    std::uint32_t GetNameCount() const override { return m_nNames; }
    std::string_view GetNameAt(std::uint32_t i) const override;
    std::uint32_t GetNameRefCount(std::uint32_t i) const override;
    std::uint32_t LowerBound(std::string_view key) const override;
    CRefEntry GetRef(std::uint32_t i, std::uint32_t k) const override;
    void GetRefs(std::uint32_t i, std::uint32_t first, std::uint32_t count, CRefEntry* out) const override;

    std::uint32_t GetSourceFileCount() const override { return static_cast<std::uint32_t>(m_files.size()); }
    std::string_view GetFilePath(std::uint32_t f) const override;
    std::int64_t GetFileTime(std::uint32_t f) const override;
    std::uint64_t GetFileSize(std::uint32_t f) const override;
    std::uint32_t GetLineStartCount(std::uint32_t f) const override;
    std::uint32_t GetLineStart(std::uint32_t f, std::uint32_t i) const override;
    std::uint64_t GetContentStamp() const override { return m_nStamp; }

    bool Touch(unsigned parts, std::string& error) const override;
    bool CheckWhole(std::string& error) const override;
    std::uint32_t GetIncludeCount() const override;
    CInclude GetInclude(std::uint32_t k) const override;
    const CSourceInputs& GetSources() const override;
    const CDiskSnapshot& OnDisk() const override { return m_parts->ReadOnDisk(); }
    const CLargeDatabase* Whole(std::string& error) const override;
    std::shared_ptr<const CLargeDatabase> LendBase(const std::shared_ptr<const CLargeReader>&) const override
    {
        return m_base;
    }

private:
    /// A name of the merged database that a segment touches: a base name
    /// some of whose references went or came, or a name new in a segment.
    struct CTouched {
        std::uint32_t base = NO_POSITION; ///< its position in the base, if it is there
        std::string_view text;
        std::uint32_t count = 0;          ///< its merged references
        std::uint32_t firstSource = 0, sourceEnd = 0; ///< its run of m_sources
    };
    /// A touched name's references in a segment: segment part's name index.
    struct CSource {
        std::uint32_t part, index;
    };
    /// A touched name's merged references, made when first asked.
    struct CRefCache {
        std::once_flag made;
        std::vector<CRefEntry> refs;
    };
    /// Where a merged name comes from: the base's position b, or new name n.
    struct CNamePlace {
        bool isNew;
        std::uint32_t at;
    };

    CMergedLargeDatabase() = default;
    bool Build(unsigned threads, std::string& error);
    void MapFiles();
    std::vector<std::vector<std::uint32_t>> SurvivingCounts() const;
    bool BaseDropped(unsigned threads, std::vector<CDroppedRefs>& dropped, std::string& error) const;
    void GatherTouched(const std::vector<std::vector<std::uint32_t>>& surviving, const std::vector<CDroppedRefs>& dropped);
    void MapSegmentNames();

    /// How many of the base names gone lie before base position b.
    std::uint32_t GoneBefore(std::uint32_t b) const;
    /// The merged position of base name b (one that is kept).
    std::uint32_t MergedOfBase(std::uint32_t b) const;
    CNamePlace Place(std::uint32_t i) const;
    /// The touched base name b's entry in m_touched, or null.
    const CTouched* TouchedBase(std::uint32_t b) const;
    const std::vector<CRefEntry>& MergedRefs(const CTouched& name) const;
    CRefEntry FromBase(CRefEntry ref) const;
    void MakeIncludeIndex() const;

    std::unique_ptr<CLargeParts> m_parts;
    std::shared_ptr<const CLargeDatabase> m_base; ///< the parts' base, shared (see LendBase)
    std::vector<CLargeParts::CPartFile> m_files;      ///< where each merged file comes from
    std::vector<std::vector<std::uint32_t>> m_toMerged; ///< per part, each file's merged position or NO_POSITION
    std::vector<CTouched> m_touched;   ///< touched base names, by base position
    std::vector<CTouched> m_new;       ///< names new in the segments, in byte order
    std::vector<CSource> m_sources;
    std::unique_ptr<CRefCache[]> m_touchedRefs, m_newRefs;
    std::vector<std::uint32_t> m_gone;       ///< base positions of the names gone, increasing
    std::vector<std::uint32_t> m_goneShift;  ///< m_gone[j] - j: kept base names before each gone one
    std::vector<std::uint32_t> m_newAt;      ///< per new name, the base position it goes before
    std::vector<std::uint32_t> m_newMerged;  ///< per new name, its merged position
    std::vector<std::vector<std::uint32_t>> m_segmentNames; ///< per part (1 ..), each name's merged position
    std::uint32_t m_nNames = 0;
    std::uint64_t m_nStamp = 0;

    mutable std::once_flag m_includesMade;
    mutable std::vector<std::uint32_t> m_includeStart;            ///< per merged file, its first include
    mutable std::vector<std::vector<std::uint32_t>> m_partIncludes; ///< per part, per file, its first include
    mutable std::vector<std::string_view> m_paths;
    mutable std::unique_ptr<CIncludeResolver> m_resolver; ///< over the merged paths
    mutable bool m_baseResolutionsHold = false; ///< the merged paths are the base's
    mutable std::once_flag m_wholeMade;
    mutable std::unique_ptr<CLargeDatabase> m_whole;
    mutable std::string m_wholeError;
    unsigned m_threads = 1;
};
