// Connection strings, read by one parser for every purpose: opening, masking, the password of a
// configuration and the conversions between forms. The embedded database is "Driver=QelSQLite;Database=
// <file>"; everything else is an ODBC string ("DSN=..." or "Driver=...") handed to the driver manager, or
// an older provider string ("Data Source=...;Initial Catalog=...").
//
// Reading: parts are separated by ';'; a part is "key=value" (a part without '=' or with an empty key is
// skipped). Key and value lose the white space around them; line ends are white space like any other and
// never end a part. A value that starts with '{' runs to the '}' that is not doubled ("}}" is one '}'),
// or to the end of the text when nothing closes it; one that starts with '"' or '\'' runs to the same
// quote that is not doubled, and is read as plain text when nothing closes it. What follows a closing
// brace or quote up to the ';' belongs to no value. When a key occurs more than once the last value
// counts, as for the driver, which applies the parts in order.
//
// Values written by us go in braces with "}" doubled when they need quoting: the only quoting psqlODBC
// reads back unchanged.
#pragma once

#include <string_view>
#include <vector>

#include "platform/cstring.h"

struct CConnectStringPart {
    CString m_strKey;
    CString m_strValue;
    // Where the part lies in the text it was read from, in units: its first unit (after the ';' before
    // it), the first unit of its value as written (quotes and what follows them included), and one past
    // the part (its ';' or the end of the text).
    size_t m_nStart = 0;
    size_t m_nValueStart = 0;
    size_t m_nEnd = 0;
};

std::vector<CConnectStringPart> ParseConnectString(const CString& strConnect);
// Key and value pairs joined by ';' (the positions of the parts are ignored).
CString BuildConnectString(const std::vector<CConnectStringPart>& parts);
// A value as BuildConnectString writes it: in braces when it would not read back as it is.
CString QuoteConnectStringValue(const CString& strValue);
// "DSN=" with the name as one quoted value, so that no name can add keys of its own.
CString MakeDataSourceConnectString(const CString& strDSN);

// The last part with the key (case-insensitive); null when there is none.
const CConnectStringPart* FindConnectStringPart(const std::vector<CConnectStringPart>& parts, std::u16string_view svKey);
// The value of a key (case-insensitive): its last occurrence; false, value untouched, when missing.
bool FindConnectStringValue(const CString& strConnect, std::u16string_view svKey, CString& strValue);
CString GetConnectStringValue(const CString& strConnect, const CString& strKey);

// "PWD" and "Password", in any letter case.
bool IsConnectStringPasswordKey(std::u16string_view svKey);
// The password the driver gets: the value of the last password key; false when there is none.
bool FindConnectStringPassword(const CString& strConnect, CString& strPassword);
// The string with the value of every password key, as written, replaced by "***"; the rest of the text
// stays as it is. The string itself when it has no password key.
CString MaskConnectStringPassword(const CString& strConnect);
// A driver may echo parts of the connection string in its error texts: the text with every password of
// the string (of four characters or more; shorter ones would match ordinary words) replaced by "***".
CString WithoutConnectStringPassword(CString strText, const CString& strConnect);
// Replaces the value of the last password key by strPassword (quoted when it needs it); without a
// password key appends one ("PWD" to ODBC strings, "Password" to provider strings) when bAppendWhenMissing,
// else fails and leaves the string alone.
bool ReplaceConnectStringPassword(CString& strConnect, const CString& strPassword, bool bAppendWhenMissing);

// The form, decided on the lower-cased text in this order: it holds "dsn=", it holds "driver=", neither.
enum class EConnectStringForm { DataSource, Driver, Provider };
EConnectStringForm GetConnectStringForm(const CString& strConnect);

// One past the '}' that closes the braced value opening at nOpen ("}}" inside stands for '}'); npos when
// nothing closes it.
size_t FindConnectStringBraceEnd(std::u16string_view sv, size_t nOpen);

// "Schema" is a key of our own in an ODBC string: the PostgreSQL schema a logical database works in
// (made when missing, then first on the session's path). It never reaches the driver: Take removes every
// such part, the rest of the text as written, and gives the last value (false, string untouched, when the
// string has none); With sets it, replacing what the string had.
bool TakeConnectStringSchema(CString& strConnect, CString& strSchema);
CString WithConnectStringSchema(const CString& strConnect, const CString& strSchema);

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
