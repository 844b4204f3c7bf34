// COutboundGroupState: the server's run-time state of one outbound group, shared by all its versions:
// the logged-on agents (whose presence keeps the group's thread running), the open alarms, the pending
// predictive batch requests, the statistics listeners and the task for which predictive dialling was
// announced. Each collection has its own lock; lock order: agents before predictive requests, listeners
// before the statistics.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "infra/threads/readerwriterlock.h"
#include "model/groups/outboundgroupsharedstate.h"
#include "platform/carray.h"
#include "platform/types.h"
#include "server/groups/outboundgroupthread.h"

class COutboundGroupState : public COutboundGroupSharedState {
public:
    // The listener id of the administration window's local outbound monitor.
    static constexpr LONG LOCAL_MONITOR_LISTENER = -3;
    // The housekeeping thread's message with the number of listeners in lParam.
    static constexpr UINT WM_DAEMON_STATISTICS_LISTENERS = 1027;

    // The thread is built, not started.
    COutboundGroupState(LONG nGroupId, LONG nTaskId);
    // Stops the thread when it still runs.
    ~COutboundGroupState() override;

    // ---- Logged-on agents ----
    // The first agent starts the thread and makes the group's lists re-evaluate and the thread check.
    void AddLoggedOnAgent(LONG nAgentId);
    // The last agent stops the thread and forgets every pending predictive request.
    void RemoveLoggedOnAgent(LONG nAgentId);
    bool HasLoggedOnAgents();
    // Appends in ascending order, without clearing.
    void GetLoggedOnAgentIds(CArray<LONG>& arrIds);
    void CopyLoggedOnAgentIds(std::set<LONG>& setIds);
    // An agent check now, when agents are logged on (the thread is not started for it).
    void CheckAgentsNow();

    LONG GetAgentCount() const { return m_nAgentCount.load(); }
    void SetAgentCount(LONG n) { m_nAgentCount.store(n); }
    LONG GetLoggedOnAgentCount() const { return m_nLoggedOnAgentCount.load(); }
    void SetLoggedOnAgentCount(LONG n) { m_nLoggedOnAgentCount.store(n); }
    LONG GetPredictiveTaskId() const { return m_nPredictiveTaskId.load(); }
    void SetPredictiveTaskId(LONG n) { m_nPredictiveTaskId.store(n); }

    // ---- Open alarms: alarm type to the id of the open alarm ----
    bool GetOpenAlarmId(LONG nAlarmType, LONG& nAlarmId);
    void SetOpenAlarmId(LONG nAlarmType, LONG nAlarmId);
    void RemoveOpenAlarmId(LONG nAlarmType);

    // ---- Predictive batches (key: agent Id, or -1) ----
    // False while a batch for the key is pending, or when the thread cannot take the request.
    bool RequestPredictiveBatch(LONG nAgentId, LONG nCount);
    void ClearPredictiveRequest(LONG nAgentId);
    void ClearPredictiveRequests();
    bool IsPredictiveRequestPending(LONG nAgentId);

    // ---- Statistics ----
    void AddStatisticsListener(LONG nListenerId);
    void RemoveStatisticsListener(LONG nListenerId);
    // Refreshes the record and sends it to every listener, only while somebody listens.
    void UpdateStatistics(int nActiveCalls, int nValue1, int nValue2, int nValue3, int nCount);
    void SetPredictiveSample(const CPredictiveStat* pSample, const double* pIntensity, int nValue1, int nValue2);
    void SetPredictiveStatus(const double* pIntensity, int nValue1, int nValue2);
    void GetStatisticsListeners(CArray<LONG>& arrIds);

    // ---- Thread control ----
    // Starts the thread when needed; false (logged) when it cannot be started or the post fails.
    bool PostThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam);
    void StopThread();
    bool SuspendThread() { return m_thread.Suspend(); }
    bool ResumeThread() { return m_thread.Resume(); }
    bool IsThreadRunning() { return m_thread.IsRunning(); }
    void CheckThreadResponsive();
    COutboundGroupThread& GetThread() { return m_thread; }

private:
    void PostListenerCount(LONG nCount);

    const LONG m_nGroupId;
    // Starting and stopping the thread against each other, so that a log-on that follows the last log-off
    // never finds the thread on its way out; the thread itself never takes it.
    std::mutex m_csThreadControl;
    CReaderWriterLock m_lockAgents;
    std::set<LONG> m_setLoggedOnAgents;
    std::atomic<LONG> m_nAgentCount{0};
    std::atomic<LONG> m_nLoggedOnAgentCount{0};
    CReaderWriterLock m_lockOpenAlarms;
    std::map<LONG, LONG> m_mapOpenAlarms;
    std::atomic<LONG> m_nPredictiveTaskId{-1};
    CReaderWriterLock m_lockPredictiveRequests;
    std::unordered_map<LONG, LONG> m_mapPredictiveRequests;
    COutboundGroupThread m_thread;
    CArray<LONG> m_arrStatisticsListeners;
    CReaderWriterLock m_lockStatisticsListeners;
};
