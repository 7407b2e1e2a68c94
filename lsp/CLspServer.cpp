/*
 * Serves an editor over the Language Server Protocol out of a cross-reference database, large or
 * classic. Handle parses one message, keeps the order initialize, initialized, requests, shutdown,
 * exit, and passes the rest to Request or Notification; replies leave through hooks.send. A
 * request turns the cursor position into a name, asks queries for that name's places, and reads
 * the source lines to turn each place into a column range. The database is opened at initialized
 * and again after a save, a watched change or a change on disk, which renumbers the files and so
 * clears what is kept by file number. Handlers report trouble by throwing Failure or Nothing,
 * which Handle turns into the reply.
 */
#include "lsp/CLspServer.h"

#include "lsp/LspLocations.h"

#include "platform/core/MessageBox.h"
#include "platform/core/ParallelFor.h"
#include "platform/core/RegularFile.h"
#include "query/CNameQueries.h"
#include "scanner/ClassifyScan.h"
#include "scanner/CScanner.h"
#include "store/CLargeDatabase.h"
#include "store/LargeParts.h"
#include "store/CXRefDatabase.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>
#include <vector>

using nlohmann::json;

namespace {

/// The most symbols a workspace query answers with.
constexpr std::size_t MAX_WORKSPACE_SYMBOLS = 200;
/// Places from which an answer's files are read on several threads, and
/// on how many at most.
constexpr std::size_t PARALLEL_PLACES = 512;
constexpr unsigned MAX_READERS = 8;
/// The largest source read whole (bytes), as the other readers bound it.
constexpr std::size_t MAX_SOURCE_BYTES = 256u << 20;

/// A request's failure, answered as a JSON-RPC error.
struct Failure {
    // An LspError value, sent to the client unchanged.
    int code;
    std::string message;
};

/// Nothing to answer with (a file outside the database, a position on no name).
struct Nothing {};

// Splits so that an index into the result is the protocol's line number. There is one line more
// than there are newlines: "a\r\nb\n" gives "a", "b" and "", and an empty text gives one empty
// line, so the result is never empty.
std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0;;) {
        std::size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // One carriage return before the newline belongs to the line ending; left in, it would
        // count as a column when an offset past the end is clamped to the line's size.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos)
            return lines;
        at = end + 1;
    }
}

// Returns false when the file cannot be opened or a read fails; text is left as it was in the
// first case and may hold a part of the file in the second.
bool ReadSource(const std::string& path, std::string& text)
{
    std::FILE* stream = OpenRegularStream(path.c_str());
    if (!stream)
        return false;
    text.clear();
    char chunk[65536];
    std::size_t got;
    // The size is tested after the read, so a chunk got once text has reached the bound is
    // dropped. Full chunks of 65536 bytes reach 256 MiB after exactly 4096 of them, and a longer
    // file is cut there without counting as a failure.
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0 && text.size() < MAX_SOURCE_BYTES)
        text.append(chunk, got);
    // The error flag has to be read before fclose, which ends the stream's life; fread returns 0
    // for an error and for the end of the file alike.
    bool ok = !std::ferror(stream);
    std::fclose(stream);
    return ok;
}

/// LSP's SymbolKind for what a definition introduces.
int SymbolKind(DefKind kind)
{
    switch (kind) {
    case DK_FUNCTION: return 12;   // Function
    case DK_MACRO: return 14;      // Constant: the protocol has no macros
    case DK_STRUCT: return 23;     // Struct
    case DK_UNION: return 23;
    case DK_ENUM: return 10;       // Enum
    case DK_CLASS: return 5;       // Class
    case DK_TYPEDEF: return 5;
    case DK_ENUMERATOR: return 22; // EnumMember
    case DK_VARIABLE: return 13;   // Variable
    case DK_MEMBER: return 8;      // Field
    case DK_NAMESPACE: return 3;   // Namespace
    // A kind without a case of its own is shown as a variable.
    default: return 13;
    }
}

const char* KindName(DefKind kind)
{
    switch (kind) {
    case DK_FUNCTION: return "function";
    case DK_MACRO: return "macro";
    case DK_STRUCT: return "struct";
    case DK_UNION: return "union";
    case DK_ENUM: return "enum";
    case DK_CLASS: return "class";
    case DK_TYPEDEF: return "typedef";
    case DK_ENUMERATOR: return "enumerator";
    case DK_VARIABLE: return "variable";
    case DK_MEMBER: return "member";
    case DK_NAMESPACE: return "namespace";
    default: return "definition";
    }
}

// Macros count as callable because they are invoked like functions; the call hierarchy drops the
// definitions of every other kind by this test.
bool IsCallable(DefKind kind)
{
    return kind == DK_FUNCTION || kind == DK_MACRO;
}

/// Whether every character of pattern stands in text in order, whatever the case.
bool FuzzyMatch(std::string_view pattern, std::string_view text)
{
    // Folds the ASCII letters alone, independent of the locale; other bytes must match exactly.
    const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    // Counts the pattern characters found so far, each taken at its earliest chance. "gnc" in
    // "GetNameCount" takes G, N and C and ends at 3, a match; "gcn" takes G and C, finds no n
    // after them in "ount" but the n there, and matches too. An empty pattern matches every text.
    std::size_t at = 0;
    for (char c : text)
        if (at < pattern.size() && lower(c) == lower(pattern[at]))
            ++at;
    return at == pattern.size();
}

} // namespace

// The order of the members matters at destruction, which runs backwards: queries goes before the
// large reader it was built from. The checker thread must have been joined by then, which the
// server's destructor sees to.
struct CLspServer::Impl {
    CLspHooks hooks;
    // Given to the constructor, or else chosen by Initialize; empty when neither names one.
    std::string dbPath;
    std::string root;
    LspEncoding encoding = LspEncoding::Utf16;
    // Until this is set, requests other than initialize are refused and notifications other than
    // exit are dropped.
    bool initialized = false;
    bool shutdown = false;
    bool progress = false; ///< the client takes server-initiated progress
    // Stays 0 when the client names no process.
    std::int64_t clientProcess = 0;
    int nextRequest = 0;

    // At most one of classic and large is set; both are null while no database is open.
    std::unique_ptr<CXRefDatabase> classic;
    std::unique_ptr<CLargeReader> large;
    // Set last in OpenDatabase and reset first, so a non-null pointer means that a database is
    // open; RequireDatabase relies on this.
    std::unique_ptr<CNameQueries> queries;
    std::thread checker; ///< checks the parts of large while the first request is awaited
    std::string dbError; ///< why there is no database
    // From a path to its position in queries->Paths(), the number that QueryPlace::file carries.
    // It also answers whether a file is in the database.
    std::unordered_map<std::string, std::uint32_t> fileIndex;
    std::unordered_map<std::string, std::string> open; ///< the texts of open documents, by path
    // Indexed by file number, so it must be emptied whenever the database is opened again.
    std::vector<std::string> uriJson; ///< each file's URI as a JSON string, once asked for

    // Source text and paths may hold bytes that are not UTF-8. The replace handler writes a
    // replacement character for them, where the library's default would throw in the middle of an
    // answer.
    void Send(const json& message) { hooks.send(message.dump(-1, ' ', false, json::error_handler_t::replace)); }
    void Notify(const char* method, json params)
    {
        Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
    }
    // The type is the protocol's message type: 1 is an error, 2 a warning.
    void ShowMessage(int type, const std::string& text) { Notify("window/showMessage", {{"type", type}, {"message", text}}); }
    static std::string Text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }
    /// The answer to request id, its result given as JSON text: the bytes
    /// Send writes of {"id", "jsonrpc", "result"} (keys in byte order).
    void Answer(const json& id, const std::string& result)
    {
        // Pasting the finished text spares a json value for each place of a long answer. The
        // result must therefore be valid JSON already, as nothing parses or escapes it here.
        std::string message = R"({"id":)" + Text(id) + R"(,"jsonrpc":"2.0","result":)";
        message.reserve(message.size() + result.size() + 1);
        message += result;
        message += '}';
        hooks.send(message);
    }
    // A null id answers a message whose own id could not be read or accepted.
    void Fail(const json& id, int code, const std::string& message)
    {
        Send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
    }

    // ---- the database

    /// What the answers read of a large database: everything but the includes.
    static constexpr unsigned ANSWERED_PARTS = CLargeDatabase::PART_FILES | CLargeDatabase::PART_LINES
                                               | CLargeDatabase::PART_NAMES | CLargeDatabase::PART_REFS;

    /// Waits for the check of the database's parts begun at open.
    void EndCheck()
    {
        // There is no thread to wait for with a classic database or after an earlier join, and
        // joining then would throw.
        if (checker.joinable())
            checker.join();
    }

    // Drops the present database before it tries the file, so a failure leaves none open and the
    // reason in dbError. File numbers from before the call mean nothing after it.
    bool OpenDatabase()
    {
        // The checker works through a plain pointer to the large reader, so it must finish before
        // that reader is destroyed.
        EndCheck();
        classic.reset();
        large.reset();
        queries.reset();
        fileIndex.clear();
        uriJson.clear();
        dbError.clear();
        if (CLargeDatabase::IsLargeDatabaseFile(dbPath.c_str())) {
            // The base with its segments; only its header, table and files
            // checked here, so that the server answers initialize at once.
            large = OpenLargeDatabase(dbPath, dbError, CLargeDatabase::Scope::Touched);
            // The files part is needed at once, since the paths are read below to fill fileIndex.
            if (!large || !large->Touch(CLargeDatabase::PART_FILES, dbError)) {
                large.reset();
                return false;
            }
            queries = std::make_unique<CNameQueries>(*large);
            // The rest is checked on a thread of its own while the client
            // starts; the first request waits for it (Touch takes turns).
            checker = std::thread([db = large.get()] {
                std::string ignored; // told again by the request's own Touch
                // A part found damaged here is not reported from this thread; RequireDatabase
                // touches the same parts again and turns the damage into a failed request.
                db->Touch(ANSWERED_PARTS, ignored);
            });
        } else {
            std::FILE* stream = OpenRegularStream(dbPath.c_str(), &dbError);
            if (!stream)
                return false;
            std::vector<MessageRequest> messages;
            // Messages raised while loading are collected instead of going to the usual sink, so
            // that the first can serve as the reason for a failure. The sink refers to a local
            // vector and must be replaced by the previous one before this block ends.
            MessageSink previous = SetMessageSink([&](const MessageRequest& request) { messages.push_back(request); });
            classic = std::make_unique<CXRefDatabase>();
            bool loaded = classic->Load(stream);
            std::fclose(stream);
            SetMessageSink(std::move(previous));
            if (!loaded) {
                classic.reset();
                dbError = messages.empty() ? "not a cross-reference database" : messages.front().text;
                return false;
            }
            // For a classic database the queries are given nothing but the file paths, in the
            // database's order, so that file numbers agree between the two.
            std::vector<std::string> paths;
            for (std::uint32_t f = 0; f < classic->GetSourceFileCount(); ++f)
                paths.emplace_back(classic->GetFilePath(f));
            queries = std::make_unique<CNameQueries>(std::move(paths));
        }
        // Should a path occur twice, emplace keeps the first number.
        for (std::uint32_t f = 0; f < queries->Paths().size(); ++f)
            fileIndex.emplace(queries->Paths()[f], f);
        return true;
    }

    // Null while no database is open; a caller that dereferences it has to pass RequireDatabase
    // first.
    const CBrowsableDatabase* Database() const
    {
        if (large)
            return large.get();
        return classic.get();
    }

    /// Before each request that reads the database: a large one replaced
    /// or changed on disk since it was mapped is opened again (the mapping
    /// would show the old file, or fault on one cut short).
    void RequireDatabase()
    {
        // Must come before a handler looks anything up, because opening again replaces queries,
        // fileIndex and the file numbers. If it fails, the message is shown and the test below
        // then fails the request as well.
        if (large && large->ChangedOnDisk() && !OpenDatabase())
            ShowMessage(1, "The database " + dbPath + " changed on disk and cannot be opened again: " + dbError);
        if (!queries)
            throw Failure{LspError::RequestFailed, "no database: " + (dbError.empty() ? dbPath : dbError)};
        std::string damage;
        // Run on every request, so damage in a part the answers read fails the request with its
        // reason instead of giving a wrong answer.
        if (large && !large->Touch(ANSWERED_PARTS, damage))
            throw Failure{LspError::RequestFailed, dbPath + ": " + damage};
    }

    /// Finds or builds the database at initialized, as the initialize
    /// request named it.
    void FindDatabase()
    {
        struct stat st;
        // Builds an index only where the file does not exist, a workspace folder is known and the
        // host supplied an indexer. A file that exists but cannot be used is not overwritten;
        // OpenDatabase reports it below.
        if (::stat(dbPath.c_str(), &st) != 0 && !root.empty() && hooks.index) {
            std::string token = "tessaly-index";
            if (progress) {
                // Being a request, this needs an id of its own. The client's reply carries no
                // method, and Handle drops it by that.
                Send({{"jsonrpc", "2.0"}, {"id", "tessaly-" + std::to_string(++nextRequest)},
                      {"method", "window/workDoneProgress/create"}, {"params", {{"token", token}}}});
                Notify("$/progress", {{"token", token},
                                      {"value", {{"kind", "begin"}, {"title", "Indexing " + root}, {"cancellable", false}}}});
            }
            std::string error;
            // Runs to its end before Handle returns, so the messages behind this one wait for the
            // index.
            bool built = hooks.index(root, dbPath, error);
            if (progress)
                Notify("$/progress", {{"token", token},
                                      {"value", {{"kind", "end"}, {"message", built ? "indexed" : error}}}});
            if (!built) {
                // Kept so that later requests can say why there is no database.
                dbError = error;
                ShowMessage(1, "Tessaly: cannot index " + root + ": " + error);
                return;
            }
        }
        if (!OpenDatabase())
            ShowMessage(1, "Tessaly: " + dbPath + ": " + dbError);
    }

    // Runs the host's update, then opens the database again whatever came of it: after a failed
    // update, shown as a warning, the file on disk may still be able to answer.
    void Refresh()
    {
        if (dbPath.empty() || !hooks.refresh)
            return;
        std::string error;
        if (!hooks.refresh(dbPath, error))
            ShowMessage(2, "Tessaly: cannot bring " + dbPath + " up to date: " + error);
        if (!OpenDatabase())
            ShowMessage(1, "Tessaly: " + dbPath + ": " + dbError);
    }

    // ---- documents and positions

    std::vector<std::string> DocumentLines(const std::string& path)
    {
        // The editor's own text goes before the file on disk, because the cursor position counts
        // lines and columns in what the user sees, saved or not.
        auto it = open.find(path);
        if (it != open.end())
            return SplitLines(it->second);
        std::string text;
        if (!ReadSource(path, text))
            throw Failure{LspError::RequestFailed, path + ": the file cannot be read (it may be gone)"};
        return SplitLines(text);
    }

    // A missing or mistyped field throws the JSON library's exception, which Handle answers as bad
    // parameters; a URI that names no file is refused here.
    static std::string PathOf(const json& params)
    {
        std::string uri = params.at("textDocument").at("uri").get<std::string>();
        std::string path = LspPathOfUri(uri);
        if (path.empty())
            throw Failure{LspError::InvalidParams, "not a file URI: " + uri};
        return path;
    }

    bool Known(const std::string& path) const { return fileIndex.count(path) != 0; }

    /// The name at the request's position; Nothing outside the database or
    /// off a name.
    std::string NameAt(const json& params, std::string* pathOut = nullptr)
    {
        RequireDatabase();
        std::string path = PathOf(params);
        // An open document outside the database is still served: the names in it may well have
        // places in files that are indexed.
        if (!Known(path) && !open.count(path))
            throw Nothing{};
        std::vector<std::string> lines = DocumentLines(path);
        const json& position = params.at("position");
        std::int64_t line = position.at("line").get<std::int64_t>();
        std::int64_t character = position.at("character").get<std::int64_t>();
        if (line < 0 || character < 0 || static_cast<std::uint64_t>(line) >= lines.size())
            throw Failure{LspError::InvalidParams, "line " + std::to_string(line) + " is past the end of " + path};
        const std::string& text = lines[static_cast<std::size_t>(line)];
        // A character past the line's end stands for its end (the protocol's rule).
        std::size_t offset = LspByteOffset(text, static_cast<std::uint32_t>(std::min<std::int64_t>(character, UINT32_MAX)),
                                           encoding);
        if (offset == std::string_view::npos)
            offset = text.size();
        std::size_t start = 0;
        std::string name(LspWordAt(text, offset, start));
        if (name.empty())
            throw Nothing{};
        if (pathOut)
            *pathOut = path;
        return name;
    }

    /// Which occurrence of its name on its line each place is (0 the first):
    /// the places are a choice among the name's references, which stand in
    /// the order of the file, so a place is the first reference on its line
    /// not taken yet that agrees with it in kind and function.
    /// references: every reference of the places' one name, when the
    /// caller has them already (they are not asked for again).
    std::vector<std::size_t> Ordinals(const std::vector<QueryPlace>& places,
                                      const std::vector<QueryPlace>* references)
    {
        // What is kept for each name: its references, and which of them an earlier place has
        // claimed.
        struct Name {
            std::vector<QueryPlace> asked; ///< when the caller had none
            const std::vector<QueryPlace>* refs = nullptr;
            std::vector<bool> taken;
        };
        // The refs pointer may lead to the asked vector of the same entry. That holds because a
        // map does not move its entries when others are added.
        std::map<std::string, Name, std::less<>> all;
        std::vector<std::size_t> ordinals;
        ordinals.reserve(places.size());
        for (const QueryPlace& place : places) {
            auto [it, fresh] = all.try_emplace(place.name);
            Name& name = it->second;
            if (fresh) {
                if (references) {
                    name.refs = references;
                } else {
                    // Asked once for each distinct name, however many places share it.
                    name.asked = queries->References(place.name);
                    name.refs = &name.asked;
                }
                name.taken.assign(name.refs->size(), false);
            }
            const std::vector<QueryPlace>& refs = *name.refs;
            std::vector<bool>& used = name.taken;
            // Binary search for the first reference on the place's line; it requires the
            // references to be sorted by file, then line.
            auto line = std::lower_bound(refs.begin(), refs.end(), place, [](const QueryPlace& a, const QueryPlace& b) {
                return std::pair(a.file, a.line) < std::pair(b.file, b.line);
            });
            // The ordinal counts from the line's first reference, including those not asked for.
            // In "int f() { return f(); }" the definition is reference 0 and the call is 1; asked
            // for the call alone, the search passes over 0 because its kind differs and gives 1.
            std::size_t first = static_cast<std::size_t>(line - refs.begin()), k = 0;
            for (std::size_t j = first; j < refs.size() && refs[j].file == place.file && refs[j].line == place.line; ++j) {
                if (!used[j] && refs[j].kind == place.kind && refs[j].function == place.function) {
                    // Marking it makes the next place on the line with the same kind and function
                    // take the following occurrence; otherwise two uses in "x + x" would both get
                    // ordinal 0.
                    used[j] = true;
                    k = j - first;
                    break;
                }
            }
            // A place that no reference agrees with gets 0, the first occurrence on the line.
            ordinals.push_back(k);
        }
        return ordinals;
    }

    /// The threads an answer of count places is worked out on.
    static unsigned Threads(std::size_t count)
    {
        // 511 places are handled on one thread; from 512 on, the default thread count is used, up
        // to 8.
        return count < PARALLEL_PLACES ? 1 : std::min(MAX_READERS, DefaultThreadCount());
    }

    /// Where places[first, last) stand, all in one file, into spans: the
    /// file's lines read together. Reads nothing of the server's own state
    /// but the encoding, so that files may be placed on several threads.
    void PlaceInFile(const std::vector<QueryPlace>& places, const std::vector<std::size_t>& ordinals, std::size_t first,
                     std::size_t last, std::vector<LspSpan>& spans) const
    {
        std::vector<std::uint64_t> lines;
        for (std::size_t i = first; i < last; ++i)
            lines.push_back(places[i].line);
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        const std::vector<std::string> texts = queries->LineTexts(places[first].file, lines);
        for (std::size_t i = first; i < last; ++i) {
            const QueryPlace& place = places[i];
            const std::string& text =
                texts[static_cast<std::size_t>(std::lower_bound(lines.begin(), lines.end(), place.line) - lines.begin())];
            std::vector<std::size_t> offsets = LspWordOffsets(text, place.name);
            // The file may have changed since it was indexed. If the name is gone from the line,
            // the span is empty at its start; if it occurs fewer times than expected, the last
            // occurrence stands in: ordinal 2 with offsets {4, 9} gives 9.
            std::size_t start = offsets.empty() ? 0 : offsets[std::min(ordinals[i], offsets.size() - 1)];
            std::size_t end = offsets.empty() ? 0 : start + place.name.size();
            // Offsets are bytes into the line, while the client counts in the encoding agreed at
            // initialize, so both ends are converted. Each call writes its own elements of spans,
            // which lets several run at once without a lock.
            spans[i] = {place.line, LspColumn(text, start, encoding), LspColumn(text, end, encoding)};
        }
    }

    /// The runs of places in one file: [first, last) each.
    static std::vector<std::pair<std::size_t, std::size_t>> FileRuns(const std::vector<QueryPlace>& places)
    {
        // Groups neighbours only: files 3, 3, 7, 3 give [0,2), [2,3) and [3,4). Places sorted by
        // file thus have each file read once.
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        for (std::size_t first = 0, last; first < places.size(); first = last) {
            for (last = first; last < places.size() && places[last].file == places[first].file; ++last) {
            }
            runs.emplace_back(first, last);
        }
        return runs;
    }

    /// Where places stand, each at its own occurrence on its line; a long
    /// answer's files are read on several threads (most of its time is
    /// opening files and reading their lines).
    std::vector<LspSpan> Spans(const std::vector<QueryPlace>& places, const std::vector<QueryPlace>* references)
    {
        // Worked out before the threads start, as it may query the database and its claims depend
        // on the order of the places.
        const std::vector<std::size_t> ordinals = Ordinals(places, references);
        const auto files = FileRuns(places);
        // Sized in full beforehand, so the threads fill separate elements and the vector does not
        // grow under them.
        std::vector<LspSpan> spans(places.size());
        ParallelFor(files.size(), Threads(places.size()),
                    [&](std::size_t f) { PlaceInFile(places, ordinals, files[f].first, files[f].second, spans); });
        return spans;
    }

    /// The ranges of places, each at its own occurrence on its line.
    std::vector<json> Ranges(const std::vector<QueryPlace>& places,
                             const std::vector<QueryPlace>* references = nullptr)
    {
        std::vector<json> ranges;
        ranges.reserve(places.size());
        for (const LspSpan& span : Spans(places, references))
            ranges.push_back({{"start", {{"line", span.line}, {"character", span.from}}},
                              {"end", {{"line", span.line}, {"character", span.to}}}});
        return ranges;
    }

    std::string Uri(const QueryPlace& place) const { return LspUriOfPath(queries->Paths()[place.file]); }

    /// The places as a Location array's JSON text: each file's places put
    /// at their columns and written, a long answer's files on several threads.
    std::string Locations(const std::vector<QueryPlace>& places, const std::vector<QueryPlace>* references = nullptr)
    {
        // All URIs the answer needs are made here, before the threads start; from then on uriJson
        // is only read.
        uriJson.resize(queries->FileCount());
        for (const QueryPlace& place : places)
            if (uriJson[place.file].empty())
                uriJson[place.file] = LspJsonString(Uri(place));
        const std::vector<std::size_t> ordinals = Ordinals(places, references);
        const auto files = FileRuns(places);
        std::vector<LspSpan> spans(places.size());
        // One part for each run of a file, so that no two threads write to the same text and the
        // order of the places is kept between parts.
        std::vector<CLspLocationsText> parts(files.size());
        ParallelFor(files.size(), Threads(places.size()), [&](std::size_t f) {
            const auto [first, last] = files[f];
            PlaceInFile(places, ordinals, first, last, spans);
            const std::string& uri = uriJson[places[first].file];
            parts[f].Reserve(last - first, uri.size());
            for (std::size_t i = first; i < last; ++i)
                parts[f].Add(uri, spans[i]);
        });
        return CLspLocationsText::Join(parts);
    }

    // Takes its list by value, so a caller's list passed by name stays whole and can be filtered
    // again.
    static std::vector<QueryPlace> OfKind(std::vector<QueryPlace> places, RefKind kind)
    {
        places.erase(std::remove_if(places.begin(), places.end(), [&](const QueryPlace& p) { return p.kind != kind; }),
                     places.end());
        return places;
    }

    // ---- the requests

    std::string Definition(const json& params, RefKind first, RefKind second)
    {
        // Serves both go-to requests, which differ in the kind they prefer. The second kind is
        // used when the name has no place of the first, so a function with nothing but a prototype
        // still leads somewhere.
        std::string name = NameAt(params);
        std::vector<QueryPlace> all = queries->Definitions(name, true);
        std::vector<QueryPlace> chosen = OfKind(all, first);
        if (chosen.empty())
            chosen = OfKind(all, second);
        return Locations(chosen);
    }

    std::string References(const json& params)
    {
        std::string name = NameAt(params);
        // Without a context the declarations and definitions are left out, as when the client says
        // false.
        bool declarations = params.contains("context") && params["context"].value("includeDeclaration", false);
        const std::vector<QueryPlace> all = queries->References(name);
        // The complete list goes along with the filtered one, because occurrences on a line are
        // counted among all references; it also spares Ordinals a second query.
        return declarations ? Locations(all, &all) : Locations(OfKind(all, REF_USE), &all);
    }

    json Highlight(const json& params)
    {
        std::string path;
        std::string name = NameAt(params, &path);
        // NameAt accepts an open document outside the database; such a file has no recorded places
        // to highlight.
        auto it = fileIndex.find(path);
        if (it == fileIndex.end())
            return json::array();
        const std::vector<QueryPlace> all = queries->References(name);
        std::vector<QueryPlace> places = all;
        places.erase(std::remove_if(places.begin(), places.end(), [&](const QueryPlace& p) { return p.file != it->second; }),
                     places.end());
        // Ranges come back in the order of places, so the two are walked by one index below.
        std::vector<json> ranges = Ranges(places, &all);
        json highlights = json::array();
        for (std::size_t i = 0; i < places.size(); ++i)
            highlights.push_back({{"range", ranges[i]}, {"kind", places[i].kind == REF_USE ? 2 : 3}}); // Read, Write
        return highlights;
    }

    json Hover(const json& params)
    {
        std::string name = NameAt(params);
        std::vector<QueryPlace> places = queries->Definitions(name, true);
        if (places.empty())
            return nullptr;
        // Brings definitions before declarations and keeps the order within each, so the hover
        // shows a definition when there is one.
        std::stable_partition(places.begin(), places.end(), [](const QueryPlace& p) { return p.kind == REF_DEFINITION; });
        const QueryPlace& place = places.front();
        std::string text = queries->LineText(place);
        // Places count lines from 0; the text for the reader counts from 1.
        std::string where = queries->Paths()[place.file] + ":" + std::to_string(place.line + 1);
        std::string value = "```c\n" + text + "\n```\n" + KindName(place.defKind) + " `" + name + "`"
                            + (place.kind == REF_DECLARATION ? " (declaration)" : "") + ", " + where;
        // With three places found, one is shown and the text says "and 2 more".
        if (places.size() > 1)
            value += " (and " + std::to_string(places.size() - 1) + " more)";
        return {{"contents", {{"kind", "markdown"}, {"value", value}}}};
    }

    json Symbol(const std::string& name, const QueryPlace& place, const json& range)
    {
        return {{"name", name},
                {"kind", SymbolKind(place.defKind)},
                {"location", {{"uri", Uri(place)}, {"range", range}}},
                {"containerName", place.function}};
    }

    json DocumentSymbols(const json& params)
    {
        // The symbols come from scanning the file afresh, while their columns are worked out with
        // the help of the database's references.
        RequireDatabase();
        std::string path = PathOf(params);
        if (!Known(path))
            return json::array();
        // The text itself is not used further. Reading it tells a file that cannot be read,
        // answered as an error, from one without definitions, answered with an empty list.
        std::string text;
        if (!ReadSource(path, text))
            throw Failure{LspError::RequestFailed, path + ": the file cannot be read (it may be gone)"};
        CScanner scanner;
        CClassifier classifier;
        ClassifiedFile file = ClassifyFile(scanner, classifier, path);
        std::vector<QueryPlace> places;
        for (std::size_t i = 0; i < file.Count(); ++i) {
            if (file.occurrences[i].kind != REF_DEFINITION)
                continue;
            QueryPlace place;
            // The subscript would add an unknown path to the index; the Known test above rules
            // that out.
            place.file = fileIndex[path];
            place.line = file.Line(i);
            place.name = std::string(file.Name(i));
            place.kind = REF_DEFINITION;
            place.defKind = file.occurrences[i].defKind;
            // The function field is the index of another occurrence in the same file. A function
            // whose field points to itself is not given itself as a container.
            if (file.occurrences[i].function != NO_FUNCTION && file.occurrences[i].function != i)
                place.function = std::string(file.Name(file.occurrences[i].function));
            places.push_back(std::move(place));
        }
        std::vector<json> ranges = Ranges(places);
        json symbols = json::array();
        for (std::size_t i = 0; i < places.size(); ++i)
            symbols.push_back(Symbol(places[i].name, places[i], ranges[i]));
        return symbols;
    }

    json WorkspaceSymbols(const json& params)
    {
        RequireDatabase();
        std::string query = params.value("query", "");
        json symbols = json::array();
        // A blank query would match names without end; answering it with nothing also guarantees
        // that query.front() below has a character.
        if (query.find_first_not_of(" \t") == std::string::npos)
            return symbols;
        const CBrowsableDatabase& db = *Database();
        std::vector<std::string> names;
        // Names that begin with the query first (in byte order), then the
        // others that hold its letters in order.
        for (std::uint32_t i = db.LowerBound(query); i < db.GetNameCount() && names.size() < MAX_WORKSPACE_SYMBOLS; ++i) {
            std::string_view name = db.GetNameAt(i);
            // Names with a common beginning stand together in the sorted list, so the first one
            // that differs ends the run: for "get" the loop takes "get", "get_page" and "gets" and
            // stops at "goto".
            if (name.substr(0, query.size()) != query)
                break;
            names.emplace_back(name);
        }
        // The others among the names that begin with the query's first
        // letter, in either case: two runs of the sorted names, where a
        // fuzzy match over all of a kernel's 4 million names costs 0.3 s.
        const auto otherCase = [](char c) {
            return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        };
        // The query "get" is tried under "g" and "G"; "_x" gives "_" twice.
        const std::string firsts[] = {query.substr(0, 1), std::string(1, otherCase(query.front()))};
        for (const std::string& lead : firsts) {
            // The address tells the second entry from the first; a lead without another case would
            // otherwise list its names twice.
            if (&lead != &firsts[0] && lead == firsts[0])
                break;
            for (std::uint32_t i = db.LowerBound(lead); i < db.GetNameCount() && names.size() < MAX_WORKSPACE_SYMBOLS;
                 ++i) {
                std::string_view name = db.GetNameAt(i);
                if (name.substr(0, 1) != lead)
                    break;
                // Names beginning with the query were collected by the first loop and must not be
                // added again.
                if (name.substr(0, query.size()) != query && FuzzyMatch(query, name))
                    names.emplace_back(name);
            }
        }
        for (const std::string& name : names) {
            // A name may have several definitions or none, so the limit on names does not bound
            // the symbols; they are counted separately below.
            std::vector<QueryPlace> places = OfKind(queries->Definitions(name), REF_DEFINITION);
            std::vector<json> ranges = Ranges(places);
            for (std::size_t i = 0; i < places.size() && symbols.size() < MAX_WORKSPACE_SYMBOLS; ++i)
                symbols.push_back(Symbol(name, places[i], ranges[i]));
            if (symbols.size() >= MAX_WORKSPACE_SYMBOLS)
                break;
        }
        return symbols;
    }

    json Item(const std::string& name, const QueryPlace& place, const json& range)
    {
        // The name is repeated under data because the client sends the item back with
        // incomingCalls and outgoingCalls, where ItemName reads it. Both ranges cover the name
        // itself.
        return {{"name", name},
                {"kind", place.defKind == DK_MACRO ? 14 : 12},
                {"uri", Uri(place)},
                {"detail", queries->Paths()[place.file] + ":" + std::to_string(place.line + 1)},
                {"range", range},
                {"selectionRange", range},
                {"data", {{"name", name}}}};
    }

    /// The item of the function called name, preferably its definition in
    /// file; the call site where it has none.
    json FunctionItem(const std::string& name, std::uint32_t file, const QueryPlace& site, const json& siteRange)
    {
        std::vector<QueryPlace> defs = OfKind(queries->Definitions(name), REF_DEFINITION);
        defs.erase(std::remove_if(defs.begin(), defs.end(), [](const QueryPlace& p) { return !IsCallable(p.defKind); }),
                   defs.end());
        // Functions defined outside the indexed files, such as a library's, end up here and are
        // shown at the place that calls them.
        if (defs.empty())
            return Item(name, site, siteRange);
        // Functions local to different files may share a name; the one defined in the file of the
        // call is the likelier meaning. Failing that, the first definition is taken.
        auto here = std::find_if(defs.begin(), defs.end(), [&](const QueryPlace& p) { return p.file == file; });
        const QueryPlace& def = here != defs.end() ? *here : defs.front();
        return Item(name, def, Ranges({def}).front());
    }

    json PrepareCallHierarchy(const json& params)
    {
        std::string name = NameAt(params);
        std::vector<QueryPlace> defs = OfKind(queries->Definitions(name), REF_DEFINITION);
        defs.erase(std::remove_if(defs.begin(), defs.end(), [](const QueryPlace& p) { return !IsCallable(p.defKind); }),
                   defs.end());
        // A name that is no function or macro with a definition answers null, so no hierarchy is
        // offered.
        if (defs.empty())
            return nullptr;
        std::vector<json> ranges = Ranges(defs);
        json items = json::array();
        for (std::size_t i = 0; i < defs.size(); ++i)
            items.push_back(Item(name, defs[i], ranges[i]));
        return items;
    }

    static std::string ItemName(const json& params)
    {
        const json& item = params.at("item");
        // The data field is optional on the way back, so the displayed name serves when a client
        // leaves it out.
        if (item.contains("data") && item["data"].is_object() && item["data"].contains("name"))
            return item["data"]["name"].get<std::string>();
        return item.at("name").get<std::string>();
    }

    /// Call sites grouped by (function, file), each group with its ranges.
    json Calls(const std::vector<QueryPlace>& sites, bool byCaller, const char* itemKey)
    {
        std::vector<json> ranges = Ranges(sites);
        std::map<std::pair<std::string, std::uint32_t>, std::vector<std::size_t>> groups;
        // The map sorts its keys by name; this list keeps the order in which the groups first
        // appeared.
        std::vector<std::pair<std::string, std::uint32_t>> order;
        for (std::size_t i = 0; i < sites.size(); ++i) {
            std::pair<std::string, std::uint32_t> key{byCaller ? sites[i].function : sites[i].name, sites[i].file};
            auto [it, fresh] = groups.try_emplace(key);
            if (fresh)
                order.push_back(key);
            it->second.push_back(i);
        }
        json calls = json::array();
        for (const auto& key : order) {
            const std::vector<std::size_t>& members = groups[key];
            json from = json::array();
            for (std::size_t i : members)
                from.push_back(ranges[i]);
            // A group is created together with its first member, so front() has an element.
            const QueryPlace& first = sites[members.front()];
            calls.push_back({{itemKey, FunctionItem(key.first, key.second, first, ranges[members.front()])},
                             {"fromRanges", from}});
        }
        return calls;
    }

    json IncomingCalls(const json& params)
    {
        RequireDatabase();
        std::vector<QueryPlace> sites = queries->Callers(ItemName(params));
        // A call outside any function has no caller that could be made into an item.
        sites.erase(std::remove_if(sites.begin(), sites.end(), [](const QueryPlace& p) { return p.function.empty(); }),
                    sites.end());
        return Calls(sites, true, "from");
    }

    json OutgoingCalls(const json& params)
    {
        RequireDatabase();
        return Calls(queries->Callees(ItemName(params)), false, "to");
    }

    // ---- the lifecycle and the documents

    json Initialize(const json& params)
    {
        // The protocol lets the client send null here, hence the test of the type.
        if (params.contains("processId") && params["processId"].is_number_integer())
            clientProcess = params["processId"].get<std::int64_t>();
        // The URI goes before the older plain path when a client sends both.
        if (params.contains("rootUri") && params["rootUri"].is_string())
            root = LspPathOfUri(params["rootUri"].get<std::string>());
        else if (params.contains("rootPath") && params["rootPath"].is_string())
            root = params["rootPath"].get<std::string>();
        const json capabilities = params.value("capabilities", json::object());
        if (capabilities.contains("general") && capabilities["general"].contains("positionEncodings")) {
            // UTF-16 is what the protocol assumes when nothing is agreed; UTF-8 is used if the
            // client lists it anywhere. The choice is announced in the reply, and all columns in
            // both directions depend on it.
            for (const json& e : capabilities["general"]["positionEncodings"])
                if (e == "utf-8")
                    encoding = LspEncoding::Utf8;
        }
        progress = capabilities.contains("window") && capabilities["window"].value("workDoneProgress", false);
        // A database named to the constructor wins over the client's option, and that over the
        // default name in the workspace folder.
        if (dbPath.empty()) {
            const json options = params.value("initializationOptions", json::object());
            if (options.is_object() && options.contains("database") && options["database"].is_string())
                dbPath = options["database"].get<std::string>();
            else if (!root.empty())
                dbPath = "tessaly.vxr";
            // A relative option or the default name is taken from the workspace folder: "db/x.vxr"
            // under "/w" becomes "/w/db/x.vxr".
            if (!dbPath.empty() && dbPath.front() != '/' && !root.empty())
                dbPath = root + "/" + dbPath;
        }
        initialized = true;
        // Change mode 1 asks the client for the whole text with every edit, which DidChange relies
        // on. A request added to Request needs its provider listed here for clients to use it.
        return {{"capabilities",
                 {{"positionEncoding", encoding == LspEncoding::Utf8 ? "utf-8" : "utf-16"},
                  {"textDocumentSync", {{"openClose", true}, {"change", 1}, {"save", {{"includeText", false}}}}},
                  {"definitionProvider", true},
                  {"declarationProvider", true},
                  {"referencesProvider", true},
                  {"documentHighlightProvider", true},
                  {"hoverProvider", true},
                  {"documentSymbolProvider", true},
                  {"workspaceSymbolProvider", true},
                  {"callHierarchyProvider", true}}},
                {"serverInfo", {{"name", "vxr lsp"}}}};
    }

    void DidOpen(const json& params)
    {
        open[PathOf(params)] = params.at("textDocument").at("text").get<std::string>();
    }

    void DidChange(const json& params)
    {
        const json& changes = params.at("contentChanges");
        // With whole-text changes the last entry replaces those before it. An entry with a range
        // is a partial edit, which is not applied.
        if (changes.is_array() && !changes.empty() && !changes.back().contains("range"))
            open[PathOf(params)] = changes.back().at("text").get<std::string>();
    }

    void DidSave(const json& params)
    {
        std::string path = PathOf(params);
        // Saving a file the database does not hold leaves the index as it is.
        if (Known(path))
            Refresh();
    }

    /// A request's answer as JSON text, or the failure it is answered with.
    std::string Request(const std::string& method, const json& params)
    {
        // Definition and References return finished JSON text from Locations; the other handlers
        // return a json value that still has to be written out by Text.
        if (method == "textDocument/definition")
            return Definition(params, REF_DEFINITION, REF_DECLARATION);
        if (method == "textDocument/declaration")
            return Definition(params, REF_DECLARATION, REF_DEFINITION);
        if (method == "textDocument/references")
            return References(params);
        if (method == "textDocument/documentHighlight")
            return Text(Highlight(params));
        if (method == "textDocument/hover")
            return Text(Hover(params));
        if (method == "textDocument/documentSymbol")
            return Text(DocumentSymbols(params));
        if (method == "workspace/symbol")
            return Text(WorkspaceSymbols(params));
        if (method == "textDocument/prepareCallHierarchy")
            return Text(PrepareCallHierarchy(params));
        if (method == "callHierarchy/incomingCalls")
            return Text(IncomingCalls(params));
        if (method == "callHierarchy/outgoingCalls")
            return Text(OutgoingCalls(params));
        throw Failure{LspError::MethodNotFound, "unknown method " + method};
    }

    void Notification(const std::string& method, const json& params)
    {
        // The database is looked for here and not in Initialize, so a long indexing run does not
        // hold back the reply to initialize and may report its progress.
        if (method == "initialized")
            FindDatabase();
        else if (method == "textDocument/didOpen")
            DidOpen(params);
        else if (method == "textDocument/didChange")
            DidChange(params);
        else if (method == "textDocument/didClose")
            open.erase(PathOf(params));
        else if (method == "textDocument/didSave")
            DidSave(params);
        else if (method == "workspace/didChangeWatchedFiles")
            Refresh();
        // $/cancelRequest and every other notification: nothing to do, as
        // requests are answered in order before the next is read.
    }
};

CLspServer::CLspServer(CLspHooks hooks, std::string database) : m(std::make_unique<Impl>())
{
    // Nothing is opened or sent yet; that starts with the client's messages.
    m->hooks = std::move(hooks);
    m->dbPath = std::move(database);
}

CLspServer::~CLspServer()
{
    // Destroying a thread that was not joined would end the program, and the checker still uses
    // the large reader.
    m->EndCheck();
}

int CLspServer::ExitStatus() const
{
    // The protocol asks for status 0 when shutdown came before exit and 1 otherwise.
    return m->shutdown ? 0 : 1;
}

std::int64_t CLspServer::ClientProcess() const
{
    return m->clientProcess;
}

void CLspServer::Malformed(const std::string& why)
{
    m->Fail(nullptr, LspError::ParseError, "malformed message: " + why);
}

// Takes one message and returns false for exit alone, which tells the caller to stop. Each
// accepted request gets one reply before the call returns.
bool CLspServer::Handle(std::string_view body)
{
    // With exceptions turned off, bad input comes back as a discarded value instead of throwing
    // outside the try block below.
    json message = json::parse(body, nullptr, false);
    if (message.is_discarded()) {
        m->Fail(nullptr, LspError::ParseError, "the body is not JSON");
        return true;
    }
    // An array, JSON-RPC's form for a batch, is refused here too.
    if (!message.is_object() || (message.contains("method") && !message["method"].is_string())) {
        m->Fail(nullptr, LspError::InvalidRequest, "not a JSON-RPC message");
        return true;
    }
    if (!message.contains("method"))
        return true; // a client's answer to a request of ours
    const std::string method = message["method"].get<std::string>();
    const bool request = message.contains("id");
    const json id = request ? message["id"] : json(nullptr);
    if (request && !id.is_number_integer() && !id.is_string()) {
        m->Fail(nullptr, LspError::InvalidRequest, "a request id must be a number or a string");
        return true;
    }
    const json params = message.contains("params") ? message["params"] : json::object();
    // Tested before anything else about the state, so exit works even without initialize or
    // shutdown.
    if (method == "exit")
        return false;
    try {
        if (method == "initialize") {
            if (request)
                m->Answer(id, Impl::Text(m->Initialize(params.is_object() ? params : json::object())));
            return true;
        }
        if (!m->initialized) {
            if (request)
                m->Fail(id, LspError::ServerNotInitialized, "the server is not initialized");
            return true;
        }
        if (method == "shutdown") {
            // From here on requests are refused, while notifications are still carried out.
            m->shutdown = true;
            if (request)
                m->Answer(id, "null");
            return true;
        }
        if (!request) {
            m->Notification(method, params);
            return true;
        }
        if (m->shutdown) {
            m->Fail(id, LspError::InvalidRequest, "the server is shutting down");
            return true;
        }
        // The result is complete before anything is sent, so a handler that throws leaves the
        // reply to the catch clauses below and the client does not get two.
        m->Answer(id, m->Request(method, params));
    } catch (const Nothing&) {
        if (request)
            m->Answer(id, "null");
    } catch (const Failure& failure) {
        // A notification has no id to answer, so its failure is dropped.
        if (request)
            m->Fail(id, failure.code, failure.message);
    } catch (const json::exception& e) {
        // Comes from at and get in the handlers when a field is missing or has the wrong type.
        if (request)
            m->Fail(id, LspError::InvalidParams, std::string("bad parameters: ") + e.what());
    }
    return true;
}
