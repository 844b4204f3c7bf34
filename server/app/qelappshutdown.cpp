// The shut-down of the application thread (CQelApp::ExitInstance) and the application's handles of its
// worker threads: posting to them, restarting them, stopping them.
#include "infra/ini/inifilebase.h"
#include "infra/sockets/asyncsocketex.h"
#include "infra/threads/monitoringapi.h"
#include "infra/threads/threadname.h"
#include "infra/threads/winthreadex.h"
#include "model/agents/agent.h"
#include "model/agents/blacklist.h"
#include "model/agents/location.h"
#include "model/alarms/alarm.h"
#include "model/callresults/callresulttemplate.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/outboundgroup.h"
#include "model/groups/web.h"
#include "model/groups/webconnection.h"
#include "model/jobs/contactlistjobemail.h"
#include "model/jobs/contactlistjobswitchcontactmode.h"
#include "model/jobs/contactlistjobupdatedata.h"
#include "model/jobs/job.h"
#include "model/jobs/joblink.h"
#include "model/jobs/jobschedule.h"
#include "model/jobs/recording.h"
#include "model/jobs/speechjoblink.h"
#include "model/lists/contactlist.h"
#include "model/messages/messageheader.h"
#include "model/messages/predefinedmessage.h"
#include "model/reports/report.h"
#include "model/reports/reportfieldtype.h"
#include "model/reports/workspace.h"
#include "model/tasks/taskstate.h"
#include "model/rights/restriction.h"
#include "model/rights/route.h"
#include "model/rights/skill.h"
#include "model/rights/sla.h"
#include "model/settings/agentsetting.h"
#include "model/settings/generalsetting.h"
#include "model/tasks/project.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "model/tasks/vbscripttask.h"
#include "model/tasks/vxscripttask.h"
#include "platform/synch.h"
#include "server/alarms/alarmoption.h"
#include "server/alarms/alarmthread.h"
#include "server/lists/listglobalthread.h"
#include "server/app/delayedmessage.h"
#include "server/app/slathread.h"
#include "server/app/listensocketthread.h"
#include "server/app/objectidsources.h"
#include "server/app/qelapp.h"
#include "server/app/statalarmwriter.h"
#include "server/stats/statdb.h"
#include "server/stats/statdbthread.h"
#include "server/sockets/capisocket.h"
#include "server/telephony/livecalls.h"
#include "server/telephony/vocatralink.h"
#include "server/configdb/qeldbodbc.h"
#include "server/lists/listevents.h"
#include "server/telephony/vocatrasocketthread.h"

int CQelApp::ExitInstance()
{
    LogInfo(u"%s", CString(u"Closing Qel."));
    // They read the registries emptied below; the exit request of the call flow stops them first once
    // it exists.
    StopSecondaryThreads();

    // What only memory holds is saved only after a completed start: a half-loaded configuration is never
    // written back.
    if (m_bStartupCompleted.load()) {
        std::shared_ptr<IQelDb> pDb = CreateConfigDb(false, true);
        // The contact lists, the tasks and the agents' open sessions are saved here once they exist.
        if (!pDb->SaveAgentSettingList())
            LogError(u"%s: the built-in user's settings could not be saved", u"CQelApp::ExitInstance");
    }

    // The face-to-face clients' connections belong to this thread; their agents are logged off.
    CCapiSocket::CloseAll();
    // Their stored rows get the figures the alarms reached last.
    CInboundGroup::Loop inboundGroups(true);
    while (inboundGroups.HasNext())
        if (const std::shared_ptr<const CInboundGroup> pGroup = inboundGroups.GetNext())
            pGroup->SaveOpenAlarms();
    // The surveys the farms published are theirs to report again.
    CWebConnection::Loop webConnections(true);
    while (webConnections.HasNext())
        if (const std::shared_ptr<const CWebConnection> pConnection = webConnections.GetNext())
            pConnection->ResetState();
    // The list events' statements queued so far still run; the thread reads the registries.
    listevents::StopListEventsExecutionThread();
    EmptyRegistries();
    // Codes reach no registry any more: look-ups by code keep what they are given, as before start-up.
    RemoveObjectIdSources();
    // The writers end after everything queued to them: first the statistics, then the configuration.
    // Alarms raised from here on are no longer recorded.
    if (m_pAlarmWriter && CAlarm::GetStatisticsWriter() == m_pAlarmWriter.get()) CAlarm::SetStatisticsWriter(nullptr);
    // What is queued is written first; a database that stays away no longer holds the stop for ever.
    if (auto* pStatThread = dynamic_cast<CStatDBThread*>(m_pStatDbThread)) pStatThread->BoundRetriesForStop();
    DrainWorkerThread(m_pStatDbThread, u"Waiting on statistic messages to be written.");
    m_pAlarmWriter.reset();
    m_pStatDb.reset();
    DrainWorkerThread(m_pDbThread, u"Waiting on database messages to be written.");

    delete m_pAlarmOption;
    m_pAlarmOption = nullptr;
    StopVocatraSocketThread();
    // No event reaches them any more, and the writer has let go of those it was handed.
    DeleteAllLiveCalls();
    CTaskState::DestroyResourceCache();
    for (CAsyncSocketEx* pSocket : m_arrListenSockets) delete pSocket;
    m_arrListenSockets.clear();
    StopListenSocketThreads();

    CIniFileBase::CloseRootKeys();
    SetThreadName(GetCurrentThreadId(), u"");
    CloseLogFiles();
    const int nResult = CQxSharedApp::ExitInstance();
    GetMonitoringApi().UnregisterThread();
    return m_bStartFailed ? 1 : nResult;
}

void CQelApp::EmptyRegistries()
{
    // In the order the kinds depend on each other, with the application's own lists at their places.
    CSkill::EraseAll();
    CRecording::EraseAll();
    CGeneralSetting::EraseAll();
    CInboundGroup::EraseAll();
    COutboundGroup::EraseAll();
    CAgent::EraseAll();
    CSurveyTask::EraseAll(false);
    CVBScriptTask::EraseAll(false);
    CVxScriptTask::EraseAll(false);
    CTasks::EraseAll();
    CProject::EraseAll();
    CLocation::EraseAll();
    CRoute::EraseAll();
    CRestriction::EraseAll();
    for (CDelayedMessage* pMessage : m_arrDelayedMessages) delete pMessage;
    m_arrDelayedMessages.clear();
    CReport::EraseAll();
    CReportFieldType::EraseAll();
    CAlarm::EraseAll();
    CWorkspace::EraseAll();
    CWeb::EraseAll();
    CCallResultTemplate::EraseAll();
    CBlackList::EraseAll();
    CSLA::EraseAll();
    CCapiGroup::EraseAll();
    CMessageHeader::EraseAll();
    CCodingGroup::EraseAll();
    CPredefinedMessage::EraseAll();
    CAgentSetting::EraseAll();
    CSpeechJobLink::EraseAll(false);
    CJobLinks::EraseAll();
    CJobSchedule::EraseAll();
    CContactListJobEmail::EraseAll(false);
    CContactListJobSwitchContactMode::EraseAll(false);
    CContactListJobUpdateData::EraseAll(false);
    CJobs::EraseAll();
}

void CQelApp::DrainWorkerThread(CWinThreadEx*& pThread, LPCTSTR pszStatusText)
{
    if (!pThread) return;
    if (pThread->IsRunning()) {
        // The status bar's text; there is no window to show it in.
        LogDebug(2, u"%s", CString(pszStatusText));
        CSyncHandle hThread = pThread->m_hThread;
        // Behind the messages already queued, so that every one of them is handled.
        if (pThread->PostRangeMessage(WM_QUIT, 0, 0)) WaitForSingleObject(hThread, INFINITE);
    }
    delete pThread;
    pThread = nullptr;
}

BOOL CQelApp::PostToStatDbThread(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    const LONG nMsg = static_cast<LONG>(nMessage), nW = static_cast<LONG>(wParam), nL = static_cast<LONG>(lParam);
    if (!m_pStatDbThread) {
        LogError(u"Failed to post StatDB thread message (message:%ld, wparam:%ld, lparam:%ld): no thread found.", nMsg, nW, nL);
        return FALSE;
    }
    if (!m_pStatDbThread->IsRunning()) {
        if (m_bExitRequested.load() || m_bSessionEnding.load()) {
            LogError(u"Failed to post StatDB thread message (message:%ld, wparam:%ld, lparam:%ld): thread not running "
                     u"(and QEL exit requested, so thread can't be restarted).",
                     nMsg, nW, nL);
            return FALSE;
        }
        if (!m_pStatDbThread->Start(true)) {
            LogError(u"Failed to post StatDB thread message (message:%ld, wparam:%ld, lparam:%ld): thread not started.", nMsg, nW, nL);
            return FALSE;
        }
    }
    if (m_pStatDbThread->PostRangeMessage(nMessage, wParam, lParam)) return TRUE;
    // The thread may have ended after its idle time between the test and the post: a refused post
    // leaves the records with us, so one more try on the restarted thread loses nothing.
    if (m_pStatDbThread->IsRunning() || m_bExitRequested.load() || m_bSessionEnding.load() || !m_pStatDbThread->Start(true))
        return FALSE;
    return m_pStatDbThread->PostRangeMessage(nMessage, wParam, lParam);
}

BOOL CQelApp::PostToContactListGlobalThread(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    // Only while the application runs the thread: the post would start it again after the shut-down.
    if (!CContactListGlobalThread::IsInService()) return FALSE;
    return CContactListGlobalThread::GetInstance().PostRangeMessage(nMessage, wParam, lParam);
}

namespace {

// The post and send of a writer that is started again when it ended after its idle time.
template <class Deliver>
BOOL DeliverToWriter(CQelApp& app, CWinThreadEx* pThread, LPCTSTR pszFailure, UINT nMessage, WPARAM wParam,
                     LPARAM lParam, Deliver deliver)
{
    const LONG nMsg = static_cast<LONG>(nMessage), nW = static_cast<LONG>(wParam), nL = static_cast<LONG>(lParam);
    if (!pThread) {
        app.LogError(pszFailure, nMsg, nW, nL, CString(u"no thread found"));
        return FALSE;
    }
    if (!pThread->IsRunning() && !pThread->Start(true)) {
        app.LogError(pszFailure, nMsg, nW, nL, CString(u"thread not started"));
        return FALSE;
    }
    return deliver(*pThread);
}

}  // namespace

BOOL CQelApp::SendToStatDbThread(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    return DeliverToWriter(*this, m_pStatDbThread,
                           u"Failed to send StatDB thread message (message:%ld, wparam:%ld, lparam:%ld): %s.", nMessage,
                           wParam, lParam, [&](CWinThreadEx& thread) -> BOOL {
                               return thread.SendRangeMessage(nMessage, wParam, lParam) ? TRUE : FALSE;
                           });
}

BOOL CQelApp::PostToQelDbThread(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    // Also during the exit: a configuration write must not be lost.
    return DeliverToWriter(*this, m_pDbThread,
                           u"Failed to post QelDB thread message (message:%ld, wparam:%ld, lparam:%ld): %s.", nMessage,
                           wParam, lParam,
                           [&](CWinThreadEx& thread) { return thread.PostRangeMessage(nMessage, wParam, lParam); });
}

BOOL CQelApp::PostToDaemonThread(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    return m_pDaemonThread && m_pDaemonThread->PostThreadMessage(nMessage, wParam, lParam);
}

void CQelApp::StopSecondaryThreads()
{
    StopOutboundGroupThreads();
    // The lists' threads after the groups' threads, which ask them for contacts.
    CContactList::Loop lists(true);
    while (lists.HasNext())
        if (const std::shared_ptr<const CContactList> pList = lists.GetNext()) pList->StopThreads(true);
    CContactListState::DeleteEndedThreads(CWinThreadEx::WAIT_LIMIT_MS);
    if (m_pDaemonThread) {
        CSyncHandle hThread = m_pDaemonThread->m_hThread;
        m_pDaemonThread->PostThreadMessage(WM_QUIT, 0, 0);
        WaitForSingleObject(hThread, INFINITE);
        m_pDaemonThread = nullptr;
    }
    if (m_pSLAThread) {
        m_pSLAThread->Stop();
        delete m_pSLAThread;
        m_pSLAThread = nullptr;
    }
    // Not waited for: it only answers datagrams.
    if (m_nBeaconThreadId != 0) {
        ::PostThreadMessage(m_nBeaconThreadId, WM_QUIT, 0, 0);
        m_nBeaconThreadId = 0;
    }
    // The lists' global thread before the alarm thread, to which its clock check raises alarms.
    CContactListGlobalThread::SetInService(false);
    CContactListGlobalThread::GetInstance().Stop(true);
    CContactListGlobalThread::GetInstance().SetAlarmRaiser(nullptr);
    // The alarm thread deletes itself when it ends.
    if (m_pAlarmThread) {
        m_pAlarmThread->Stop();
        m_pAlarmThread = nullptr;
    }
}

void CQelApp::StopVocatraSocketThread()
{
    if (!m_pVocatraSocketThread) return;
    // Nothing dials through the link once it is going.
    if (m_pVocatraLink && m_pTelephonyLink == m_pVocatraLink.get()) m_pTelephonyLink = nullptr;
    CSyncHandle hThread = m_pVocatraSocketThread->m_hThread;
    if (m_pVocatraSocketThread->PostThreadMessage(WM_QUIT, 0, 0)) WaitForSingleObject(hThread, INFINITE);
    m_pVocatraSocketThread = nullptr;
    m_pVocatraLink.reset();
    m_pOwnedVocatraThread.reset();
}

void CQelApp::StopListenSocketThreads()
{
    for (CListenSocketThread* pThread : m_arrListenSocketThreads) {
        // The thread deletes itself as it ends; the handle stays ours.
        CSyncHandle hThread = pThread->m_hThread;
        if (pThread->PostThreadMessage(WM_QUIT, 0, 0)) WaitForSingleObject(hThread, INFINITE);
    }
    m_arrListenSocketThreads.clear();
}
