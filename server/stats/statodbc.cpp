/*
 * Keeps one ODBC connection and the recordsets bound to it, which are built and torn down as a
 * unit. The constructor connects at once; GetSchemaConnection and RunStoredProcedure go through
 * OpenDatabaseNow again, which does nothing on an open connection and otherwise reconnects and
 * rebuilds the recordsets. Exceptions are turned into a stored last error and a log entry, and
 * those from connecting or from a stored procedure also close everything, so that the next call
 * starts afresh. ExecuteSQL neither opens nor closes the connection. The field readers replace
 * NULL or a value of another type with a fixed default.
 */
#include "server/stats/statodbc.h"

#include <limits>

#include "db/ado/ado.h"
#include "db/connectstring.h"
#include "db/dberror.h"
#include "db/recordset.h"
#include "model/core/stringtable.h"
#include "server/base/qelmessages.h"
#include "server/stats/qrycodingoperation.h"
#include "server/stats/qryrecording.h"
#include "server/stats/qrystatagent.h"
#include "server/stats/qrystatalarm.h"
#include "server/stats/qrystatcall.h"
#include "server/stats/qrystatgroupmembership.h"
#include "server/stats/qrystatinboundgroup.h"
#include "server/stats/qrystatkeyin.h"
#include "server/stats/qrystatlocation.h"
#include "server/stats/qrystatmessages.h"
#include "server/stats/qrystatmessagesattachments.h"
#include "server/stats/qrystatmessagesrecipients.h"
#include "server/stats/qrystatnumber.h"
#include "server/stats/qrystatoutboundgroup.h"
#include "server/stats/qrystatpause.h"
#include "server/stats/qrystatpredictive.h"
#include "server/stats/qrystatproject.h"
#include "server/stats/qrystatroute.h"
#include "server/stats/qrystatsession.h"
#include "server/stats/qrystatsessionapi.h"
#include "server/stats/qrystatsessionsupervisor.h"
#include "server/stats/qrystattransfer.h"
#include "server/stats/qrystattransfermc.h"
#include "server/stats/qrystatwebinterview.h"
#include "server/stats/qrystatwebinterviewevent.h"
#include "server/stats/qrystatwebinterviewsession.h"
#include "server/stats/statprocedures.h"
#include "tevcmn/statictools.h"

namespace {

constexpr const char16_t* ODBC_CONSTRUCTOR = u"CStatODBC::CStatODBC()";
constexpr const char16_t* ODBC_CLOSE = u"CStatODBC::Close";
constexpr const char16_t* ODBC_RUN_STORED_PROCEDURE = u"CStatODBC::RunStoredProcedure";
constexpr const char16_t* ODBC_SCHEMA_CONNECTION = u"CStatODBC::GetSchemaConnection";

// Only SQL Server knows the statement; the other data sources take dates as bound values and would
// refuse it, so that they never connected.
bool OdbcTakesDateFormat(const CString& strDbmsName) { return strDbmsName == CString(u"Microsoft SQL Server"); }

// A whole number the 32-bit readers can hold, as a driver hands out small and long integers alike.
bool OdbcLongValue(const CDbValue& value, LONG& nValue)
{
    // NULL and text fail here. A number outside the range, such as 3000000000 against a maximum of
    // 2147483647, is refused below instead of wrapping to a negative one.
    if (value.GetType() != DbType::Int) return false;
    const int64_t n = value.AsInt64();
    if (n < std::numeric_limits<LONG>::min() || n > std::numeric_limits<LONG>::max()) return false;
    nValue = static_cast<LONG>(n);
    return true;
}

}  // namespace

// An exception while connecting is caught in OpenDatabaseNow, so the object can exist without a
// connection; IsConnected tells.
CStatODBC::CStatODBC(bool useReportsConnection)
    : m_database(std::make_unique<CDatabase>()), m_strConnect(GetConnectionString(useReportsConnection))
{
    OpenDatabaseNow(ODBC_CONSTRUCTOR);
}

// The recordsets go before the database they are bound to: members are destroyed in reverse order.
CStatODBC::~CStatODBC() = default;

bool CStatODBC::IsConnected() const { return m_database->IsOpen(); }

// The pointers are borrowed, and null until MakeRecordsets has run and again after a close, so
// test each before use. A new recordset must be added here, in MakeRecordsets, in the resets of
// CloseDatabaseAndAllTablesNow and to RECORDSET_COUNT; with too few entries here the array would
// silently end in nulls.
std::array<CRecordset*, CStatODBC::RECORDSET_COUNT> CStatODBC::Recordsets() const
{
    return {m_pQryStatCall.get(),
            m_pQryStatAgent.get(),
            m_pQryStatInboundGroup.get(),
            m_pQryStatOutboundGroup.get(),
            m_pQryStatLocation.get(),
            m_pQryStatProject.get(),
            m_pQryStatNumber.get(),
            m_pQryStatTransfer.get(),
            m_pQryStatTransferMC.get(),
            m_pQryStatSession.get(),
            m_pQryStatSessionSupervisor.get(),
            m_pQryStatSessionAPI.get(),
            m_pQryStatRoute.get(),
            m_pQryStatAlarm.get(),
            m_pQryStatPause.get(),
            m_pQryRecording.get(),
            m_pQryStatKeyIn.get(),
            m_pQryStatWebInterview.get(),
            m_pQryStatWebInterviewSession.get(),
            m_pQryStatWebInterviewEvent.get(),
            m_pQryStatPredictive.get(),
            m_pQryStatMessages.get(),
            m_pQryStatMessagesAttachments.get(),
            m_pQryStatMessagesRecipients.get(),
            m_pQryCodingOperation.get(),
            m_pQryStatGroupMembership.get()};
}

// An array of plain pointers does not convert to an array of pointers to const, hence the copy by
// element. The pointers dangle once the connection is closed.
std::array<const CRecordset*, CStatODBC::RECORDSET_COUNT> CStatODBC::GetRecordsets() const
{
    std::array<const CRecordset*, RECORDSET_COUNT> arrRecordsets{};
    const std::array<CRecordset*, RECORDSET_COUNT> arrOwn = Recordsets();
    for (size_t i = 0; i < RECORDSET_COUNT; ++i) arrRecordsets[i] = arrOwn[i];
    return arrRecordsets;
}

// Needs m_bAccess settled first, because several recordsets take it at construction. They keep the
// address of the CDatabase object, which stays the same when the connection is closed and
// reopened.
void CStatODBC::MakeRecordsets()
{
    CDatabase* pDb = m_database.get();
    m_pQryStatCall = std::make_unique<CQryStatCall>(pDb);
    m_pQryStatAgent = std::make_unique<CQryStatAgent>(pDb);
    m_pQryStatInboundGroup = std::make_unique<CQryStatInboundGroup>(pDb);
    m_pQryStatOutboundGroup = std::make_unique<CQryStatOutboundGroup>(pDb);
    m_pQryStatLocation = std::make_unique<CQryStatLocation>(pDb);
    m_pQryStatProject = std::make_unique<CQryStatProject>(pDb);
    m_pQryStatNumber = std::make_unique<CQryStatNumber>(pDb);
    m_pQryStatTransfer = std::make_unique<CQryStatTransfer>(pDb);
    m_pQryStatTransferMC = std::make_unique<CQryStatTransferMC>(pDb);
    m_pQryStatSession = std::make_unique<CQryStatSession>(m_bAccess, pDb);
    m_pQryStatSessionSupervisor = std::make_unique<CQryStatSessionSupervisor>(m_bAccess, pDb);
    m_pQryStatSessionAPI = std::make_unique<CQryStatSessionAPI>(m_bAccess, pDb);
    m_pQryStatRoute = std::make_unique<CQryStatRoute>(pDb);
    m_pQryStatAlarm = std::make_unique<CQryStatAlarm>(pDb);
    m_pQryStatPause = std::make_unique<CQryStatPause>(pDb);
    m_pQryRecording = std::make_unique<CQryRecording>(pDb);
    m_pQryStatKeyIn = std::make_unique<CQryStatKeyIn>(pDb);
    m_pQryStatWebInterview = std::make_unique<CQryStatWebInterview>(pDb);
    m_pQryStatWebInterviewSession = std::make_unique<CQryStatWebInterviewSession>(m_bAccess, pDb);
    m_pQryStatWebInterviewEvent = std::make_unique<CQryStatWebInterviewEvent>(pDb);
    m_pQryStatPredictive = std::make_unique<CQryStatPredictive>(m_bAccess, pDb);
    m_pQryStatMessages = std::make_unique<CQryStatMessages>(pDb);
    m_pQryStatMessagesAttachments = std::make_unique<CQryStatMessagesAttachments>(pDb, true);
    m_pQryStatMessagesRecipients = std::make_unique<CQryStatMessagesRecipients>(pDb);
    m_pQryCodingOperation = std::make_unique<CQryCodingOperation>(m_bAccess, pDb);
    m_pQryStatGroupMembership = std::make_unique<CQryStatGroupMembership>(pDb);
}

void CStatODBC::LogDbError(const CDBException& e, const char16_t* pszContext)
{
    SetLastError(HResultOfDbError(e), e.m_strError);
    LogErrorId(IDS_DATABASE_ERROR_IN, e.m_strError, CString(pszContext));
}

// Nothing is known about the exception, so the text stays empty and the code is E_FAIL, which
// CStatDBThread::IsRetryableError counts as worth another try.
void CStatODBC::LogUnknownError(const char16_t* pszContext)
{
    SetLastError(E_FAIL, CString());
    LogErrorId(IDS_UNKNOWN_ERROR_IN, CString(pszContext));
}

bool CStatODBC::OpenDatabaseNow(const char16_t* pszContext)
{
    // Relies on the rule that an open connection has its recordsets; the failure paths below close
    // the connection to keep it.
    if (m_database->IsOpen()) return true;
    try {
        if (!m_database->OpenEx(m_strConnect, CDatabase::noOdbcDialog)) return false;
        const CString strDbmsName = m_database->GetDBMSName();
        // An empty name leaves the flag as it was. It must be set before MakeRecordsets reads it.
        if (!strDbmsName.IsEmpty()) m_bAccess = strDbmsName == CString(u"ACCESS");
        // With mdy the server reads '03/04/2024' as 4 March whatever the login's language. The
        // setting belongs to the session, so each new connection needs it again.
        if (!m_bAccess && OdbcTakesDateFormat(strDbmsName)) m_database->ExecuteSQL(CString(u"SET DATEFORMAT mdy"));
        MakeRecordsets();
        return true;
    } catch (const CDBException& e) {
        // A driver's text can quote the connection string: its password stays out of the log.
        const CString strError = MaskConnectStringPassword(e.m_strError);
        SetLastError(HResultOfDbError(e), strError);
        LogErrorId(IDS_DATABASE_ERROR_IN, strError, CString(pszContext));
    } catch (...) {
        SetLastError(E_FAIL, CString());
        LogErrorId(IDS_CANNOT_OPEN_DATABASE);
    }
    // An exception may come after the connection opened but before all recordsets were made. Left
    // open, it would pass the test at the top next time and report success.
    CloseDatabaseAndAllTablesNow(pszContext);
    return false;
}

void CStatODBC::CloseDatabaseAndAllTablesNow(const char16_t* pszContext)
{
    if (m_database->IsOpen()) {
        try {
            // The first exception ends the whole loop, and the recordsets not yet reached are
            // simply destroyed by the resets below.
            for (CRecordset* pRecordset : Recordsets())
                if (pRecordset && pRecordset->IsOpen()) pRecordset->Close();
        } catch (const CDBException& e) {
            LogDbError(e, pszContext);
        } catch (...) {
            LogUnknownError(pszContext);
        }
    }
    // Outside the test for an open database, so recordsets go whatever its state; resetting an
    // empty pointer does nothing.
    m_pQryStatCall.reset();
    m_pQryStatAgent.reset();
    m_pQryStatInboundGroup.reset();
    m_pQryStatOutboundGroup.reset();
    m_pQryStatLocation.reset();
    m_pQryStatProject.reset();
    m_pQryStatNumber.reset();
    m_pQryStatTransfer.reset();
    m_pQryStatTransferMC.reset();
    m_pQryStatSession.reset();
    m_pQryStatSessionSupervisor.reset();
    m_pQryStatSessionAPI.reset();
    m_pQryStatRoute.reset();
    m_pQryStatAlarm.reset();
    m_pQryStatPause.reset();
    m_pQryRecording.reset();
    m_pQryStatKeyIn.reset();
    m_pQryStatWebInterview.reset();
    m_pQryStatWebInterviewSession.reset();
    m_pQryStatWebInterviewEvent.reset();
    m_pQryStatPredictive.reset();
    m_pQryStatMessages.reset();
    m_pQryStatMessagesAttachments.reset();
    m_pQryStatMessagesRecipients.reset();
    m_pQryCodingOperation.reset();
    m_pQryStatGroupMembership.reset();
    // Also when a recordset failed to close: an open connection without recordsets would pass the next
    // open step and leave the operations nothing to work on.
    m_database->Close();
}

// The result is true even when a recordset failed to close; that shows only in the log and the
// last error.
bool CStatODBC::Close()
{
    CloseDatabaseAndAllTablesNow(ODBC_CLOSE);
    return true;
}

// The connection still belongs to m_database, so the caller must not delete it or use it after a
// close. Null means that opening failed.
CDbConnection* CStatODBC::GetSchemaConnection()
{
    return OpenDatabaseNow(ODBC_SCHEMA_CONNECTION) ? &m_database->GetConnection() : nullptr;
}

// 0 has several meanings: no connection, no row, a NULL first value, text that is not a number, an
// exception, or a real 0. A procedure that must report success clearly therefore needs another
// value.
int CStatODBC::RunStoredProcedure(const CString& strStatement)
{
    if (!OpenDatabaseNow(ODBC_RUN_STORED_PROCEDURE)) return 0;
    try {
        CDbValue value;
        if (!statprocedures::QueryFirstValue(m_database->GetConnection(), strStatement, value) || value.IsNull()) return 0;
        LONG nValue = 0;
        return CStaticTools::EstLong(CString(value.AsText().c_str()), nValue) ? static_cast<int>(nValue) : 0;
    } catch (const CDBException& e) {
        LogDbError(e, ODBC_RUN_STORED_PROCEDURE);
    } catch (...) {
        LogUnknownError(ODBC_RUN_STORED_PROCEDURE);
    }
    // Reached only after an exception. The connection and all recordsets go, and the next call
    // that opens the database reconnects.
    CloseDatabaseAndAllTablesNow(ODBC_RUN_STORED_PROCEDURE);
    return 0;
}

// Expects an open connection. A failed batch is logged under strName and leaves the connection
// open, so later batches can still run; with no return value, the caller learns of it only from
// the last error.
void CStatODBC::ExecuteSQL(const CString& strBatch, const CString& strName)
{
    try {
        m_database->ExecuteSQL(strBatch);
    } catch (const CDBException& e) {
        SetLastError(HResultOfDbError(e), e.m_strError);
        LogErrorId(IDS_DATABASE_ERROR_IN, e.m_strError, strName);
    } catch (...) {
        SetLastError(E_FAIL, CString());
        LogErrorId(IDS_UNKNOWN_ERROR_IN, strName);
    }
}

// NULL and an empty text both come back as an empty string.
CString CStatODBC::GetFieldString(const CRecordset& rs, const CString& strColumn)
{
    CDbValue value;
    rs.GetFieldValue(strColumn, value);
    return value.GetType() == DbType::Text ? CString(value.AsText()) : CString();
}

// NULL, a value of another type and a number beyond 32 bits all read as 0, the same as a stored 0.
LONG CStatODBC::GetFieldLong(const CRecordset& rs, const CString& strColumn)
{
    CDbValue value;
    rs.GetFieldValue(strColumn, value);
    LONG nValue = 0;
    return OdbcLongValue(value, nValue) ? nValue : 0;
}

// Any whole number but 0 is true, including the -1 that Access uses for true.
bool CStatODBC::GetFieldBool(const CRecordset& rs, const CString& strColumn)
{
    CDbValue value;
    rs.GetFieldValue(strColumn, value);
    LONG nValue = 0;
    return OdbcLongValue(value, nValue) && nValue != 0;
}

COleDateTime CStatODBC::GetFieldDateTime(const CRecordset& rs, const CString& strColumn)
{
    CDbValue value;
    rs.GetFieldValue(strColumn, value);
    // 30 December 1899 is day zero of OLE dates, so a NULL column reads as the date value 0 and
    // not as an invalid date.
    if (value.GetType() != DbType::DateTime) return COleDateTime(1899, 12, 30, 0, 0, 0);
    // The driver's date-time to the second; its fraction is dropped.
    const DbDateParts parts = OleDateToParts(value.AsDateTime().m_dt);
    // Rebuilt from whole parts: 10:15:30.750 becomes 10:15:30.
    return COleDateTime(parts.nYear, parts.nMonth, parts.nDay, parts.nHour, parts.nMinute, parts.nSecond);
}
