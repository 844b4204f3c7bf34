/*
 * Names the table Statistic_RoutePath to the base class, pairs its columns with the members and
 * filters on StatRoutePathID, whose value goes straight into the text, so nothing is bound.
 */
#include "server/stats/qrystatroute.h"

CQryStatRoute::CQryStatRoute(CDatabase* pDatabase) : CStatDualBinding(pDatabase, u"Statistic_RoutePath") {}

BOOL CQryStatRoute::FilterByStatRoutePathID(LONG statRoutePathId)
{
    return SetFilter(FormatFilter(u"[StatRoutePathID] = %d", statRoutePathId));
}

// A new column needs a line here as well as a member.
void CQryStatRoute::BindColumns(CStatExchange& x)
{
    x.Column(u"StatRoutePathID", m_StatRoutePathID);
    x.Column(u"CallID", m_CallID);
    x.Column(u"RouteID", m_RouteID);
    x.Column(u"StartTime", m_StartTime);
    x.Column(u"StatAgentID", m_StatAgentID);
    x.Column(u"StatInboundGroupID", m_StatInboundGroupID);
    x.Column(u"StatLocationID", m_StatLocationID);
    x.Column(u"StatExternalNumberID", m_StatExternalNumberID);
    x.Column(u"StatProjectID", m_StatProjectID);
    x.Column(u"StatTransferID", m_StatTransferID);
}
