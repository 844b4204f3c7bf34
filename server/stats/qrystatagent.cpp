/*
 * Binds the agent legs of calls to the members of one object; an existing leg is found by its own
 * row key rather than by its call and agent.
 */
#include "server/stats/qrystatagent.h"

CQryStatAgent::CQryStatAgent(CDatabase* pDatabase) : CStatDualBinding(pDatabase, u"Statistic_Agent") {}

BOOL CQryStatAgent::FilterByStatAgendID(LONG statAgendId)
{
    // The odd spelling is part of the column name and has to match the name bound in BindColumns;
    // a tidied spelling in just one place would address a different column.
    return SetFilter(FormatFilter(u"[StatAgendID] = %d", statAgendId));
}

void CQryStatAgent::BindColumns(CStatExchange& x)
{
    x.Column(u"CallID", m_CallID);
    x.Column(u"AgentID", m_AgentID);
    x.Column(u"StartTime", m_StartTime);
    x.Column(u"StatAgendID", m_StatAgendID);
    x.Column(u"Speaking_Time", m_Speaking_Time);
    x.Column(u"Inbound", m_Inbound);
    x.Column(u"AgentDisconnected", m_AgentDisconnected);
    x.Column(u"Clerical_Time", m_Clerical_Time);
    x.Column(u"DiversionOnAgentPaused", m_DiversionOnAgentPaused);
    x.Column(u"DiversionOnBusy", m_DiversionOnBusy);
    x.Column(u"DiversionOnNoAnswer", m_DiversionOnNoAnswer);
    x.Column(u"On_Hold_Time", m_On_Hold_Time);
    x.Column(u"OverflowNoMember", m_OverflowNoMember);
    x.Column(u"Processing_Time", m_Processing_Time);
    x.Column(u"Ringing_Time", m_Ringing_Time);
    x.Column(u"TaskID", m_TaskID);
    x.Column(u"TaskResult", m_TaskResult);
    x.Column(u"TaskSubResult", m_TaskSubResult);
    x.Column(u"ListID", m_ListID);
    x.Column(u"DialingMode", m_DialingMode);
}
