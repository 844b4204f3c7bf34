// The ODBC backend over unixODBC's wide API (SQLWCHAR is 16-bit here, like char16_t). PostgreSQL goes
// through psqlODBC's Unicode driver with its options pinned: the defaults and DSN settings can store a
// large-object id in place of bytes, keep a world-readable communication log with the password, or report
// a COMMIT of an aborted transaction as success.
#include <wchar.h>

#include <algorithm>
#include <cstring>
#include <mutex>


#include "db/backends.h"
#include "db/connectstring.h"
#include "db/dbtext.h"
#include "db/odbc/odbcapi.h"
#include "db/odbc/pgsqlhelpers.h"

namespace {

using odbcwide::U;
using odbcwide::W;




// psqlODBC options the layer relies on, whatever the DSN or the caller's string says.
const CConnectStringPart s_pgPins[] = {
    {CString(u"ByteaAsLongVarBinary"), CString(u"1")},  // bytea parameters stay bytea, never large objects
    {CString(u"UseServerSidePrepare"), CString(u"1")},
    {CString(u"UseDeclareFetch"), CString(u"0")},
    {CString(u"BoolsAsChar"), CString(u"0")},
    {CString(u"CommLog"), CString(u"0")},  // the log holds the password in clear
    {CString(u"Debug"), CString(u"0")},
    // An error aborts the whole transaction (never reported as committed: the layer rolls back and refuses
    // further statements), without a SAVEPOINT round trip before every statement.
    {CString(u"Protocol"), CString(u"7.4-1")},
};

// Drops every part whose key is pinned, whatever its case, and then appends all the pins, so each
// pinned key stands in the result exactly once. "DSN=x;commlog=1" loses its commlog part and ends
// with the pins, CommLog=0 among them. The other parts keep their order.
CString PinPgOptions(const CString& strConnect)
{
    std::vector<CConnectStringPart> parts;
    for (auto& part : ParseConnectString(strConnect)) {
        bool bPinned = false;
        for (const auto& pin : s_pgPins)
            if (DbEqualsNoCase(part.m_strKey.view(), pin.m_strKey.view())) bPinned = true;
        if (!bPinned) parts.push_back(std::move(part));
    }
    for (const auto& pin : s_pgPins) parts.push_back(pin);
    return BuildConnectString(parts);
}

// Builds the exception from the diagnostic records of a handle. The message buffer is large because the
// driver reports a truncated message as complete.
CDBException MakeException(odbc_api::SQLSMALLINT nType, odbc_api::SQLHANDLE h, const char16_t* pszFallback)
{
    // Looks for the first record that is an error. SQLSTATE class 01 is a warning: it is stored
    // for the time being and overwritten by the next record, so it is reported only when no error
    // follows. With the records 01000 and 42P01 the exception carries 42P01.
    CString strState, strMessage;
    LONG nNative = 0;
    bool bFound = false;
    for (odbc_api::SQLSMALLINT nRec = 1; nRec < 20; ++nRec) {
        odbc_api::SQLWCHAR szState[6] = {};
        odbc_api::SQLINTEGER nNat = 0;
        std::vector<odbc_api::SQLWCHAR> msg(8192);
        odbc_api::SQLSMALLINT nLen = 0;
        const odbc_api::SQLRETURN rc = odbc_api::SQLGetDiagRecW(nType, h, nRec, szState, &nNat, msg.data(),
                                            static_cast<odbc_api::SQLSMALLINT>(msg.size()), &nLen);
        if (!SQL_SUCCEEDED(rc)) break;
        const CString state(U(szState));
        const bool bWarning = state.view().substr(0, 2) == u"01";
        if (bFound && bWarning) continue;
        if (bFound && !bWarning) break;
        strState = state;
        nNative = nNat;
        // The length the driver gives is capped at 8191 units, one less than the buffer, so the
        // copy never reads past its end.
        strMessage = CString(U(msg.data()), std::min<int>(nLen, static_cast<int>(msg.size()) - 1));
        bFound = !bWarning;
        if (bFound) break;
    }
    // The handle had no record at all, so the general error state HY000 goes with the caller's
    // fallback text.
    if (strState.IsEmpty()) {
        strState = CString(u"HY000");
        strMessage = CString(pszFallback);
    }
    // This tail says nothing about the error itself, so it is cut off, and only where it stands at
    // the very end.
    static const char16_t s_suffix[] = u";\nError while executing the query";
    const int nSuffix = static_cast<int>(std::char_traits<char16_t>::length(s_suffix));
    if (strMessage.GetLength() >= nSuffix && strMessage.Right(nSuffix) == CString(s_suffix))
        strMessage.Truncate(strMessage.GetLength() - nSuffix);
    return CDBException(strState, nNative, strMessage, CString(u"[ODBC]"));
}

// One environment serves the whole process and is not freed here. call_once also counts a failed
// allocation as done, so later calls do not try again but throw HY001 each time. The ODBC version
// must be set before a connection handle is allocated from the environment.
odbc_api::SQLHENV GetEnvironment()
{
    static odbc_api::SQLHENV s_hEnv = SQL_NULL_HENV;
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        if (!SQL_SUCCEEDED(odbc_api::SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &s_hEnv))) return;
        odbc_api::SQLSetEnvAttr(s_hEnv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<odbc_api::SQLPOINTER>(SQL_OV_ODBC3), 0);
    });
    if (s_hEnv == SQL_NULL_HENV)
        throw CDBException(CString(u"HY001"), 0, CString(u"The ODBC driver manager could not be initialised"),
                           CString(u"[ODBC]"));
    return s_hEnv;
}

// Tells by the first word whether a text is a query, after skipping blanks and opening
// parentheses: "( SELECT 1" is compared from its third character on. The answer only decides
// whether the statement asks for a row count. A text that begins with a comment or with INSERT is
// not taken as a query, even if it returns rows.
bool IsQueryText(const CString& strSql)
{
    const std::u16string s = DbLowerAscii(strSql.view());
    const size_t b = s.find_first_not_of(u" \t\r\n(");
    if (b == std::u16string::npos) return false;
    for (const char16_t* psz : {u"select", u"with", u"values", u"show", u"table"})
        if (s.compare(b, std::char_traits<char16_t>::length(psz), psz) == 0) return true;
    return false;
}

// The driver file a connection string leads to, read from the driver manager's registry before anything
// connects (a DSN may turn the communication log on, and the first connection would write the password).
std::u16string DriverFileOf(const CString& strConnect)
{
    // An explicit Driver wins over a DSN. For a DSN, the description in the driver manager's
    // listing names the driver, and the first entry of that name counts; user sources are listed
    // before system ones. An empty result means that the string leads to no known driver.
    CString strDriver = GetConnectStringValue(strConnect, CString(u"Driver"));
    if (strDriver.IsEmpty()) {
        const CString strDsn = GetConnectStringValue(strConnect, CString(u"DSN"));
        if (strDsn.IsEmpty()) return std::u16string();
        for (const auto& source : EnumerateOdbcDataSources())
            if (DbEqualsNoCase(source.m_strName.view(), strDsn.view())) {
                strDriver = source.m_strDescription;
                break;
            }
    }
    if (strDriver.IsEmpty()) return std::u16string();
    // A slash means the string already gives the path of the library, so there is no registered
    // name to look up.
    if (strDriver.Find(u'/') >= 0) return DbLowerAscii(strDriver.view());
    // Attributes come as "key=value" strings separated by NUL.
    odbc_api::SQLHENV hEnv = GetEnvironment();
    odbc_api::SQLUSMALLINT nDirection = SQL_FETCH_FIRST;
    for (;;) {
        odbc_api::SQLWCHAR szName[512] = {};
        std::vector<odbc_api::SQLWCHAR> attrs(8192);
        odbc_api::SQLSMALLINT nNameLen = 0, nAttrLen = 0;
        const odbc_api::SQLRETURN rc = odbc_api::SQLDriversW(hEnv, nDirection, szName, 512, &nNameLen, attrs.data(),
                                         static_cast<odbc_api::SQLSMALLINT>(attrs.size()), &nAttrLen);
        if (!SQL_SUCCEEDED(rc)) break;
        nDirection = SQL_FETCH_NEXT;
        if (!DbEqualsNoCase(U(szName), strDriver.view())) continue;
        const char16_t* p = U(attrs.data());
        // The reported length can exceed the buffer when the attributes were cut short. Capping it
        // at 8191 keeps the walk inside the buffer, whose last unit is left as a terminator.
        const char16_t* pEnd = p + std::min<size_t>(static_cast<size_t>(std::max<odbc_api::SQLSMALLINT>(nAttrLen, 0)), attrs.size() - 1);
        while (p < pEnd && *p) {
            const std::u16string attr(p);
            // The seven units of "driver=" are cut off: "Driver=/usr/lib/psqlodbcw.so" gives
            // "/usr/lib/psqlodbcw.so". The lower case matters, because Connect searches the result
            // for lower-case names.
            if (DbLowerAscii(attr).rfind(u"driver=", 0) == 0) return DbLowerAscii(std::u16string_view(attr).substr(7));
            p += attr.size() + 1;
        }
    }
    return DbLowerAscii(strDriver.view());  // the name at least ("PostgreSQL Unicode")
}

class COdbcConnection;

// The storage behind one bound parameter. ODBC keeps the addresses of the value and of nInd and
// reads them only at execution, so a COdbcParam must neither move nor go away while the statement
// can still run. nInd holds the length in bytes or SQL_NULL_DATA.
struct COdbcParam {
    odbc_api::SQLSMALLINT nCType = SQL_C_WCHAR;
    odbc_api::SQLSMALLINT nSqlType = SQL_WVARCHAR;
    odbc_api::SQLULEN nColumnSize = 1;
    odbc_api::SQLSMALLINT nDigits = 0;
    int64_t n = 0;
    double d = 0;
    std::u16string text;
    std::vector<BYTE> bytes;
    odbc_api::SQL_TIMESTAMP_STRUCT ts{};
    odbc_api::SQLLEN nInd = SQL_NULL_DATA;
};

// A prepared statement or a table listing on one ODBC handle, which it owns. Binding copies values
// into m_params, DoExecute runs the statement, and DoFetch reads a whole row into m_row, from
// which the value getters answer. The column descriptions are fetched only when first needed and
// kept over runs that give the same number of columns.
class COdbcStatement final : public CDbStatement {
public:
    COdbcStatement(COdbcConnection& conn, CString strSql, odbc_api::SQLHSTMT hStmt);
    // A catalogue statement: Execute asks the driver for its tables of these types instead of running SQL.
    struct CTableCatalogue {
        CString strTableTypes;
    };
    COdbcStatement(COdbcConnection& conn, odbc_api::SQLHSTMT hStmt, CTableCatalogue catalogue);
    ~COdbcStatement() override
    {
        // A disconnect frees the statements of the connection with it.
        if (IsConnectionOpen()) odbc_api::SQLFreeHandle(SQL_HANDLE_STMT, m_hStmt);
    }

protected:
    // The value pointer may be null because the SQL_NULL_DATA indicator tells the driver not to
    // read it.
    void DoBindNull(int i) override
    {
        COdbcParam& p = m_params[static_cast<size_t>(i)];
        p.nCType = SQL_C_WCHAR;
        p.nSqlType = SQL_WVARCHAR;
        p.nColumnSize = 1;
        p.nInd = SQL_NULL_DATA;
        BindParam(i, nullptr, 0);
    }
    void DoBindInt(int i, int64_t n) override
    {
        COdbcParam& p = m_params[static_cast<size_t>(i)];
        p.nCType = SQL_C_SBIGINT;
        p.nSqlType = SQL_BIGINT;
        // The largest 64-bit value, 9223372036854775807, has 19 digits.
        p.nColumnSize = 19;
        p.n = n;
        p.nInd = 0;
        BindParam(i, &p.n, 0);
    }
    void DoBindDouble(int i, double d) override
    {
        COdbcParam& p = m_params[static_cast<size_t>(i)];
        p.nCType = SQL_C_DOUBLE;
        p.nSqlType = SQL_DOUBLE;
        p.nColumnSize = 15;
        p.d = d;
        p.nInd = 0;
        BindParam(i, &p.d, 0);
    }
    // The text is copied, so the caller's view need not outlive the call. The column size counts
    // UTF-16 units while the indicator counts bytes: "abc" gives 3 and 6. With an explicit length,
    // a NUL inside the text does not end it. An empty text still declares a size of 1 but has an
    // indicator of 0, which keeps it apart from NULL.
    void DoBindText(int i, std::u16string_view sv) override
    {
        COdbcParam& p = m_params[static_cast<size_t>(i)];
        p.text.assign(sv);
        p.nCType = SQL_C_WCHAR;
        p.nSqlType = sv.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        p.nColumnSize = std::max<size_t>(1, sv.size());
        p.nInd = static_cast<odbc_api::SQLLEN>(sv.size() * 2);
        BindParam(i, p.text.data(), p.nInd);
    }
    // ODBC wants the fraction in nanoseconds, so 250 milliseconds become 250000000. The column
    // size of 23 is the length of "yyyy-mm-dd hh:mm:ss.fff", with three digits after the point.
    void DoBindDateTime(int i, double dt) override
    {
        COdbcParam& p = m_params[static_cast<size_t>(i)];
        const DbDateParts parts = OleDateToParts(dt);
        p.ts = odbc_api::SQL_TIMESTAMP_STRUCT{static_cast<odbc_api::SQLSMALLINT>(parts.nYear),   static_cast<odbc_api::SQLUSMALLINT>(parts.nMonth),
                                    static_cast<odbc_api::SQLUSMALLINT>(parts.nDay),   static_cast<odbc_api::SQLUSMALLINT>(parts.nHour),
                                    static_cast<odbc_api::SQLUSMALLINT>(parts.nMinute), static_cast<odbc_api::SQLUSMALLINT>(parts.nSecond),
                                    static_cast<odbc_api::SQLUINTEGER>(parts.nMillisecond) * 1000000u};
        p.nCType = SQL_C_TYPE_TIMESTAMP;
        p.nSqlType = SQL_TYPE_TIMESTAMP;
        p.nColumnSize = 23;
        p.nDigits = 3;
        p.nInd = sizeof(p.ts);
        BindParam(i, &p.ts, sizeof(p.ts));
    }
    void DoBindBlob(int i, const BYTE* pData, size_t nSize) override
    {
        COdbcParam& p = m_params[static_cast<size_t>(i)];
        p.bytes.assign(pData, pData + nSize);
        p.nCType = SQL_C_BINARY;
        p.nSqlType = SQL_VARBINARY;
        p.nColumnSize = std::max<size_t>(1, nSize);
        p.nInd = static_cast<odbc_api::SQLLEN>(nSize);
        // The data pointer of an empty vector may be null. The address of a real byte with an
        // indicator of 0 binds an empty value, which is not the same as NULL.
        static BYTE s_empty = 0;
        BindParam(i, nSize ? p.bytes.data() : &s_empty, p.nInd);
    }
    void DoExecute() override;
    bool DoFetch() override;
    int DoGetColumnCount() override { return m_nColumns; }
    void DoDescribeColumns(std::vector<CDbColumnInfo>& columns) override
    {
        EnsureDescribed();
        columns = m_described;
    }
    // Both getters read the buffered row, not the driver, so columns can be asked for in any order
    // and more than once.
    bool DoIsNull(int nCol) override { return Row(nCol).IsNull(); }
    CDbValue DoGetValue(int nCol) override { return Row(nCol); }
    void DoTakeRow(std::vector<CDbValue>& row) override
    {
        if (!m_bOnRow) ThrowDbRefused(u"24000", CString(u"There is no current row"));
        // The swap hands the row over without copying its values. m_row is left with whatever the
        // caller's vector held, so the row no longer counts as current, and reading a column
        // before the next fetch is refused.
        row.swap(m_row);
        m_bOnRow = false;
    }
    // The result's columns belong to the prepared statement: a run that gives as many as the last one
    // gives the same.
    bool DoIsDescriptionKept() override { return m_bDescribedNow; }

private:
    void BindParam(int i, void* pValue, odbc_api::SQLLEN nBufferLength);
    [[noreturn]] void ThrowDiag(const char16_t* pszFallback) { throw MakeException(SQL_HANDLE_STMT, m_hStmt, pszFallback); }
    void EnsureDescribed();
    // Checks only that there is a current row; nCol counts from 0 and must be below the column
    // count.
    const CDbValue& Row(int nCol)
    {
        if (!m_bOnRow) ThrowDbRefused(u"24000", CString(u"There is no current row"));
        return m_row[static_cast<size_t>(nCol)];
    }
    CDbValue ReadColumn(int nCol);

    COdbcConnection& m_odbc;
    odbc_api::SQLHSTMT m_hStmt;
    std::vector<COdbcParam> m_params;
    // Zero before the first run and after a run without a result set; DoFetch then ends at once.
    odbc_api::SQLSMALLINT m_nColumns = 0;
    bool m_bOnRow = false;
    // True while m_described fits the result of the current run. DoExecute clears it and sets it
    // again only if the old description can be kept.
    bool m_bDescribedNow = false;
    // The time-out the handle has now, so that the driver is called only on a change. Zero is the
    // ODBC default of a new handle.
    DWORD m_nTimeoutSet = 0;
    bool m_bQuery;
    bool m_bCatalogue = false;
    CString m_strTableTypes;
    std::vector<CDbColumnInfo> m_described;
    std::vector<odbc_api::SQLSMALLINT> m_sqlTypes;
    std::vector<CDbValue> m_row;
    // Shared by the piecewise reads of binary and text columns, so that its memory is reused from
    // column to column.
    std::vector<BYTE> m_buffer;
};

// Owns one ODBC connection handle and hands out statements on it. Connect finds out which driver
// is used, opens the connection with the pinned options where they apply, and prepares a
// PostgreSQL session. A transaction is the time between switching autocommit off and ending it
// through EndTran, which switches autocommit on again.
class COdbcConnection final : public CDbConnection {
public:
    COdbcConnection(const CString& strConnectMasked) { m_strConnectMasked = strConnectMasked; }
    ~COdbcConnection() override { Disconnect(); }

    void Connect(const CString& strConnect, const CDbOpenOptions& options);
    odbc_api::SQLHDBC GetDbc() const { return m_hDbc; }

protected:
    std::unique_ptr<CDbStatement> DoPrepare(const CString& strSql) override;
    std::unique_ptr<CDbStatement> DoListTables(const CString& strTableTypes) override;
    void DoBeginTrans() override { SetAutocommit(false); }
    void DoCommitTrans() override { EndTran(SQL_COMMIT); }
    void DoRollback() override { EndTran(SQL_ROLLBACK); }
    int64_t DoGetLastInsertId() override
    {
        if (m_pDialect->GetKind() != DbDialectKind::PgSql)
            ThrowDbRefused(u"IM001", CString(u"This data source cannot report the last generated id"));
        // lastval() gives the number this session drew last from any sequence. A trigger that
        // draws from another sequence during the insert therefore changes the answer, and
        // PostgreSQL reports an error if the session has drawn none yet.
        return QueryValue(CString(u"SELECT lastval()")).AsInt64();
    }

private:
    // Can be called at any time and more than once. A connected handle must be disconnected before
    // ODBC lets it be freed, while one whose connection attempt failed is only freed; m_bConnected
    // tells the two apart.
    void Disconnect()
    {
        if (m_hDbc == SQL_NULL_HDBC) return;
        if (m_bConnected) odbc_api::SQLDisconnect(m_hDbc);
        odbc_api::SQLFreeHandle(SQL_HANDLE_DBC, m_hDbc);
        m_hDbc = SQL_NULL_HDBC;
        m_bConnected = false;
    }
    void DriverConnect(const CString& strConnect, const CDbOpenOptions& options);
    CString GetInfo(odbc_api::SQLUSMALLINT nInfo);
    void SetAutocommit(bool bOn)
    {
        const odbc_api::SQLRETURN rc = odbc_api::SQLSetConnectAttrW(m_hDbc, SQL_ATTR_AUTOCOMMIT,
                                                reinterpret_cast<odbc_api::SQLPOINTER>(bOn ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
        if (!SQL_SUCCEEDED(rc)) throw MakeException(SQL_HANDLE_DBC, m_hDbc, u"Cannot change the commit mode");
    }
    void EndTran(odbc_api::SQLSMALLINT nType)
    {
        const odbc_api::SQLRETURN rc = odbc_api::SQLEndTran(SQL_HANDLE_DBC, m_hDbc, nType);
        const bool bOk = SQL_SUCCEEDED(rc);
        // The exception is built before SetAutocommit because the next call on the handle discards
        // the diagnostic records of this one.
        CDBException e = bOk ? CDBException(CString(), 0, CString()) : MakeException(SQL_HANDLE_DBC, m_hDbc, u"The transaction could not end");
        SetAutocommit(true);
        if (!bOk) throw e;
    }
    void SetUpPgSql(const CDbOpenOptions& options);

    odbc_api::SQLHDBC m_hDbc = SQL_NULL_HDBC;
    bool m_bConnected = false;
};

// Starts from a fresh handle each time, so Connect can call it again to replace a connection with
// one that has the pinned options.
void COdbcConnection::DriverConnect(const CString& strConnect, const CDbOpenOptions& options)
{
    Disconnect();
    if (!SQL_SUCCEEDED(odbc_api::SQLAllocHandle(SQL_HANDLE_DBC, GetEnvironment(), &m_hDbc)))
        throw CDBException(CString(u"HY001"), 0, CString(u"No ODBC connection handle"), CString(u"[ODBC]"));
    // The login time-out takes effect only if it is set before the connection is made.
    odbc_api::SQLSetConnectAttrW(m_hDbc, SQL_ATTR_LOGIN_TIMEOUT,
                       reinterpret_cast<odbc_api::SQLPOINTER>(static_cast<odbc_api::SQLULEN>(options.m_nLoginTimeoutSeconds)), 0);
    // No out-string: the driver would spell the password out in it.
    const odbc_api::SQLRETURN rc = odbc_api::SQLDriverConnectW(m_hDbc, nullptr, W(strConnect.GetString()), SQL_NTS, nullptr, 0, nullptr,
                                           SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        // The records must be read first, since Disconnect frees the handle they belong to.
        CDBException e = MakeException(SQL_HANDLE_DBC, m_hDbc, u"The connection failed");
        Disconnect();
        throw e;
    }
    m_bConnected = true;
}

CString COdbcConnection::GetInfo(odbc_api::SQLUSMALLINT nInfo)
{
    odbc_api::SQLWCHAR sz[256] = {};
    odbc_api::SQLSMALLINT nLen = 0;
    // The W function takes the buffer size in bytes, not in characters, so sizeof is right here. A
    // failure gives an empty string, which the comparisons in Connect then treat as an unknown
    // driver or database.
    if (!SQL_SUCCEEDED(odbc_api::SQLGetInfoW(m_hDbc, nInfo, sz, sizeof(sz), &nLen))) return CString();
    return CString(U(sz));
}

void COdbcConnection::Connect(const CString& strGiven, const CDbOpenOptions& given)
{
    // The schema the string names is ours to set up, not the driver's to read.
    CDbOpenOptions options = given;
    CString strConnect = strGiven;
    CString strSchema;
    // The call stands first in the condition so that it runs even if the caller named a schema.
    // The caller's schema wins over the one in the string.
    if (TakeConnectStringSchema(strConnect, strSchema) && options.m_strSchema.IsEmpty()) options.m_strSchema = strSchema;
    const std::u16string driver = DriverFileOf(strConnect);
    // Looks for the library file as well as the registered name: "psqlodbca.so" and "PostgreSQL
    // ANSI" are both refused, before any connection is made.
    const bool bAnsi = driver.find(u"psqlodbca") != std::u16string::npos ||
                       (driver.find(u"postgres") != std::u16string::npos && driver.find(u"ansi") != std::u16string::npos);
    if (bAnsi)
        ThrowDbRefused(u"IM002", CString(u"The ANSI PostgreSQL driver cannot carry UTF-16 text; use \"PostgreSQL Unicode\""));
    // Either the registered name or the file name is enough to have the options pinned from the
    // first connection on.
    bool bPinned = driver.find(u"postgres") != std::u16string::npos || driver.find(u"psqlodbc") != std::u16string::npos;
    DriverConnect(bPinned ? PinPgOptions(strConnect) : strConnect, options);

    // Up to here the driver was judged by the string and the registry. The connected driver now
    // names its own file, which also finds psqlODBC behind a name that does not show it.
    const std::u16string strDriverFile = DbLowerAscii(GetInfo(SQL_DRIVER_NAME).view());
    if (strDriverFile.find(u"psqlodbca") != std::u16string::npos) {
        Disconnect();
        ThrowDbRefused(u"IM002", CString(u"The ANSI PostgreSQL driver cannot carry UTF-16 text; use \"PostgreSQL Unicode\""));
    }
    if (!bPinned && strDriverFile.find(u"psqlodbc") != std::u16string::npos) {
        // A DSN that leads to psqlODBC: connect again with the options pinned.
        DriverConnect(PinPgOptions(strConnect), options);
        bPinned = true;
    }
    // Read only now because the steps above may have replaced the connection.
    m_strDbmsName = GetInfo(SQL_DBMS_NAME);
    m_strDbmsVersion = GetInfo(SQL_DBMS_VER);
    // Sources other than PostgreSQL get the ANSI quoting of the pgsql dialect; its DDL helpers assume
    // PostgreSQL.
    m_pDialect = &CDbDialect::Get(DbDialectKind::PgSql);
    // For other databases the schema and helper options have no effect.
    if (m_strDbmsName == CString(u"PostgreSQL")) SetUpPgSql(options);
}

// Prepares a new PostgreSQL session in a fixed order: first the helper functions, if wanted, then
// the place of the citext extension, and last the search path. The path needs the place of citext,
// and the helper script may be what brings the extension in.
void COdbcConnection::SetUpPgSql(const CDbOpenOptions& options)
{
    // Where the case-insensitive text type lives: public, where the helpers put it, or (in a database
    // where it was made earlier) the schema that was first on that session's path.
    const CString strExtensionSchema = CString(
        u"coalesce((SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace WHERE e.extname = 'citext'), '')");
    CString strCitext;
    if (options.m_bCreateHelpers) {
        // One query fetches both the body of the version function and the schema of citext. The
        // coalesce calls turn a missing one into an empty string, so a database without helpers
        // gives a row of two empty texts.
        auto pState = Prepare(CString(u"SELECT coalesce((SELECT p.prosrc FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                                      u"WHERE n.nspname = 'public' AND p.proname = 'qel_helpers_version'), ''), ") +
                              strExtensionSchema);
        pState->Execute();
        pState->Fetch();
        const CString strVersion = pState->GetText(0);
        strCitext = pState->GetText(1);
        // Releases the statement and its open result before the helper transaction begins.
        pState.reset();
        // The version is read from the source text of the function, so the comparison includes its
        // blanks: for version 7 the body must be exactly " SELECT 7 ". Any other version, higher
        // or lower, runs the script again, and so does a missing citext.
        if (strVersion.str() != u" SELECT " + CString::FromUtf8(std::to_string(kPgSqlHelperVersion)).str() + u" " || strCitext.IsEmpty()) {
            // Concurrent CREATE OR REPLACE of one function fails; one session at a time does it.
            BeginTrans();
            try {
                // The lock lasts until the transaction ends, so neither a commit nor a rollback
                // needs to release it. A session that waited here does not check the version again
                // but runs the script once more, so its statements must be repeatable.
                Execute(CString(u"SELECT pg_advisory_xact_lock(7106150)"));
                for (const CString& strStatement : PgSqlHelperScript()) Execute(strStatement);
                CommitTrans();
            } catch (const CDBException& e) {
                // The transaction may already have ended when the exception arrives, for example
                // from CommitTrans, so the rollback depends on its state.
                if (InTransaction()) Rollback();
                // The state, native code and origin stay those of the real error; only the text
                // gains an explanation in front.
                CDBException clear(e.m_strSqlState, e.m_nNativeError,
                                   CString(u"The shared SQL helper functions (qel_datediff and others) could not be "
                                           u"created in the schema public; the database user needs the right to "
                                           u"create there, or a user who has it must connect once: ") + e.m_strError,
                                   e.m_strOrigin);
                throw clear;
            }
            // Asked again because the script may just have installed the extension; the value read
            // earlier can be empty.
            strCitext = CString(QueryValue(CString(u"SELECT ") + strExtensionSchema).AsText());
        }
    } else {
        strCitext = CString(QueryValue(CString(u"SELECT ") + strExtensionSchema).AsText());
    }
    // Every session finds citext, wherever it was made.
    const bool bCitextAside = !strCitext.IsEmpty() && strCitext != CString(u"public");
    const CString strAside = bCitextAside ? m_pDialect->QuoteIdentifier(strCitext) : CString();
    if (!options.m_strSchema.IsEmpty()) {
        const CString strSchema = m_pDialect->QuoteIdentifier(options.m_strSchema);
        Execute(CString(u"CREATE SCHEMA IF NOT EXISTS ") + strSchema);
        // With the schema app and citext in ext, the path becomes app, public, ext, with the first
        // and last names quoted. PostgreSQL creates unqualified tables in the first schema, so app
        // must lead.
        Execute(CString(u"SET search_path TO ") + strSchema + u", public" + (bCitextAside ? CString(u", ") + strAside : CString()));
    } else if (bCitextAside) {
        // Appends to the path the session already has. nullif turns an empty path into NULL, which
        // concat_ws leaves out, so no stray comma appears in front. The final false makes the
        // setting last for the session and not just for the transaction.
        auto pPath = Prepare(CString(u"SELECT set_config('search_path', concat_ws(', ', nullif(current_setting('search_path'), ''), CAST(? AS text)), false)"));
        pPath->BindText(0, strAside.view());
        pPath->Execute();
    }
}

std::unique_ptr<CDbStatement> COdbcConnection::DoPrepare(const CString& strSql)
{
    odbc_api::SQLHSTMT hStmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(odbc_api::SQLAllocHandle(SQL_HANDLE_STMT, m_hDbc, &hStmt)))
        throw MakeException(SQL_HANDLE_DBC, m_hDbc, u"No ODBC statement handle");
    const odbc_api::SQLRETURN rc = odbc_api::SQLPrepareW(hStmt, W(strSql.GetString()), static_cast<odbc_api::SQLINTEGER>(strSql.GetLength()));
    if (!SQL_SUCCEEDED(rc)) {
        // The exception has to be made while the handle still exists, because the diagnostic
        // records go with it.
        CDBException e = MakeException(SQL_HANDLE_STMT, hStmt, u"The statement could not be prepared");
        odbc_api::SQLFreeHandle(SQL_HANDLE_STMT, hStmt);
        throw e;
    }
    // From here on the statement object owns the handle and frees it in its destructor.
    return std::make_unique<COdbcStatement>(*this, strSql, hStmt);
}

// Only allocates the handle. The catalogue call itself waits for DoExecute, so a table listing is
// run and fetched like any other statement.
std::unique_ptr<CDbStatement> COdbcConnection::DoListTables(const CString& strTableTypes)
{
    odbc_api::SQLHSTMT hStmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(odbc_api::SQLAllocHandle(SQL_HANDLE_STMT, m_hDbc, &hStmt)))
        throw MakeException(SQL_HANDLE_DBC, m_hDbc, u"No ODBC statement handle");
    return std::make_unique<COdbcStatement>(*this, hStmt, COdbcStatement::CTableCatalogue{strTableTypes});
}

COdbcStatement::COdbcStatement(COdbcConnection& conn, odbc_api::SQLHSTMT hStmt, CTableCatalogue catalogue)
    : CDbStatement(conn, CString(u"SQLTables")), m_odbc(conn), m_hStmt(hStmt), m_bQuery(true), m_bCatalogue(true),
      m_strTableTypes(std::move(catalogue.strTableTypes))
{
}

// IsQueryText reads the m_strSql of the base class because strSql has already been moved from at
// that point.
COdbcStatement::COdbcStatement(COdbcConnection& conn, CString strSql, odbc_api::SQLHSTMT hStmt)
    : CDbStatement(conn, std::move(strSql)), m_odbc(conn), m_hStmt(hStmt), m_bQuery(IsQueryText(m_strSql))
{
    odbc_api::SQLSMALLINT nParams = 0;
    if (SQL_SUCCEEDED(odbc_api::SQLNumParams(hStmt, &nParams))) m_nParams = nParams;
    // Sized once and not resized afterwards, since the driver holds addresses inside the elements.
    m_params.resize(static_cast<size_t>(m_nParams));
    // Every parameter starts as NULL. One the caller never binds is thus sent as NULL instead of
    // making the execution fail for a missing binding.
    for (int i = 0; i < m_nParams; ++i) DoBindNull(i);
}

// Registers the addresses of the value and the indicator under ODBC's numbering, which starts at
// 1. The type fields of the parameter must be filled in before the call. Every bind comes through
// here, because copying a new text or blob can move its buffer.
void COdbcStatement::BindParam(int i, void* pValue, odbc_api::SQLLEN nBufferLength)
{
    COdbcParam& p = m_params[static_cast<size_t>(i)];
    const odbc_api::SQLRETURN rc = odbc_api::SQLBindParameter(m_hStmt, static_cast<odbc_api::SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.nCType,
                                          p.nSqlType, p.nColumnSize, p.nDigits, pValue, nBufferLength, &p.nInd);
    if (!SQL_SUCCEEDED(rc)) ThrowDiag(u"The parameter could not be bound");
}

void COdbcStatement::DoExecute()
{
    // Closes the result of the run before, which would otherwise block a new execution. Unlike
    // SQLCloseCursor, this is no error when no cursor is open, and the parameter bindings stay.
    odbc_api::SQLFreeStmt(m_hStmt, SQL_CLOSE);
    m_bOnRow = false;
    // Whether the old description still fits shows only once the new column count is known, so the
    // flag is saved here and cleared until then.
    const bool bDescribed = m_bDescribedNow;
    m_bDescribedNow = false;
    // -1 stands for an unknown row count and remains for queries.
    m_nRowCount = -1;
    const DWORD nTimeout = m_odbc.GetQueryTimeout();
    if (nTimeout != m_nTimeoutSet) {
        if (!SQL_SUCCEEDED(odbc_api::SQLSetStmtAttrW(m_hStmt, SQL_ATTR_QUERY_TIMEOUT,
                                           reinterpret_cast<odbc_api::SQLPOINTER>(static_cast<odbc_api::SQLULEN>(nTimeout)), 0)))
            ThrowDiag(u"The query time-out could not be set");
        m_nTimeoutSet = nTimeout;
    }
    const odbc_api::SQLRETURN rc =
        m_bCatalogue ? odbc_api::SQLTablesW(m_hStmt, nullptr, 0, nullptr, 0, nullptr, 0, W(m_strTableTypes.GetString()),
                                  static_cast<odbc_api::SQLSMALLINT>(m_strTableTypes.GetLength()))
                     : odbc_api::SQLExecute(m_hStmt);
    if (rc == SQL_NO_DATA) {
        // ODBC 3 reports an UPDATE or DELETE that touched no row this way.
        m_nColumns = 0;
        m_nRowCount = 0;
        return;
    }
    if (!SQL_SUCCEEDED(rc)) ThrowDiag(u"The statement failed");
    if (!SQL_SUCCEEDED(odbc_api::SQLNumResultCols(m_hStmt, &m_nColumns))) m_nColumns = 0;
    // If three columns were described and this run gives three again, the description is kept and
    // the calls for names and types are saved. A run without columns never counts as described.
    m_bDescribedNow = bDescribed && m_nColumns > 0 && static_cast<size_t>(m_nColumns) == m_described.size();
    odbc_api::SQLLEN nRows = -1;
    if (!m_bQuery && SQL_SUCCEEDED(odbc_api::SQLRowCount(m_hStmt, &nRows))) m_nRowCount = nRows;
}

// Rebuilds the descriptions from the start. The flag is set only after the last column, so if one
// column fails, the next call begins again with empty lists.
void COdbcStatement::EnsureDescribed()
{
    if (m_bDescribedNow) return;
    m_described.clear();
    m_sqlTypes.clear();
    for (odbc_api::SQLSMALLINT c = 1; c <= m_nColumns; ++c) {
        // Always with a name buffer: psqlODBC fails without one.
        odbc_api::SQLWCHAR szName[512] = {};
        odbc_api::SQLSMALLINT nNameLen = 0, nType = 0, nDigits = 0, nNullable = 0;
        odbc_api::SQLULEN nSize = 0;
        if (!SQL_SUCCEEDED(odbc_api::SQLDescribeColW(m_hStmt, c, szName, 512, &nNameLen, &nType, &nSize, &nDigits, &nNullable)))
            ThrowDiag(u"The result could not be described");
        CDbColumnInfo info;
        info.m_strName = CString(U(szName));
        odbc_api::SQLWCHAR szType[128] = {};
        odbc_api::SQLSMALLINT nTypeLen = 0;
        // A missing type name is no failure: the name stays empty, and the type decision below
        // does not depend on it.
        if (SQL_SUCCEEDED(odbc_api::SQLColAttributeW(m_hStmt, c, SQL_DESC_TYPE_NAME, szType, sizeof(szType), &nTypeLen, nullptr)))
            info.m_strTypeName = CString(U(szType));
        // The type chosen here decides which C type ReadColumn asks the driver for, so a new case
        // needs a matching branch there.
        switch (nType) {
        case SQL_BIT:
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT: info.m_eType = DbType::Int; break;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
        // Exact decimals are read as double too, so digits beyond its precision of about 15 are
        // lost.
        case SQL_NUMERIC:
        case SQL_DECIMAL: info.m_eType = DbType::Double; break;
        case SQL_TYPE_TIMESTAMP:
        case SQL_TYPE_DATE:
        case SQL_DATETIME: info.m_eType = DbType::DateTime; break;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY: info.m_eType = DbType::Blob; break;
        default: info.m_eType = DbType::Text; break;  // text of every width, bool as text, GUID, time
        }
        m_described.push_back(std::move(info));
        m_sqlTypes.push_back(nType);
    }
    m_bDescribedNow = true;
}

bool COdbcStatement::DoFetch()
{
    m_bOnRow = false;
    // Without a result set there is no cursor, and SQLFetch would report an error instead of the
    // end.
    if (m_nColumns == 0) return false;
    // ReadColumn chooses its conversion by the described type, so the description must be there
    // before the first row is read.
    EnsureDescribed();
    const odbc_api::SQLRETURN rc = odbc_api::SQLFetch(m_hStmt);
    if (rc == SQL_NO_DATA) {
        // A changing statement that returns rows, such as INSERT with RETURNING, gets its row
        // count read again once the last row has been fetched.
        if (!m_bQuery) {
            odbc_api::SQLLEN nRows = -1;
            if (SQL_SUCCEEDED(odbc_api::SQLRowCount(m_hStmt, &nRows))) m_nRowCount = nRows;
        }
        return false;
    }
    if (!SQL_SUCCEEDED(rc)) ThrowDiag(u"The row could not be read");
    m_row.resize(static_cast<size_t>(m_nColumns));
    // The columns are read once each and from left to right, the order ODBC drivers are sure to
    // support for SQLGetData. The row becomes current only after the last one, so a failed read
    // leaves no half-filled row to be seen.
    for (int c = 0; c < m_nColumns; ++c) m_row[static_cast<size_t>(c)] = ReadColumn(c);
    m_bOnRow = true;
    return true;
}

// Reads one column of the fetched row from the driver. NULL shows only in the indicator, never in
// the value, so each branch checks it before using what was read.
CDbValue COdbcStatement::ReadColumn(int nCol)
{
    const odbc_api::SQLUSMALLINT c = static_cast<odbc_api::SQLUSMALLINT>(nCol + 1);
    odbc_api::SQLLEN nInd = 0;
    switch (m_described[static_cast<size_t>(nCol)].m_eType) {
    case DbType::Int: {
        int64_t n = 0;
        if (!SQL_SUCCEEDED(odbc_api::SQLGetData(m_hStmt, c, SQL_C_SBIGINT, &n, sizeof(n), &nInd))) ThrowDiag(u"Read failed");
        return nInd == SQL_NULL_DATA ? CDbValue() : CDbValue(n);
    }
    case DbType::Double: {
        double d = 0;
        if (!SQL_SUCCEEDED(odbc_api::SQLGetData(m_hStmt, c, SQL_C_DOUBLE, &d, sizeof(d), &nInd))) ThrowDiag(u"Read failed");
        return nInd == SQL_NULL_DATA ? CDbValue() : CDbValue(d);
    }
    case DbType::DateTime: {
        odbc_api::SQL_TIMESTAMP_STRUCT ts{};
        if (!SQL_SUCCEEDED(SQLGetData(m_hStmt, c, SQL_C_TYPE_TIMESTAMP, &ts, sizeof(ts), &nInd))) ThrowDiag(u"Read failed");
        if (nInd == SQL_NULL_DATA) return CDbValue();
        // Nanoseconds are rounded to the nearest millisecond: 123600000 plus 500000, divided by
        // 1000000, gives 124.
        const int nMs = static_cast<int>((ts.fraction + 500000u) / 1000000u);
        return CDbValue(CDbDateTime{PartsToOleDate({ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second, nMs}), false});
    }
    case DbType::Blob: {
        // In pieces: the first indicator may be the total or SQL_NO_TOTAL.
        std::vector<BYTE> out;
        m_buffer.resize(65536);
        for (;;) {
            const odbc_api::SQLRETURN rc = odbc_api::SQLGetData(m_hStmt, c, SQL_C_BINARY, m_buffer.data(), static_cast<odbc_api::SQLLEN>(m_buffer.size()), &nInd);
            if (rc == SQL_NO_DATA) break;
            if (!SQL_SUCCEEDED(rc)) ThrowDiag(u"Read failed");
            if (nInd == SQL_NULL_DATA) return CDbValue();
            // The indicator tells what was left before this call, not what was delivered. For
            // 100000 bytes the first call reports 100000 and fills all 65536; the second reports
            // the remaining 34464 and returns SQL_SUCCESS, which ends the loop. An empty value
            // gives 0 at once and becomes an empty blob.
            const size_t nGot = (nInd == SQL_NO_TOTAL || nInd > static_cast<odbc_api::SQLLEN>(m_buffer.size()))
                                    ? m_buffer.size()
                                    : static_cast<size_t>(nInd);
            out.insert(out.end(), m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(nGot));
            if (rc == SQL_SUCCESS) break;
        }
        return CDbValue(std::move(out));
    }
    default: {
        // In pieces of raw units: a surrogate pair may be split between two pieces.
        std::u16string out;
        constexpr size_t kUnits = 4096;
        // One unit more than a piece holds, because the driver ends each piece with a NUL that
        // takes up room in the buffer.
        m_buffer.resize((kUnits + 1) * 2);
        for (;;) {
            const odbc_api::SQLRETURN rc = odbc_api::SQLGetData(m_hStmt, c, SQL_C_WCHAR, m_buffer.data(), static_cast<odbc_api::SQLLEN>(m_buffer.size()), &nInd);
            if (rc == SQL_NO_DATA) break;
            if (!SQL_SUCCEEDED(rc)) ThrowDiag(u"Read failed");
            if (nInd == SQL_NULL_DATA) return CDbValue();
            // The indicator is in bytes and counts what was left before the call. A text of 5000
            // units first reports 10000, of which 4096 units are taken, and then 1808, which are
            // the last 904 units. The terminator is never counted or copied.
            size_t nUnits = (nInd == SQL_NO_TOTAL || static_cast<size_t>(nInd) / 2 > kUnits) ? kUnits : static_cast<size_t>(nInd) / 2;
            const size_t nOld = out.size();
            out.resize(nOld + nUnits);
            std::memcpy(out.data() + nOld, m_buffer.data(), nUnits * 2);
            if (rc == SQL_SUCCESS) break;
        }
        return CDbValue(std::move(out));
    }
    }
}

}  // namespace

// The connection object gets only the masked string to keep; the one with the password is passed
// on to Connect. If connecting throws, the object is destroyed on the way out and frees its
// handle.
std::unique_ptr<CDbConnection> OpenOdbcConnection(const CString& strConnect, const CString& strConnectMasked,
                                                  const CDbOpenOptions& options)
{
    auto pConn = std::make_unique<COdbcConnection>(strConnectMasked);
    pConn->Connect(strConnect, options);
    return pConn;
}

// Makes two passes, user sources first and system sources second. DriverFileOf relies on this
// order when both have a source of the same name. Any result but success ends a pass without an
// error, so a failed listing looks like a short one.
std::vector<COdbcDataSource> EnumerateOdbcDataSources()
{
    std::vector<COdbcDataSource> out;
    odbc_api::SQLHENV hEnv = GetEnvironment();
    for (const odbc_api::SQLUSMALLINT nFirst : {odbc_api::SQLUSMALLINT(SQL_FETCH_FIRST_USER), odbc_api::SQLUSMALLINT(SQL_FETCH_FIRST_SYSTEM)}) {
        odbc_api::SQLUSMALLINT nDirection = nFirst;
        for (;;) {
            odbc_api::SQLWCHAR szName[SQL_MAX_DSN_LENGTH + 1] = {};
            odbc_api::SQLWCHAR szDesc[512] = {};
            odbc_api::SQLSMALLINT nNameLen = 0, nDescLen = 0;
            const odbc_api::SQLRETURN rc = odbc_api::SQLDataSourcesW(hEnv, nDirection, szName, SQL_MAX_DSN_LENGTH + 1, &nNameLen, szDesc, 512, &nDescLen);
            if (!SQL_SUCCEEDED(rc)) break;
            out.push_back({CString(U(szName)), CString(U(szDesc)), nFirst == SQL_FETCH_FIRST_SYSTEM});
            // Continues the listing that the first direction opened, so the pass stays among the
            // user's or the system's sources.
            nDirection = SQL_FETCH_NEXT;
        }
    }
    return out;
}

// Collects only the registered names, in the driver manager's order. The attributes are fetched
// and dropped; DriverFileOf reads them in a loop of its own.
std::vector<CString> EnumerateOdbcDrivers()
{
    std::vector<CString> out;
    odbc_api::SQLHENV hEnv = GetEnvironment();
    odbc_api::SQLUSMALLINT nDirection = SQL_FETCH_FIRST;
    for (;;) {
        odbc_api::SQLWCHAR szName[512] = {};
        odbc_api::SQLWCHAR szAttr[2048] = {};
        odbc_api::SQLSMALLINT nNameLen = 0, nAttrLen = 0;
        const odbc_api::SQLRETURN rc = odbc_api::SQLDriversW(hEnv, nDirection, szName, 512, &nNameLen, szAttr, 2048, &nAttrLen);
        if (!SQL_SUCCEEDED(rc)) break;
        out.emplace_back(U(szName));
        nDirection = SQL_FETCH_NEXT;
    }
    return out;
}
