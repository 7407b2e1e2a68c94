// The per-file step of indexing: one source file scanned into a plain result
// that knows nothing of any database, so that files can be scanned on several
// threads (each with its own CScanner) and recorded afterwards in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CScanner;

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
    /// lineStarts[i] is the offset at which line i + 1 begins (just after the
    /// i-th newline, carriage returns counted).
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
/// openError (and its time stamp, when the path can be examined).
CFileScan ScanSourceFile(CScanner& scanner, const std::string& path);

/// Scans the rest of scanner's open input into scan, going on from the
/// scanner's line and comment state; sets scan.readError when a read fails.
/// ScanSourceFile's own step, open for inputs that do not start at the
/// beginning of a file.
void ScanOpenInput(CScanner& scanner, CFileScan& scan);
