#include "server/configdb/qeldbodbc.h"

#include "db/connectstring.h"
#include "db/dialect.h"
#include "infra/log/applog.h"
#include "server/base/qelmessages.h"
#include "server/base/splashwindow.h"
#include "server/configdb/configdbtarget.h"
#include "server/configdb/configrecord.h"

// The connection classes of SQLSTATE, and the errors with which the PostgreSQL server ends a session, which
// its driver passes on as a general error (HY000) with the severity "FATAL".
bool CQelDbODBC::IsLostLink(const CDBException& e)
{
    return e.GetClass() == DbErrorClass::Connection || e.m_strError.Find(u"FATAL:") == 0;
}

bool CQelDbODBC::IsLoadError(const CDBException& e)
{
    return e.GetClass() != DbErrorClass::Data && e.GetClass() != DbErrorClass::Overflow;
}

IQelDb::~IQelDb() = default;

void IQelDb::ShowProgressV(LPCTSTR pszFormat, CFormatArgs args)
{
    if (!m_pSplashWindow) return;
    CString strText;
    strText.FormatV(pszFormat, args);
    m_pSplashWindow->AddText(strText, true);
}

CString QelDbOperationName(const char16_t* pszOperation) { return CString(u"CQelDbODBC::") + pszOperation; }

CQelDbODBC::CQelDbODBC(bool bReadOnly, bool bShowErrors, bool bConnectNow)
    : m_bReadOnly(bReadOnly), m_bShowErrors(bShowErrors)
{
    if (bConnectNow) Connect(nullptr);
}

CQelDbODBC::~CQelDbODBC() = default;

bool CQelDbODBC::Connect(CString* pstrError)
{
    const CConfigDbTarget target = GetConfigDbTarget();
    try {
        DWORD dwOptions = CDatabase::noOdbcDialog;
        if (m_bReadOnly) dwOptions |= CDatabase::openReadOnly;
        m_database.SetSchema(target.m_strSchema);
        m_database.SetCreateFile(target.m_bCreateFile);
        m_bConnectFailureFinal = false;
        m_strConnectFailure.Empty();
        m_database.OpenEx(target.m_strConnect, dwOptions);
        // A file that takes no writes would fail every save: it is reported now, as what it is.
        if (!m_bReadOnly && m_database.GetConnection().IsWriteProtected()) {
            m_database.Close();
            throw CDBException(CString(u"25006"), 0,
                               CString(u"the database takes no writes (a read-only file, folder or file system)"),
                               CString(u"[qel]"));
        }
        m_bConnected = true;
        // Both dialects exchange dates in one fixed form, so no date-format statement follows the open.
        m_database.SetQueryTimeout(GetConfigDbQueryTimeout());
        return true;
    } catch (const CDBException& e) {
        // What no retry mends: a file that is no database or is damaged, one that takes no writes, one that
        // is gone.
        m_bConnectFailureFinal = e.GetClass() == DbErrorClass::Damaged || e.GetClass() == DbErrorClass::ReadOnly ||
                                 e.GetClass() == DbErrorClass::DatabaseLost;
        CString strText;
        strText.Format(u"%s\nRetCode: %hd\nStateNativeOrigin: %s", e.m_strError, e.m_nRetCode, e.m_strStateNativeOrigin);
        strText = WithoutConnectStringPassword(strText, target.m_strConnect);
        m_strConnectFailure = strText;
        if (pstrError)
            *pstrError = strText;
        else
            ReportDbError(IDS_DATABASE_ERROR_IN, strText, QelDbOperationName(u"Connect"));
    } catch (...) {
        if (!pstrError) ReportDbError(IDS_CANNOT_OPEN_DATABASE);
    }
    return false;
}

CString CQelDbODBC::CheckIntegrity()
{
    if (!m_bConnected || !m_database.IsOpen()) return CString();
    try {
        return m_database.GetConnection().CheckIntegrity();
    } catch (const CDBException& e) {
        return WithoutConnectStringPassword(e.m_strError, GetConfigDbTarget().m_strConnect);
    }
}

bool CQelDbODBC::Disconnect()
{
    m_database.Close();
    m_bConnected = false;
    return true;
}

bool CQelDbODBC::CheckConnection()
{
    if (m_bConnected && m_database.IsOpen()) return true;
    return Connect(nullptr);
}

void CQelDbODBC::ExecuteSQL(const CString& strSql, const CString& strOperation)
{
    try {
        // Statements are written in the bracketed style; the dialect turns [names] into its quoted form.
        m_database.ExecuteSQL(m_database.GetConnection().GetDialect().TranslateFragment(strSql));
    } catch (const CDBException& e) {
        LogDbException(e, strOperation);
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, strOperation);
    }
}

void CQelDbODBC::ExecuteBound(const CString& strSql, const std::vector<CDbValue>& values)
{
    CDbConnection& conn = m_database.GetConnection();
    auto pStatement = conn.Prepare(conn.GetDialect().TranslateFragment(strSql));
    for (size_t i = 0; i < values.size(); ++i) pStatement->Bind(static_cast<int>(i), values[i]);
    pStatement->Execute();
}

bool CQelDbODBC::RewriteChildRows(const CString& strOperation, const std::function<void()>& fnWork)
{
    try {
        RunInTransaction(m_database, fnWork);
        return true;
    } catch (...) {
        LogCaughtError(strOperation);
        return false;
    }
}

void CQelDbODBC::InsertDefaultRecordRow(const CString& strTable, const CString& strIdColumn, const CString& strOperation)
{
    try {
        // Both dialects take an explicit value for an identity column, so no identity switch is needed.
        const CDbDialect& dialect = m_database.GetConnection().GetDialect();
        m_database.ExecuteSQL(CString(u"INSERT INTO ") + dialect.QuoteIdentifier(strTable) + u" (" +
                              dialect.QuoteIdentifier(strIdColumn) + u", " + dialect.QuoteIdentifier(CString(u"Deleted")) +
                              u") VALUES (0, 1)");
    } catch (const CDBException& e) {
        LogDbException(e, strOperation);
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, strOperation);
    }
}

void CQelDbODBC::LogDbException(const CDBException& e, const CString& strOperation)
{
    LogErrorId(IDS_DATABASE_ERROR_IN, WithoutConnectStringPassword(e.m_strError, GetConfigDbTarget().m_strConnect), strOperation);
    // A handle whose server went away still counts as open; closing it lets the connection check of the
    // next operation connect again instead of failing until the owner disconnects.
    if (IsLostLink(e)) m_database.Close();
}

void CQelDbODBC::ReportCaughtError(const CString& strOperation)
{
    try {
        throw;
    } catch (const CReportedFailure&) {
        // Reported where it happened.
    } catch (const CDBException& e) {
        ReportDbError(IDS_DATABASE_ERROR_IN, WithoutConnectStringPassword(e.m_strError, GetConfigDbTarget().m_strConnect), strOperation);
        if (IsLostLink(e)) m_database.Close();
    } catch (...) {
        ReportDbError(IDS_UNKNOWN_ERROR_IN, strOperation);
    }
}

void CQelDbODBC::LogCaughtError(const CString& strOperation)
{
    try {
        throw;
    } catch (const CReportedFailure&) {
        // Reported where it happened.
    } catch (const CDBException& e) {
        LogDbException(e, strOperation);
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, strOperation);
    }
}

CString CQelDbODBC::CaughtErrorText(const CString& strOperation)
{
    try {
        throw;
    } catch (const CDBException& e) {
        if (IsLostLink(e)) m_database.Close();
        return FormatMessageId(IDS_DATABASE_ERROR_IN, WithoutConnectStringPassword(e.m_strError, GetConfigDbTarget().m_strConnect), strOperation);
    } catch (...) {
        return FormatMessageId(IDS_UNKNOWN_ERROR_IN, strOperation);
    }
}

void CQelDbODBC::ReportRowLeftOut(const CString& strOperation, const char16_t* pszTable, LONG nId, const CString& strReason)
{
    CString strText;
    strText.Format(u"%s: the row of [%s] with the ID %ld could not be read and is left out: %s", strOperation, pszTable, nId,
                   WithoutConnectStringPassword(strReason, GetConfigDbTarget().m_strConnect));
    ReportText(strText);
}

void CQelDbODBC::ReportDbErrorV(UINT nId, CFormatArgs args)
{
    ReportText(FormatMessageIdV(nId, args));
}

void CQelDbODBC::ReportText(const CString& strText)
{
    CAppLog* pLog = GetAppLog();
    if (!pLog) return;
    if (m_bShowErrors)
        pLog->ReportErrorText(strText);
    else
        pLog->LogError(u"%s", strText);
}

