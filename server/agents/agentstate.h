// CAgentState: what the server alone keeps of a working agent beside its shared state: the login
// sessions that feed the statistics database, the flags that keep contact selection, telephony requests
// and pause requests from overlapping, the outbound skill categories with the quota-category cache, the
// open workstation alarms, the live calls, the client windows' statistics requests and, for a supervisor,
// what was last pushed to the console. Every version of the agent shares one; it is never copied.
//
// Atomics can be read by the outbound-group threads, which test every agent without a lock; each container
// has its own lock, and no operation holds two of them except a statistics request, which reads the
// asked agent's skill-category count under its own writer lock.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <type_traits>

#include "infra/threads/readerwriterlock.h"
#include "model/agents/quotacategoryanswers.h"
#include "model/contacts/contactcategory.h"
#include "platform/carray.h"
#include "platform/clist.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/synch.h"
#include "platform/types.h"

class CSession;
class CSessionSupervisor;

using CContactCategoryArray = CArray<CContactCategory, const CContactCategory&>;
using CContactListIdList = CList<LONG, LONG>;

// What the state needs of the rest of the server. The application serves it unless a test installs its
// own (CAgentState::SetServices).
class IAgentStateServices {
public:
    virtual ~IAgentStateServices() = default;
    // General setting 350: seconds between unforced saves of a login session.
    virtual SHORT GetSessionSaveInterval() const = 0;
    // Hands a heap record to the statistics writer; false when it could not be queued.
    virtual bool PostToStatistics(UINT nMessage, WPARAM wParam, LPARAM lParam) = 0;
    // The contact-list runtime's next-call and calls statistics for a client window.
    virtual void RequestNextCallStats(ULONGLONG hWnd, UINT nMessage, LONG nAgentId, const CContactListIdList& listIds,
                                      bool bFlag, LONG nRequesterId) = 0;
    virtual void RequestCallsStats(ULONGLONG hWnd, UINT nMessage, LONG nAgentId, const CContactListIdList& listIds,
                                   const COleDateTime& odtFrom, LONG nRequesterId) = 0;
};

class CAgentState {
public:
    CAgentState();
    // Shares the agent's quota-category answers (its own without them).
    explicit CAgentState(std::shared_ptr<CQuotaCategoryAnswers> pQuotaAnswers);
    ~CAgentState();
    CAgentState(const CAgentState&) = delete;
    CAgentState& operator=(const CAgentState&) = delete;

    // Null restores the application's.
    static void SetServices(IAgentStateServices* pServices);
    // The category of "no restriction": the one built from an empty value.
    static const CContactCategory& GetEmptyCategory();

    // ---- Login sessions: false (or -1, an empty text) when there is none ----
    bool SetSession(std::shared_ptr<CSession> pSession);
    bool StartSession(LONG nSessionId, LONG nAgentId);
    bool ClearSession();
    bool GetSession(CSession& out);
    LONG GetSessionId();
    CString GetSessionIPAddress();
    CString GetSessionHostName();
    // Posts a copy to the statistics writer when forced or when the save interval has passed since the
    // last save; true whenever there is a session.
    bool SaveSession(bool bForced);
    bool SetSessionAlarm(LONG nAlarmCode, LONG nAlarmId);
    bool RemoveSessionAlarm(LONG nAlarmCode);
    bool GetSessionAlarm(LONG nAlarmCode, LONG& nAlarmId);
    bool CountSessionCall(bool bInbound);
    bool MarkSessionInterviewStarted(BYTE bInbound);
    bool CountSessionInterviewEnd(SHORT nResult, bool bInbound);
    bool AddSessionPulses(bool bInbound, LONG nCount);
    bool SetSessionOutboundMode(bool bOutbound, const COleDateTime& odtAt);
    bool SetSessionStatus(LONG nStatus);
    bool SetSessionCallTimes(bool bSpeaking, bool bRinging, bool bInbound, const COleDateTime& odtAt);
    bool SetSupervisorSession(std::shared_ptr<CSessionSupervisor> pSession);
    bool ClearSupervisorSession();
    bool SaveSupervisorSession(bool bForced);
    LONG GetSupervisorSessionId();
    CString GetSupervisorSessionToken();

    bool IsSessionRenewalPending() const { return m_bSessionRenewalPending.load(); }
    void SetSessionRenewalPending(bool b) { m_bSessionRenewalPending.store(b); }

    // ---- Outbound skill categories and the quota-category cache ----
    INT_PTR GetSkillCategoryCount();
    // Appends to what the caller's array holds.
    void GetSkillCategories(CContactCategoryArray& out);
    // Appends the source from its last element to its first.
    void SetSkillCategories(const CContactCategoryArray& source, bool bClearFirst);
    void AddSkillCategory(const CContactCategory& category);
    void ClearSkillCategories();
    void DumpOutboundCategories(CString& strText, LONG nAgentId);
    bool GetQuotaCategoryInSkills(const CContactCategory& category, bool& bInSkills);
    void MarkQuotaCategoryInSkills(const CContactCategory& category);
    void MarkQuotaCategoryNotInSkills(const CContactCategory& category);
    void GetQuotaCategoriesInSkills(CList<CContactCategory>& out);
    void ClearQuotaCategories();

    // ---- Open workstation alarms (-1 or 0: none) ----
    LONG GetHighCpuAlarmId() const { return m_nHighCpuAlarmId.load(); }
    void SetHighCpuAlarmId(LONG n) { m_nHighCpuAlarmId.store(n); }
    LONG GetSoundDeviceAlarmId() const { return m_nSoundDeviceAlarmId.load(); }
    void SetSoundDeviceAlarmId(LONG n) { m_nSoundDeviceAlarmId.store(n); }
    LONG GetVoiceQualityAlarmId() const { return m_nVoiceQualityAlarmId.load(); }
    void SetVoiceQualityAlarmId(LONG n) { m_nVoiceQualityAlarmId.store(n); }

    // ---- Request flags ----
    bool IsSelectingNumber() const { return m_bSelectingNumber.load(); }
    void SetSelectingNumber(bool b) { m_bSelectingNumber.store(b); }
    bool IsOutboundRequestPending() const { return m_bOutboundRequestPending.load(); }
    void SetOutboundRequestPending(bool b) { m_bOutboundRequestPending.store(b); }
    bool IsInboundRequestPending() const { return m_bInboundRequestPending.load(); }
    void SetInboundRequestPending(bool b) { m_bInboundRequestPending.store(b); }
    bool IsKeyInLeaveDeferred() const { return m_bKeyInLeaveDeferred.load(); }
    void SetKeyInLeaveDeferred(bool b) { m_bKeyInLeaveDeferred.store(b); }
    bool IsKeyInRequestPending() const { return m_bKeyInRequestPending.load(); }
    void SetKeyInRequestPending(bool b) { m_bKeyInRequestPending.store(b); }
    bool IsOutboundCallRequestInProgress() const { return m_bOutboundCallRequestInProgress.load(); }
    void SetOutboundCallRequestInProgress(bool b) { m_bOutboundCallRequestInProgress.store(b); }
    bool IsNumberSelectionByDaemon() const { return m_bNumberSelectionByDaemon.load(); }
    void SetNumberSelectionByDaemon(bool b) { m_bNumberSelectionByDaemon.store(b); }
    // 0 none, -2 the coverage pause, -1 a pause without a reason, above 0 a pause reason.
    LONG GetRequestedPauseId() const { return m_nRequestedPauseId.load(); }
    void SetRequestedPauseId(LONG n) { m_nRequestedPauseId.store(n); }
    // The detail of the status the telephony server last reported.
    LONG GetStatusDetail() const { return m_nStatusDetail.load(); }
    void SetStatusDetail(LONG n) { m_nStatusDetail.store(n); }
    LONG GetUTCOffset() const { return m_nUTCOffset.load(); }
    void SetUTCOffset(LONG n) { m_nUTCOffset.store(n); }
    LONG GetCapiLogonValue() const { return m_nCapiLogonValue.load(); }
    void SetCapiLogonValue(LONG n) { m_nCapiLogonValue.store(n); }
    LONG GetSupervisorUTCOffset() const { return m_nSupervisorUTCOffset.load(); }
    void SetSupervisorUTCOffset(LONG n) { m_nSupervisorUTCOffset.store(n); }
    // The telephony extensions of the last interviewer and console logons; the telephony server hears
    // them again after its link was lost.
    LONG GetExtension() const { return m_nExtension.load(); }
    void SetExtension(LONG n) { m_nExtension.store(n); }
    LONG GetSupervisorExtension() const { return m_nSupervisorExtension.load(); }
    void SetSupervisorExtension(LONG n) { m_nSupervisorExtension.store(n); }

    // ---- Live calls: each answers whether the list is empty afterwards ----
    bool UpdateActiveCall(LONG nCallId, bool bEnded);
    bool RemoveActiveCall(LONG nCallId);
    INT_PTR GetActiveCallCount();

    // ---- Statistics requests of client windows: false while the window's earlier one runs ----
    bool BeginNextCallStatsRequest(ULONGLONG hWnd, UINT nMessage, LONG nAgentId, const CContactListIdList& listIds,
                                   bool bFlag, LONG nRequesterId);
    bool EndNextCallStatsRequest(ULONGLONG hWnd);
    void ClearNextCallStatsRequests();
    bool BeginCallsStatsRequest(ULONGLONG hWnd, UINT nMessage, LONG nAgentId, const CContactListIdList& listIds,
                                const COleDateTime& odtFrom, LONG nRequesterId);
    bool EndCallsStatsRequest(ULONGLONG hWnd);

    // ---- What was last pushed to the supervisor's console: a zero time, change count -1 when nothing ----
    COleDateTime GetTaskPushTime(LONG nId) { return GetPush(m_mapTaskPushTime, nId, COleDateTime()); }
    void SetTaskPushTime(LONG nId, const COleDateTime& odt) { SetPush(m_mapTaskPushTime, nId, odt); }
    LONG GetTaskPushVersion(LONG nId) { return GetPush(m_mapTaskPushVersion, nId, -1); }
    void SetTaskPushVersion(LONG nId, LONG n) { SetPush(m_mapTaskPushVersion, nId, n); }
    COleDateTime GetListPushTime(LONG nId) { return GetPush(m_mapListPushTime, nId, COleDateTime()); }
    void SetListPushTime(LONG nId, const COleDateTime& odt) { SetPush(m_mapListPushTime, nId, odt); }
    LONG GetListPushVersion(LONG nId) { return GetPush(m_mapListPushVersion, nId, -1); }
    void SetListPushVersion(LONG nId, LONG n) { SetPush(m_mapListPushVersion, nId, n); }
    COleDateTime GetAgentPushTime(LONG nId) { return GetPush(m_mapAgentPushTime, nId, COleDateTime()); }
    void SetAgentPushTime(LONG nId, const COleDateTime& odt) { SetPush(m_mapAgentPushTime, nId, odt); }
    LONG GetAgentPushVersion(LONG nId) { return GetPush(m_mapAgentPushVersion, nId, -1); }
    void SetAgentPushVersion(LONG nId, LONG n) { SetPush(m_mapAgentPushVersion, nId, n); }
    void ClearPushRecords();

    LONG GetChangeCount() const { return m_nChangeCount.load(); }
    // The count before the increment.
    LONG IncrementChangeCount() { return m_nChangeCount.fetch_add(1); }

private:
    template <class Session>
    bool SaveLocked(Session* pSession, bool bForced, UINT nMessage);
    template <class Value>
    Value GetPush(const std::map<LONG, Value>& map, LONG nId, std::type_identity_t<Value> missing);
    template <class Value>
    void SetPush(std::map<LONG, Value>& map, LONG nId, const Value& value);
    static bool BeginRequest(CReaderWriterLock& lock, std::map<ULONGLONG, bool>& map, ULONGLONG hWnd,
                             const std::function<void()>& request);
    static bool EndRequest(CReaderWriterLock& lock, std::map<ULONGLONG, bool>& map, ULONGLONG hWnd);

    CCriticalSection m_csSession;
    std::shared_ptr<CSession> m_pSession;
    std::atomic<bool> m_bSessionRenewalPending{false};
    std::shared_ptr<CSessionSupervisor> m_pSupervisorSession;
    CCriticalSection m_csSkillCategories;
    CContactCategoryArray m_arrSkillCategories;
    const std::shared_ptr<CQuotaCategoryAnswers> m_pQuotaAnswers;
    std::atomic<LONG> m_nHighCpuAlarmId{-1};
    std::atomic<LONG> m_nSoundDeviceAlarmId{-1};
    std::atomic<LONG> m_nVoiceQualityAlarmId{-1};
    std::atomic<bool> m_bSelectingNumber{false};
    std::atomic<bool> m_bOutboundRequestPending{false};
    std::atomic<bool> m_bInboundRequestPending{false};
    std::atomic<bool> m_bKeyInLeaveDeferred{false};
    std::atomic<bool> m_bKeyInRequestPending{false};
    std::atomic<bool> m_bOutboundCallRequestInProgress{false};
    std::atomic<bool> m_bNumberSelectionByDaemon{false};
    std::atomic<LONG> m_nRequestedPauseId{0};
    std::atomic<LONG> m_nStatusDetail{0};
    std::atomic<LONG> m_nUTCOffset{0};
    std::atomic<LONG> m_nCapiLogonValue{0};
    std::atomic<LONG> m_nSupervisorUTCOffset{0};
    std::atomic<LONG> m_nExtension{0};
    std::atomic<LONG> m_nSupervisorExtension{0};
    CCriticalSection m_csActiveCalls;
    std::list<LONG> m_lstActiveCalls;
    CReaderWriterLock m_lockNextCallStats;
    std::map<ULONGLONG, bool> m_mapNextCallStatsRequests;
    CReaderWriterLock m_lockCallsStats;
    std::map<ULONGLONG, bool> m_mapCallsStatsRequests;
    CMutex m_mtxPush;
    std::map<LONG, COleDateTime> m_mapTaskPushTime;
    std::map<LONG, LONG> m_mapTaskPushVersion;
    std::map<LONG, COleDateTime> m_mapListPushTime;
    std::map<LONG, LONG> m_mapListPushVersion;
    std::map<LONG, COleDateTime> m_mapAgentPushTime;
    std::map<LONG, LONG> m_mapAgentPushVersion;
    std::atomic<LONG> m_nChangeCount{0};
};

template <class Value>
inline Value CAgentState::GetPush(const std::map<LONG, Value>& map, LONG nId, std::type_identity_t<Value> missing)
{
    CSingleLock lock(&m_mtxPush, TRUE);
    const auto it = map.find(nId);
    return it == map.end() ? missing : it->second;
}

template <class Value>
inline void CAgentState::SetPush(std::map<LONG, Value>& map, LONG nId, const Value& value)
{
    CSingleLock lock(&m_mtxPush, TRUE);
    map[nId] = value;
}
