// The questions a reader asks of a name: where is it defined, who uses it
// from which function, what does a function call, which files include a
// header. Answered over the files of a database, each classified
// (scanner/CClassifier) once when the set is built.
//
// The classic database has no room for the meaning of an occurrence, so
// these queries classify its files afresh; they read the files as they are
// now, which is what an editor jumping to the place shows anyway.
#pragma once

#include "scanner/ClassifyScan.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

/// One place a query names.
struct QueryPlace {
    std::uint32_t file = 0;   ///< position in the set's file list
    std::uint64_t line = 0;   ///< 0-based
    std::string name;         ///< the occurrence's text (for callees, the function called)
    RefKind kind = REF_USE;
    DefKind defKind = DK_NONE;
    std::string function;     ///< the enclosing function (or macro); empty outside bodies
    bool call = false;        ///< the name is followed by '('
};

class CLargeReader;

/// A use of a name inside a body, for a pass over many (the call graph):
/// function views the queries' own text and lives as long as they do.
struct BodyUse {
    std::uint32_t file = 0;
    std::string_view function;
    bool call = false;
    /// function's position among a large database's names, which alone
    /// tells it from other names (so a pass need not compare texts);
    /// NO_FUNCTION_NAME where the queries have no such number.
    std::uint32_t functionName = NO_FUNCTION_NAME;
    static constexpr std::uint32_t NO_FUNCTION_NAME = 0xFFFFFFFFu;
};

class CNameQueries {
public:
    /// Classifies every file of paths (in order). Files that cannot be read
    /// are kept with what could be read; Unreadable() lists them.
    explicit CNameQueries(std::vector<std::string> paths);
    /// Answers from what a large database stores of each occurrence (db
    /// must outlive the queries); only the lines' texts are read from the
    /// files.
    explicit CNameQueries(const CLargeReader& db);
    ~CNameQueries();
    CNameQueries(const CNameQueries&) = delete;
    CNameQueries& operator=(const CNameQueries&) = delete;

    /// The files' paths, in the database's order.
    const std::vector<std::string>& Paths() const;
    std::uint32_t FileCount() const;
    /// Paths()[file], without copying the paths of a large database.
    std::string_view Path(std::uint32_t file) const;
    const std::vector<std::string>& Unreadable() const { return m_unreadable; }

    /// Every occurrence of name.
    std::vector<QueryPlace> References(std::string_view name) const;
    /// The definitions of name (every definition when name is empty);
    /// with declarations, the declarations too.
    std::vector<QueryPlace> Definitions(std::string_view name, bool declarations = false) const;
    /// The uses of name inside function bodies, each with its function.
    std::vector<QueryPlace> Callers(std::string_view name) const;
    /// What Callers gives, without the places' texts.
    std::vector<BodyUse> BodyUses(std::string_view name) const;
    /// The calls inside the bodies of the functions called name.
    std::vector<QueryPlace> Callees(std::string_view name) const;
    /// The calls inside the bodies of the functions called name in file
    /// (a position in Paths()). A large database stores no list of a file's
    /// names, so for one the file is classified afresh (once): as it is now.
    std::vector<QueryPlace> CalleesIn(std::string_view name, std::uint32_t file) const;
    /// The include directives that name file: the directive's name and the
    /// file's path agree from their ends, at whole path components.
    std::vector<QueryPlace> Includers(std::string_view file) const;
    /// The files whose path or base name contains text.
    std::vector<std::uint32_t> FilesNamed(std::string_view text) const;

    /// The function (or macro) whose body holds line (0-based) of file: the
    /// function of the nearest occurrences before and after it, where both
    /// agree; empty where that is not known (a large database's queries
    /// do not classify the files).
    std::string FunctionAt(std::uint32_t file, std::uint64_t line) const;

    /// The text of a place's line, without its newline ("" when it cannot be
    /// read), at most 64 KiB of it: read through the line starts recorded of
    /// the file (one read of the line's bytes) while the file is as it was
    /// then, else found by reading the file up to the line. Whether it is
    /// is asked once a file for the places of one answer (until the next
    /// query), which come by file.
    std::string LineText(const QueryPlace& place) const;
    /// The texts of lines (0-based, ascending; repeats allowed) of file, as
    /// LineText reads each, with the file opened and checked once and lines
    /// near each other read together. Safe on several threads at once.
    std::vector<std::string> LineTexts(std::uint32_t file, const std::vector<std::uint64_t>& lines) const;

private:
    QueryPlace Place(std::uint32_t file, std::size_t occurrence) const;
    QueryPlace StoredPlace(std::uint32_t name, const CRefEntry& ref) const;
    /// Every stored reference for which keep (name position, reference) holds.
    template <class Keep>
    std::vector<QueryPlace> StoredWhere(std::string_view name, Keep keep) const;

    const CLargeReader* m_stored = nullptr;

    mutable std::vector<std::string> m_paths; ///< of a large database: copied on the first Paths()
    mutable std::once_flag m_pathsCopied;
    std::vector<std::string> m_unreadable;
    std::vector<ClassifiedFile> m_files;
    /// Where line begins and ends in file as recorded (end: UINT64_MAX for
    /// the last line); false past the last line.
    bool RecordedLine(std::uint32_t file, std::uint64_t line, std::uint64_t& begin, std::uint64_t& end) const;
    /// The source file last read from, kept open while the places of one
    /// answer come by file, and whether it is still as it was scanned.
    struct OpenSource {
        std::uint32_t file = 0xFFFFFFFFu;
        int fd = -1;
        bool asRecorded = false;
    };
    mutable OpenSource m_open;
    /// Whether file, of status st now, is as it was recorded.
    bool AsRecorded(const struct stat& st, std::uint32_t file) const;
    /// Lines (ascending) of file, open on fd and as recorded or not, into
    /// texts ("" where one cannot be read).
    void ReadLines(int fd, std::uint32_t file, bool asRecorded, const std::vector<std::uint64_t>& lines,
                   std::vector<std::string>& texts) const;
    /// Closes the source kept open: each query asks again whether its files
    /// are as they were scanned, since a long session (cscope -l, the
    /// language server) outlives edits.
    void NewAnswer() const;
    /// A large database's files classified for CalleesIn, by position.
    mutable std::vector<std::unique_ptr<ClassifiedFile>> m_classified;
};

/// Line line (0-based) of the file at path as it is now, without its line
/// end; "" when the file cannot be read or is shorter.
std::string ReadLineOfFile(const std::string& path, std::uint64_t line);

/// Whether include (as written in a directive) names path.
bool IncludeNames(std::string_view include, std::string_view path);
