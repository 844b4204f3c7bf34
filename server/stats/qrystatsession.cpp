/*
 * Binds a row of Statistic_Session and holds the lookup that the agent and supervisor session
 * bindings share. A row can be found by its SessionId or by agent and start time. Both filters end
 * in the base's SetFilter, while BindColumns pairs columns and members by name.
 */
#include "server/stats/qrystatsession.h"

BOOL CStatSessionBinding::FilterByAgentIDAndStartTime(LONG agentId, const COleDateTime& startTime)
{
    // The agent id is formatted into the text, while the start time fills the question mark
    // through DateParam. The match is exact, so the time passed must equal the stored one. For
    // agent 7 the text reads [AgentID] = 7 AND [StartTime]=?.
    return SetFilter(FormatFilter(u"[AgentID] = %d AND [StartTime]=?", agentId), {DateParam(startTime)});
}

CQryStatSession::CQryStatSession(bool bAccess, CDatabase* pDatabase)
    : CStatSessionBinding(bAccess, pDatabase, u"Statistic_Session") {}

BOOL CQryStatSession::FilterBySessionId(LONG sessionId)
{
    return SetFilter(FormatFilter(u"[SessionId] = %d", sessionId));
}

void CQryStatSession::BindColumns(CStatExchange& x)
{
    x.Column(u"SessionId", m_SessionId);
    x.Column(u"AgentID", m_AgentID);
    x.Column(u"TimeInInbound", m_TimeInInbound);
    x.Column(u"TimeInOutbound", m_TimeInOutbound);
    x.Column(u"InboundCalls", m_InboundCalls);
    x.Column(u"OutboundCalls", m_OutboundCalls);
    x.Column(u"OutboundInterviewsCompleted", m_OutboundInterviewsCompleted);
    x.Column(u"InboundInterviewsCompleted", m_InboundInterviewsCompleted);
    x.Column(u"InboundInterviewsStarted", m_InboundInterviewsStarted);
    x.Column(u"OutboundInterviewsStarted", m_OutboundInterviewsStarted);
    x.Column(u"TimeSpeakingInInbound", m_TimeSpeakingInInbound);
    x.Column(u"TimeSpeakingInOutbound", m_TimeSpeakingInOutbound);
    x.Column(u"EndTime", m_EndTime);
    x.Column(u"StartTime", m_StartTime);
    x.Column(u"PausingTime", m_PausingTime);
    x.Column(u"RingingTime", m_RingingTime);
    x.Column(u"WaitingTime", m_WaitingTime);
    x.Column(u"SelectingTime", m_SelectingTime);
    x.Column(u"LocationID", m_LocationID);
    x.Column(u"OutboundTaskID", m_OutboundTaskID);
    x.Column(u"InboundPulseCount", m_InboundPulseCount);
    x.Column(u"OutboundPulseCount", m_OutboundPulseCount);
    x.Column(u"IPAddress", m_IPAddress);
    x.Column(u"HostName", m_HostName);
}
