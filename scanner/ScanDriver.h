// The scan driver: the classic driver's token hooks over the scan target (the
// store's g_pScanTarget), recording every identifier of the program text with its
// line, and the offset of every line start. These are the classic driver's
// process-wide names, over the default scanner g_scanner; the per-file step
// of scanner/FileScan.h does the same on any scanner, into a plain result.
#pragma once

#include <cstdint>

/// 0: program text; TK_COMMENT_OPEN (13): inside a block comment;
/// TK_LINE_COMMENT (17): inside a line comment. Reset for every file.
extern std::int16_t& g_commentState;
/// g_scanLine as the previous ClassifyToken saw it; 0 at start, never reset.
extern std::uint64_t& g_lastTokenLine;

/// Classifies every token of the open input until its end.
void ScanTokens();
/// Follows the comment state and records identifiers of the program text.
void ClassifyToken(int kind);
/// The scanner's line-start hook: records where line g_scanLine + 1 begins.
void NoteLineStart();
