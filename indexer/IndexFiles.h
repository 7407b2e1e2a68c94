// The one indexing routine of the classic database: the files in order, each
// scanned (scanner/FileScan.h) and recorded into the database, with a
// callback per file; what could not be done is its result. The Add Files
// command and vxr index are its two front ends.
#pragma once

#include "store/CDropCounts.h"

#include <functional>
#include <string>
#include <vector>

class CScanner;
class CXRefDatabase;
struct CFileScan;

/// What became of one file.
enum class FileOutcome {
    Recorded,   ///< scanned and recorded (limits may still have dropped some of it)
    Unreadable, ///< could not be opened or read to its end; its entry stays with what was read
    Refused,    ///< the file table was full (or the path too long): nothing of it is recorded
};

/// Records one file's scan into db as the classic driver does: a new entry
/// at the end of the file table with the file's time stamp, its line starts,
/// then its identifiers. What does not fit is dropped and counted by db.
FileOutcome RecordFileScan(CXRefDatabase& db, const CFileScan& scan);

/// Scans path with scanner and records it into db. A file that cannot be
/// opened or read is told on the status line ("Unable to open input file
/// PATH").
FileOutcome IndexFile(CScanner& scanner, CXRefDatabase& db, const std::string& path);

/// Enters path into the scan target (g_pScanTarget)'s file table and indexes the file. False
/// when the store refused the file (its file table is full; nothing is added)
/// or the file cannot be opened or read (its entry stays, and the status line
/// says "Unable to open input file PATH").
bool ScanFile(const char* path);

/// Called before and after each file of IndexFiles; either may be empty.
struct CIndexProgress {
    std::function<void(const std::string& path)> starting;
    std::function<void(const std::string& path, FileOutcome outcome)> finished;
};

/// What an IndexFiles run could not do.
struct CIndexResult {
    std::vector<std::string> unopened; ///< could not be opened or read, in order
    std::vector<std::string> refused;  ///< refused by the file table, in order
    CDropCounts drops;                 ///< what this run dropped (refused files included)

    bool LostAnything() const { return !unopened.empty() || drops.Total() != 0; }
};

/// Indexes paths into db in their order, with the default scanner.
CIndexResult IndexFiles(CXRefDatabase& db, const std::vector<std::string>& paths,
                        const CIndexProgress& progress = {});
