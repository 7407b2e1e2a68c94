// The per-file step of indexing: one source file scanned into a plain result
// that knows nothing of any database, so that files can be scanned on several
// threads (each with its own CScanner) and recorded afterwards in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CClassifier;
class CScanner;

/// Watches the lexemes of the program text of a file as the per-file step
/// finds them: every lexeme outside comments (the comment marks themselves
/// left out), in text order, newlines included. An identifier is reported
/// as it is recorded, so that the i-th identifier reported is the i-th
/// occurrence of the result. One observer serves one thread.
class CLexemeObserver {
public:
    virtual ~CLexemeObserver() = default;
    /// kind: the lexeme's TokenKind; text: its first MAX_LEXEME characters,
    /// NUL-terminated, of which length; line: 0-based (for a newline, the
    /// line it begins). text lasts until the next call.
    virtual void OnLexeme(int kind, const char* text, std::size_t length, std::uint64_t line) = 0;
};

/// One identifier of the program text, as the scan met it.
struct CScannedOccurrence {
    std::size_t nameOffset = 0; ///< where its text begins in CFileScan::names
    std::uint32_t length = 0;   ///< bytes of the text (at most MAX_LEXEME)
    std::uint64_t line = 0;     ///< 0-based
};

/// What the scan of one file found. Offsets and lines are 64-bit: nothing
/// wraps, whatever the file's size; what a database cannot hold is its own
/// business when the result is recorded.
struct CFileScan {
    std::string path;
    int openError = 0;         ///< errno of the failed open; 0: the file was opened
    bool readError = false;    ///< a read failed: what was read before it is kept
    std::uint64_t size = 0;    ///< bytes, as the file said when it was opened
    /// Last modification, nanoseconds since 1970; also for a file that could
    /// not be opened, when it can be examined; 0 when it cannot.
    std::int64_t modifiedNs = 0;
    /// lineStarts[i] is the offset just after the i-th newline of the scan
    /// (carriage returns counted): from the file's start, where line i + 1
    /// begins.
    std::vector<std::uint64_t> lineStarts;
    std::vector<CScannedOccurrence> occurrences; ///< in text order
    std::string names; ///< the occurrences' texts, each followed by a NUL

    bool Opened() const { return openError == 0; }
    /// Opened and read to its end without an error.
    bool ReadWhole() const { return Opened() && !readError; }
    /// The text of an occurrence, NUL-terminated.
    const char* Name(const CScannedOccurrence& occurrence) const { return names.data() + occurrence.nameOffset; }
    /// The modification time in whole seconds (rounded down), as the classic
    /// file table keeps it.
    std::int64_t ModifiedSeconds() const;
};

/// Opens path with scanner's input, scans it from line 0 in program text and
/// closes it again. A file that cannot be opened gives a result with its
/// openError (and its time stamp, when the path can be examined). With an
/// observer, the file is scanned lexeme by lexeme to show it every one (the
/// result is the same); without, no lexeme costs a call.
CFileScan ScanSourceFile(CScanner& scanner, const std::string& path, CLexemeObserver* observer = nullptr);
/// The same into scan, which is emptied first (its vectors keep their
/// capacity, so a result used for file after file allocates little).
void ScanSourceFile(CScanner& scanner, const std::string& path, CFileScan& scan,
                    CLexemeObserver* observer = nullptr);

/// Scans the rest of scanner's open input into scan, going on from the
/// scanner's line and comment state; sets scan.readError when a read fails.
/// ScanSourceFile's own step, open for inputs that do not start at the
/// beginning of a file.
void ScanOpenInput(CScanner& scanner, CFileScan& scan, CLexemeObserver* observer = nullptr);

/// ScanSourceFile with the program text also classified (after the
/// classifier's Begin), so that its results describe scan.occurrences one
/// for one. The classifier rides the token loop itself (its lexeme hook),
/// which costs far less than an observer's call for every lexeme.
void ScanSourceFile(CScanner& scanner, const std::string& path, CFileScan& scan, CClassifier& classifier);
void ScanOpenInput(CScanner& scanner, CFileScan& scan, CClassifier& classifier);
