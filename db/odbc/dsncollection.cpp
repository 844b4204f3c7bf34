/*
 * Lists the names of ODBC data sources through one environment handle, which the constructor
 * creates and the destructor frees. GetFirstDSN turns a type into a fetch direction and starts a
 * listing, GetNextDSN carries it on, and both leave the work to FetchDSN. The driver manager keeps
 * the place in the listing with that handle, so GetFirstDSN has to come first, and calling it
 * again starts over. A fetch that succeeds renews the last result but leaves an earlier error text
 * standing, so the result is what tells success from failure.
 */
#include "db/odbc/dsncollection.h"

#include "db/odbc/odbcapi.h"

namespace {

constexpr odbc_api::SQLSMALLINT kNameChars = 128;

using odbcwide::U;

}  // namespace

CDSNCollection::CDSNCollection()
{
    odbc_api::SQLHENV hEnvironment = SQL_NULL_HENV;
    if (odbc_api::SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &hEnvironment) != SQL_SUCCESS) {
        m_strLastError = u"SQLAllocHandle failed";
        return;
    }
    // Kept before the version is set, so that the destructor frees the handle even when that step
    // fails.
    m_hEnvironment = hEnvironment;
    if (odbc_api::SQLSetEnvAttr(hEnvironment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<odbc_api::SQLPOINTER>(SQL_OV_ODBC3), 0) != SQL_SUCCESS)
        m_strLastError = u"SQLSetEnvAttr failed to set ODBC version";
}

CDSNCollection::~CDSNCollection()
{
    if (m_hEnvironment)
        m_nLastResult = odbc_api::SQLFreeHandle(SQL_HANDLE_ENV, m_hEnvironment);
}

SHORT CDSNCollection::FetchDSN(CString& strName, WORD wDirection)
{
    odbc_api::SQLWCHAR szName[kNameChars] = {};
    odbc_api::SQLWCHAR szDescription[kNameChars] = {};
    odbc_api::SQLSMALLINT nNameLength = 0;
    odbc_api::SQLSMALLINT nDescriptionLength = 0;
    m_nLastResult = odbc_api::SQLDataSourcesW(m_hEnvironment, wDirection, szName, kNameChars, &nNameLength, szDescription,
                                    kNameChars, &nDescriptionLength);
    switch (m_nLastResult) {
    case SQL_INVALID_HANDLE:
        m_strLastError = u"Invalid Handle";
        break;
    case SQL_ERROR: {
        odbc_api::SQLWCHAR szState[6] = {};
        odbc_api::SQLWCHAR szMessage[kNameChars] = {};
        odbc_api::SQLINTEGER nNative = 0;
        odbc_api::SQLSMALLINT nMessageLength = 0;
        odbc_api::SQLGetDiagRecW(SQL_HANDLE_ENV, m_hEnvironment, 1, szState, &nNative, szMessage, kNameChars, &nMessageLength);
        m_strLastError.Format(u"SQL_ERROR: %s:%s", U(szState), U(szMessage));
        break;
    }
    case SQL_SUCCESS:
    case SQL_SUCCESS_WITH_INFO:
        strName = U(szName);
        break;
    case SQL_NO_DATA:
        m_strLastError = u"No more DSNs to enumerate";
        break;
    default:
        m_strLastError = u"Unknown ERROR";
        break;
    }
    return m_nLastResult;
}

CString CDSNCollection::GetFirstDSN(int nType)
{
    WORD wDirection = 0;
    switch (nType) {
    case SystemDSNs: wDirection = SQL_FETCH_FIRST_SYSTEM; break;
    case UserDSNs: wDirection = SQL_FETCH_FIRST_USER; break;
    case AllDSNs: wDirection = SQL_FETCH_FIRST; break;
    default:
        m_strLastError = u"Unknown DSN type";
        // No fetch takes place for an unknown type, so the result is set by hand; otherwise
        // GetLastResult would still tell of the call before.
        m_nLastResult = SQL_ERROR;
        return CString();
    }
    CString strName;
    FetchDSN(strName, wDirection);
    return strName;
}

CString CDSNCollection::GetNextDSN()
{
    CString strName;
    FetchDSN(strName, SQL_FETCH_NEXT);
    return strName;
}
