// Probes of the configuration database's catalogue for the conversions of older layouts. Names are
// compared without regard to case, as the original database does. Exceptions pass to the caller.
#pragma once

#include "platform/cstring.h"

class CDatabase;

// The table's name as the database has it; empty when the current schema has no such table.
CString FindConfigTable(CDatabase& database, const CString& strTable);
// Whether the table (as FindConfigTable names it) has the column.
bool ConfigTableHasColumn(CDatabase& database, const CString& strTable, const CString& strColumn);
