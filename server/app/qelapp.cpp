/*
 * Builds the process's application object, hooks it into process-wide places (log, service
 * entries, edit locks, setting saver) and unhooks it again at its end. In between it routes the
 * main thread's messages: PreTranslateMessage times them, OnThreadMessage looks the id up in one
 * static table and runs the member function found there, and the base class takes what the table
 * lacks. A stop from another thread goes through RequestStop, which raises flags before it posts
 * the quit. Log lines pass through WriteLogLine, which picks the standard streams or the log
 * files. The data folder has to be set before CheckSingleInstance, which builds the lock's path
 * from it.
 */
#include "server/app/qelapp.h"

#include <cstdio>
#include <filesystem>
#include <map>

#include "infra/ini/inifilebase.h"
#include "infra/log/logfile.h"
#include "infra/threads/monitoringapi.h"
#include "infra/threads/threadname.h"
#include "model/settings/settings.h"
#include "platform/msgloop.h"
#include "platform/trace.h"
#include "server/base/inifile.h"
#include "server/base/requesterlinks.h"
#include "server/app/namedmutex.h"
#include "server/app/qelservice.h"
#include "server/app/statalarmwriter.h"
#include "server/stats/statdb.h"
#include "infra/sockets/asyncsocketex.h"
#include "infra/threads/winthreadex.h"
#include "model/contacts/contact.h"
#include "model/core/mainthreadmessages.h"
#include "server/alarms/alarmoption.h"
#include "server/app/delayedmessage.h"
#include "server/app/qelalarmcentre.h"
#include "server/app/qelmessagemap.h"
#include "server/telephony/vocatralink.h"
#include "server/telephony/vocatrasocketthread.h"
#include "server/update/editlockdirectory.h"

namespace {

// Thread messages and the timers reach their handlers through this table; message entries arrive with
// their subsystems.
const CQelMessageMapEntry s_messageMap[] = {
    {WM_TIMER, 0, 0, 0, MessageMapTimer, &CQelApp::OnTimer},
    {WM_MAIN_CONTACT_FOR_AGENT, 0, 0, 0, MessageMapThread, &CQelApp::OnContactForAgent},
    {WM_MAIN_CONTACTS_FOR_AGENT, 0, 0, 0, MessageMapThread, &CQelApp::OnContactsForAgent},
    {WM_MAIN_BROADCAST_CONTACT, 0, 0, 0, MessageMapThread, &CQelApp::OnBroadcastContact},
    {WM_MAIN_UPDATE_AGENT_QUOTA_CATEGORIES, 0, 0, 0, MessageMapThread, &CQelApp::OnUpdateAgentQuotaCategories},
    {WM_MAIN_AGENT_NEW_SESSION, 0, 0, 0, MessageMapThread, &CQelApp::OnAgentNewSession},
    {WM_MAIN_VOCATRA_SOCKET_CLOSED, 0, 0, 0, MessageMapThread, &CQelApp::OnVocatraSocketClosed},
    {CQelApp::WM_MAIN_UPDATE_OBJECT, 0, 0, 0, MessageMapThread, &CQelApp::OnMainUpdateObject},
    {WM_MAIN_NOTIFY_LSTINT, 0, 0, 0, MessageMapThread, &CQelApp::OnNotifyLstInt},
    {WM_MAIN_API_NOTIFICATION, 0, 0, 0, MessageMapThread, &CQelApp::OnApiNotification},
    {WM_MAIN_NOTIFY_STAJOB, 0, 0, 0, MessageMapThread, &CQelApp::OnStatisticsQueryDone},
    {WM_MAIN_NOTIFY_SURQES, 0, 0, 0, MessageMapThread, &CQelApp::OnNotifySurQes},
    {WM_MAIN_NOTIFY_BATCOM, 0, 0, 0, MessageMapThread, &CQelApp::OnNotifyBatCom},
    {WM_MAIN_CODING_NOTIFY_LSTINT, 0, 0, 0, MessageMapThread, &CQelApp::OnCodingNotifyLstInt},
    {WM_MAIN_WRITE_INTERVIEW, 0, 0, 0, MessageMapThread, &CQelApp::OnWriteInterview},
    {WM_MAIN_SEMIOPEN_RESPONSES_FOUND, 0, 0, 0, MessageMapThread, &CQelApp::OnSemiOpenResponsesFound},
    {WM_MAIN_SEND_INTERVIEW_TO_SUPERVISOR, 0, 0, 0, MessageMapThread, &CQelApp::OnSendInterviewToSupervisor},
    {WM_MAIN_REQUEST_INTERVIEW_FOR_WEB, 0, 0, 0, MessageMapThread, &CQelApp::OnRequestInterviewForWeb},
    {WM_MAIN_SYSTEM_TIME_CHANGED, 0, 0, 0, MessageMapThread, &CQelApp::OnSystemTimeChanged},
    {WM_MAIN_TIME_SYNC_CHANGED, 0, 0, 0, MessageMapThread, &CQelApp::OnTimeSyncChanged},
    {WM_MAIN_LOG_ERROR, 0, 0, 0, MessageMapThread, &CQelApp::OnLogError},
    {WM_MAIN_NOTIFY_LCKSUR, 0, 0, 0, MessageMapThread, &CQelApp::OnNotifyLckSur},
    {WM_MAIN_NOTIFY_UPDSUR, 0, 0, 0, MessageMapThread, &CQelApp::OnNotifyUpdSur},
    {WM_MAIN_SEND_SURVEY_MODEL, 0, 0, 0, MessageMapThread, &CQelApp::OnSendSurveyModel},
    {WM_MAIN_DELETE_INTERVIEWS, 0, 0, 0, MessageMapThread, &CQelApp::OnDeleteInterviews},
    {WM_MAIN_ADD_INTERVIEW, 0, 0, 0, MessageMapThread, &CQelApp::OnAddInterview},
    {WM_MAIN_NOTIFY_GTFSUR, 0, 0, 0, MessageMapThread, &CQelApp::OnNotifyGtfSur},
    {WM_MAIN_NOTIFY_GTINID, 0, 0, 0, MessageMapThread, &CQelApp::OnNotifyGtInId},
    {WM_MAIN_NOTIFY_SURINT, 0, 0, 0, MessageMapThread, &CQelApp::OnNotifySurInt},
    {WM_MAIN_RECOMPUTE_SURVEY_QUOTA, 0, 0, 0, MessageMapThread, &CQelApp::OnRecomputeSurveyQuota},
    {WM_MAIN_SURVEY_CHECK_COMPLETED, 0, 0, 0, MessageMapThread, &CQelApp::OnSurveyCheckCompleted},
    {WM_MAIN_SURVEY_RELOAD_DONE, 0, 0, 0, MessageMapThread, &CQelApp::OnSurveyReloadDone},
    {WM_MAIN_RECEIVE_SURVEY_FILE, 0, 0, 0, MessageMapThread, &CQelApp::OnReceiveSurveyFile},
    {WM_MAIN_RUN_REPORT, 0, 0, 0, MessageMapThread, &CQelApp::OnReportDone},
    {WM_MAIN_REPORT_CONTINUE_RUN, 0, 0, 0, MessageMapThread, &CQelApp::OnReportContinueRun},
    {WM_MAIN_UPDATE_SURVEY_ENCRYPTION, 0, 0, 0, MessageMapThread, &CQelApp::OnUpdateSurveyEncryption},
    {WM_MAIN_LIST_EXPORT_DONE, 0, 0, 0, MessageMapThread, &CQelApp::OnListExportDone},
    {WM_MAIN_ALARM_LIST_RESULT, 0, 0, 0, MessageMapThread, &CQelApp::OnAlarmListResult},
    {WM_MAIN_RECORDING_LIST_RESULT, 0, 0, 0, MessageMapThread, &CQelApp::OnRecordingListResult},
    {WM_MAIN_MESSAGE_LIST_RESULT, 0, 0, 0, MessageMapThread, &CQelApp::OnMessageListResult},
    {WM_MAIN_MESSAGE_RESULT, 0, 0, 0, MessageMapThread, &CQelApp::OnMessageResult},
    {WM_MAIN_MESSAGE_STATE_RESULT, 0, 0, 0, MessageMapThread, &CQelApp::OnMessageStateResult},
    {WM_MAIN_SLA_RESULT, 0, 0, 0, MessageMapThread, &CQelApp::OnSlaResult},
    {WM_MAIN_ALARM_UPDATE, 0, 0, 0, MessageMapThread, &CQelApp::OnAlarmUpdate},
    {WM_MAIN_SEND_SURVEY_DATA, 0, 0, 0, MessageMapThread, &CQelApp::OnSendSurveyData},
    {WM_MAIN_NOTIFY_STAINT, 0, 0, 0, MessageMapThread, &CQelApp::OnNotifyStaInt},
    {WM_MAIN_NOTIFY_CALDET, 0, 0, 0, MessageMapThread, &CQelApp::OnNotifyCallDetails},
    {WM_MAIN_RELOAD_PROJECTS, 0, 0, 0, MessageMapThread, &CQelApp::OnReloadProjects},
    {WM_MAIN_RELOAD_ALLOWED_LOCATIONS, 0, 0, 0, MessageMapThread, &CQelApp::OnReloadAllowedLocations},
    {WM_MAIN_CAPI_IDLE_TIMEOUT, 0, 0, 0, MessageMapThread, &CQelApp::OnCapiIdleTimeout},
    {WM_MAIN_CAPI_SURVEY_LIST, 0, 0, 0, MessageMapThread, &CQelApp::OnCapiSurveyList},
    {WM_MAIN_LIST_QUOTA_BROADCAST, 0, 0, 0, MessageMapThread, &CQelApp::OnListQuotaBroadcast},
    {WM_MAIN_KEYIN_STATE, 0, 0, 0, MessageMapThread, &CQelApp::OnKeyInState},
    {WM_MAIN_CONTINUE_LIST_TELEPHONY_STATE, 0, 0, 0, MessageMapThread, &CQelApp::OnContinueListTelephonyState},
    {0, 0, 0, 0, MessageMapEnd, nullptr},
};

}  // namespace

// The hooks set here are process-wide and point at this object, so the destructor takes them back
// in reverse order. A hook added here needs its counterpart there.
CQelApp::CQelApp(RunMode nRunMode, CQelService* pService)
    : CQxSharedApp(u"QEL"),
      CAppLog(static_cast<int>(nRunMode)),
      m_pService(pService),
      m_pLogMain(std::make_unique<CLogFile>()),
      m_pLogDebug(std::make_unique<CLogFile>()),
      m_pRequesterLinks(std::make_unique<CRequesterLinks>())
{
    m_nCurrentUserId = -3;  // the server's built-in user acts for the local window
    // True for the service and debug modes only. A GUI run counts as a server for IsServerMode()
    // of this class, but not for this flag.
    m_bServerMode = IsUnattendedServerMode();
    m_timeLastErrorAlarm.SetStatus(COleDateTime::null);
    // Every statistics record counts as wanted until the settings have been copied in.
    for (std::atomic<bool>& bSwitch : m_bStatisticsSwitch) bSwitch = true;
    SetAppLog(this);
    InstallOwnServices();
    // The centre gets a reference to the pointer member, which is still null here. Options
    // installed later are therefore seen without telling the centre, and the member must outlive
    // it.
    m_pAlarmCentre = std::make_unique<CQelAlarmCentre>(m_pAlarmOption);
    InitEditLocks();
    // The saver is a plain function without an object, so it has to find the application itself
    // when a setting is saved.
    CSettings::SetGeneralSettingSaver(&CQelApp::SaveGeneralSettingOfServer);
}

// Copies the whole set over the existing one, so links that the caller left empty become empty
// here too.
void CQelApp::SetRequesterLinks(const CRequesterLinks& links)
{
    *m_pRequesterLinks = links;
}

ISurveyRuntime* CQelApp::GetSurveyRuntime() const
{
    return m_pRequesterLinks->pSurveys;
}

IContactListRuntime* CQelApp::GetContactListRuntime() const
{
    return m_pRequesterLinks->pLists;
}

// The raw pointers are owned and deleted here; after a normal shut-down they are already null or
// their lists empty, and deleting null does nothing. The unique_ptr members go only after this
// body, so every outside pointer to them must be cleared within it.
CQelApp::~CQelApp()
{
    // What a run that never reached its shut-down left (the tools and the settings editor make none).
    delete m_pAlarmOption;
    for (CDelayedMessage* pMessage : m_arrDelayedMessages) delete pMessage;
    for (CAsyncSocketEx* pSocket : m_arrListenSockets) delete pSocket;
    delete m_pDbThread;
    // The alarm class keeps a plain pointer to the writer, which would dangle once the member is
    // destroyed. It is cleared only while it is still ours, so that a writer installed by someone
    // else stays.
    if (m_pAlarmWriter && CAlarm::GetStatisticsWriter() == m_pAlarmWriter.get()) CAlarm::SetStatisticsWriter(nullptr);
    delete m_pStatDbThread;
    CSettings::SetGeneralSettingSaver(nullptr);
    ExitEditLocks();
    // Another application object may have become the log meanwhile; its registration is left
    // alone.
    if (GetAppLog() == this) SetAppLog(nullptr);
    RemoveOwnServices();
}

// The cast of a null pointer gives null, so a process without an application object needs no
// separate test. Callers have to check the result.
CQelApp* GetQelApp()
{
    return dynamic_cast<CQelApp*>(AfxGetApp());
}

int CQelApp::Run()
{
    // Every mode runs the thread's own loop; there is no window loop.
    return CQxSharedApp::Run();
}

// Wraps the base class's handling with a clock. Messages during start-up pass untimed, because the
// threshold is a general setting and start-up steps may rightly take long.
BOOL CQelApp::PreTranslateMessage(MSG& msg)
{
    if (IsServerMode()) GetMonitoringApi().SetThreadStatus(CMonitoringApi::ThreadStatusActive);
    if (!m_bStartupCompleted.load()) return CQxSharedApp::PreTranslateMessage(msg);
    // -1 means not read yet; the first timed message fetches the threshold and later ones reuse
    // it.
    if (m_nSlowMessageThreshold < 0) m_nSlowMessageThreshold = CSettings::GetSlowProcessingWarningTime();
    const ULONGLONG nStart = GetTickCount64();  // the process clock, which tests drive
    const BOOL bResult = CQxSharedApp::PreTranslateMessage(msg);
    const ULONGLONG nTaken = GetTickCount64() - nStart;
    // Only a strictly longer time is logged: with a threshold of 500, a message of 500 ms passes
    // silently and one of 501 ms is reported.
    if (nTaken > static_cast<ULONGLONG>(m_nSlowMessageThreshold)) {
        CString strFormat;
        // Formatted in two passes: "%%u" comes out of the first as "%u". For message 275 the
        // result is "Main thread: Processing message 275 takes %u ms", and the time is filled in
        // by LogDebug and again for the trace below.
        strFormat.Format(u"Main thread: Processing message %u takes %%u ms", msg.message);
        LogDebug(1, strFormat, static_cast<UINT>(nTaken));
        CString strText;
        strText.Format(strFormat, static_cast<UINT>(nTaken));
        TRACE(u"%s\n", strText);
    }
    return bResult;
}

BOOL CQelApp::OnIdle(LONG lCount)
{
    // Counterpart of the active status set in PreTranslateMessage: the monitoring sees the main
    // thread as idle once its queue has run dry.
    if (IsServerMode()) GetMonitoringApi().SetThreadStatus(CMonitoringApi::ThreadStatusIdle);
    return CQxSharedApp::OnIdle(lCount);
}

// Virtual, so a derived class can supply its own table. Such a table must end with a MessageMapEnd
// entry, since the loops below stop at nothing else.
const CQelMessageMapEntry* CQelApp::GetMessageMap() const
{
    return s_messageMap;
}

// TRUE tells the caller that the message was consumed. The first fitting entry wins, so a second
// entry for the same id would not be reached.
BOOL CQelApp::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // The connections the main thread owns (the face-to-face clients') are closed here for other threads.
    if (nMsg == WM_SOCKET_CLOSE) {
        // wParam carries the connection's serial number instead of a pointer, so the posting
        // thread need not keep the socket object alive.
        CAsyncSocketEx::CloseSocketBySerial(static_cast<ULONGLONG>(wParam));
        return TRUE;
    }
    for (const CQelMessageMapEntry* pEntry = GetMessageMap(); pEntry->nKind != MessageMapEnd; ++pEntry) {
        if (pEntry->nMessage != nMsg) continue;
        if (pEntry->nKind == MessageMapThread || pEntry->nKind == MessageMapTimer) {
            (this->*pEntry->pfnHandler)(wParam, lParam);
            return TRUE;
        }
    }
    return CQxSharedApp::OnThreadMessage(nMsg, wParam, lParam);
}

// Direct call of a handler without the queue, on the caller's thread. Only entries of the thread
// kind count: WM_TIMER is in the table as a timer entry, so passing it here ends in the error
// line.
void CQelApp::ProcessMessage(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    for (const CQelMessageMapEntry* pEntry = GetMessageMap(); pEntry->nKind != MessageMapEnd; ++pEntry) {
        if (pEntry->nMessage == nMessage && pEntry->nKind == MessageMapThread) {
            (this->*pEntry->pfnHandler)(wParam, lParam);
            return;
        }
    }
    LogError(u"%s: No handler found for message %ld", u"CQelApp::ProcessMessage", static_cast<LONG>(nMessage));
}

void CQelApp::RequestStop()
{
    // The exchange sets the flag and tells the old value in one step, so of several threads asking
    // at once exactly one goes on to post the quit.
    if (m_bStopRequested.exchange(true)) return;
    // Set before the quit is posted, so that whatever runs after the loop's end already finds the
    // exit requested.
    m_bExitRequested = true;
    // The sessions of the agents and clients are ended by the call flow's exit once it exists; the quit
    // reaches the main thread last, after what is queued. A start-up under way sees the flags instead.
    ::PostThreadMessage(m_nThreadID, WM_QUIT, 0, 0);
}

bool CQelApp::CheckSingleInstance()
{
    // The lock's name comes from the data folder: "./data" gives "./data/qel.lock". Servers with
    // different data folders can thus run side by side. The object is kept in a member because the
    // lock lasts only as long as it does.
    m_pSingleInstance = std::make_unique<CNamedMutex>((m_strDataFolder + u"/qel.lock").GetString());
    if (!m_pSingleInstance->AlreadyExists()) return true;
    ReportErrorId(IDS_ALREADY_RUNNING);
    return false;
}

// The requested id is ignored; callers must keep the returned one to recognise or kill the timer.
UINT_PTR CQelApp::SetMainTimer(UINT_PTR /*nIdEvent*/, UINT nElapse)
{
    // No main window: a thread timer, its id chosen by the system.
    return ::SetTimer(0, nElapse);
}

void CQelApp::RefreshWorkspaceMenu()
{
    // The workspace menu belongs to the administration window's main frame; there is none to ask.
}

void CQelApp::SignalAlarmInTray()
{
    // The tray icon exists only with the administration window; without it a new alarm shows nothing.
}

void CQelApp::ReportErrorText(LPCTSTR pszText)
{
    CAppLog::ReportErrorText(pszText);
    // The log line is written first, in every mode. The event entry needs the service object too,
    // which may be absent even in service mode.
    if (GetRunMode() == static_cast<int>(RunMode::Service) && m_pService) m_pService->ReportEventError(CString(pszText));
}

// Three ways out: a tool drops the line, open log files take it, and otherwise it goes to a
// standard stream.
void CQelApp::WriteLogLine(const CString& strText, int nLevel)
{
    if (GetRunMode() == RUN_MODE_TOOL) return;
    if (HasLogFiles()) {
        CAppLog::WriteLogLine(strText, nLevel);
        return;
    }
    // Until the log files are open: standard output (error lines standard error), a service's journal.
    SYSTEMTIME st;
    // UTC, not local time.
    GetSystemTime(&st);
    FILE* pStream = nLevel == LOG_LEVEL_ERROR ? stderr : stdout;
    // Written with fputs, so a percent sign in the text is not taken for a format.
    std::fputs(FormatLogLine(st, GetCurrentThreadId(), nLevel, strText).ToUtf8().c_str(), pStream);
    // Standard output is buffered when it is no terminal; without the flush a line could wait
    // there, or be lost if the process dies.
    std::fflush(pStream);
}

// Joins the shared base's error reporting to this class's log, so both kinds of error take the
// same path.
void CQelApp::LogSharedErrorV(LPCTSTR pszFormat, CFormatArgs args)
{
    LogErrorV(pszFormat, args);
}

