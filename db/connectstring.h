// Connection strings. The embedded database is "Driver=QelSQLite;Database=<file>"; everything else is an
// ODBC string ("DSN=..." or "Driver=...") handed to the driver manager. Values with ";", "{", "}", "=" or
// blanks are written in braces with "}" doubled: the only quoting psqlODBC reads back unchanged.
#pragma once

#include <string_view>
#include <vector>

#include "platform/cstring.h"

struct CConnectStringPart {
    CString m_strKey;
    CString m_strValue;
};

std::vector<CConnectStringPart> ParseConnectString(const CString& strConnect);
CString BuildConnectString(const std::vector<CConnectStringPart>& parts);
// The value of a key (case-insensitive), empty when missing.
CString GetConnectStringValue(const CString& strConnect, const CString& strKey);
// The string with the value of every password key ("PWD", "Password") replaced by "***", as the driver
// manager reads the parts; the string comes back rebuilt (BuildConnectString).
CString MaskConnectStringPassword(const CString& strConnect);
// One past the '}' that closes the braced value opening at nOpen ("}}" inside stands for '}'); npos when
// nothing closes it.
size_t FindConnectStringBraceEnd(std::u16string_view sv, size_t nOpen);

bool IsSQLiteConnectString(const CString& strConnect, CString& strFile);
CString MakeSQLiteConnectString(const CString& strFile);
// The embedded default of a logical database: a SQLite file "<name>.db" in the data folder.
CString DefaultConnectString(const CString& strDataFolder, const CString& strDatabaseName);

struct COdbcDataSource {
    CString m_strName;
    CString m_strDescription;  // the driver's name
    bool m_bSystem = false;
};
// The data sources the ODBC driver manager knows (user and system). Throws CDBException.
std::vector<COdbcDataSource> EnumerateOdbcDataSources();
std::vector<CString> EnumerateOdbcDrivers();
