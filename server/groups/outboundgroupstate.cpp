/*
 * Holds the live state of one outbound group and keeps the group's thread running to match it. The
 * first agent to log on starts the thread and has it check the agents; when the last one leaves,
 * the thread is stopped and the pending batch marks are dropped. A batch mark is set when the
 * request is posted and cleared from the thread once the batch is dealt with, so it spans two
 * threads. Statistics go into the shared record first and from there to the connected supervisors.
 * A holder of the thread control must not ask for the predictive requests' lock, because a batch
 * request nests them the other way round.
 */
#include "server/groups/outboundgroupstate.h"

#include <algorithm>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/groups/outboundgroup.h"
#include "platform/debug.h"
#include "server/groups/outboundgroupserver.h"
#include "tevcmn/timetools.h"

COutboundGroupState::COutboundGroupState(LONG nGroupId, LONG nTaskId)
    : COutboundGroupSharedState(nGroupId, nTaskId), m_nGroupId(nGroupId), m_thread(nGroupId)
{
}

COutboundGroupState::~COutboundGroupState()
{
    // The thread object is a member: it must have ended before the member goes.
    if (m_thread.IsRunning()) m_thread.Stop(true);
}

// Registers the agent and starts the thread under the thread control, so a log-off at the same
// time has either ended the thread completely or not yet begun to stop it. An unknown group leaves
// nothing registered.
void COutboundGroupState::AddLoggedOnAgent(LONG nAgentId)
{
    const std::shared_ptr<const COutboundGroup> pGroup = COutboundGroup::GetObject(m_nGroupId);
    if (!pGroup) return;
    bool bFirst = false;
    {
        std::lock_guard<std::mutex> control(m_csThreadControl);
        CWriteLockGuard lock(m_lockAgents);
        m_setLoggedOnAgents.insert(nAgentId);
        ++m_nLoggedOnAgentCount;
        ASSERT(m_nLoggedOnAgentCount.load() == static_cast<LONG>(m_setLoggedOnAgents.size()));
        if (!m_thread.IsRunning()) m_thread.Start(true);
        bFirst = m_setLoggedOnAgents.size() == 1;
    }
    // Both locks are released by now, and must be: PostThreadMessage may take m_csThreadControl
    // itself, and a std::mutex cannot be locked twice by the same thread.
    if (!bFirst) return;
    outboundgroup::UpdateListsAgentAvailability(*pGroup);
    PostThreadMessage(COutboundGroupThread::WM_OUTBOUND_CHECK_AGENTS, 0, 0);
}

void COutboundGroupState::RemoveLoggedOnAgent(LONG nAgentId)
{
    const std::shared_ptr<const COutboundGroup> pGroup = COutboundGroup::GetObject(m_nGroupId);
    if (!pGroup) return;
    // Cleared before the thread control is taken: a predictive request holds the requests' lock while it
    // may start the thread.
    ClearPredictiveRequest(nAgentId);
    bool bEmpty = false;
    bool bStopped = false;
    {
        std::lock_guard<std::mutex> control(m_csThreadControl);
        {
            CWriteLockGuard lock(m_lockAgents);
            // The count follows real removals, so an id that is not in the set leaves it alone.
            // With agents 7 and 9 logged on, removing 7 keeps the thread running; removing 9 then
            // empties the set and stops it.
            if (m_setLoggedOnAgents.erase(nAgentId) != 0) --m_nLoggedOnAgentCount;
            ASSERT(m_nLoggedOnAgentCount.load() == static_cast<LONG>(m_setLoggedOnAgents.size()));
            bEmpty = m_setLoggedOnAgents.empty();
        }
        // Waited for outside the agents' lock, which the thread's check takes.
        if (bEmpty && m_thread.IsRunning()) {
            bStopped = m_thread.Stop(true);
            ASSERT(bStopped);
        }
    }
    // Done after the thread control is released, again because of the lock order. A batch message
    // the stopped thread did not handle would otherwise leave its mark behind, and that key would
    // be refused after the next log-on.
    if (bStopped) ClearPredictiveRequests();
    if (bEmpty) outboundgroup::UpdateListsAgentAvailability(*pGroup);
}

bool COutboundGroupState::HasLoggedOnAgents()
{
    CReadLockGuard lock(m_lockAgents);
    return !m_setLoggedOnAgents.empty();
}

void COutboundGroupState::GetLoggedOnAgentIds(CArray<LONG>& arrIds)
{
    CReadLockGuard lock(m_lockAgents);
    for (const LONG nId : m_setLoggedOnAgents) arrIds.Add(nId);
}

void COutboundGroupState::CopyLoggedOnAgentIds(std::set<LONG>& setIds)
{
    CReadLockGuard lock(m_lockAgents);
    setIds.insert(m_setLoggedOnAgents.begin(), m_setLoggedOnAgents.end());
}

void COutboundGroupState::CheckAgentsNow()
{
    CReadLockGuard lock(m_lockAgents);
    // The read lock stays held over the post: removing the last agent needs the writer side, so
    // the set cannot become empty between the test and the post. PostThreadMessage is bypassed
    // because it would start a stopped thread.
    if (!m_setLoggedOnAgents.empty())
        m_thread.PostRangeMessage(COutboundGroupThread::WM_OUTBOUND_CHECK_AGENTS, 0, 0);
}

// When no alarm of the type is open, nAlarmId keeps the caller's value.
bool COutboundGroupState::GetOpenAlarmId(LONG nAlarmType, LONG& nAlarmId)
{
    CReadLockGuard lock(m_lockOpenAlarms);
    const auto it = m_mapOpenAlarms.find(nAlarmType);
    if (it == m_mapOpenAlarms.end()) return false;
    nAlarmId = it->second;
    return true;
}

// One id is kept per alarm type; setting the type again replaces the earlier id.
void COutboundGroupState::SetOpenAlarmId(LONG nAlarmType, LONG nAlarmId)
{
    CWriteLockGuard lock(m_lockOpenAlarms);
    m_mapOpenAlarms[nAlarmType] = nAlarmId;
}

void COutboundGroupState::RemoveOpenAlarmId(LONG nAlarmType)
{
    CWriteLockGuard lock(m_lockOpenAlarms);
    m_mapOpenAlarms.erase(nAlarmType);
}

bool COutboundGroupState::RequestPredictiveBatch(LONG nAgentId, LONG nCount)
{
    // The writer lock covers the post as well as the mark. Otherwise a quick thread could finish
    // the batch and clear the mark before it is set here, and the key would stay pending with no
    // batch behind it.
    CWriteLockGuard lock(m_lockPredictiveRequests);
    const auto it = m_mapPredictiveRequests.find(nAgentId);
    if (it != m_mapPredictiveRequests.end() && it->second != 0) return false;
    if (!PostThreadMessage(COutboundGroupThread::WM_OUTBOUND_PREDICTIVE_BATCH, static_cast<WPARAM>(nCount),
                           static_cast<LPARAM>(nAgentId)))
        return false;
    // Marked after a successful post, so a failed one can be requested again at once.
    m_mapPredictiveRequests[nAgentId] = 1;
    return true;
}

void COutboundGroupState::ClearPredictiveRequest(LONG nAgentId)
{
    CWriteLockGuard lock(m_lockPredictiveRequests);
    // A zero counts the same as a missing key, both for a new request and for
    // IsPredictiveRequestPending.
    m_mapPredictiveRequests[nAgentId] = 0;
}

void COutboundGroupState::ClearPredictiveRequests()
{
    CWriteLockGuard lock(m_lockPredictiveRequests);
    m_mapPredictiveRequests.clear();
}

bool COutboundGroupState::IsPredictiveRequestPending(LONG nAgentId)
{
    CReadLockGuard lock(m_lockPredictiveRequests);
    const auto it = m_mapPredictiveRequests.find(nAgentId);
    return it != m_mapPredictiveRequests.end() && it->second != 0;
}

// The callers hold the listeners' writer lock, so the counts are queued in the order of the
// changes.
void COutboundGroupState::PostListenerCount(LONG nCount)
{
    outboundgroup::GetServices().PostToDaemonThread(WM_DAEMON_STATISTICS_LISTENERS, 0, static_cast<LPARAM>(nCount));
}

void COutboundGroupState::AddStatisticsListener(LONG nListenerId)
{
    CWriteLockGuard lock(m_lockStatisticsListeners);
    bool bFound = false;
    for (INT_PTR i = m_arrStatisticsListeners.GetSize() - 1; i >= 0 && !bFound; --i)
        bFound = m_arrStatisticsListeners[i] == nListenerId;
    if (!bFound) m_arrStatisticsListeners.Add(nListenerId);
    // Also when nothing changed: the housekeeping thread may have missed the count before.
    PostListenerCount(static_cast<LONG>(m_arrStatisticsListeners.GetSize()));
}

void COutboundGroupState::RemoveStatisticsListener(LONG nListenerId)
{
    CWriteLockGuard lock(m_lockStatisticsListeners);
    for (INT_PTR i = m_arrStatisticsListeners.GetSize() - 1; i >= 0; --i) {
        // AddStatisticsListener stores an id at most once, so the first match ends the search.
        if (m_arrStatisticsListeners[i] != nListenerId) continue;
        m_arrStatisticsListeners.RemoveAt(i);
        break;
    }
    PostListenerCount(static_cast<LONG>(m_arrStatisticsListeners.GetSize()));
}

void COutboundGroupState::GetStatisticsListeners(CArray<LONG>& arrIds)
{
    CReadLockGuard lock(m_lockStatisticsListeners);
    for (INT_PTR i = 0; i < m_arrStatisticsListeners.GetSize(); ++i) arrIds.Add(m_arrStatisticsListeners[i]);
}

void COutboundGroupState::UpdateStatistics(int nActiveCalls, int nValue1, int nValue2, int nValue3, int nCount)
{
    // Only the housekeeping thread refreshes, but it drops listeners too: it takes the writer side.
    CWriteLockGuard lockListeners(m_lockStatisticsListeners);
    if (m_arrStatisticsListeners.GetSize() == 0) return;
    COutboundGroupAgentCounts counts;
    // Counted before the statistics lock is taken, so readers of the record do not wait for the
    // count.
    outboundgroup::CountAgents(m_nGroupId, counts);

    CWriteLockGuard lockStatistics(GetStatisticsLock());
    COutboundGroupStatistics& statistics = GetStatistics();
    statistics.ReadyAgents = static_cast<DWORD>(counts.nReady);
    statistics.PausedAgents = static_cast<DWORD>(counts.nPaused);
    statistics.Status4Agents = static_cast<DWORD>(counts.nStatus4);
    statistics.Status7Agents = static_cast<DWORD>(counts.nStatus7);
    // Status 4 and 7 are part of nBusy and have fields of their own: 5 busy agents with 2 in
    // status 4 and 1 in status 7 leave 2 others.
    statistics.OtherBusyAgents = static_cast<DWORD>(counts.nBusy - counts.nStatus4 - counts.nStatus7);
    statistics.ActiveCalls = nActiveCalls;
    statistics.PeriodicTotal3 = nValue1;
    statistics.PeriodicTotal2 = nValue2;
    statistics.PeriodicTotal1 = nValue3;
    statistics.PeriodicCount = nCount;
    statistics.StatisticsTime = CTimeTools::GetCurrentTimeUTC();

    IOutboundGroupServices& services = outboundgroup::GetServices();
    for (INT_PTR i = 0; i < m_arrStatisticsListeners.GetSize();) {
        const LONG nListenerId = m_arrStatisticsListeners[i];
        // The local monitor's view belongs to the administration window, which this server does not run.
        if (nListenerId == LOCAL_MONITOR_LISTENER) {
            ++i;
            continue;
        }
        if (services.IsSupervisorConnected(nListenerId)) {
            services.SendOutboundStatistics(nListenerId, m_nGroupId, statistics);
            ++i;
            continue;
        }
        // The index stays put because the next listener moves into this place. With -3, 12 and 15
        // listening and 12 disconnected, 12 is removed at index 1 and 15 is then served at index
        // 1.
        m_arrStatisticsListeners.RemoveAt(i);
        PostListenerCount(static_cast<LONG>(m_arrStatisticsListeners.GetSize()));
    }
}

// Copies the sample, so the caller keeps its own. A null pSample drops the stored sample, while a
// null pIntensity leaves the last intensity in place.
void COutboundGroupState::SetPredictiveSample(const CPredictiveStat* pSample, const double* pIntensity, int nValue1,
                                              int nValue2)
{
    CWriteLockGuard lock(GetStatisticsLock());
    COutboundGroupStatistics& statistics = GetStatistics();
    statistics.PredictiveSample = pSample ? std::make_unique<CPredictiveStat>(*pSample) : nullptr;
    if (pIntensity) statistics.PredictiveIntensity = *pIntensity;
    statistics.PredictiveValue1 = static_cast<SHORT>(nValue1);
    statistics.PredictiveValue2 = static_cast<SHORT>(nValue2);
    statistics.PredictiveTime = CTimeTools::GetCurrentTimeUTC();
}

// Like SetPredictiveSample, but the stored sample stays as it is.
void COutboundGroupState::SetPredictiveStatus(const double* pIntensity, int nValue1, int nValue2)
{
    CWriteLockGuard lock(GetStatisticsLock());
    COutboundGroupStatistics& statistics = GetStatistics();
    if (pIntensity) statistics.PredictiveIntensity = *pIntensity;
    statistics.PredictiveValue1 = static_cast<SHORT>(nValue1);
    statistics.PredictiveValue2 = static_cast<SHORT>(nValue2);
    statistics.PredictiveTime = CTimeTools::GetCurrentTimeUTC();
}

bool COutboundGroupState::PostThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    bool bRunning = m_thread.IsRunning();
    if (!bRunning) {
        std::lock_guard<std::mutex> control(m_csThreadControl);
        // Asked again under the control, since another caller may have started the thread after
        // the first look. The first look spares the lock in the usual case of a running thread.
        bRunning = m_thread.IsRunning() || m_thread.Start(true);
    }
    if (bRunning) return m_thread.PostRangeMessage(nMsg, wParam, lParam) != FALSE;
    if (CAppLog* pLog = GetAppLog())
        pLog->LogError(u"Failed to post thread message (message:%ld, wparam:%ld, lparam:%ld) for outboundgroup %ld: "
                       u"thread not started.",
                       static_cast<LONG>(nMsg), static_cast<LONG>(wParam), static_cast<LONG>(lParam), m_nGroupId);
    return false;
}

// The logged-on agents stay registered; a later PostThreadMessage or log-on starts the thread
// again. It waits for the thread to end, so the group's thread must not call it.
void COutboundGroupState::StopThread()
{
    std::lock_guard<std::mutex> control(m_csThreadControl);
    const bool bStopped = m_thread.Stop(true);
    ASSERT(bStopped);
    (void)bStopped;
}

void COutboundGroupState::CheckThreadResponsive()
{
    if (m_thread.IsRunning()) m_thread.CheckResponsive();
}
