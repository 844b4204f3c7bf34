// CQryStatSession: the binding of [Statistic_Session], one row per agent log-on session, written each time the
// session is saved.
#pragma once

#include "server/stats/statbinding.h"

// What the agent and the supervisor session bindings share: the Access flag and the lookup of a session whose
// id is not known yet.
class CStatSessionBinding : public CStatDualBinding {
public:
    // "[AgentID] = %d AND [StartTime]=?" with the start time bound.
    BOOL FilterByAgentIDAndStartTime(LONG agentId, const COleDateTime& startTime);

    // Whether the data source is a file database; the bound start time needs no date syntax of its own.
    bool m_bAccess;

protected:
    CStatSessionBinding(bool bAccess, CDatabase* pDatabase, const char16_t* pszTable)
        : CStatDualBinding(pDatabase, pszTable), m_bAccess(bAccess) {}
};

class CQryStatSession : public CStatSessionBinding {
public:
    CQryStatSession(bool bAccess, CDatabase* pDatabase);

    // "[SessionId] = %d"; -1 matches no row.
    BOOL FilterBySessionId(LONG sessionId);

    LONG m_SessionId = 0;
    LONG m_AgentID = 0;
    LONG m_TimeInInbound = 0;
    LONG m_TimeInOutbound = 0;
    LONG m_InboundCalls = 0;
    LONG m_OutboundCalls = 0;
    LONG m_OutboundInterviewsCompleted = 0;
    LONG m_InboundInterviewsCompleted = 0;
    LONG m_InboundInterviewsStarted = 0;
    LONG m_OutboundInterviewsStarted = 0;
    LONG m_TimeSpeakingInInbound = 0;
    LONG m_TimeSpeakingInOutbound = 0;
    COleDateTime m_EndTime = StatNullDate();
    COleDateTime m_StartTime = StatNullDate();
    LONG m_PausingTime = 0;
    LONG m_RingingTime = 0;
    LONG m_WaitingTime = 0;
    LONG m_SelectingTime = 0;
    LONG m_LocationID = 0;
    LONG m_OutboundTaskID = 0;
    LONG m_InboundPulseCount = 0;
    LONG m_OutboundPulseCount = 0;
    CString m_IPAddress;
    CString m_HostName;

protected:
    void BindColumns(CStatExchange& x) override;
};
