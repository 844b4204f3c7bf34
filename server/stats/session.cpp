// The login-session records of agents and supervisor consoles.
#include "server/stats/session.h"

#include "model/agents/agent.h"
#include "tevcmn/timetools.h"

namespace {

// Puts the current UTC time into the caller's own variable when it holds 0, the value of a default
// COleDateTime; any other time is kept.
void StartNowWhenZero(COleDateTime& odtStart)
{
    if (static_cast<DATE>(odtStart) == 0)
        odtStart = CTimeTools::GetCurrentTimeUTC();
}

}  // namespace

// The comma expression replaces a zero start before m_odtStartTime takes it. Members are
// initialised in the order the class declares them, not the order listed here, so m_odtStartTime
// must be declared ahead of the pause start and the clocks for them to get the replaced time.
CSession::CSession(LONG nSessionId, LONG nAgentId, COleDateTime& odtStart)
    : m_nSessionId(nSessionId),
      m_nAgentId(nAgentId),
      m_odtStartTime((StartNowWhenZero(odtStart), odtStart)),
      m_odtPauseStart(odtStart),
      m_timeInInbound(odtStart),
      m_timeInOutbound(odtStart),
      m_timeSpeakingInInbound(odtStart),
      m_timeSpeakingInOutbound(odtStart),
      m_pausingTime(odtStart),
      m_waitingTime(odtStart),
      m_ringingTime(odtStart),
      m_selectingTime(odtStart)
{
    // Without an agent object the outbound task and location keep their defaults, and the session
    // is created all the same.
    if (std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId, false)) {
        m_nOutboundTaskId = pAgent->GetOutboundTaskId();
        m_nLocationId = pAgent->GetLocationId();
    }
    // A session begins in inbound mode; SetOutboundMode later switches between this clock and the
    // outbound one.
    m_timeInInbound.SetRunning(true, m_odtStartTime);
}

CSession::CSession(const CSession& other)
    : m_nSessionId(other.m_nSessionId), m_nAgentId(other.m_nAgentId)
{
    CopyFrom(other);
}

CSession& CSession::operator=(const CSession& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

// A newly constructed copy therefore has no alarms, while a session assigned to keeps those it
// had. A field added to the class must be added here too, or copies will lack it.
void CSession::CopyFrom(const CSession& other)
{
    // Everything but the alarms: only the agent's own session hands those on when it ends.
    m_nSessionId = other.m_nSessionId;
    m_nAgentId = other.m_nAgentId;
    m_odtStartTime = other.m_odtStartTime;
    m_odtPauseStart = other.m_odtPauseStart;
    m_strIPAddress = other.m_strIPAddress;
    m_strHostName = other.m_strHostName;
    m_nUTCOffsetAgent = other.m_nUTCOffsetAgent;
    m_bOutbound = other.m_bOutbound;
    m_nInboundCalls = other.m_nInboundCalls;
    m_nOutboundCalls = other.m_nOutboundCalls;
    m_nInboundPulseCount = other.m_nInboundPulseCount;
    m_nOutboundPulseCount = other.m_nOutboundPulseCount;
    m_nOutboundInterviewsStarted = other.m_nOutboundInterviewsStarted;
    m_nOutboundInterviewsCompleted = other.m_nOutboundInterviewsCompleted;
    m_nInboundInterviewsStarted = other.m_nInboundInterviewsStarted;
    m_nInboundInterviewsCompleted = other.m_nInboundInterviewsCompleted;
    m_timeInInbound = other.m_timeInInbound;
    m_timeInOutbound = other.m_timeInOutbound;
    m_timeSpeakingInInbound = other.m_timeSpeakingInInbound;
    m_timeSpeakingInOutbound = other.m_timeSpeakingInOutbound;
    m_pausingTime = other.m_pausingTime;
    m_waitingTime = other.m_waitingTime;
    m_ringingTime = other.m_ringingTime;
    m_selectingTime = other.m_selectingTime;
    m_bInterviewInbound = other.m_bInterviewInbound;
    m_bInterviewRunning = other.m_bInterviewRunning;
    m_odtLastSaved = other.m_odtLastSaved;
    m_nLocationId = other.m_nLocationId;
    m_nOutboundTaskId = other.m_nOutboundTaskId;
}

void CSession::SetOutboundMode(bool bOutbound, const COleDateTime& odtAt)
{
    m_bOutbound = bOutbound ? 1 : 0;
    // Both clocks get the same instant, so the switch leaves no gap or overlap between them.
    m_timeInInbound.SetRunning(!bOutbound, odtAt);
    m_timeInOutbound.SetRunning(bOutbound, odtAt);
}

// Every call sets all three clocks, so a status that belongs to none of them stops them all. Going
// from 2 to 16 stops pausing and starts selecting at the same odtNow.
void CSession::SetAgentStatus(LONG nStatus)
{
    const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
    if (nStatus == 2)
        m_odtPauseStart = odtNow;
    m_pausingTime.SetRunning(nStatus == 2, odtNow);
    m_waitingTime.SetRunning(nStatus == 1 || nStatus == 18, odtNow);
    m_selectingTime.SetRunning(nStatus == 16, odtNow);
}

// At most one speaking clock is set running, chosen by bInbound; ringing is tracked without regard
// to direction. Speaking on an outbound call stops the inbound clock and runs the outbound one.
void CSession::SetCallState(bool bSpeaking, bool bRinging, bool bInbound, const COleDateTime& odtAt)
{
    m_timeSpeakingInInbound.SetRunning(bSpeaking && bInbound, odtAt);
    m_timeSpeakingInOutbound.SetRunning(bSpeaking && !bInbound, odtAt);
    m_ringingTime.SetRunning(bRinging, odtAt);
}

void CSession::AddCall(bool bInbound)
{
    // The conditional yields the counter itself, not a copy, so the increment reaches the member.
    ++(bInbound ? m_nInboundCalls : m_nOutboundCalls);
}

void CSession::AddPulses(bool bInbound, LONG nCount)
{
    (bInbound ? m_nInboundPulseCount : m_nOutboundPulseCount) += nCount;
}

// No counter changes here: an interview is counted as started only once EndInterview runs.
void CSession::StartInterview(bool bInbound)
{
    m_bInterviewInbound = bInbound;
    m_bInterviewRunning = true;
}

// The running flag lets each interview count once; an end without a start, or a second end, does
// nothing. Two inbound interviews ended with codes 0 and 5 add 2 to started and 1 to completed.
void CSession::EndInterview(SHORT nEndCode, bool bInbound)
{
    if (!m_bInterviewRunning)
        return;
    m_bInterviewRunning = false;
    ++(bInbound ? m_nInboundInterviewsStarted : m_nOutboundInterviewsStarted);
    if (nEndCode == 0)
        ++(bInbound ? m_nInboundInterviewsCompleted : m_nOutboundInterviewsCompleted);
}

// nAlarmId is written only when an alarm of that type is found; on false the caller's value is
// untouched.
bool CSession::GetAlarm(LONG nAlarmType, LONG& nAlarmId) const
{
    const auto it = m_mapAlarms.find(nAlarmType);
    if (it == m_mapAlarms.end())
        return false;
    nAlarmId = it->second;
    return true;
}

// There is one alarm id per type, so a second one for the same type replaces the first.
void CSession::SetAlarm(LONG nAlarmType, LONG nAlarmId)
{
    m_mapAlarms[nAlarmType] = nAlarmId;
}

// Removing a type that has no alarm does nothing.
void CSession::RemoveAlarm(LONG nAlarmType)
{
    m_mapAlarms.erase(nAlarmType);
}

// As in CSession, a zero start is replaced before it is stored, and the caller's variable receives
// the same time.
CSessionSupervisor::CSessionSupervisor(LONG nSessionId, LONG nAgentId, COleDateTime& odtStart)
    : m_nSessionId(nSessionId), m_odtStartTime((StartNowWhenZero(odtStart), odtStart)), m_nAgentId(nAgentId)
{
    // Takes the agent's supervisor location, not the one CSession reads.
    if (std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId, false))
        m_nLocationId = pAgent->GetSupervisorLocationId();
}

// The fields are listed by hand, so one added to the class must be added here to be copied.
CSessionSupervisor::CSessionSupervisor(const CSessionSupervisor& other)
    : m_nSessionId(other.m_nSessionId),
      m_odtStartTime(other.m_odtStartTime),
      m_nUTCOffsetAgent(other.m_nUTCOffsetAgent),
      m_nAgentId(other.m_nAgentId),
      m_nLocationId(other.m_nLocationId),
      m_strIPAddress(other.m_strIPAddress),
      m_strHostName(other.m_strHostName)
{
}
