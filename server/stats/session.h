// The statistics records of login sessions: an agent's (CSession) and a supervisor console's
// (CSessionSupervisor). The agent's server state owns the current ones and hands copies to the statistics
// writer; a copy belongs to the thread that holds it.
#pragma once

#include <map>

#include "model/contacts/stattimer.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"
#include "server/stats/statmessages.h"

class CSession {
public:
    // Messages of the statistics writer: lParam a heap COleDateTime (the end time), wParam the heap copy.

    // A zero start time becomes the current UTC time, in the caller's variable too. The location and the
    // outbound task are the agent's when the agent registry holds it.
    CSession(LONG nSessionId, LONG nAgentId, COleDateTime& odtStart);
    // A copy carries no alarms of its own, and an assignment keeps the target's.
    CSession(const CSession& other);
    CSession& operator=(const CSession& other);
    virtual ~CSession() = default;

    LONG GetSessionId() const { return m_nSessionId; }
    LONG GetAgentId() const { return m_nAgentId; }
    const COleDateTime& GetStartTime() const { return m_odtStartTime; }
    const COleDateTime& GetPauseStart() const { return m_odtPauseStart; }
    const CString& GetIPAddress() const { return m_strIPAddress; }
    void SetIPAddress(const CString& str) { m_strIPAddress = str; }
    const CString& GetHostName() const { return m_strHostName; }
    void SetHostName(const CString& str) { m_strHostName = str; }
    LONG GetUTCOffsetAgent() const { return m_nUTCOffsetAgent; }
    void SetUTCOffsetAgent(LONG nOffset) { m_nUTCOffsetAgent = nOffset; }
    LONG GetLocationId() const { return m_nLocationId; }
    void SetLocationId(LONG nId) { m_nLocationId = nId; }
    LONG GetOutboundTaskId() const { return m_nOutboundTaskId; }
    void SetOutboundTaskId(LONG nId) { m_nOutboundTaskId = nId; }
    bool IsOutbound() const { return m_bOutbound != 0; }
    const COleDateTime& GetLastSaveTime() const { return m_odtLastSaved; }
    void SetLastSaveTime(const COleDateTime& odt) { m_odtLastSaved = odt; }

    LONG GetInboundCalls() const { return m_nInboundCalls; }
    LONG GetOutboundCalls() const { return m_nOutboundCalls; }
    LONG GetInboundPulseCount() const { return m_nInboundPulseCount; }
    LONG GetOutboundPulseCount() const { return m_nOutboundPulseCount; }
    LONG GetInboundInterviewsStarted() const { return m_nInboundInterviewsStarted; }
    LONG GetInboundInterviewsCompleted() const { return m_nInboundInterviewsCompleted; }
    LONG GetOutboundInterviewsStarted() const { return m_nOutboundInterviewsStarted; }
    LONG GetOutboundInterviewsCompleted() const { return m_nOutboundInterviewsCompleted; }

    const CStatTimer& GetTimeInInbound() const { return m_timeInInbound; }
    const CStatTimer& GetTimeInOutbound() const { return m_timeInOutbound; }
    const CStatTimer& GetTimeSpeakingInInbound() const { return m_timeSpeakingInInbound; }
    const CStatTimer& GetTimeSpeakingInOutbound() const { return m_timeSpeakingInOutbound; }
    const CStatTimer& GetPauseTimer() const { return m_pausingTime; }
    const CStatTimer& GetReadyTimer() const { return m_waitingTime; }
    const CStatTimer& GetRingingTimer() const { return m_ringingTime; }
    const CStatTimer& GetSelectingNumberTimer() const { return m_selectingTime; }

    void SetOutboundMode(bool bOutbound, const COleDateTime& odtAt);
    // Pausing time runs in status 2, waiting time in 1 and 18, selecting time in 16; switched now.
    void SetAgentStatus(LONG nStatus);
    void SetCallState(bool bSpeaking, bool bRinging, bool bInbound, const COleDateTime& odtAt);
    void AddCall(bool bInbound);
    void AddPulses(bool bInbound, LONG nCount);
    void StartInterview(bool bInbound);
    // Counts only an interview marked started; the inbound flag given here decides its counters.
    void EndInterview(SHORT nEndCode, bool bInbound);

    bool GetAlarm(LONG nAlarmType, LONG& nAlarmId) const;
    void SetAlarm(LONG nAlarmType, LONG nAlarmId);
    void RemoveAlarm(LONG nAlarmType);

private:
    void CopyFrom(const CSession& other);

    LONG m_nSessionId;
    LONG m_nAgentId;
    COleDateTime m_odtStartTime;
    COleDateTime m_odtPauseStart;
    CString m_strIPAddress;
    CString m_strHostName;
    LONG m_nUTCOffsetAgent = 0;
    LONG m_bOutbound = 0;
    LONG m_nInboundCalls = 0;
    LONG m_nOutboundCalls = 0;
    LONG m_nInboundPulseCount = 0;
    LONG m_nOutboundPulseCount = 0;
    LONG m_nOutboundInterviewsStarted = 0;
    LONG m_nOutboundInterviewsCompleted = 0;
    LONG m_nInboundInterviewsStarted = 0;
    LONG m_nInboundInterviewsCompleted = 0;
    CStatTimer m_timeInInbound;
    CStatTimer m_timeInOutbound;
    CStatTimer m_timeSpeakingInInbound;
    CStatTimer m_timeSpeakingInOutbound;
    CStatTimer m_pausingTime;
    CStatTimer m_waitingTime;
    CStatTimer m_ringingTime;
    CStatTimer m_selectingTime;
    bool m_bInterviewInbound = false;
    bool m_bInterviewRunning = false;
    COleDateTime m_odtLastSaved;  // local time; zero until the first save
    std::map<LONG, LONG> m_mapAlarms;
    LONG m_nLocationId = -1;
    LONG m_nOutboundTaskId = -1;
};

class CSessionSupervisor {
public:

    // A zero start time becomes the current UTC time, in the caller's variable too. The location is the
    // agent's supervisor location when the agent registry holds it.
    CSessionSupervisor(LONG nSessionId, LONG nAgentId, COleDateTime& odtStart);
    // The copy starts unsaved and without the API token.
    CSessionSupervisor(const CSessionSupervisor& other);
    CSessionSupervisor& operator=(const CSessionSupervisor&) = delete;
    virtual ~CSessionSupervisor() = default;

    LONG GetSessionId() const { return m_nSessionId; }
    LONG GetAgentId() const { return m_nAgentId; }
    const COleDateTime& GetStartTime() const { return m_odtStartTime; }
    LONG GetUTCOffsetAgent() const { return m_nUTCOffsetAgent; }
    void SetUTCOffsetAgent(LONG nOffset) { m_nUTCOffsetAgent = nOffset; }
    LONG GetLocationId() const { return m_nLocationId; }
    void SetLocationId(LONG nId) { m_nLocationId = nId; }
    const CString& GetIPAddress() const { return m_strIPAddress; }
    void SetIPAddress(const CString& str) { m_strIPAddress = str; }
    const CString& GetHostName() const { return m_strHostName; }
    void SetHostName(const CString& str) { m_strHostName = str; }
    const COleDateTime& GetLastSaveTime() const { return m_odtLastSaved; }
    void SetLastSaveTime(const COleDateTime& odt) { m_odtLastSaved = odt; }
    const CString& GetToken() const { return m_strApiToken; }
    void SetToken(const CString& str) { m_strApiToken = str; }

private:
    LONG m_nSessionId;
    COleDateTime m_odtStartTime;
    LONG m_nUTCOffsetAgent = 0;
    LONG m_nAgentId;
    LONG m_nLocationId = -1;
    CString m_strIPAddress;
    CString m_strHostName;
    COleDateTime m_odtLastSaved;
    CString m_strApiToken;
};
