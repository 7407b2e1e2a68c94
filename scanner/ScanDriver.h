// The scan driver: the classic driver's token hooks over the scan target (the
// store's g_pScanTarget), recording every identifier of the program text with its
// line, and the offset of every line start. These are the classic driver's
// process-wide names, over the default scanner g_scanner; the per-file step
// of scanner/FileScan.h does the same on any scanner, into a plain result.
#pragma once

/// Records every identifier of the open input's program text until its end
/// (the default scanner, begun for its file).
void ScanTokens();
/// The scanner's line-start hook: records where line g_scanLine + 1 begins.
void NoteLineStart();
