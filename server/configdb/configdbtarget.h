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
    // The embedded database: whether a connection may make a missing file. Only a start that found none
    // where none ever was sets it, for its first connection: a file that goes missing later is a lost
    // database, never replaced by an empty one.
    bool m_bCreateFile = false;
};

void SetConfigDbTarget(const CConfigDbTarget& target);
CConfigDbTarget GetConfigDbTarget();

// On a server database every logical database has a schema of its own: the configuration the one its
// connection string names ("Schema=", db/connectstring.h), or the login's default; the lists "lists"
// beside a default one, else "<configuration schema>_lists".
CString ListsSchemaOf(const CString& strConfigurationSchema);
// The surveys' data the same way: "surveys", else "<configuration schema>_surveys".
CString SurveysSchemaOf(const CString& strConfigurationSchema);
// Any other logical database the same way, under its own name (the statistics: "statistics").
CString OwnSchemaOf(const CString& strConfigurationSchema, const char16_t* pszOwn);

constexpr int GENERAL_SETTING_QUERY_TIMEOUT = 45;  // "Query timeout for main database (s)"

// The configuration database's query time-out in seconds: the source's answer when one is set (tests),
// else general setting 45 when the settings registry holds it, else 0 (no time-out).
void SetConfigDbQueryTimeoutSource(std::function<DWORD()> source);
DWORD GetConfigDbQueryTimeout();
