#include "store/CMergedLargeDatabase.h"

#include "store/CIncludeResolver.h"
#include "store/CLargeDatabase.h"
#include "store/LargeMerge.h"

#include <algorithm>
#include <atomic>
#include <iterator>

std::unique_ptr<CMergedLargeDatabase> CMergedLargeDatabase::Open(std::unique_ptr<CLargeParts> parts, unsigned threads,
                                                                 std::string& error)
{
    std::unique_ptr<CMergedLargeDatabase> view(new CMergedLargeDatabase);
    view->m_parts = std::move(parts);
    view->m_base = view->m_parts->ShareBase();
    view->m_threads = std::max(1u, threads);
    if (!view->Build(view->m_threads, error))
        return nullptr;
    return view;
}

CMergedLargeDatabase::~CMergedLargeDatabase() = default;

bool CMergedLargeDatabase::Build(unsigned threads, std::string& error)
{
    // Where the segments' names go among the base's needs the base's names.
    if (!m_base->Touch(PART_NAMES, error))
        return false;
    MapFiles();
    std::vector<CDroppedRefs> dropped;
    if (!BaseDropped(threads, dropped, error))
        return false;
    GatherTouched(SurvivingCounts(), dropped);
    // Names without files: the tables of dropped references lie (a reader
    // could not place their references anywhere).
    if (m_files.empty() && m_nNames > 0) {
        error = "A segment of the database is damaged (it drops references the base does not have).";
        return false;
    }
    MapSegmentNames();
    static std::atomic<std::uint64_t> s_nStamps{0};
    m_nStamp = (std::uint64_t{1} << 63) | ++s_nStamps; // apart from the files' stamps, never 0
    return true;
}

void CMergedLargeDatabase::MapFiles()
{
    m_files = m_parts->Files();
    m_toMerged.resize(m_parts->GetSegmentCount() + 1);
    for (std::uint32_t part = 0; part < m_toMerged.size(); ++part)
        m_toMerged[part].assign(m_parts->Part(part).GetSourceFileCount(), NO_POSITION);
    for (std::uint32_t f = 0; f < m_files.size(); ++f)
        m_toMerged[m_files[f].part][m_files[f].index] = f;
}

/// Per segment (index part - 1), how many of each of its names' references
/// lie in its files that are still there after the last segment. Segments
/// hold few files: every reference is decoded.
std::vector<std::vector<std::uint32_t>> CMergedLargeDatabase::SurvivingCounts() const
{
    std::vector<std::vector<std::uint32_t>> counts(m_parts->GetSegmentCount());
    for (std::uint32_t part = 1; part <= counts.size(); ++part) {
        const CLargeDatabase& scans = m_parts->Part(part);
        const std::vector<std::uint32_t>& toMerged = m_toMerged[part];
        std::vector<std::uint32_t>& out = counts[part - 1];
        if (std::find(toMerged.begin(), toMerged.end(), NO_POSITION) == toMerged.end()) {
            out.resize(scans.GetNameCount()); // every file still there: every reference
            for (std::uint32_t s = 0; s < scans.GetNameCount(); ++s)
                out[s] = scans.GetNameRefCount(s);
            continue;
        }
        out.assign(scans.GetNameCount(), 0);
        for (std::uint32_t s = 0; s < scans.GetNameCount(); ++s)
            scans.VisitRefs(s, [&](std::uint32_t, const CRefEntry& ref) {
                out[s] += ref.file < toMerged.size() && toMerged[ref.file] != NO_POSITION;
                return true;
            });
    }
    return counts;
}

/// Per base name that loses references, how many of them lie in the base
/// files that are gone: the sum of the segments' tables, or, when a segment
/// has none (version 1), counted in the base's references.
bool CMergedLargeDatabase::BaseDropped(unsigned threads, std::vector<CDroppedRefs>& dropped, std::string& error) const
{
    dropped.clear();
    const std::uint32_t nBase = m_base->GetNameCount();
    if (!m_parts->HasDroppedRefs()) {
        std::vector<char> gone(m_toMerged[0].size());
        for (std::uint32_t f = 0; f < gone.size(); ++f)
            gone[f] = m_toMerged[0][f] == NO_POSITION;
        if (std::find(gone.begin(), gone.end(), 1) == gone.end())
            return true;
        if (!m_base->Touch(PART_REFS, error))
            return false;
        const std::vector<std::uint32_t> counts = CountReferencesIn(*m_base, gone, threads);
        for (std::uint32_t i = 0; i < nBase; ++i)
            if (counts[i] > 0)
                dropped.push_back({i, counts[i]});
        return true;
    }
    for (std::size_t j = 0; j < m_parts->GetSegmentCount(); ++j) {
        const std::vector<CDroppedRefs>& table = m_parts->DroppedRefs(j);
        std::vector<CDroppedRefs> sum;
        sum.reserve(dropped.size() + table.size());
        std::merge(dropped.begin(), dropped.end(), table.begin(), table.end(), std::back_inserter(sum),
                   [](const CDroppedRefs& a, const CDroppedRefs& b) { return a.name < b.name; });
        dropped.clear();
        for (const CDroppedRefs& d : sum)
            if (!dropped.empty() && dropped.back().name == d.name)
                dropped.back().count += d.count;
            else
                dropped.push_back(d);
    }
    // A hostile table: a name that is not there, or more references dropped
    // than it has.
    for (const CDroppedRefs& d : dropped)
        if (d.name >= nBase || d.count > m_base->GetNameRefCount(d.name)) {
            error = "A segment of the database is damaged (it drops references the base does not have).";
            return false;
        }
    return true;
}

void CMergedLargeDatabase::GatherTouched(const std::vector<std::vector<std::uint32_t>>& surviving,
                                         const std::vector<CDroppedRefs>& dropped)
{
    // The segments' names that keep a reference, grouped by text.
    struct CSegmentName {
        std::string_view text;
        CSource source;
    };
    // Each segment's names are in byte order already: its run is merged
    // into those before it, a name of an earlier segment first.
    std::vector<CSegmentName> names;
    for (std::uint32_t part = 1; part <= surviving.size(); ++part) {
        const std::size_t run = names.size();
        for (std::uint32_t s = 0; s < surviving[part - 1].size(); ++s)
            if (surviving[part - 1][s] > 0)
                names.push_back({m_parts->Part(part).GetNameAt(s), {part, s}});
        std::inplace_merge(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(run), names.end(),
                           [](const CSegmentName& a, const CSegmentName& b) { return a.text < b.text; });
    }

    const std::uint32_t nBase = m_base->GetNameCount();
    std::vector<CTouched> inBase;
    // A segment's names are mostly the base's names of the files it
    // replaces, which its table of dropped references lists in the same
    // order: walked side by side, a name is found there, or searched for
    // only between the two dropped names around it.
    std::size_t d = 0;
    for (std::size_t k = 0; k < names.size();) {
        CTouched name;
        name.text = names[k].text;
        name.firstSource = static_cast<std::uint32_t>(m_sources.size());
        for (; k < names.size() && names[k].text == name.text; ++k) {
            m_sources.push_back(names[k].source);
            name.count += surviving[names[k].source.part - 1][names[k].source.index];
        }
        name.sourceEnd = static_cast<std::uint32_t>(m_sources.size());
        while (d < dropped.size() && m_base->GetNameAt(dropped[d].name) < name.text)
            ++d;
        const std::uint32_t b = d < dropped.size() && m_base->GetNameAt(dropped[d].name) == name.text
                                    ? dropped[d].name
                                    : m_base->LowerBound(name.text, d > 0 ? dropped[d - 1].name + 1 : 0,
                                                         d < dropped.size() ? dropped[d].name : nBase);
        if (b < nBase && m_base->GetNameAt(b) == name.text) {
            name.base = b;
            inBase.push_back(name);
        } else {
            m_newAt.push_back(b);
            m_new.push_back(name);
        }
    }

    // With the base names whose references went, in base order.
    for (std::size_t k = 0, d = 0; k < inBase.size() || d < dropped.size();) {
        const std::uint32_t b = std::min(k < inBase.size() ? inBase[k].base : NO_POSITION,
                                         d < dropped.size() ? dropped[d].name : NO_POSITION);
        const bool came = k < inBase.size() && inBase[k].base == b;
        const std::uint32_t lost = d < dropped.size() && dropped[d].name == b ? dropped[d++].count : 0;
        CTouched name = came ? inBase[k++] : CTouched{b, m_base->GetNameAt(b), 0, 0, 0};
        name.count += m_base->GetNameRefCount(b) - lost;
        if (name.count == 0)
            m_gone.push_back(b);
        else
            m_touched.push_back(name);
    }
    for (std::uint32_t j = 0; j < m_gone.size(); ++j)
        m_goneShift.push_back(m_gone[j] - j);
    for (std::uint32_t n = 0; n < m_new.size(); ++n)
        m_newMerged.push_back(m_newAt[n] - GoneBefore(m_newAt[n]) + n);
    m_nNames = nBase - static_cast<std::uint32_t>(m_gone.size()) + static_cast<std::uint32_t>(m_new.size());
    m_touchedRefs = std::make_unique<CRefCache[]>(m_touched.size());
    m_newRefs = std::make_unique<CRefCache[]>(m_new.size());
}

void CMergedLargeDatabase::MapSegmentNames()
{
    // A segment's name that keeps no reference is no enclosing function of
    // one that does (a function's references lie in its own file).
    m_segmentNames.resize(m_parts->GetSegmentCount() + 1);
    for (std::uint32_t part = 1; part < m_segmentNames.size(); ++part)
        m_segmentNames[part].assign(m_parts->Part(part).GetNameCount(), NO_POSITION);
    auto place = [&](const CTouched& name, std::uint32_t merged) {
        for (std::uint32_t k = name.firstSource; k < name.sourceEnd; ++k)
            m_segmentNames[m_sources[k].part][m_sources[k].index] = merged;
    };
    for (const CTouched& name : m_touched)
        place(name, MergedOfBase(name.base));
    for (std::uint32_t n = 0; n < m_new.size(); ++n)
        place(m_new[n], m_newMerged[n]);
}

std::uint32_t CMergedLargeDatabase::GoneBefore(std::uint32_t b) const
{
    return static_cast<std::uint32_t>(std::lower_bound(m_gone.begin(), m_gone.end(), b) - m_gone.begin());
}

std::uint32_t CMergedLargeDatabase::MergedOfBase(std::uint32_t b) const
{
    const auto newBefore = std::upper_bound(m_newAt.begin(), m_newAt.end(), b) - m_newAt.begin();
    return b - GoneBefore(b) + static_cast<std::uint32_t>(newBefore);
}

CMergedLargeDatabase::CNamePlace CMergedLargeDatabase::Place(std::uint32_t i) const
{
    const auto n = static_cast<std::uint32_t>(std::lower_bound(m_newMerged.begin(), m_newMerged.end(), i)
                                              - m_newMerged.begin());
    if (n < m_newMerged.size() && m_newMerged[n] == i)
        return {true, n};
    // The kept base name q (= i - n): past every gone name j with fewer
    // kept names before it than q + 1.
    const std::uint32_t q = i - n;
    const auto shift = std::upper_bound(m_goneShift.begin(), m_goneShift.end(), q) - m_goneShift.begin();
    return {false, q + static_cast<std::uint32_t>(shift)};
}

const CMergedLargeDatabase::CTouched* CMergedLargeDatabase::TouchedBase(std::uint32_t b) const
{
    const auto it = std::lower_bound(m_touched.begin(), m_touched.end(), b,
                                     [](const CTouched& t, std::uint32_t at) { return t.base < at; });
    return it != m_touched.end() && it->base == b ? &*it : nullptr;
}

std::string_view CMergedLargeDatabase::GetNameAt(std::uint32_t i) const
{
    const CNamePlace place = Place(i);
    return place.isNew ? m_new[place.at].text : m_base->GetNameAt(place.at);
}

std::uint32_t CMergedLargeDatabase::GetNameRefCount(std::uint32_t i) const
{
    const CNamePlace place = Place(i);
    if (place.isNew)
        return m_new[place.at].count;
    const CTouched* touched = TouchedBase(place.at);
    return touched ? touched->count : m_base->GetNameRefCount(place.at);
}

std::uint32_t CMergedLargeDatabase::LowerBound(std::string_view key) const
{
    const std::uint32_t b = m_base->LowerBound(key);
    const auto newBefore = std::lower_bound(m_new.begin(), m_new.end(), key,
                                            [](const CTouched& n, std::string_view k) { return n.text < k; })
                           - m_new.begin();
    return b - GoneBefore(b) + static_cast<std::uint32_t>(newBefore);
}

CRefEntry CMergedLargeDatabase::FromBase(CRefEntry ref) const
{
    // Damage (a stream, or a table of dropped references that leaves out a
    // name) reads as file 0, line 0, as the base's own reader gives it.
    if (ref.file < m_toMerged[0].size() && m_toMerged[0][ref.file] != NO_POSITION) {
        ref.file = m_toMerged[0][ref.file];
    } else {
        ref.file = 0;
        ref.line = 0;
    }
    if (ref.scope != NO_POSITION)
        ref.scope = ref.scope < m_base->GetNameCount() ? MergedOfBase(ref.scope) : NO_POSITION;
    if (ref.scope >= m_nNames)
        ref.scope = NO_POSITION;
    return ref;
}

const std::vector<CRefEntry>& CMergedLargeDatabase::MergedRefs(const CTouched& name) const
{
    const bool isNew = name.base == NO_POSITION;
    CRefCache& cache = isNew ? m_newRefs[&name - m_new.data()] : m_touchedRefs[&name - m_touched.data()];
    std::call_once(cache.made, [&] {
        std::vector<CRefEntry>& refs = cache.refs;
        refs.reserve(name.count);
        if (!isNew)
            m_base->VisitRefs(name.base, [&](std::uint32_t, const CRefEntry& ref) {
                if (ref.file < m_toMerged[0].size() && m_toMerged[0][ref.file] != NO_POSITION)
                    refs.push_back(FromBase(ref));
                return true;
            });
        for (std::uint32_t k = name.firstSource; k < name.sourceEnd; ++k) {
            const CSource source = m_sources[k];
            const std::vector<std::uint32_t>& toMerged = m_toMerged[source.part];
            const std::vector<std::uint32_t>& names = m_segmentNames[source.part];
            m_parts->Part(source.part).VisitRefs(source.index, [&](std::uint32_t, CRefEntry ref) {
                if (ref.file >= toMerged.size() || toMerged[ref.file] == NO_POSITION)
                    return true;
                ref.file = toMerged[ref.file];
                if (ref.scope != NO_POSITION)
                    ref.scope = ref.scope < names.size() && names[ref.scope] < m_nNames ? names[ref.scope] : NO_POSITION;
                refs.push_back(ref);
                return true;
            });
        }
        // A file's references all come from one part, in line order: a
        // stable sort by file gives the file-then-line order.
        std::stable_sort(refs.begin(), refs.end(), [](const CRefEntry& a, const CRefEntry& b) { return a.file < b.file; });
        refs.resize(name.count); // the count said (damage reads as file 0, line 0)
    });
    return cache.refs;
}

CRefEntry CMergedLargeDatabase::GetRef(std::uint32_t i, std::uint32_t k) const
{
    CRefEntry ref;
    GetRefs(i, k, 1, &ref);
    return ref;
}

void CMergedLargeDatabase::GetRefs(std::uint32_t i, std::uint32_t first, std::uint32_t count, CRefEntry* out) const
{
    const CNamePlace place = Place(i);
    const CTouched* touched = place.isNew ? &m_new[place.at] : TouchedBase(place.at);
    if (touched) {
        const std::vector<CRefEntry>& refs = MergedRefs(*touched);
        std::copy(refs.begin() + first, refs.begin() + first + count, out);
        return;
    }
    m_base->GetRefs(place.at, first, count, out);
    for (std::uint32_t k = 0; k < count; ++k)
        out[k] = FromBase(out[k]);
}

std::string_view CMergedLargeDatabase::GetFilePath(std::uint32_t f) const
{
    return m_parts->Part(m_files[f].part).GetFilePath(m_files[f].index);
}

std::int64_t CMergedLargeDatabase::GetFileTime(std::uint32_t f) const
{
    return m_parts->Part(m_files[f].part).GetFileTime(m_files[f].index);
}

std::uint64_t CMergedLargeDatabase::GetFileSize(std::uint32_t f) const
{
    return m_parts->Part(m_files[f].part).GetFileSize(m_files[f].index);
}

std::uint32_t CMergedLargeDatabase::GetLineStartCount(std::uint32_t f) const
{
    return m_parts->Part(m_files[f].part).GetLineStartCount(m_files[f].index);
}

std::uint32_t CMergedLargeDatabase::GetLineStart(std::uint32_t f, std::uint32_t i) const
{
    return m_parts->Part(m_files[f].part).GetLineStart(m_files[f].index, i);
}

bool CMergedLargeDatabase::Touch(unsigned parts, std::string& error) const
{
    // The segments' scans were checked whole when they were read. The
    // includes are resolved against the merged paths.
    if (parts & (PART_LINES | PART_INCLUDES))
        parts |= PART_FILES;
    if (!m_base->Touch(parts, error))
        return false;
    if (!(parts & PART_FILES))
        return true;
    return m_parts->CheckPaths(error);
}

bool CMergedLargeDatabase::CheckWhole(std::string& error) const
{
    // The segments' scans were checked whole when they were read.
    return m_base->CheckWhole(error) && Touch(PART_ALL, error);
}

void CMergedLargeDatabase::MakeIncludeIndex() const
{
    std::call_once(m_includesMade, [&] {
        for (std::uint32_t part = 0; part < m_toMerged.size(); ++part)
            m_partIncludes.push_back(FirstIncludes(m_parts->Part(part)));
        m_includeStart.assign(m_files.size() + 1, 0);
        bool samePaths = m_files.size() == m_base->GetSourceFileCount();
        for (std::uint32_t f = 0; f < m_files.size(); ++f) {
            const CLargeParts::CPartFile from = m_files[f];
            const std::vector<std::uint32_t>& first = m_partIncludes[from.part];
            m_includeStart[f + 1] = m_includeStart[f] + first[from.index + 1] - first[from.index];
            m_paths.push_back(GetFilePath(f));
            samePaths = samePaths && m_paths.back() == m_base->GetFilePath(f);
        }
        // An include resolves by the paths alone: with the base's paths, the
        // base's resolutions hold; the segments' are made again.
        m_resolver = std::make_unique<CIncludeResolver>(m_paths);
        m_baseResolutionsHold = samePaths;
    });
}

std::uint32_t CMergedLargeDatabase::GetIncludeCount() const
{
    MakeIncludeIndex();
    return m_includeStart.back();
}

CLargeReader::CInclude CMergedLargeDatabase::GetInclude(std::uint32_t k) const
{
    MakeIncludeIndex();
    const std::uint32_t f = static_cast<std::uint32_t>(
        std::upper_bound(m_includeStart.begin(), m_includeStart.end(), k) - m_includeStart.begin() - 1);
    const CLargeParts::CPartFile from = m_files[f];
    CInclude inc = m_parts->Part(from.part).GetInclude(m_partIncludes[from.part][from.index] + (k - m_includeStart[f]));
    inc.file = f;
    if (from.part != 0 || !m_baseResolutionsHold)
        inc.resolved = m_resolver->Resolve(inc.name);
    return inc;
}

const CSourceInputs& CMergedLargeDatabase::GetSources() const
{
    const std::size_t last = m_parts->GetSegmentCount();
    return m_parts->Part(static_cast<std::uint32_t>(last)).GetSources();
}

const CLargeDatabase* CMergedLargeDatabase::Whole(std::string& error) const
{
    std::call_once(m_wholeMade, [&] { m_whole = m_parts->Merged(m_threads, m_wholeError); });
    if (!m_whole)
        error = m_wholeError;
    return m_whole.get();
}
