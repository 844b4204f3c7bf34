// The worker's timers and idleness: the periodic recount of the available contacts, the closing of idle
// connections, the end of an idle thread and the next-shift timers. All are thread timers; their expiries
// arrive as WM_TIMER with the id in wParam.
#include <algorithm>

#include "model/lists/contactlist.h"
#include "model/settings/settingids.h"
#include "model/tasks/surveytask.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listmaintenance.h"
#include "server/lists/listsettings.h"
#include "server/lists/listthreads.h"

namespace {

constexpr LONG kDefaultCountsPeriodMs = 30000;
constexpr LONG kDefaultIdleExitPeriodMs = 300000;

UINT WorkerPeriod(int nSetting, LONG nDefault)
{
    return static_cast<UINT>(std::max<LONG>(0, listsettings::IntOr(nSetting, nDefault)));
}

void Rearm(UINT_PTR& nTimer, UINT nPeriod)
{
    if (nTimer) ::KillTimer(nTimer);
    nTimer = nPeriod ? ::SetTimer(0, nPeriod) : 0;
}

}  // namespace

void CContactListThread::ReadTimerSettings()
{
    m_nAvailableCountsPeriod = WorkerPeriod(GS_LISTS_UPDATE_STATUS_DELAY, kDefaultCountsPeriodMs);
    Rearm(m_nAvailableCountsTimer, m_nAvailableCountsPeriod);
    m_nIdleExitPeriod = WorkerPeriod(GS_LISTS_LIST_THREAD_TIME_OUT, kDefaultIdleExitPeriodMs);
    Rearm(m_nIdleExitTimer, m_nIdleExitPeriod);
}

void CContactListThread::KillIdleTimers()
{
    if (m_nIdleCloseTimer) ::KillTimer(m_nIdleCloseTimer);
    if (m_nIdleExitTimer) ::KillTimer(m_nIdleExitTimer);
    m_nIdleCloseTimer = 0;
    m_nIdleExitTimer = 0;
}

BOOL CContactListThread::PreTranslateMessage(MSG& msg)
{
    // Work of its own band: the thread is not idle.
    if (msg.message >= m_nFirstMsg && msg.message <= m_nLastMsg) KillIdleTimers();
    return CContactListDbThread::PreTranslateMessage(msg);
}

BOOL CContactListThread::OnIdle(LONG lCount)
{
    CContactListDbThread::OnIdle(lCount);
    // The connections may close once the marks that keep them open are cleared.
    if (!m_nIdleCloseTimer && m_db.ReleaseConnections()) m_nIdleCloseTimer = ::SetTimer(0, CONNECTION_IDLE_MS);
    if (!m_nIdleExitTimer && m_nIdleExitPeriod != 0) {
        // A list whose survey is published for web interviewing keeps its thread: web responses come at any time.
        if (const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId.load())) {
            const LONG nTaskId = pList->GetTaskId();
            const std::shared_ptr<const CSurveyTask> pSurvey = nTaskId > 0 ? CSurveyTask::GetObject(nTaskId) : nullptr;
            if (!pSurvey || !pSurvey->IsWebSurvey()) m_nIdleExitTimer = ::SetTimer(0, m_nIdleExitPeriod);
        }
    }
    return FALSE;
}

void CContactListThread::OnTimer(UINT_PTR nTimerId)
{
    if (nTimerId != 0 && nTimerId == m_nAvailableCountsTimer) {
        OnAvailableCountsTimer();
        return;
    }
    if (nTimerId != 0 && nTimerId == m_nIdleCloseTimer) {
        ::KillTimer(m_nIdleCloseTimer);
        m_nIdleCloseTimer = 0;
        m_db.CloseConnections(false);
        return;
    }
    if (nTimerId != 0 && nTimerId == m_nIdleExitTimer) {
        ::KillTimer(m_nIdleExitTimer);
        m_nIdleExitTimer = 0;
        // Not while a message waits: the next idle arms the timer again.
        EndIfIdle();
        return;
    }
    if (LONG nTimeZoneId = 0; nTimerId != 0 && m_pNextShifts && m_pNextShifts->Take(nTimerId, nTimeZoneId)) {
        PostRangeMessage(listmessages::WM_LIST_NEXT_SHIFT, static_cast<WPARAM>(nTimeZoneId), 0);
        return;
    }
    TraceDebug(u"Unknown timer %llu triggered - timer will be stopped", static_cast<unsigned long long>(nTimerId));
    ::KillTimer(nTimerId);
}

int CContactListThread::ExitInstance()
{
    KillIdleTimers();
    if (m_nAvailableCountsTimer) ::KillTimer(m_nAvailableCountsTimer);
    m_nAvailableCountsTimer = 0;
    if (m_pNextShifts) m_pNextShifts->KillAll();
    return CContactListDbThread::ExitInstance();
}
