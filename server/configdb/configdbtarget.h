// Where the configuration database is: the application's connection string (and, for PostgreSQL, the
// schema it works in), and the query time-out that every connection takes. Set by the start-up, read by
// every CQelDbODBC at Connect.
#pragma once

#include <functional>

#include "platform/cstring.h"
#include "platform/types.h"

struct CConfigDbTarget {
    CString m_strConnect;  // holds the password: never log it (MaskConnectStringPassword)
    CString m_strSchema;   // PostgreSQL: empty for the database's default path
};

void SetConfigDbTarget(const CConfigDbTarget& target);
CConfigDbTarget GetConfigDbTarget();

// The configuration database's query time-out in seconds (the general setting of the main database's query
// time-out). Without a source, or while the setting is not loaded, it is 0: no time-out.
void SetConfigDbQueryTimeoutSource(std::function<DWORD()> source);
DWORD GetConfigDbQueryTimeout();
