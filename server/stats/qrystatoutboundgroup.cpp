/*
 * Binds the outbound calls of group agents to the members of one object; the filter finds one row
 * by its key, and BindColumns names the columns tied to members.
 */
#include "server/stats/qrystatoutboundgroup.h"

CQryStatOutboundGroup::CQryStatOutboundGroup(CDatabase* pDatabase)
    : CStatDualBinding(pDatabase, u"Statistic_OutboundGroup") {}

BOOL CQryStatOutboundGroup::FilterByStatOutboundID(LONG statOutboundId)
{
    // The condition needs the row key, since the group id repeats: two calls made for the same
    // group are two rows with one OutboundGroupID.
    return SetFilter(FormatFilter(u"[StatOutboundID] = %d", statOutboundId));
}

void CQryStatOutboundGroup::BindColumns(CStatExchange& x)
{
    x.Column(u"StatOutboundID", m_StatOutboundID);
    x.Column(u"CallID", m_CallID);
    x.Column(u"OutboundGroupID", m_OutboundGroupID);
    x.Column(u"StartTime", m_StartTime);
    x.Column(u"AgentID", m_AgentID);
    x.Column(u"Scenario_Time", m_Scenario_Time);
    x.Column(u"Ringing_Time", m_Ringing_Time);
    x.Column(u"Speaking_Time", m_Speaking_Time);
    x.Column(u"Processing_Time", m_Processing_Time);
    x.Column(u"Clerical_Time", m_Clerical_Time);
    x.Column(u"TaskID", m_TaskID);
    x.Column(u"TaskResult", m_TaskResult);
    x.Column(u"AgentDisconnected", m_AgentDisconnected);
    x.Column(u"Number_Entering_Time", m_Number_Entering_Time);
}
