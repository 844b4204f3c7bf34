/*
 * Binds the passage of a call through an inbound group to the members of one object; the filter
 * finds one passage by its row key, and BindColumns names the columns that are tied to members.
 */
#include "server/stats/qrystatinboundgroup.h"

CQryStatInboundGroup::CQryStatInboundGroup(CDatabase* pDatabase)
    : CStatDualBinding(pDatabase, u"Statistic_InboundGroup") {}

BOOL CQryStatInboundGroup::FilterByStatInboundID(LONG statInboundId)
{
    // The condition uses the key of the passage, not the group id: passing the value of
    // InboundGroupID here would pick an unrelated row or none.
    return SetFilter(FormatFilter(u"[StatInboundID] = %d", statInboundId));
}

void CQryStatInboundGroup::BindColumns(CStatExchange& x)
{
    x.Column(u"StatInboundID", m_StatInboundID);
    x.Column(u"CallID", m_CallID);
    x.Column(u"InboundGroupID", m_InboundGroupID);
    x.Column(u"Queue_Time", m_Queue_Time);
    x.Column(u"Scenario_Time", m_Scenario_Time);
    x.Column(u"Speaking_Time", m_Speaking_Time);
    x.Column(u"StartTime", m_StartTime);
    x.Column(u"AgentDisconnected", m_AgentDisconnected);
    x.Column(u"AgentID", m_AgentID);
    x.Column(u"Clerical_Time", m_Clerical_Time);
    x.Column(u"CoverageRoute", m_CoverageRoute);
    // The three overflow reasons are separate flags, and nothing in this class keeps them from
    // being set together.
    x.Column(u"OverflowNoMember", m_OverflowNoMember);
    x.Column(u"OverflowNoQualifiedMember", m_OverflowNoQualifiedMember);
    x.Column(u"OverflowQueueFull", m_OverflowQueueFull);
    x.Column(u"Processing_Time", m_Processing_Time);
    x.Column(u"Ringing_Time", m_Ringing_Time);
    x.Column(u"TaskID", m_TaskID);
    x.Column(u"TaskResult", m_TaskResult);
    x.Column(u"TimeInQueueBeforeRecord", m_TimeInQueueBeforeRecord);
    x.Column(u"On_Hold_Time", m_On_Hold_Time);
}
