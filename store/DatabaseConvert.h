// Turning one kind of database into the other.
#pragma once

#include "store/CBrowsableDatabase.h"

class CLargeWriter;
class CXRefDatabase;

/// Hands every file and name of from to the writer. False when the writer
/// refused a name (from is not sorted or its references are out of order).
bool CopyToLarge(const CBrowsableDatabase& from, CLargeWriter& to);
/// Records every file and reference of from into the empty classic database
/// to, as indexing those files would: file by file, line by line, so that
/// what does not fit is dropped and counted (to's GetDropCounts) exactly
/// where a scan would drop it.
void CopyToClassic(const CBrowsableDatabase& from, CXRefDatabase& to);
