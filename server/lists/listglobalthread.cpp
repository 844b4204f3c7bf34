/*
 * Runs one process-wide message thread that maintains helper tables in the list databases, mirrors
 * the logged-on agents there, rebuilds list views, refreshes category sizes and computes
 * statistics. Callers on other threads post messages, which start the thread when it is not
 * running; the dispatcher passes each to a handler, and heap blocks in messages that never ran are
 * freed by the drop function. The handlers share one map of connections by configuration id, and
 * agent commands go only to databases that passed verification. Timers close idle connections, end
 * the idle thread, retry waiting requests and trigger maintenance. Receivers set from outside are
 * copied under a mutex and called after it is released.
 */
#include "server/lists/listglobalthread.h"

#include <cmath>

#include "db/ado/adodatabase.h"
#include "db/dbconnection.h"
#include "infra/log/applog.h"
#include "model/core/qxsharedapp.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/tasks/project.h"
#include "model/tasks/task.h"
#include "platform/debug.h"
#include "platform/msgloop.h"
#include "server/lists/contactlistdb.h"
#include "server/base/qelmessages.h"
#include "server/lists/listhelpers.h"
#include "server/lists/listsurveyavailability.h"
#include "server/lists/listviews.h"
#include "server/lists/listsettings.h"
#include "tevcmn/timetools.h"

namespace {

// Compared with the whole time of the clock query; exactly 3000 ms raises nothing.
constexpr double kSlowRoundTripMs = 3000;
// Applies in one direction only: a database clock 30 or more seconds ahead of this server raises
// the alarm, one that is behind does not.
constexpr LONG kClockAheadSeconds = 30;
// One hour, written as a fraction of a day because date spans count in days.
constexpr double kCheckIntervalDays = 1.0 / 24.0;

using listhelpers::Log;

LONG SettingOr(int nId, LONG nDefault)
{
    return listsettings::IntOr(nId, nDefault);
}

using listhelpers::DialectOf;

// Table and column names here have mixed case, which a database that folds unquoted names would
// not find again.
CString Q(const CDbDialect& dialect, const char16_t* pszName)
{
    return dialect.QuoteIdentifier(CString(pszName));
}

// The name goes in as a plain parameter value, so it must not be quoted as an identifier. No
// recordset counts as no table.
bool TableExists(CADOConnection& connection, const char16_t* pszTable)
{
    CADOCommand cmd(false);
    cmd.SetCommand(DialectOf(connection).TableExistsQuery(), false);
    cmd.AddParameter(ado::adVarWChar, 128);
    cmd.SetParameterString(0, CString(pszTable));
    auto pRs = cmd.ExecuteQuery(connection);
    const bool bExists = pRs && !pRs->IsEOF();
    if (pRs) pRs->Close();
    return bExists;
}

}  // namespace

namespace {
// Only a flag that other code may set and read from different threads; it neither starts nor stops
// the thread.
std::atomic<bool> g_bInService{false};
}  // namespace

void CContactListGlobalThread::SetInService(bool bInService)
{
    g_bInService.store(bInService);
}

bool CContactListGlobalThread::IsInService()
{
    return g_bInService.load();
}

CContactListGlobalThread& CContactListGlobalThread::GetInstance()
{
    // Never destroyed: the process may end while the thread still runs.
    static CContactListGlobalThread* s_pThread = new CContactListGlobalThread();
    // The initialisation of a local static runs once even if two threads make the first call
    // together, so there is one object for the process.
    return *s_pThread;
}

// The base gets the first and last message of this thread's band, which the functions below use to
// tell its own messages from others, and the message that leads to OnInitialize.
CContactListGlobalThread::CContactListGlobalThread() : CWinThreadEx(WM_LISTGLOBAL_FIRST, WM_LISTGLOBAL_LAST, WM_LISTGLOBAL_INIT)
{
    // The same object runs again on demand.
    m_bAutoDelete = FALSE;
}

void CContactListGlobalThread::GetThreadName()
{
    m_strName = u"Global list thread";
}

void CContactListGlobalThread::SetAlarmRaiser(std::function<void(LONG)> fnRaise)
{
    // The hooks are set from outside while the thread may be running, so they are written under
    // the same mutex the handlers hold when they copy them.
    std::lock_guard lock(m_mutexHooks);
    m_fnRaiseAlarm = std::move(fnRaise);
}

void CContactListGlobalThread::SetNextCallStatsReceiver(NextCallStatsReceiver fnReceive)
{
    std::lock_guard lock(m_mutexHooks);
    m_fnNextCallStats = std::move(fnReceive);
}

void CContactListGlobalThread::SetStatsReceiver(StatsReceiver fnReceive)
{
    std::lock_guard lock(m_mutexHooks);
    m_fnStats = std::move(fnReceive);
}

// ---- Posting ------------------------------------------------------------------------------------------------------

BOOL CContactListGlobalThread::PostRangeMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // The thread ends itself after its idle time, so each post may have to start it again. The
    // timers' own posts call the base directly, since they already run on the thread.
    if (!IsRunning()) Start(true);
    return CWinThreadEx::PostRangeMessage(nMsg, wParam, lParam);
}

bool CContactListGlobalThread::SendRangeMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (!IsRunning()) Start(true);
    return CWinThreadEx::SendRangeMessage(nMsg, wParam, lParam);
}

BOOL CContactListGlobalThread::PostAgentAdd(LONG nAgentId)
{
    // The lParam becomes the agent's OutboundTaskId: a newly added agent stands at -1 until a task
    // is set.
    return GetInstance().PostRangeMessage(WM_LISTGLOBAL_AGENT_ADD, static_cast<WPARAM>(nAgentId), -1);
}

BOOL CContactListGlobalThread::PostAgentSetOutboundTask(LONG nAgentId, LONG nTaskId)
{
    return GetInstance().PostRangeMessage(WM_LISTGLOBAL_AGENT_SET_OUTBOUND_TASK, static_cast<WPARAM>(nAgentId), nTaskId);
}

BOOL CContactListGlobalThread::PostAgentsSetOutboundTask(const std::vector<LONG>& arrAgentIds, LONG nTaskId)
{
    // Nothing to change counts as success and doesn't wake the thread.
    if (arrAgentIds.empty()) return TRUE;
    // Freed by the handler, or by the drop of a message that never ran.
    auto* pIds = new std::vector<LONG>(arrAgentIds);
    return GetInstance().PostRangeMessage(WM_LISTGLOBAL_AGENTS_SET_OUTBOUND_TASK, reinterpret_cast<WPARAM>(pIds), nTaskId);
}

BOOL CContactListGlobalThread::PostAgentRemove(LONG nAgentId)
{
    return GetInstance().PostRangeMessage(WM_LISTGLOBAL_AGENT_REMOVE, static_cast<WPARAM>(nAgentId), 0);
}

BOOL CContactListGlobalThread::PostRebuildViews(const std::vector<LONG>& arrListIds, const ViewsRebuildCompletion* pCompletion)
{
    // An empty vector is posted all the same, so that a caller with a completion still gets its
    // message.
    auto* pIds = new std::vector<LONG>(arrListIds);
    auto* pOwnCompletion = pCompletion ? new ViewsRebuildCompletion(*pCompletion) : nullptr;
    return GetInstance().PostRangeMessage(WM_LISTGLOBAL_REBUILD_VIEWS, reinterpret_cast<WPARAM>(pIds), reinterpret_cast<LPARAM>(pOwnCompletion));
}

BOOL CContactListGlobalThread::PostConnectionChanged(LONG nConfigurationId)
{
    return GetInstance().PostRangeMessage(WM_LISTGLOBAL_CONNECTION_CHANGED, static_cast<WPARAM>(nConfigurationId), 0);
}

// The counterpart of the handlers' ownership: a message whose parameter is a heap block needs a
// case here, or the block leaks when the message is dropped. Messages that carry plain numbers
// fall to the default.
void CContactListGlobalThread::OnMessageDropped(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    switch (nMsg) {
    case WM_LISTGLOBAL_AGENTS_SET_OUTBOUND_TASK:
        delete reinterpret_cast<std::vector<LONG>*>(wParam);
        break;
    case WM_LISTGLOBAL_NEXT_CALL_STAT:
        delete reinterpret_cast<NextCallStatRequest*>(wParam);
        break;
    case WM_LISTGLOBAL_CALLS_STAT:
        delete reinterpret_cast<CallsStatRequest*>(wParam);
        break;
    case WM_LISTGLOBAL_CONTACTS_STAT:
        delete reinterpret_cast<ContactsStatRequest*>(wParam);
        break;
    case WM_LISTGLOBAL_SURVEY_AVAILABILITY:
        delete reinterpret_cast<SurveyAvailabilityRequest*>(wParam);
        break;
    case WM_LISTGLOBAL_REBUILD_VIEWS:
        delete reinterpret_cast<std::vector<LONG>*>(wParam);
        delete reinterpret_cast<ViewsRebuildCompletion*>(lParam);
        break;
    default:
        break;
    }
}

// ---- Life cycle ---------------------------------------------------------------------------------------------------

BOOL CContactListGlobalThread::InitInstance()
{
    const BOOL bResult = CWinThreadEx::InitInstance();
    // Armed on every start, so maintenance resumes after an idle quit as well.
    ArmTimer(m_nMaintenanceTimer, MAINTENANCE_FIRST_MS);
    return bResult;
}

BOOL CContactListGlobalThread::PreTranslateMessage(MSG& msg)
{
    if (msg.message >= m_nFirstMsg && msg.message <= m_nLastMsg) {
        // Work in the band cancels both idle countdowns. KillTimer also zeroes the ids, which lets
        // the next OnIdle start them from the beginning.
        KillTimer(m_nCloseTimer);
        KillTimer(m_nQuitTimer);
    }
    return CWinThreadEx::PreTranslateMessage(msg);
}

BOOL CContactListGlobalThread::OnIdle(LONG lCount)
{
    CWinThreadEx::OnIdle(lCount);
    // A running countdown is left alone, otherwise repeated idle calls would keep pushing its end
    // away. HasOpenConnections also clears the keep-open marks, so it is called only when no close
    // timer is pending.
    if (!m_nCloseTimer && HasOpenConnections()) ArmTimer(m_nCloseTimer, CLOSE_IDLE_MS);
    if (!m_nQuitTimer) ArmTimer(m_nQuitTimer, QUIT_IDLE_MS);
    return FALSE;
}

int CContactListGlobalThread::ExitInstance()
{
    KillTimer(m_nCloseTimer);
    KillTimer(m_nQuitTimer);
    KillTimer(m_nMaintenanceTimer);
    KillTimer(m_nRetryTimer);
    // Requests waiting for a retry belong to the queue, not to a message, so the drop function
    // would not free them.
    for (SurveyAvailabilityRequest* pRequest : m_pendingAvailability) delete pRequest;
    m_pendingAvailability.clear();
    // Closed connections stay in the map. After a restart OpenConnection sees that they are not
    // open and replaces them.
    CloseConnections();
    return CWinThreadEx::ExitInstance();
}

void CContactListGlobalThread::ArmTimer(UINT_PTR& nTimer, UINT nMs)
{
    // The old timer goes first; overwriting its id would leave it running with nothing to stop it.
    KillTimer(nTimer);
    nTimer = ::SetTimer(0, nMs);
}

void CContactListGlobalThread::KillTimer(UINT_PTR& nTimer)
{
    if (nTimer) ::KillTimer(nTimer);
    // 0 means not armed. OnIdle tests for it, and a stale id could match a later timer in OnTimer.
    nTimer = 0;
}

void CContactListGlobalThread::OnTimer(UINT_PTR nTimerId)
{
    // An unarmed timer variable also holds 0, so this id would match the first of them.
    if (nTimerId == 0) return;
    if (nTimerId == m_nCloseTimer) {
        // System timers repeat, so each branch kills its own first and thereby fires once per
        // arming.
        KillTimer(m_nCloseTimer);
        CloseConnections();
    } else if (nTimerId == m_nQuitTimer) {
        // Cleared before the test below: if waiting requests keep the thread, the id is 0 again
        // and the next idle pass arms a new countdown.
        KillTimer(m_nQuitTimer);
        // Requests waiting for a retry keep the thread.
        if (!m_pendingAvailability.empty()) return;
        // Through the band's queue so that the base's exit runs; the next post starts the thread again.
        Stop(false);
    } else if (nTimerId == m_nRetryTimer) {
        KillTimer(m_nRetryTimer);
        if (m_pendingAvailability.empty()) return;
        SurveyAvailabilityRequest* pNext = m_pendingAvailability.front();
        m_pendingAvailability.pop_front();
        // One request per tick leaves the queue, and the message now owns it. The lParam of 1
        // tells the handler that this is a retry and not a first attempt.
        CWinThreadEx::PostRangeMessage(WM_LISTGLOBAL_SURVEY_AVAILABILITY, reinterpret_cast<WPARAM>(pNext), 1);
    } else if (nTimerId == m_nMaintenanceTimer) {
        KillTimer(m_nMaintenanceTimer);
        // Posted instead of run here, so that it takes its turn behind messages already waiting
        // and goes through the normal dispatch.
        CWinThreadEx::PostRangeMessage(WM_LISTGLOBAL_MAINTENANCE, 0, 0);
    }
}

// ---- Dispatch -----------------------------------------------------------------------------------------------------

BOOL CContactListGlobalThread::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // The timers are set without a window, so they arrive as thread messages and have to be caught
    // before the band test sends them to the base.
    if (nMsg == WM_TIMER) {
        OnTimer(static_cast<UINT_PTR>(wParam));
        return TRUE;
    }
    if (nMsg < m_nFirstMsg || nMsg > m_nLastMsg) return CWinThreadEx::OnThreadMessage(nMsg, wParam, lParam);
    switch (nMsg) {
    case WM_LISTGLOBAL_INIT:
        OnInitialize();
        break;
    case WM_LISTGLOBAL_AGENT_ADD:
    case WM_LISTGLOBAL_AGENT_SET_OUTBOUND_TASK:
    case WM_LISTGLOBAL_AGENTS_SET_OUTBOUND_TASK:
    case WM_LISTGLOBAL_AGENT_REMOVE:
        // The four agent messages share one handler because they differ only in the SQL they run
        // on each database.
        OnAgentCommand(nMsg, wParam, lParam);
        break;
    case WM_LISTGLOBAL_NEXT_CALL_STAT:
        OnNextCallStat(reinterpret_cast<NextCallStatRequest*>(wParam));
        break;
    case WM_LISTGLOBAL_CALLS_STAT:
        OnCallsStat(reinterpret_cast<CallsStatRequest*>(wParam));
        break;
    case WM_LISTGLOBAL_CONTACTS_STAT:
        OnContactsStat(reinterpret_cast<ContactsStatRequest*>(wParam));
        break;
    case WM_LISTGLOBAL_SURVEY_APPOINTMENT_COUNTS:
        OnGetSurveyAppCounts(static_cast<LONG>(wParam), lParam != 0);
        break;
    case WM_LISTGLOBAL_SURVEY_CATEGORY_SIZES:
        OnUpdateSurveyCategorySizes(static_cast<LONG>(wParam), lParam == 1);
        break;
    case WM_LISTGLOBAL_SURVEY_AVAILABILITY:
        OnGetSurveyAvailabilityDetails(reinterpret_cast<SurveyAvailabilityRequest*>(wParam), lParam == 1);
        break;
    case WM_LISTGLOBAL_REBUILD_VIEWS:
        OnRebuildViews(reinterpret_cast<std::vector<LONG>*>(wParam), reinterpret_cast<ViewsRebuildCompletion*>(lParam));
        break;
    case WM_LISTGLOBAL_MAINTENANCE:
        OnMaintenance();
        break;
    case WM_LISTGLOBAL_CONNECTION_CHANGED:
        OnConnectionChanged(static_cast<LONG>(wParam));
        break;
    default:
        // The statistics and survey availability requests come with their senders.
        TraceError(u"Global list thread: message %u is not handled", nMsg);
        break;
    }
    return TRUE;
}

void CContactListGlobalThread::OnInitialize()
{
    // Runs at each start of the thread, not just the first; the loop picks out the configurations
    // that hold lists.
    CDatabaseConnectionConfiguration::Loop configurations(false);
    while (configurations.HasNext()) {
        const std::shared_ptr<const CDatabaseConnectionConfiguration> pConfiguration = configurations.GetNext();
        if (pConfiguration && pConfiguration->GetType() == CDatabaseConnectionConfiguration::type_lists)
            VerifyConnection(*pConfiguration, !m_bFirstStartDone);
    }
    // The object outlives each run of the thread, so a restart after an idle quit finds this set.
    // That matters: the full check drops and recreates AgentsLoggedOn, and would lose the agents
    // recorded so far.
    m_bFirstStartDone = true;
}

// ---- Connections --------------------------------------------------------------------------------------------------

std::shared_ptr<CADOConnection> CContactListGlobalThread::GetConnection(LONG nConfigurationId)
{
    // Null stands for an unknown configuration as well as for a database that could not be opened;
    // callers treat both alike.
    const std::shared_ptr<const CDatabaseConnectionConfiguration> pConfiguration = CDatabaseConnectionConfiguration::GetObject(nConfigurationId);
    if (!pConfiguration) return nullptr;
    return OpenConnection(*pConfiguration);
}

std::shared_ptr<CADOConnection> CContactListGlobalThread::OpenConnection(const CDatabaseConnectionConfiguration& configuration)
{
    const auto it = m_mapConnections.find(configuration.GetId());
    // Reused only while still open. Marking it keep-open lasts until the thread is idle and
    // HasOpenConnections takes the mark back.
    if (it != m_mapConnections.end() && it->second->IsOpen()) {
        it->second->SetKeepOpen(true);
        return it->second;
    }
    // A configuration that names no database yet has nothing to open.
    if (configuration.GetConnectionString().IsEmpty()) return nullptr;
    auto pConnection = std::make_shared<CADOConnection>();
    // A database that is not there is tried again by the next message, not by waiting here.
    pConnection->SetOpenRetryWait(0);
    CString strError;
    // Clamped before the cast, since a setting of -1 would become a timeout of 4294967295 as a
    // DWORD.
    const DWORD dwTimeout = static_cast<DWORD>(std::max<LONG>(0, SettingOr(GS_TASKS_SURVEYS_CONNECTION_TIMEOUT_FOR_ACCESS_CONNECTIONS, 15)));
    if (!pConnection->Open(configuration.GetConnectionString(), strError, dwTimeout)) {
        if (CAppLog* pLog = Log())
            pLog->LogError(u"Failed to open connection to list database connection %s (ID %ld): %s", configuration.GetName(),
                           configuration.GetId(), strError);
        return nullptr;
    }
    // At least 1, because a command timeout of 0 in ADO means waiting without limit. The long
    // default suits the view and count queries; agent commands set a shorter one of their own.
    pConnection->SetCommandTimeout(static_cast<DWORD>(std::max<LONG>(1, SettingOr(GS_LISTS_ZZZ_TIME_OUTS_LARGE_QUERY_TIME_OUT, 900))));
    // Stored only after a successful open, so a failed attempt never replaces an entry.
    m_mapConnections[configuration.GetId()] = pConnection;
    return pConnection;
}

bool CContactListGlobalThread::HasOpenConnections()
{
    // The loop doesn't stop at the first open connection, because the keep-open mark has to be
    // taken off all of them.
    bool bOpen = false;
    for (auto& [nId, pConnection] : m_mapConnections) {
        pConnection->SetKeepOpen(false);
        if (pConnection->IsOpen()) bOpen = true;
    }
    return bOpen;
}

bool CContactListGlobalThread::CloseConnections()
{
    bool bResult = true;
    for (auto& [nId, pConnection] : m_mapConnections) {
        // Each close has its own try, so that one broken connection doesn't keep the others open.
        try {
            pConnection->Close(false);
        } catch (const _com_error& e) {
            ReportComError(u"CContactListGlobalThread::CloseConnections", e);
            bResult = false;
        } catch (...) {
            LogErrorId(IDS_UNKNOWN_ERROR_IN, CString(u"CContactListGlobalThread::CloseConnections"));
            bResult = false;
        }
    }
    return bResult;
}

void CContactListGlobalThread::ReportComError(const char16_t* pszOperation, const _com_error& e)
{
    if (CAppLog* pLog = Log())
        pLog->LogError(u"Database error in %s: [%s] %s", CString(pszOperation), CString(e.Source()), CString(e.Description()));
}

// Opens the database, checks its clock when due and, with bFull, makes sure the helper tables are
// there. False means only that no connection could be had.
bool CContactListGlobalThread::VerifyConnection(const CDatabaseConnectionConfiguration& configuration, bool bFull)
{
    const std::shared_ptr<CADOConnection> pConnection = OpenConnection(configuration);
    if (!pConnection) return false;
    const LONG nId = configuration.GetId();
    const auto itLast = m_mapLastTimeChecks.find(nId);
    const COleDateTime odtNow = COleDateTime::GetCurrentTime();
    // Due when a full check is asked for, none is recorded yet or an hour has passed. With a check
    // at 10:00, a call at 10:30 gives a span of about 0.021 days against 0.042 and skips it; one
    // at 11:05 gives about 0.045 and runs it.
    const bool bCheck = bFull || itLast == m_mapLastTimeChecks.end() || (odtNow - itLast->second).m_span >= kCheckIntervalDays;
    CAppLog* pLog = Log();
    if (bCheck) {
        if (pLog) pLog->LogDebug(1, u"Verifying time offset for list database connection %s (ID %ld)", configuration.GetName(), nId);
        // The time is kept only when the clock could be read, so a failed check is tried again at
        // the next call instead of an hour later.
        if (VerifyQelAndDbTime(*pConnection)) m_mapLastTimeChecks[nId] = COleDateTime::GetCurrentTime();
    }
    if (bFull) {
        if (pLog) pLog->LogDebug(1, u"Verifying Lists.Numbers table for list database connection %s (ID %ld)", configuration.GetName(), nId);
        VerifyCreateNumbersTable(*pConnection);
        if (pLog)
            pLog->LogDebug(1, u"Verifying Lists.AgentsLoggedOn table for list database connection %s (ID %ld)", configuration.GetName(), nId);
        // This empties the table of agents, which is why it is tied to bFull and not done at each
        // restart of the thread.
        VerifyCreateAgentsTable(*pConnection);
        if (pLog) pLog->LogDebug(1, u"Helper tables verified for list database connection %s (ID %ld)", configuration.GetName(), nId);
    }
    // From here on OnAgentCommand writes to this database too. A database that could not be opened
    // never gets this far and stays out of the set.
    m_setVerifiedDatabases.insert(nId);
    return true;
}

// Keeps a table holding the numbers 1 to NUMBERS, which the agent update joins to walk through a
// list of ids. It is rebuilt unless it is found whole, and false means a database error, already
// logged.
bool CContactListGlobalThread::VerifyCreateNumbersTable(CADOConnection& connection)
{
    try {
        const CDbDialect& dialect = DialectOf(connection);
        const CString strTable = Q(dialect, u"Numbers");
        const CString strNumber = Q(dialect, u"Number");
        if (TableExists(connection, u"Numbers")) {
            auto pRs = connection.OpenRecordset(u"SELECT MIN(" + strNumber + u"),MAX(" + strNumber + u"),COUNT(*) FROM " + strTable,
                                                ado::adOpenForwardOnly, ado::adLockReadOnly);
            // Since Number is the primary key, smallest 1, largest NUMBERS and a count of NUMBERS
            // leave no room for a gap: ten different whole numbers from 1 to 10 must be all of
            // them.
            const bool bWhole = pRs && !pRs->IsEOF() && CADODatabase::GetFieldLong(*pRs, 0, 0) == 1 &&
                                CADODatabase::GetFieldLong(*pRs, 1, 0) == NUMBERS && CADODatabase::GetFieldLong(*pRs, 2, 0) == NUMBERS;
            // Closed before the table is dropped below, as an open reader could block the drop.
            if (pRs) pRs->Close();
            if (bWhole) return true;
        }
        // Reached when the table is missing or not whole, hence the drop that tolerates a missing
        // table.
        connection.Execute(dialect.DropTableIfExists(CString(u"Numbers")));
        connection.Execute(u"CREATE TABLE " + strTable + u" (" + strNumber + u" INT NOT NULL, CONSTRAINT " + Q(dialect, u"PK_Numbers") +
                           u" PRIMARY KEY (" + strNumber + u"))");
        CString strFill;
        // SQLite has no generate_series built in, so a recursive query counts instead. The test is
        // on the previous number: with a limit of 3 it yields 1, 2 and 3, and then 3<3 ends it.
        if (dialect.GetKind() == DbDialectKind::SQLite)
            strFill.Format(u"INSERT INTO %s (%s) WITH RECURSIVE qel_n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM qel_n WHERE x<%ld) "
                           u"SELECT x FROM qel_n",
                           strTable.GetString(), strNumber.GetString(), NUMBERS);
        else
            strFill.Format(u"INSERT INTO %s (%s) SELECT generate_series(1,%ld)", strTable.GetString(), strNumber.GetString(), NUMBERS);
        connection.Execute(strFill);
        return true;
    } catch (const _com_error& e) {
        ReportComError(u"CContactListGlobalThread::VerifyCreateNumbersTable", e);
    }
    return false;
}

bool CContactListGlobalThread::VerifyCreateAgentsTable(CADOConnection& connection)
{
    try {
        const CDbDialect& dialect = DialectOf(connection);
        // Dropped even when it exists, so the table starts empty and holds only agents posted
        // after this point.
        connection.Execute(dialect.DropTableIfExists(CString(u"AgentsLoggedOn")));
        connection.Execute(u"CREATE TABLE " + Q(dialect, u"AgentsLoggedOn") + u" (" + Q(dialect, u"AgentId") + u" INT NOT NULL," +
                           Q(dialect, u"OutboundTaskId") + u" INT NULL, CONSTRAINT " + Q(dialect, u"PK_AgentsLoggedOn") +
                           u" PRIMARY KEY (" + Q(dialect, u"AgentId") + u"))");
        return true;
    } catch (const _com_error& e) {
        ReportComError(u"CContactListGlobalThread::VerifyCreateAgentsTable", e);
    }
    return false;
}

bool CContactListGlobalThread::VerifyQelAndDbTime(CADOConnection& connection)
{
    try {
        // The clock is read before the query and again after the value is fetched, so the elapsed
        // time covers the whole round trip and not just the server's work.
        const ULONGLONG nStart = GetTickCount64();
        auto pRs = connection.OpenRecordset(u"SELECT " + DialectOf(connection).UtcNow(), ado::adOpenForwardOnly, ado::adLockReadOnly);
        const COleDateTime odtDatabase = pRs && !pRs->IsEOF() ? CADODatabase::GetFieldDateTime(*pRs, 0) : COleDateTime();
        const double dElapsed = static_cast<double>(GetTickCount64() - nStart);
        if (pRs) pRs->Close();
        return CheckClock(odtDatabase, dElapsed);
    } catch (const _com_error& e) {
        ReportComError(u"CContactListGlobalThread::VerifyQelAndDbTime", e);
    }
    return false;
}

// Judges a database time already read, apart from the query. True means that the time could be
// compared, even if an alarm was raised; false makes the caller check again soon.
bool CContactListGlobalThread::CheckClock(const COleDateTime& odtDatabaseUtc, double dElapsedMs)
{
    if (odtDatabaseUtc.GetStatus() != COleDateTime::valid) return false;
    // Both clocks in UTC: a database server in another zone is not a clock that is off.
    const double dOffset = (odtDatabaseUtc - CTimeTools::GetCurrentTimeUTC()).GetTotalSeconds();
    // Rounds to the nearest second, halves away from zero: 29.5 becomes 30 and raises the alarm,
    // 29.4 becomes 29 and does not, and -2.6 becomes -3.
    const LONG nOffset = static_cast<LONG>(dOffset < 0 ? std::ceil(dOffset - 0.5) : std::floor(dOffset + 0.5));
    std::function<void(LONG)> fnRaise;
    {
        std::lock_guard lock(m_mutexHooks);
        // Copied so that the call happens without the lock; a receiver that sets a hook itself
        // would otherwise block on the mutex this thread holds.
        fnRaise = m_fnRaiseAlarm;
    }
    auto raise = [&](LONG nCode) {
        if (fnRaise)
            fnRaise(nCode);
        else if (CAppLog* pLog = Log())
            pLog->LogWarning(u"Server alarm %ld of the list database clock check is not raised: no alarm thread", nCode);
    };
    // The two alarms are independent, and one check can raise both.
    if (dElapsedMs > kSlowRoundTripMs) raise(ALARM_DATABASE_SLOW);
    if (nOffset >= kClockAheadSeconds) raise(ALARM_DATABASE_CLOCK);
    return true;
}

// ---- Agents -------------------------------------------------------------------------------------------------------

void CContactListGlobalThread::OnAgentCommand(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // Only this message carries a pointer in wParam; in the others it is an agent id and must not
    // be freed. The ids live until the loop ends, since each database needs them.
    const std::unique_ptr<std::vector<LONG>> pIds(nMsg == WM_LISTGLOBAL_AGENTS_SET_OUTBOUND_TASK ? reinterpret_cast<std::vector<LONG>*>(wParam)
                                                                                                : nullptr);
    const char16_t* pszName = nMsg == WM_LISTGLOBAL_AGENT_ADD                    ? u"CContactListGlobalThread::OnAgentAdd"
                              : nMsg == WM_LISTGLOBAL_AGENT_SET_OUTBOUND_TASK   ? u"CContactListGlobalThread::OnAgentSetOutboundTask"
                              : nMsg == WM_LISTGLOBAL_AGENTS_SET_OUTBOUND_TASK ? u"CContactListGlobalThread::OnAgentsSetOutboundTask"
                                                                                 : u"CContactListGlobalThread::OnAgentRemove";
    // Opening a connection doesn't change this set, so it may be walked while GetConnection runs.
    for (const LONG nDatabaseId : m_setVerifiedDatabases) {
        const std::shared_ptr<CADOConnection> pConnection = GetConnection(nDatabaseId);
        if (!pConnection) continue;
        try {
            const CDbDialect& dialect = DialectOf(*pConnection);
            const CString strTable = Q(dialect, u"AgentsLoggedOn");
            const CString strAgent = Q(dialect, u"AgentId");
            const CString strTask = Q(dialect, u"OutboundTaskId");
            CADOCommand cmd(true);
            switch (nMsg) {
            case WM_LISTGLOBAL_AGENT_ADD:
                // An upsert, because an agent may be added who is already in the table: a plain
                // insert would break the primary key, while this sets the task again.
                cmd.SetCommand(dialect.Upsert(CString(u"AgentsLoggedOn"), {CString(u"AgentId")}, {CString(u"OutboundTaskId")}), false);
                cmd.AddParameter(ado::adInteger, -1);
                cmd.AddParameter(ado::adInteger, -1);
                cmd.SetParameterLong(0, static_cast<LONG>(wParam));
                cmd.SetParameterLong(1, static_cast<LONG>(lParam));
                break;
            case WM_LISTGLOBAL_AGENT_SET_OUTBOUND_TASK:
                cmd.SetCommand(u"UPDATE " + strTable + u" SET " + strTask + u"=? WHERE " + strAgent + u"=?", false);
                cmd.AddParameter(ado::adInteger, -1);
                cmd.AddParameter(ado::adInteger, -1);
                // Parameters go by position, and the task comes first in the statement, so lParam
                // is bound before wParam.
                cmd.SetParameterLong(0, static_cast<LONG>(lParam));
                cmd.SetParameterLong(1, static_cast<LONG>(wParam));
                break;
            case WM_LISTGLOBAL_AGENTS_SET_OUTBOUND_TASK:
                // One statement for the whole list: the ids go in as a single binary parameter,
                // and the rows of Numbers serve as positions in it. Three ids use rows 1, 2 and 3.
                // It relies on the Numbers table in the same database, and so reaches at most
                // NUMBERS ids.
                cmd.SetCommand(u"UPDATE " + strTable + u" SET " + strTask + u"=? WHERE " + strAgent + u" IN (SELECT qel_id_at(?," +
                                   Q(dialect, u"Number") + u") FROM " + Q(dialect, u"Numbers") + u" WHERE " + Q(dialect, u"Number") + u"<=?)",
                               false);
                cmd.AddParameter(ado::adInteger, -1);
                cmd.AddParameter(ado::adVarBinary, 2147483647);
                cmd.AddParameter(ado::adInteger, -1);
                cmd.SetParameterLong(0, static_cast<LONG>(lParam));
                cmd.SetParameterList(1, pIds ? *pIds : std::vector<LONG>());
                // The count limits the positions to those that exist; with an empty list no row of
                // Numbers qualifies and nothing is updated.
                cmd.SetParameterLong(2, pIds ? static_cast<LONG>(pIds->size()) : 0);
                break;
            // Of the four messages sent here only the removal is left.
            default:
                cmd.SetCommand(u"DELETE FROM " + strTable + u" WHERE " + strAgent + u"=?", false);
                cmd.AddParameter(ado::adInteger, -1);
                cmd.SetParameterLong(0, static_cast<LONG>(wParam));
                break;
            }
            // Execution and its errors stay inside the loop's try, so a failure in one database is
            // logged and the next one still gets the command.
            cmd.SetCommandTimeout(SettingOr(GS_LISTS_ZZZ_TIME_OUTS_QUERY_TIME_OUT, 30));
            cmd.Execute(*pConnection);
        } catch (const _com_error& e) {
            ReportComError(pszName, e);
        } catch (...) {
            LogErrorId(IDS_UNKNOWN_ERROR_IN, CString(pszName));
        }
    }
}

// ---- Views, maintenance, connections ------------------------------------------------------------------------------

void CContactListGlobalThread::OnRebuildViews(std::vector<LONG>* pListIds, ViewsRebuildCompletion* pCompletion)
{
    const std::unique_ptr<std::vector<LONG>> pIds(pListIds);
    const std::unique_ptr<ViewsRebuildCompletion> pDone(pCompletion);
    // Grouped by database, so that each one is visited once with all its lists. Ids without a list
    // object drop out here.
    std::map<LONG, std::vector<LONG>> groups;
    if (pIds)
        for (const LONG nListId : *pIds)
            if (const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId))
                groups[pList->GetDatabaseConnectionConfiguration()].push_back(nListId);
    bool bSuccess = true;
    for (const auto& [nConfigurationId, arrIds] : groups) {
        const std::shared_ptr<CADOConnection> pConnection = GetConnection(nConfigurationId);
        if (!pConnection) continue;
        try {
            // Works on the thread's shared connection, so the rebuild opens none of its own.
            CContactListDBView view(pConnection);
            if (!view.VerifyViews(arrIds)) bSuccess = false;
        } catch (const _com_error& e) {
            ReportComError(u"CContactListGlobalThread::OnRebuildViews", e);
            bSuccess = false;
        }
    }
    // Sent whenever a completion was given, also for an empty list of ids, which counts as
    // success. The caller's own value comes back as lParam so that it can match the answer.
    if (pDone) ::PostToMainThread(pDone->nMessage, bSuccess ? 1 : 0, static_cast<LPARAM>(pDone->nValue));
}

void CContactListGlobalThread::OnMaintenance()
{
    // The message can arrive without the timer having fired; stopping it here keeps a single
    // maintenance countdown, which every way out below arms again.
    KillTimer(m_nMaintenanceTimer);
    const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
    std::shared_ptr<const CContactList> pDue;
    CContactList::Loop lists(false);
    // Stops at the first list that is due: one list per run, so that other messages get their turn
    // between two counts.
    while (lists.HasNext() && !pDue) {
        const std::shared_ptr<const CContactList> pList = lists.GetNext();
        if (!pList || pList->IsDoNotContactList()) continue;
        // The target id is looked up among projects or tasks depending on its type; a list whose
        // target no longer exists is not refreshed.
        const bool bTarget = pList->GetTargetType() == CContactListBase::TARGET_PROJECT ? CProject::GetObject(pList->GetTargetId()) != nullptr
                                                                                        : CTasks::GetObject(pList->GetTargetId()) != nullptr;
        // A list whose own thread is running is passed over, so this count doesn't run beside it.
        if (!bTarget || pList->IsListThreadRunning()) continue;
        const COleDateTime odtNext = pList->GetNextTimeAvailable();
        // Negated so that a time exactly equal to now is due as well. A list without a valid next
        // time is never due.
        if (odtNext.GetStatus() == COleDateTime::valid && !(odtNext > odtNow)) pDue = pList;
    }
    if (!pDue) {
        ArmTimer(m_nMaintenanceTimer, MAINTENANCE_IDLE_MS);
        return;
    }
    // Tried before the count so that an unreachable database gets the long pause rather than the
    // short one used after work done.
    if (!GetConnection(pDue->GetDatabaseConnectionConfiguration())) {
        ArmTimer(m_nMaintenanceTimer, MAINTENANCE_IDLE_MS);
        return;
    }
    // The count runs on a list-database object of its own, which opens the list's connection.
    CContactListDB db(pDue->GetId());
    db.Initialize(true, false);
    pDue->UpdateCategorySizesNow(db);
    // Another list may be due as well, so the next look comes after the interval meant for work in
    // progress.
    ArmTimer(m_nMaintenanceTimer, MAINTENANCE_DUE_MS);
}

void CContactListGlobalThread::OnConnectionChanged(LONG nConfigurationId)
{
    const std::shared_ptr<const CDatabaseConnectionConfiguration> pConfiguration =
        CDatabaseConnectionConfiguration::GetObject(nConfigurationId);
    if (!pConfiguration) return;
    // A deleted configuration can still be looked up, so the mark decides. Its check time, its
    // place among the verified databases and its connection all go, and agent commands no longer
    // try it.
    if (pConfiguration->IsDeleted()) {
        m_mapLastTimeChecks.erase(nConfigurationId);
        m_setVerifiedDatabases.erase(nConfigurationId);
        const auto it = m_mapConnections.find(nConfigurationId);
        if (it != m_mapConnections.end()) {
            it->second->Close(false);
            m_mapConnections.erase(it);
        }
        return;
    }
    // A new or changed configuration may point to another database, so the helper tables are
    // verified in full; this also starts its table of agents empty.
    VerifyConnection(*pConfiguration, true);
}

// ---- Next calls ---------------------------------------------------------------------------------------------------

void CContactListGlobalThread::OnNextCallStat(NextCallStatRequest* pRequest)
{
    const std::unique_ptr<NextCallStatRequest> pOwned(pRequest);
    std::vector<CMonitorNextCallData> arrCalls;
    // The request's pointers are optional: without list ids an empty vector is passed on, and
    // without a reference the receiver gets 0.
    CContactList::GetStatsPerNextCall(pRequest->nAgentId, pRequest->pListIds ? *pRequest->pListIds : std::vector<LONG>(),
                                      pRequest->bListsFinishFirst, arrCalls);
    NextCallStatsReceiver fnReceive;
    {
        // Only the copy is made under the lock; the statistics were computed before it and the
        // receiver is called after it.
        std::lock_guard lock(m_mutexHooks);
        fnReceive = m_fnNextCallStats;
    }
    // The administration GUI's windows come with the GUI; the supervisors' agents receive them.
    if (fnReceive && pRequest->nRequester != NextCallStatRequest::REQUESTER_GUI)
        fnReceive(pRequest->nRequester, pRequest->pReference ? *pRequest->pReference : 0, pRequest->nReplyMessage, arrCalls);
}

// ---- List statistics ------------------------------------------------------------------------------------------------

void CContactListGlobalThread::OnCallsStat(CallsStatRequest* pRequest)
{
    const std::unique_ptr<CallsStatRequest> pOwned(pRequest);
    std::vector<std::vector<int>> arrStats;
    COleDateTime odtSince;
    // A date with null status stands for no starting time when the request brings none.
    odtSince.SetStatus(COleDateTime::null);
    CContactList::GetStatsPerCall(pRequest->nAgentId, pRequest->pListIds ? *pRequest->pListIds : std::vector<LONG>(),
                                  pRequest->pSince ? *pRequest->pSince : odtSince, arrStats);
    StatsReceiver fnReceive;
    {
        std::lock_guard lock(m_mutexHooks);
        fnReceive = m_fnStats;
    }
    // Calls and contacts share one receiver. The leading false marks call statistics, and the 0
    // fills the place of the kind, which only contact statistics have.
    if (fnReceive && pRequest->nRequester != NextCallStatRequest::REQUESTER_GUI)
        fnReceive(false, pRequest->nRequester, 0, pRequest->pReference ? *pRequest->pReference : 0, pRequest->nReplyMessage, arrStats);
}

void CContactListGlobalThread::OnContactsStat(ContactsStatRequest* pRequest)
{
    const std::unique_ptr<ContactsStatRequest> pOwned(pRequest);
    COleDateTime odtSince;
    odtSince.SetStatus(COleDateTime::null);
    std::unique_ptr<std::vector<std::vector<int>>> pStats;
    CContactList::GetStatsPerContact(pRequest->nKind, pRequest->pListIds ? *pRequest->pListIds : std::vector<LONG>(),
                                     pRequest->pSince ? *pRequest->pSince : odtSince, pStats);
    std::vector<std::vector<int>> arrStats;
    // The query may leave the pointer null; the receiver then gets an empty table instead of no
    // answer.
    if (pStats) arrStats = std::move(*pStats);
    StatsReceiver fnReceive;
    {
        std::lock_guard lock(m_mutexHooks);
        fnReceive = m_fnStats;
    }
    // Here the requester's kind is a field of its own, so the test is on that field and not on a
    // reserved requester id as for calls.
    if (fnReceive && pRequest->nRequesterKind == ContactsStatRequest::KIND_AGENT)
        fnReceive(true, pRequest->nRequester, pRequest->nKind, pRequest->pReference ? *pRequest->pReference : 0, pRequest->nReplyMessage,
                  arrStats);
}
