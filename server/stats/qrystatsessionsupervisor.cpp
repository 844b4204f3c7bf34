/*
 * Binds a row of Statistic_SessionSupervisor. The lookup by agent and start time is inherited from
 * CStatSessionBinding and fits because this table has AgentID and StartTime columns too; only the
 * lookup by SessionSupervisorId is added here.
 */
#include "server/stats/qrystatsessionsupervisor.h"

CQryStatSessionSupervisor::CQryStatSessionSupervisor(bool bAccess, CDatabase* pDatabase)
    : CStatSessionBinding(bAccess, pDatabase, u"Statistic_SessionSupervisor") {}

BOOL CQryStatSessionSupervisor::FilterBySessionSupervisorId(LONG sessionId)
{
    return SetFilter(FormatFilter(u"[SessionSupervisorId] = %ld", sessionId));
}

void CQryStatSessionSupervisor::BindColumns(CStatExchange& x)
{
    x.Column(u"SessionSupervisorId", m_SessionSupervisorId);
    x.Column(u"StartTime", m_StartTime);
    x.Column(u"EndTime", m_EndTime);
    x.Column(u"AgentID", m_AgentID);
    x.Column(u"LocationID", m_LocationID);
    x.Column(u"IPAddress", m_IPAddress);
    x.Column(u"HostName", m_HostName);
}
