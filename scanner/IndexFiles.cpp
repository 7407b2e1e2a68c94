/*
 * Indexes files one after another into a classic database: each is scanned into a CFileScan, which
 * is then replayed into the database as a file entry, its line starts and its references. The
 * outcome of each file decides which list of the result its path joins.
 */
#include "scanner/IndexFiles.h"

#include "platform/core/StatusText.h"
#include "scanner/CScanner.h"
#include "scanner/FileScan.h"
#include "store/CXRefDatabase.h"

FileOutcome RecordFileScan(CXRefDatabase& db, const CFileScan& scan)
{
    // 0 asks the file table to look the time stamp up itself, which finds
    // nothing more than the scan did.
    if (!db.AddFile(scan.path.c_str(), static_cast<std::int32_t>(scan.ModifiedSeconds())))
        return FileOutcome::Refused; // counted by db
    for (std::size_t line = 0; line < scan.lineStarts.size(); ++line)
        db.RecordLineStart(line, scan.lineStarts[line]);
    for (const CScannedOccurrence& occurrence : scan.occurrences)
        db.AddReference(scan.Name(occurrence), occurrence.length, occurrence.line);
    // An unreadable file has still been added to the database, along with whatever was read before
    // the error.
    return scan.ReadWhole() ? FileOutcome::Recorded : FileOutcome::Unreadable;
}

FileOutcome IndexFile(CScanner& scanner, CXRefDatabase& db, const std::string& path)
{
    FileOutcome outcome = RecordFileScan(db, ScanSourceFile(scanner, path));
    if (outcome == FileOutcome::Unreadable)
        SetStatusText("Unable to open input file " + path);
    return outcome;
}

CIndexResult IndexFiles(CXRefDatabase& db, const std::vector<std::string>& paths, const CIndexProgress& progress)
{
    CIndexResult result;
    // The database's counts run on from earlier calls, so they are noted here and subtracted at
    // the end to leave this call's drops.
    const CDropCounts before = db.GetDropCounts();
    for (const std::string& path : paths) {
        if (progress.starting)
            progress.starting(path);
        // Every call shares the one global scanner, so two calls must not run at the same time.
        FileOutcome outcome = IndexFile(g_scanner, db, path);
        if (outcome == FileOutcome::Unreadable)
            result.unopened.push_back(path);
        else if (outcome == FileOutcome::Refused)
            result.refused.push_back(path);
        if (progress.finished)
            progress.finished(path, outcome);
    }
    result.drops = db.GetDropCounts().Since(before);
    return result;
}
