/*
 * Answers questions about C names (where defined, used, called or included) and reads the source
 * lines of the answers. Each question has two ways to its answer, chosen by m_stored: the files
 * classified in memory by the first constructor, or a large database that already holds the
 * references. Both give places with a file number, which Path, LineText and LineTexts take. The
 * list queries start by closing the source file that LineText keeps open between calls. Line text
 * is read at the recorded line starts while a file's size and time still match the record, else by
 * counting newlines from its top.
 */
#include "query/CNameQueries.h"

#include "platform/core/RegularFile.h"
#include "scanner/CScanner.h"
#include "store/CLargeReader.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <tuple>

// Classifies every file at once, with one scanner and one classifier for them all. The loop goes
// over m_paths, since paths has been moved from.
CNameQueries::CNameQueries(std::vector<std::string> paths) : m_paths(std::move(paths))
{
    CScanner scanner;
    CClassifier classifier;
    m_files.reserve(m_paths.size());
    for (const std::string& path : m_paths) {
        m_files.push_back(ClassifyFile(scanner, classifier, path));
        // A file not read whole keeps its entry in m_files, so that a file number stays an index
        // into both m_paths and m_files.
        if (!m_files.back().scan.ReadWhole())
            m_unreadable.push_back(path);
    }
}

// Keeps only a pointer, so db must outlive this object.
CNameQueries::CNameQueries(const CLargeReader& db) : m_stored(&db) {}

const std::vector<std::string>& CNameQueries::Paths() const
{
    // A large database's paths are copied only for a caller that wants them
    // all: a query prints a few of them.
    std::call_once(m_pathsCopied, [this] {
        // Classified files have their paths from the constructor, so this fills m_paths for a
        // database alone. Threads that come during the first call wait in call_once until the copy
        // is complete.
        if (m_stored)
            for (std::uint32_t f = 0; f < m_stored->GetSourceFileCount(); ++f)
                m_paths.emplace_back(m_stored->GetFilePath(f));
    });
    return m_paths;
}

std::uint32_t CNameQueries::FileCount() const
{
    return m_stored ? m_stored->GetSourceFileCount() : static_cast<std::uint32_t>(m_paths.size());
}

std::string_view CNameQueries::Path(std::uint32_t file) const
{
    return m_stored ? m_stored->GetFilePath(file) : std::string_view(m_paths[file]);
}

CNameQueries::~CNameQueries()
{
    NewAnswer();
}

// Closes the source file LineText left open; without this a later answer's lines could be read
// through a descriptor opened for an earlier one. It changes m_open without a lock, so the queries
// calling it are for one thread at a time.
void CNameQueries::NewAnswer() const
{
    if (m_open.fd >= 0)
        ::close(m_open.fd);
    m_open = OpenSource{};
}

QueryPlace CNameQueries::StoredPlace(std::uint32_t name, const CRefEntry& ref) const
{
    QueryPlace place;
    place.file = ref.file;
    place.line = ref.line;
    place.name = m_stored->GetNameAt(name);
    place.kind = static_cast<RefKind>(ref.kind);
    // The database marks a call as a use whose defKind is DK_CALL_USE. The place carries that in
    // its call flag and gets DK_NONE instead, so that no caller takes the mark for a kind of
    // definition.
    place.call = ref.kind == REF_USE && ref.defKind == DK_CALL_USE;
    place.defKind = place.call ? DK_NONE : static_cast<DefKind>(ref.defKind);
    if (ref.scope != NO_POSITION)
        place.function = m_stored->GetNameAt(ref.scope);
    return place;
}

template <class Keep>
std::vector<QueryPlace> CNameQueries::StoredWhere(std::string_view name, Keep keep) const
{
    // Visits the references of name, or those of every name when name is empty, and makes places
    // of the ones keep accepts. keep gets the name's number and the reference.
    std::vector<QueryPlace> out;
    std::uint32_t first = 0, last = m_stored->GetNameCount();
    if (!name.empty()) {
        if (!m_stored->FindName(name, first))
            return out;
        // FindName has put the name's number in first, so the range holds that one name.
        last = first + 1;
        out.reserve(m_stored->GetNameRefCount(first)); // at most every reference: no copies as it grows
    }
    for (std::uint32_t i = first; i < last; ++i)
        m_stored->VisitRefs(i, [&](std::uint32_t, const CRefEntry& ref) {
            if (keep(i, ref))
                out.push_back(StoredPlace(i, ref));
            return true;
        });
    if (name.empty()) // places of many names: in file order, as the classified files give them
        std::stable_sort(out.begin(), out.end(), [](const QueryPlace& a, const QueryPlace& b) {
            // Columns are not compared: places on one line stay in the order they were visited,
            // which is by name number.
            return std::tie(a.file, a.line) < std::tie(b.file, b.line);
        });
    return out;
}

namespace {

/// Occurrence i of f, file number file.
QueryPlace PlaceIn(const ClassifiedFile& f, std::uint32_t file, std::size_t i)
{
    // o.function is itself an index into f's occurrences, the one naming the enclosing function,
    // so its text comes from f.Name too.
    const Occurrence& o = f.occurrences[i];
    QueryPlace place;
    place.file = file;
    place.line = f.Line(i);
    place.name = f.Name(i);
    place.kind = o.kind;
    place.defKind = o.defKind;
    place.call = o.call;
    if (o.function != NO_FUNCTION)
        place.function = f.Name(o.function);
    return place;
}

/// The calls inside the bodies of the functions called name in f, file number file, into out.
void CallsInBodies(const ClassifiedFile& f, std::uint32_t file, std::string_view name, std::vector<QueryPlace>& out)
{
    // Functions are matched by name, so when f has several bodies of that name the calls of all of
    // them are taken, in file order.
    for (std::size_t i = 0; i < f.Count(); ++i) {
        const Occurrence& o = f.occurrences[i];
        if (o.call && o.kind == REF_USE && o.function != NO_FUNCTION && f.Name(o.function) == name)
            out.push_back(PlaceIn(f, file, i));
    }
}

} // namespace

// For classified files only: with a database m_files is empty.
QueryPlace CNameQueries::Place(std::uint32_t file, std::size_t i) const
{
    return PlaceIn(m_files[file], file, i);
}

std::vector<QueryPlace> CNameQueries::References(std::string_view name) const
{
    NewAnswer();
    // An empty name is turned away here because StoredWhere would take it to mean every name.
    if (m_stored)
        return name.empty() ? std::vector<QueryPlace>() : StoredWhere(name, [](std::uint32_t, const CRefEntry&) { return true; });
    std::vector<QueryPlace> out;
    for (std::uint32_t file = 0; file < m_files.size(); ++file)
        for (std::size_t i = 0; i < m_files[file].Count(); ++i)
            if (m_files[file].Name(i) == name)
                out.push_back(Place(file, i));
    return out;
}

// An empty name lists the definitions of all names; declarations adds the places that only
// declare.
std::vector<QueryPlace> CNameQueries::Definitions(std::string_view name, bool declarations) const
{
    NewAnswer();
    if (m_stored)
        return StoredWhere(name, [&](std::uint32_t, const CRefEntry& ref) {
            return ref.kind == REF_DEFINITION || (declarations && ref.kind == REF_DECLARATION);
        });
    std::vector<QueryPlace> out;
    for (std::uint32_t file = 0; file < m_files.size(); ++file) {
        const ClassifiedFile& f = m_files[file];
        for (std::size_t i = 0; i < f.Count(); ++i) {
            RefKind kind = f.occurrences[i].kind;
            if ((kind == REF_DEFINITION || (declarations && kind == REF_DECLARATION))
                && (name.empty() || f.Name(i) == name))
                out.push_back(Place(file, i));
        }
    }
    return out;
}

// Gives every use inside a function body, not calls alone: a function passed by name is listed
// too, and the place's call flag tells the two apart.
std::vector<QueryPlace> CNameQueries::Callers(std::string_view name) const
{
    NewAnswer();
    if (m_stored)
        return name.empty() ? std::vector<QueryPlace>() : StoredWhere(name, [](std::uint32_t, const CRefEntry& ref) {
            return ref.kind == REF_USE && ref.scope != NO_POSITION;
        });
    std::vector<QueryPlace> out;
    for (std::uint32_t file = 0; file < m_files.size(); ++file) {
        const ClassifiedFile& f = m_files[file];
        for (std::size_t i = 0; i < f.Count(); ++i)
            if (f.occurrences[i].function != NO_FUNCTION && f.occurrences[i].kind == REF_USE && f.Name(i) == name)
                out.push_back(Place(file, i));
    }
    return out;
}

// A lighter Callers for the call graph: no places are built, and a file held open for LineText is
// left alone as nothing here calls NewAnswer.
std::vector<BodyUse> CNameQueries::BodyUses(std::string_view name) const
{
    std::vector<BodyUse> out;
    if (m_stored) {
        std::uint32_t n = 0;
        if (name.empty() || !m_stored->FindName(name, n))
            return out;
        out.reserve(m_stored->GetNameRefCount(n));
        m_stored->VisitRefs(n, [&](std::uint32_t, const CRefEntry& ref) {
            // ref.scope goes along as the function's number, so that functions can be compared by
            // number. The classified files below have no such number and leave the field at its
            // default.
            if (ref.kind == REF_USE && ref.scope != NO_POSITION)
                out.push_back({ref.file, m_stored->GetNameAt(ref.scope), ref.defKind == DK_CALL_USE, ref.scope});
            return true;
        });
        return out;
    }
    for (std::uint32_t file = 0; file < m_files.size(); ++file) {
        const ClassifiedFile& f = m_files[file];
        for (std::size_t i = 0; i < f.Count(); ++i) {
            const Occurrence& o = f.occurrences[i];
            if (o.function != NO_FUNCTION && o.kind == REF_USE && f.Name(i) == name)
                out.push_back({file, f.Name(o.function), o.call});
        }
    }
    return out;
}

std::vector<QueryPlace> CNameQueries::Callees(std::string_view name) const
{
    NewAnswer();
    if (m_stored) {
        // Every call whose function is name: a pass over all references.
        std::uint32_t function = 0;
        if (name.empty() || !m_stored->FindName(name, function))
            return {};
        // References are kept under the name used, not under the function using it, so all names
        // must be visited. The empty name asks for that and also has the result sorted by file and
        // line.
        return StoredWhere({}, [&](std::uint32_t, const CRefEntry& ref) {
            return ref.scope == function && ref.kind == REF_USE && ref.defKind == DK_CALL_USE;
        });
    }
    std::vector<QueryPlace> out;
    for (std::uint32_t file = 0; file < m_files.size(); ++file)
        CallsInBodies(m_files[file], file, name, out);
    return out;
}

std::vector<QueryPlace> CNameQueries::CalleesIn(std::string_view name, std::uint32_t file) const
{
    NewAnswer();
    std::vector<QueryPlace> out;
    if (file >= FileCount())
        return out;
    if (!m_stored) {
        CallsInBodies(m_files[file], file, name, out);
        return out;
    }
    // One slot for each file, filled when first asked for. Classifying a single file spares the
    // pass over all references that Callees makes, and later questions about that file reuse the
    // result.
    if (m_classified.empty())
        m_classified.resize(FileCount());
    if (!m_classified[file]) {
        CScanner scanner;
        CClassifier classifier;
        m_classified[file] = std::make_unique<ClassifiedFile>(ClassifyFile(scanner, classifier, std::string(Path(file))));
    }
    CallsInBodies(*m_classified[file], file, name, out);
    return out;
}

// Whether one of the two is the other's tail, starting at a path component. "sys/types.h" and
// "types.h" match: 11 - 7 - 1 = 3 is the '/'. "mytypes.h" and "types.h" do not, as the character
// before the tail is 'y'. An empty text matches nothing.
bool IncludeNames(std::string_view include, std::string_view path)
{
    std::string_view longer = include.size() > path.size() ? include : path;
    std::string_view shorter = include.size() > path.size() ? path : include;
    if (shorter.empty() || !longer.ends_with(shorter))
        return false;
    // Equal sizes must be tested first: the index of the character before the tail would wrap
    // below zero.
    return longer.size() == shorter.size() || longer[longer.size() - shorter.size() - 1] == '/';
}

std::vector<QueryPlace> CNameQueries::Includers(std::string_view file) const
{
    NewAnswer();
    std::vector<QueryPlace> out;
    if (m_stored) {
        for (std::uint32_t k = 0; k < m_stored->GetIncludeCount(); ++k) {
            CLargeReader::CInclude inc = m_stored->GetInclude(k);
            if (IncludeNames(inc.name, file)) {
                // Stands for an #include line: file, line and name are set and the other fields
                // keep their defaults.
                QueryPlace place;
                place.file = inc.file;
                place.line = inc.line;
                place.name = inc.name;
                out.push_back(place);
            }
        }
        return out;
    }
    for (std::uint32_t f = 0; f < m_files.size(); ++f)
        for (const IncludeDirective& inc : m_files[f].includes)
            if (IncludeNames(inc.name, file)) {
                QueryPlace place;
                place.file = f;
                place.line = inc.line;
                place.name = inc.name;
                out.push_back(place);
            }
    return out;
}

// A plain, case-sensitive search anywhere in the path; an empty text finds every file.
std::vector<std::uint32_t> CNameQueries::FilesNamed(std::string_view text) const
{
    std::vector<std::uint32_t> out;
    for (std::uint32_t f = 0; f < FileCount(); ++f)
        if (Path(f).find(text) != std::string_view::npos)
            out.push_back(f);
    return out;
}

namespace {

/// At most this much of a line is read, however long it is.
constexpr std::size_t LINE_MAX_BYTES = 65536;

// Lines are split at '\n' alone, so one from a file with CRLF ends still has its '\r'.
void DropCarriageReturn(std::string& line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
}

/// Lines read together when no more than this lies between them (bytes),
/// and at most this much in one read.
constexpr std::uint64_t RUN_GAP_BYTES = 4096;
// One extent is at most LINE_MAX_BYTES + 1 long, so a single line always fits; this bounds how
// many are joined and the size of the buffer.
constexpr std::uint64_t RUN_MAX_BYTES = 1u << 20;

/// Lines lines (0-based, ascending) of in into texts, in one pass.
void ReadLinesOfStream(std::FILE* in, const std::vector<std::uint64_t>& lines, std::vector<std::string>& texts)
{
    // The first entry of lines not yet answered. It only moves forward, which is why lines must
    // ascend.
    std::size_t next = 0;
    std::uint64_t i = 0;
    std::string text;
    const auto keep = [&] {
        DropCarriageReturn(text);
        for (; next < lines.size() && lines[next] == i; ++next)
            texts[next] = text;
    };
    // next is tested before reading, which ends the pass after the last wanted line and keeps
    // lines[next] in range inside the loop.
    for (int c; next < lines.size() && (c = std::getc(in)) != EOF;) {
        if (c == '\n') {
            keep();
            text.clear();
            ++i;
        } else if (lines[next] == i && text.size() < LINE_MAX_BYTES) {
            text += static_cast<char>(c);
        }
    }
    // Does nothing when every entry is answered. Entries past the end of the file keep their empty
    // text.
    keep(); // the last line, without a newline
}

std::string ReadLineOfStream(std::FILE* in, std::uint64_t line)
{
    std::string text;
    std::uint64_t i = 0;
    for (int c; (c = std::getc(in)) != EOF;) {
        if (c == '\n') {
            if (i++ == line)
                break;
            continue;
        }
        if (i == line && text.size() < LINE_MAX_BYTES)
            text += static_cast<char>(c);
    }
    DropCarriageReturn(text);
    return text;
}

} // namespace

std::string ReadLineOfFile(const std::string& path, std::uint64_t line)
{
    // Only a regular file (a FIFO put in a source's place would block).
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(OpenRegularStream(path.c_str()), std::fclose);
    // A file that cannot be opened, a line past its end and an empty line all give an empty
    // string.
    return in ? ReadLineOfStream(in.get(), line) : std::string();
}

bool CNameQueries::RecordedLine(std::uint32_t file, std::uint64_t line, std::uint64_t& begin,
                                std::uint64_t& end) const
{
    // Start i is where line i + 1 begins (just after the i-th newline).
    if (m_stored) {
        const std::uint32_t count = m_stored->GetLineStartCount(file);
        if (line > count)
            return false;
        begin = line == 0 ? 0 : m_stored->GetLineStart(file, static_cast<std::uint32_t>(line - 1));
        end = line < count ? m_stored->GetLineStart(file, static_cast<std::uint32_t>(line)) : UINT64_MAX;
        return true;
    }
    const std::vector<std::uint64_t>& starts = m_files[file].scan.lineStarts;
    if (line > starts.size())
        return false;
    begin = line == 0 ? 0 : starts[line - 1];
    end = line < starts.size() ? starts[line] : UINT64_MAX;
    return true;
}

// The function whose body holds the line, judged by the names on it or on both sides of it. A
// database always gives an empty answer here.
std::string CNameQueries::FunctionAt(std::uint32_t file, std::uint64_t line) const
{
    if (m_stored || file >= m_files.size())
        return {};
    const ClassifiedFile& f = m_files[file];
    // the first occurrence at or after line (occurrences are in file order)
    std::size_t lo = 0, hi = f.Count();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (f.Line(mid) < line)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < f.Count() && f.Line(lo) == line) // an occurrence on the line itself
        for (std::size_t i = lo; i < f.Count() && f.Line(i) == line; ++i)
            if (f.occurrences[i].function != NO_FUNCTION)
                return std::string(f.Name(f.occurrences[i].function));
    // With no occurrence on one side, nothing shows that the line lies within a body.
    if (lo == 0 || lo == f.Count())
        return {};
    const std::uint32_t before = f.occurrences[lo - 1].function, after = f.occurrences[lo].function;
    if (before == NO_FUNCTION || after == NO_FUNCTION || f.Name(before) != f.Name(after))
        return {};
    return std::string(f.Name(before));
}

// Both size and modification time, to the nanosecond, must match before the recorded line starts
// may be used.
bool CNameQueries::AsRecorded(const struct stat& st, std::uint32_t file) const
{
    const std::uint64_t size = m_stored ? m_stored->GetFileSize(file) : m_files[file].scan.size;
    const std::int64_t ns = m_stored ? m_stored->GetFileTime(file) : m_files[file].scan.modifiedNs;
    return static_cast<std::uint64_t>(st.st_size) == size
           && std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec == ns;
}

std::string CNameQueries::LineText(const QueryPlace& place) const
{
    if (place.file >= FileCount())
        return {};
    // The file stays open between calls, so places in file order open each file once.
    if (m_open.file != place.file) {
        NewAnswer();
        // Set before opening, so that a file that fails to open is not tried again for each of its
        // places.
        m_open.file = place.file;
        struct stat st;
        m_open.fd = OpenRegularFileStatus(std::string(Path(place.file)).c_str(), st);
        m_open.asRecorded = m_open.fd >= 0 && AsRecorded(st, place.file);
    }
    if (m_open.fd < 0)
        return {};
    std::vector<std::string> text(1);
    ReadLines(m_open.fd, place.file, m_open.asRecorded, {place.line}, text);
    return std::move(text.front());
}

// One text for each entry of lines, in the same order, left empty where it cannot be read. lines
// must ascend, as a changed file is read in one forward pass.
std::vector<std::string> CNameQueries::LineTexts(std::uint32_t file, const std::vector<std::uint64_t>& lines) const
{
    std::vector<std::string> texts(lines.size());
    if (lines.empty() || file >= FileCount())
        return texts;
    // A descriptor of its own, not m_open's: callers read files on several threads.
    struct stat st;
    const int fd = OpenRegularFileStatus(std::string(Path(file)).c_str(), st);
    if (fd >= 0) {
        ReadLines(fd, file, AsRecorded(st, file), lines, texts);
        ::close(fd);
    }
    return texts;
}

void CNameQueries::ReadLines(int fd, std::uint32_t file, bool asRecorded, const std::vector<std::uint64_t>& lines,
                             std::vector<std::string>& texts) const
{
    if (!asRecorded) {
        // Changed since it was scanned: the recorded starts say nothing of it.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(::fdopen(::dup(fd), "rb"), std::fclose);
        // The stream works on a duplicate because fclose closes its descriptor, while fd stays the
        // caller's. Duplicates share one file offset, so an earlier pass may have left it far into
        // the file: hence the seek to the start.
        if (in && std::fseek(in.get(), 0, SEEK_SET) == 0)
            ReadLinesOfStream(in.get(), lines, texts);
        return;
    }
    // Each line's recorded extent, its end cut at the bound.
    struct Extent {
        std::uint64_t begin = 0, end = 0;
        bool known = false;
    };
    std::vector<Extent> extents(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Extent& e = extents[i];
        e.known = RecordedLine(file, lines[i], e.begin, e.end);
        // Gives the last line's open end a finite value, so that the sums below cannot overflow.
        // The one byte more leaves room for the newline of a line exactly at the bound.
        e.end = e.begin + std::min<std::uint64_t>(e.end - e.begin, LINE_MAX_BYTES + 1);
    }
    // Lines near each other (ascending, a few KiB apart) are read in one run.
    std::string run;
    for (std::size_t first = 0; first < lines.size();) {
        // A line past the recorded end keeps its empty text.
        if (!extents[first].known) {
            ++first;
            continue;
        }
        std::size_t last = first;
        // With extents 100 to 140 and 3000 to 3050, 3000 is within 140 + 4096, so one read of 2950
        // bytes serves both; a line starting at 8000 is beyond 3050 + 4096 and starts the next
        // run. Starts may not go down, since offsets are counted from the first line's.
        while (last + 1 < lines.size() && extents[last + 1].known && extents[last + 1].begin >= extents[last].begin
               && extents[last + 1].begin <= extents[last].end + RUN_GAP_BYTES
               && extents[last + 1].end - extents[first].begin <= RUN_MAX_BYTES)
            ++last;
        std::uint64_t runEnd = 0;
        for (std::size_t i = first; i <= last; ++i)
            runEnd = std::max(runEnd, extents[i].end);
        const std::uint64_t runBegin = extents[first].begin;
        run.resize(static_cast<std::size_t>(runEnd - runBegin));
        const ssize_t got = ::pread(fd, run.data(), run.size(), static_cast<off_t>(runBegin));
        // The last line's extent usually reaches past the end of the file, so a short read is
        // normal. After a failed read run is empty, and so are its lines.
        run.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        for (std::size_t i = first; i <= last; ++i) {
            const std::size_t from = static_cast<std::size_t>(extents[i].begin - runBegin);
            std::string& text = texts[i];
            if (from < run.size())
                text.assign(run, from, static_cast<std::size_t>(extents[i].end - extents[i].begin));
            // No newline: the last line, or one cut at the bound.
            text.resize(std::min({text.find('\n'), LINE_MAX_BYTES, text.size()}));
            // Only after the cut at the newline is a '\r' before it the last character.
            DropCarriageReturn(text);
        }
        first = last + 1;
    }
}
