/*
 * Keeps a contact list's database connection and turns the list's settings into table names, a
 * connection string and statements. An operation first passes through EnsureConnection, which
 * initialises the object if needed, opens the connection with retries and attaches it to
 * m_connection for later operations to reuse. When an operation throws, the error is logged under
 * its name and the connections are force-closed, so the next operation starts with a fresh open.
 * The base class's methods are defined here too, because both halves share the list id, the names
 * and the two connections.
 */
#include "server/lists/contactlistdb.h"

#include "db/ado/accessconnectionpool.h"
#include "model/contacts/call.h"
#include "db/dbconnection.h"
#include "db/dialect.h"
#include "infra/log/applog.h"
#include "infra/threads/winthreadex.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "platform/timeutil.h"
#include "server/base/qelmessages.h"

bool CContactListDB::s_bServerVersionTested = false;
// One flag for the objects of all lists; DropIndex hands it to the base class's index drop.
bool CContactListDB::s_bSql2000 = false;

// Looked up at each call, so an error report shows the current name, or an empty one once the id
// names no list.
CString CContactListConnection::ListNameOf(LONG nListId)
{
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
    return pList ? pList->GetName() : CString();
}

CContactListDB::CContactListDB(LONG nListId) : CContactListConnection(nListId) {}

CContactListDB::~CContactListDB() = default;

// Only marks the object: connection string, table names and statements stay the former list's
// until Initialize runs. EnsureConnection calls Initialize only on its way to opening, so while a
// connection is open the new list is taken up only by a direct Initialize.
void CContactListDB::SetListId(LONG nListId)
{
    m_nListId = nListId;
    m_bInitialized = false;
}

// LST tables have fixed names, the others carry the list id: list 12 gives TevList12
// (TevDoNotContactList12 for a do-not-contact list), TevCall12 and TevEmail12. A null pointer
// skips that name.
void CContactListConnection::GetTableNames(LONG nListId, bool bLst, CString* pstrListTable, CString* pstrCallTable,
                                           CString* pstrEmailTable)
{
    if (bLst) {
        if (pstrListTable) *pstrListTable = u"TevListe";
        if (pstrCallTable) *pstrCallTable = u"TevAppel";
        if (pstrEmailTable) *pstrEmailTable = u"TevEmail";
        return;
    }
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
    if (!pList) return;
    if (pstrListTable)
        pstrListTable->Format(pList->IsDoNotContactList() ? u"TevDoNotContactList%ld" : u"TevList%ld", nListId);
    if (pstrCallTable) pstrCallTable->Format(u"TevCall%ld", nListId);
    if (pstrEmailTable) pstrEmailTable->Format(u"TevEmail%ld", nListId);
}

// Blocks the calling thread while it retries: with the defaults, ten attempts have nine waits of
// 30 s between them, 270 s in all, plus up to 15 s of connection time-out for each attempt.
bool CContactListConnection::OpenConnectionForList(std::shared_ptr<ado::Connection>& pConnection,
                                                   CString* pstrError, const CString& strCaller)
{
    (void)strCaller;
    pConnection = std::make_shared<ado::Connection>();
    pConnection->PutConnectionTimeout(kConnectionTimeout);
    CString strLast;
    int nAttempt = 0;
    bool bStopped = false;
    while (nAttempt < kOpenAttempts) {
        try {
            // Setting the command time-out belongs to the same attempt. If that step fails after a
            // successful open, the next attempt finds the connection open and repeats only the
            // setting.
            if (pConnection->GetState() != ado::adStateOpen)
                pConnection->Open(m_strConnectionString, CString(), CString(), 0);
            // Both dialects take ISO date-times as they stand: no session date format to set.
            pConnection->PutCommandTimeout(CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_QUERY_TIME_OUT));
            return true;
        } catch (const _com_error& e) {
            strLast = FormatComError(e);
        }
        ++nAttempt;
        // The wait between attempts ends with a stop of the thread: a database that does not answer never
        // holds the shut-down.
        if (nAttempt < kOpenAttempts && CWinThreadEx::WaitForStopRequest(m_nOpenRetryWaitMs)) {
            bStopped = true;
            break;
        }
    }
    // The caller gets a null pointer on failure, not a connection that did not open.
    pConnection.reset();
    if (pstrError && bStopped)
        pstrError->Format(u"[%s] Opening connection given up after %ld attempts: the thread is stopping. Error: %s.",
                          u"CContactListDB::OpenConnectionForList", static_cast<LONG>(nAttempt), strLast);
    else if (pstrError)
        pstrError->Format(u"[%s] Opening connection failed %ld times. Error: %s.",
                          u"CContactListDB::OpenConnectionForList", static_cast<LONG>(kOpenAttempts), strLast);
    return false;
}

// An open connection is reused at once and marked to stay open. Otherwise Initialize must come
// before the opening, since it supplies the connection string. pstrError is written only on
// failure.
bool CContactListDB::EnsureConnection(const CString& strCaller, CString* pstrError)
{
    if (m_connection.IsOpen()) {
        m_connection.SetKeepOpen(true);
        return true;
    }
    if (!m_bInitialized) Initialize(true, true);
    std::shared_ptr<ado::Connection> pConnection;
    CString strError;
    if (OpenConnectionForList(pConnection, &strError, strCaller)) {
        // Attached only after a successful open. The large-query time-out set next replaces the
        // ordinary query time-out that OpenConnectionForList put on the connection.
        m_connection.Attach(pConnection);
        // The wrapper keeps the time-out for its next open; the open connection takes it at once.
        const LONG nTimeout = CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_LARGE_QUERY_TIME_OUT);
        m_connection.SetCommandTimeout(static_cast<DWORD>(nTimeout));
        pConnection->PutCommandTimeout(nTimeout);
        return true;
    }
    if (CAppLog* pLog = GetAppLog())
        pLog->LogError(u"Error while connecting to database for list %s (ID %ld) [%s]: %s", ListNameOf(m_nListId),
                       m_nListId, strCaller, strError);
    if (pstrError) *pstrError = strError;
    return false;
}

void CContactListConnection::ReportDatabaseError(const CString& strOperation, const CString& strError)
{
    LogErrorId(IDS_LIST_DATABASE_ERROR, strOperation, ListNameOf(m_nListId), m_nListId, strError);
}

// Rethrows the exception being handled to sort it by type, so it must be called inside a catch
// block; elsewhere the bare throw ends the program.
CString CContactListConnection::ReportCaughtError(const CString& strCaller, const CString& strPrefix)
{
    CString strText;
    try {
        throw;
    } catch (const _com_error& e) {
        strText = FormatComError(e);
    } catch (const CDBException& e) {
        strText = FormatDbError(e);
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, strCaller);
        return CString();
    }
    ReportDatabaseError(strCaller, strPrefix + strText);
    return strText;
}

// Only an exception closes the connections. An operation that returns false hands that result on
// and leaves them open.
bool CContactListDB::RunGuarded(const CString& strCaller, const std::function<bool()>& fnOperation)
{
    if (!EnsureConnection(strCaller)) return false;
    try {
        return fnOperation();
    } catch (...) {
        ReportCaughtError(strCaller);
    }
    CloseConnections(true);
    return false;
}

// Reads ten adjacent columns from nFirst, so a SELECT must list them in exactly this order; with
// nFirst 5 the telephone comes from column 13.
CCall CContactListDB::ReadCall(ado::Recordset& rs, SHORT nFirst)
{
    CCall call;
    call.SetTime(GetFieldDateTime(rs, nFirst));
    call.SetAgentUTCOffset(GetFieldLong(rs, static_cast<SHORT>(nFirst + 1), 0));
    call.SetRespondentUTCOffset(GetFieldLong(rs, static_cast<SHORT>(nFirst + 2), 0));
    // UpdateShiftForCalls numbers the shifts from 1, so the default 0 matches no shift.
    call.SetShift(GetFieldLong(rs, static_cast<SHORT>(nFirst + 3), 0));
    call.SetResult(GetFieldShort(rs, static_cast<SHORT>(nFirst + 4), 0));
    call.SetSubResult(GetFieldShort(rs, static_cast<SHORT>(nFirst + 5), 0));
    call.SetAgentId(GetFieldLong(rs, static_cast<SHORT>(nFirst + 6), 0));
    call.SetCallId(GetFieldLong(rs, static_cast<SHORT>(nFirst + 7), 0));
    call.SetTelephone(GetFieldString(rs, static_cast<SHORT>(nFirst + 8), CString()));
    call.SetDerivation(GetFieldLong(rs, static_cast<SHORT>(nFirst + 9), 0));
    return call;
}

bool CContactListConnection::ReleaseConnections()
{
    m_connection.SetKeepOpen(false);
    m_connectionExternal.SetKeepOpen(false);
    return m_connection.IsOpen() || m_connectionExternal.IsOpen();
}

// Lets no exception out, so the error paths can call it after their own failure.
void CContactListDB::CloseConnections(bool bForce)
{
    try {
        m_connection.Close(bForce);
        if (m_connectionExternal.IsOpen()) {
            const bool bClosed = m_connectionExternal.Close(bForce);
            // Given back only when Close reports a real closing; an unforced Close may leave the
            // connection open.
            if (bClosed && m_nExternalDatabaseType == kExternalTypeAccess) ReleaseAccessConnection();
        }
    } catch (const _com_error& e) {
        ReportComError(u"CContactListDB::CloseConnections", e);
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, CString(u"CContactListDB::CloseConnections"));
    }
}

void CContactListDB::DropIndex(const CString& strIndex)
{
    if (!EnsureConnection(u"CContactListDB::DropIndex")) return;
    CADODatabase::DropIndex(m_connection.GetConnection(), m_strListTableName, strIndex, s_bSql2000);
}

bool CContactListDB::UpdateListOrderPriority()
{
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    // Such a list has no contact order to maintain, which counts as success without opening a
    // connection.
    if (pList->IsDoNotContactList()) return true;
    if (!EnsureConnection(u"CContactListDB::UpdateListOrderPriority")) return false;
    return UpdateListOrderPriority(m_connection.GetConnection());
}

// Runs on the caller's connection, but a failure closes the object's own connections.
bool CContactListDB::UpdateListOrderPriority(const ConnectionPtr& pConnection)
{
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    if (pList->IsDoNotContactList()) return true;
    CString strTable = m_strListTableName;
    // This overload does not go through EnsureConnection, so the object may not be initialised
    // yet; the name is then worked out for this call only.
    if (strTable.IsEmpty()) GetTableNames(m_nListId, false, &strTable, nullptr, nullptr);
    const CDbDialect& dialect = pConnection->GetDbConnection().GetDialect();
    const CString strQuoted = dialect.QuoteIdentifier(strTable);
    const CString strId = dialect.QuoteIdentifier(CString(u"TevInterview"));
    const CString strMax = u"(SELECT MAX(" + strId + u") FROM " + strQuoted + u")";
    const CString strMin = u"(SELECT MIN(" + strId + u") FROM " + strQuoted + u")";
    CString strValue;
    // With ids 10 to 13, type 0 gives id 10 the value 4/4 = 1 and id 13 the value 1/4; type 1
    // gives the reverse. The factor 1.0 prevents integer division, and the + 1 keeps the divisor
    // at 1 or more when there is a single contact. Any other type leaves the column as it is.
    switch (pList->GetListOrderType()) {
    case 0: strValue = u"((" + strMax + u" - " + strId + u" + 1)*1.0/(" + strMax + u" - " + strMin + u" + 1))"; break;
    case 1: strValue = u"((" + strId + u" - " + strMin + u" + 1)*1.0/(" + strMax + u" - " + strMin + u" + 1))"; break;
    case 2: strValue = dialect.RandomFraction(); break;
    default: return true;
    }
    try {
        pConnection->Execute(u"UPDATE " + strQuoted + u" SET " + dialect.QuoteIdentifier(CString(u"TevOrderPriority")) + u"=" +
                                 strValue,
                             nullptr, static_cast<LONG>(ado::adCmdText) | ado::adExecuteNoRecords);
        return true;
    } catch (const _com_error& e) {
        ReportDatabaseError(u"CContactListDB::UpdateListOrderPriority", FormatComError(e));
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, CString(u"CContactListDB::UpdateListOrderPriority"));
    }
    CloseConnections(true);
    return false;
}

// Shares the object's own connection, opened on demand; null when it cannot be opened.
std::shared_ptr<ado::Connection> CContactListDB::GetConnection(const CString& strCaller)
{
    if (!EnsureConnection(strCaller)) return nullptr;
    return m_connection.GetConnection();
}

bool CContactListDB::Initialize(bool bBuildStatements, bool bRecreateProcedure)
{
    // The selection is a statement of this object, built with the others. PostgreSQL's selection function
    // is made by the list's verification and checked at the first selection after the statements are
    // built, so that it follows the settings they were built from: nothing to re-create here.
    (void)bRecreateProcedure;
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (pList) {
        if (auto pConfiguration =
                CDatabaseConnectionConfiguration::GetObject(pList->GetDatabaseConnectionConfiguration()))
            m_strConnectionString = pConfiguration->GetConnectionString();
    }
    GetTableNames(m_nListId, false, &m_strListTableName, &m_strCallTableName, &m_strEmailTableName);
    // Set here and kept whatever follows: a failing initialisation waits for the object to be re-targeted.
    m_bInitialized = true;
    // The object already counts as initialised here, so EnsureConnection will not build the
    // statements later; whoever needs them must call again with bBuildStatements true.
    if (!bBuildStatements) return pList != nullptr;
    // Milliseconds become whole seconds, rounded down: 2500 gives 2 s, and anything below 1000
    // gives none.
    m_odtsLookAhead = COleDateTimeSpan(0, 0, 0, CSettings::GetInt(GS_LISTS_UPDATE_STATUS_DELAY) / 1000);
    // The external source's fields shape the dynamic and export statements; a source that cannot be read
    // leaves them out and reports itself.
    m_bExternalFieldsLoaded = false;
    if (pList && (pList->IsUsingDynamicFields() || pList->IsExportingToExternalData()))
        ReadExternalFields(true);
    else if (pList)
        ReadExternalDatabaseType();
    // Has to follow the reading of the external source and precede PrepareStatements. It also runs
    // with a null list.
    BuildFieldFragments(pList.get());
    if (!pList) return false;
    // A do-not-contact list is only compared against: it runs no contact statements.
    if (pList->IsDoNotContactList())
        ClearStatements();
    else
        PrepareStatements();
    return true;
}
