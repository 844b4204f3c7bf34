/*
 * Binds the membership changes of agents in groups to one object, which can be narrowed to a
 * single change by its row key.
 */
#include "server/stats/qrystatgroupmembership.h"

CQryStatGroupMembership::CQryStatGroupMembership(CDatabase* pDatabase)
    : CStatBinding(pDatabase, u"Statistic_GroupMembership") {}

BOOL CQryStatGroupMembership::FilterByStatGroupMembershipID(LONG statGroupMembershipId)
{
    return SetFilter(FormatFilter(u"[StatGroupMembershipID] = %d", statGroupMembershipId));
}

void CQryStatGroupMembership::BindColumns(CStatExchange& x)
{
    x.Column(u"StatGroupMembershipID", m_StatGroupMembershipID);
    x.Column(u"Event", m_Event);
    x.Column(u"EventTime", m_EventTime);
    // Two agents belong to a row: this column and AgentID below are separate values and must not
    // be swapped.
    x.Column(u"EventAgentID", m_EventAgentID);
    x.Column(u"GroupType", m_GroupType);
    x.Column(u"GroupID", m_GroupID);
    x.Column(u"AgentID", m_AgentID);
}
