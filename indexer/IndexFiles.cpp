#include "indexer/IndexFiles.h"

#include "platform/core/StatusText.h"
#include "scanner/CScanner.h"
#include "scanner/DatabaseSink.h"
#include "scanner/ScanLoop.h"
#include "scanner/FileScan.h"
#include "store/CXRefDatabase.h"

FileOutcome RecordFileScan(CXRefDatabase& db, const CFileScan& scan)
{
    if (!db.AddFile(scan.path.c_str(), static_cast<std::int32_t>(scan.ModifiedSeconds())))
        return FileOutcome::Refused; // counted by db
    for (std::size_t line = 0; line < scan.lineStarts.size(); ++line)
        db.RecordLineStart(line, scan.lineStarts[line]);
    for (const CScannedOccurrence& occurrence : scan.occurrences)
        db.AddReference(scan.Name(occurrence), occurrence.length, occurrence.line);
    return scan.ReadWhole() ? FileOutcome::Recorded : FileOutcome::Unreadable;
}

namespace {

FileOutcome TellUnreadable(const std::string& path)
{
    SetStatusText("Unable to open input file " + path);
    return FileOutcome::Unreadable;
}

} // namespace

// The same as RecordFileScan (ScanSourceFile (path)), with the scan recorded
// as it goes: building the result first costs a fifth more time on one
// thread, with nothing gained there.
FileOutcome IndexFile(CScanner& scanner, CXRefDatabase& db, const std::string& path)
{
    // The file is opened before its entry is made only so that the entry's
    // time stamp comes from the open descriptor (one stat fewer per file);
    // the entry is made whether or not the file opened.
    CTextInput& input = scanner.m_input;
    const bool opened = input.Open(path.c_str());
    if (!db.AddFile(path.c_str(), opened ? input.ModificationTime() : 0)) {
        input.Close();
        return FileOutcome::Refused; // counted by db
    }
    if (!opened)
        return TellUnreadable(path);
    scanner.BeginFile(path);
    scanner_detail::DatabaseSink sink{&db};
    scanner_detail::ScanTokens(scanner, sink);
    // A read error ends the text early; the entry keeps what was read.
    const bool readAll = !input.HasError();
    input.Close();
    return readAll ? FileOutcome::Recorded : TellUnreadable(path);
}

CIndexResult IndexFiles(CXRefDatabase& db, const std::vector<std::string>& paths, const CIndexProgress& progress)
{
    CIndexResult result;
    const CDropCounts before = db.GetDropCounts();
    for (const std::string& path : paths) {
        if (progress.starting)
            progress.starting(path);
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

bool ScanFile(const char* path)
{
    CXRefDatabase* target = g_pScanTarget;
    return target && IndexFile(g_scanner, *target, path) == FileOutcome::Recorded;
}
