// CKvCall: the live call record. It turns the stream of one call's statistics events into call
// statistics: the call-level fields the events carry, nine accumulating timers per kind of call state,
// the diversion and overflow counters, and one part per participant (kvcallparts.h). A part goes to the
// statistics writer as soon as its participant leaves; at the end of the call the record hands itself and
// its remaining parts over. It also keeps the agents' sessions and busy calls and the inbound groups'
// waiting calls in step with the call.
//
// Every operation runs under the record's call lock (CLockedCallPtr); parts and the record reach the
// statistics writer only by its thread messages, in posting order.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "model/contacts/kvcallbase.h"
#include "model/contacts/stattimer.h"
#include "model/registry/objectmap.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"
#include "server/stats/statmessages.h"
#include "server/telephony/kvcallparts.h"

class CAgent;
class CCallDetails;
class CContact;
class CKvCall;
class CStatLiveCall;
template <class T>
class CSmartPtr;

// The lParam of every live-call statistics message; the receiving handler deletes it. The record is not
// set for the call row (1026) and the monitored transfers (1034).
struct CKvCallStatPayload {
    COleDateTime m_odtTime;
    CKvCall* m_pCall = nullptr;
};

// One statistics event as the record applies it.
struct CKvCallEvent {
    SHORT nCode = 0;
    SHORT nCallType = 0;
    CString strCaller;
    CString strCalled;
    COleDateTime odtTime;
    LONG nAgentId = 0;
    LONG nInboundGroupId = 0;
    LONG nLocationId = 0;
    LONG nProjectId = 0;
    LONG nRouteId = 0;
    CString strExternalNumber;
    LONG nSecondCallId = 0;
    LONG nUTCOffsetAgent = 0;
    LONG nUTCOffsetRespondent = 0;
    LONG nSessionIdAgent = 0;
    LONG nDisconnectCause = 0;
    SHORT nTaskResult = 0;
    SHORT nTaskSubResult = 0;
    LONG nAOCPulses = 0;
    LONG nInboundNumberId = 0;
    LONG nBlackListId = 0;
    bool bMaxIncomingCallsReached = false;
    CString strTag;
    LONG nTaskId = 0;
    LONG nTelephonyChannel = 0;
    LONG nListId = 0;
    LONG nDialingMode = 0;
    LONG nOutboundGroupId = 0;
    CExtraCallInfo mapExtraCallInfo;
};

// What the record needs of the rest of the server. The application serves it unless a test installs
// its own (CKvCall::SetServices).
class IKvCallServices {
public:
    virtual ~IKvCallServices() = default;
    // Hands a heap record to the statistics writer; false when it could not be queued (it stays the
    // caller's).
    virtual bool PostToStatistics(UINT nMessage, WPARAM wParam, LPARAM lParam) = 0;
    // Tells the agents, supervisors and other clients about an event of the call.
    virtual void BroadcastCallEvent(SHORT nCode, const COleDateTime& odtTime, LONG nAgentId, const CKvCall& call) = 0;
    // The call-information line of the call to the agent's interviewer client; false without one.
    virtual bool SendCallInformation(const CAgent& agent, int nCode, const CKvCall& call) = 0;
    // The contact the application itself holds for the telephony call id; none by default.
    virtual CSmartPtr<CContact> FindContactInCall(LONG nVocatraCallId);
};

class CKvCall : public CKvCallBase, public CObjectMapClass<CKvCall, CKvCall>, public CLockObject {
public:
    explicit CKvCall(bool bInbound);
    CKvCall(const CKvCall& other);
    CKvCall& operator=(const CKvCall& other);
    ~CKvCall() override;

    // Null restores the application's.
    static void SetServices(IKvCallServices* pServices);

    // The live call map's key.
    LONG GetId() const { return GetCallId(); }
    void SetId(LONG nId) { SetCallId(nId); }
    bool IsDeleted() const { return false; }

    // The call-level data and timers of the other record; parts, alarm ids and the agents and locations
    // seen stay behind.
    void CopyCallData(const CKvCall& other);
    // The call's statistics start at the time of its first event.
    void StartTimers(const COleDateTime& odtTime);
    // Applies one event; bEnded comes back true for the end of the call. Always 0.
    SHORT OnStatistic(const CKvCallEvent& event, bool& bEnded);
    // The end-of-call hand-over to the statistics writer.
    SHORT OnCallEnded(const COleDateTime& odtTime);

    SHORT UpdateAgentInformation(LONG nAgentId, SHORT nCode, const COleDateTime& odtTime, LONG nUTCOffsetAgent,
                                 LONG nUTCOffsetRespondent, LONG nSessionIdAgent);
    SHORT UpdateInboundGroupInformation(LONG nGroupId, SHORT nCode, const COleDateTime& odtTime, LONG nAgentId);
    SHORT UpdateLocationInformation(LONG nLocationId, SHORT nCode, const COleDateTime& odtTime);
    SHORT UpdateProjectInformation(LONG nProjectId, SHORT nCode, const COleDateTime& odtTime);
    SHORT UpdateNumberInformation(const CString& strNumber, SHORT nCode, const COleDateTime& odtTime);
    SHORT UpdateTransferInformation(SHORT nCode, const COleDateTime& odtTime, LONG nInboundGroupId, LONG nAgentId,
                                    LONG nProjectId, LONG nLocationId, const CString& strNumber);
    SHORT UpdateRouteInformation(LONG nRouteId, SHORT nCode, const COleDateTime& odtTime, LONG nAgentId,
                                 LONG nInboundGroupId, LONG nLocationId, LONG nProjectId, const CString& strNumber);
    SHORT SaveTransferMCs(SHORT nCode, const COleDateTime& odtTime);

    // Null before StartTimers.
    const CStatTimer* GetTotalTimer() const { return m_pTimerTotal.get(); }
    const CStatTimer* GetProcessingTimer() const { return m_pTimerProcessing.get(); }
    const CStatTimer* GetSpeakingTimer() const { return m_pTimerSpeaking.get(); }
    const CStatTimer* GetQueueTimer() const { return m_pTimerQueue.get(); }
    const CStatTimer* GetScenarioTimer() const { return m_pTimerScenario.get(); }
    const CStatTimer* GetRingingTimer() const { return m_pTimerRinging.get(); }
    const CStatTimer* GetClericalTimer() const { return m_pTimerClerical.get(); }
    const CStatTimer* GetOnHoldTimer() const { return m_pTimerOnHold.get(); }
    const CStatTimer* GetCallTimer() const { return m_pTimerCall.get(); }

    const std::vector<LONG>& GetAgentsSeen() const { return m_vecAgentsSeen; }
    const std::vector<LONG>& GetLocationsSeen() const { return m_vecLocationsSeen; }
    LONG GetDiversionsOnBusy() const { return m_nDiversionsOnBusy; }
    LONG GetDiversionsOnNoAnswer() const { return m_nDiversionsOnNoAnswer; }
    LONG GetDiversionsOnAgentPaused() const { return m_nDiversionsOnAgentPaused; }
    LONG GetOverflowsNoMember() const { return m_nOverflowsNoMember; }
    LONG GetOverflowsQueueFull() const { return m_nOverflowsQueueFull; }
    LONG GetOverflowsNoQualifiedMember() const { return m_nOverflowsNoQualifiedMember; }
    bool IsMaxOverflowsReached() const { return m_bMaxOverflowsReached; }
    bool IsCode12Seen() const { return m_bCode12Seen; }
    LONG GetTelephonyChannel() const { return m_nTelephonyChannel; }
    LONG GetListId() const { return m_nListId; }
    LONG GetDialingMode() const { return m_nDialingMode; }
    bool IsTransferMayOpen() const { return m_bTransferMayOpen; }

    // The parts, owned by the record.
    const std::map<LONG, std::unique_ptr<CKvCallAgent>>& GetAgentParts() const { return m_mapAgents; }
    const std::map<LONG, std::unique_ptr<CKvCallInboundGroup>>& GetInboundGroupParts() const { return m_mapInboundGroups; }
    const std::map<LONG, std::unique_ptr<CKvCallLocation>>& GetLocationParts() const { return m_mapLocations; }
    const std::map<LONG, std::unique_ptr<CKvCallProject>>& GetProjectParts() const { return m_mapProjects; }
    const std::map<CString, std::unique_ptr<CKvCallNumber>>& GetNumberParts() const { return m_mapNumbers; }
    const std::map<LONG, std::unique_ptr<CKvCallRoute>>& GetRouteParts() const { return m_mapRoutes; }
    const std::vector<std::unique_ptr<CKvCallTransfer>>& GetTransfers() const { return m_arrTransfers; }
    const std::vector<std::unique_ptr<CKvCallTransferMC>>& GetTransferMCs() const { return m_arrTransferMCs; }

    // ---- What others read of a live call; the caller holds the call lock (kvcallqueries.cpp) ----
    // The call as it stands now: timers at the current time, its agents with their sessions' workstation
    // and location, its contact from the running list or the application.
    void GetCallDetails(CCallDetails& details) const;
    // The snapshot API clients receive; states without a display of their own are reported as 3.
    void GetStatLiveCall(CStatLiveCall& call) const;
    // Whether the rights profile lets its holder see the call; false for an unknown profile.
    bool IsVisibleForRestriction(LONG nRestrictionId) const;
    // "ExtraCallInfo" with one child per entry in key order; empty without extra information.
    CString GetExtraCallInfoXml() const;
    // Each array emptied, then filled in map order; the record keeps the parts.
    void GetAgents(std::vector<CKvCallAgent*>& arrParts) const;
    void GetInboundGroups(std::vector<CKvCallInboundGroup*>& arrParts) const;
    void GetLocations(std::vector<CKvCallLocation*>& arrParts) const;
    void GetProjects(std::vector<CKvCallProject*>& arrParts) const;
    void GetNumbers(std::vector<CKvCallNumber*>& arrParts) const;
    void GetRoutes(std::vector<CKvCallRoute*>& arrParts) const;

    // Alarms raised for this call.
    bool GetAlarmId(LONG nAlarmType, LONG& nAlarmId) const { return m_alarmIds.GetAlarmId(nAlarmType, nAlarmId); }
    void SetAlarmId(LONG nAlarmType, LONG nAlarmId) { m_alarmIds.SetAlarmId(nAlarmType, nAlarmId); }
    void RemoveAlarmId(LONG nAlarmType) { m_alarmIds.RemoveAlarmId(nAlarmType); }

    // Through the installed services.
    static bool PostToStatistics(UINT nMessage, WPARAM wParam, LPARAM lParam);
    static IKvCallServices& GetServices();

private:
    // Posts a part with a payload of (time, this record); what could not be posted is freed here, since
    // nothing else would.
    template <class Part>
    void PostPart(UINT nMessage, std::unique_ptr<Part> pPart, const COleDateTime& odtTime)
    {
        auto pPayload = std::make_unique<CKvCallStatPayload>(CKvCallStatPayload{odtTime, this});
        if (PostToStatistics(nMessage, reinterpret_cast<WPARAM>(pPart.get()), reinterpret_cast<LPARAM>(pPayload.get()))) {
            pPart.release();
            pPayload.release();
        }
    }
    void PostOutboundGroupRow(CKvCallAgent& part, const COleDateTime& odtTime);
    // Ends the agent's part on the call in its session and busy calls.
    void ReleaseAgent(LONG nAgentId, const COleDateTime& odtTime, bool bAddPulses);
    void SendCallInformation(LONG nAgentId, int nCode) const;
    void SetTimersRunning(const COleDateTime& odtTime);
    void DeleteParts();

    std::vector<LONG> m_vecAgentsSeen;
    std::vector<LONG> m_vecLocationsSeen;
    LONG m_nDiversionsOnBusy = 0;
    LONG m_nDiversionsOnNoAnswer = 0;
    LONG m_nDiversionsOnAgentPaused = 0;
    LONG m_nOverflowsNoMember = 0;
    LONG m_nOverflowsQueueFull = 0;
    LONG m_nOverflowsNoQualifiedMember = 0;
    bool m_bMaxOverflowsReached = false;
    bool m_bCode12Seen = false;
    LONG m_nTelephonyChannel = 0;
    LONG m_nListId = 0;
    LONG m_nDialingMode = 0;
    std::unique_ptr<CStatTimer> m_pTimerTotal;
    std::unique_ptr<CStatTimer> m_pTimerProcessing;
    std::unique_ptr<CStatTimer> m_pTimerSpeaking;
    std::unique_ptr<CStatTimer> m_pTimerQueue;
    std::unique_ptr<CStatTimer> m_pTimerScenario;
    std::unique_ptr<CStatTimer> m_pTimerRinging;
    std::unique_ptr<CStatTimer> m_pTimerClerical;
    std::unique_ptr<CStatTimer> m_pTimerOnHold;
    std::unique_ptr<CStatTimer> m_pTimerCall;
    std::map<LONG, std::unique_ptr<CKvCallAgent>> m_mapAgents;
    std::map<LONG, std::unique_ptr<CKvCallInboundGroup>> m_mapInboundGroups;
    std::map<LONG, std::unique_ptr<CKvCallLocation>> m_mapLocations;
    std::map<LONG, std::unique_ptr<CKvCallProject>> m_mapProjects;
    std::map<CString, std::unique_ptr<CKvCallNumber>> m_mapNumbers;
    std::map<LONG, std::unique_ptr<CKvCallRoute>> m_mapRoutes;
    std::vector<std::unique_ptr<CKvCallTransfer>> m_arrTransfers;
    std::vector<std::unique_ptr<CKvCallTransferMC>> m_arrTransferMCs;
    bool m_bTransferMayOpen = true;
    CKvCallAlarmIds m_alarmIds;
};
