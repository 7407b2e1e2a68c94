/*
 * Deletes each item as a CSourceFile, so its destructor runs.
 */
#include "store/CFileTable.h"

void CFileTable::DeleteItem(Slot item)
{
    delete reinterpret_cast<CSourceFile*>(item);
}
