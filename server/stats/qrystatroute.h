// CQryStatRoute: the binding of [Statistic_RoutePath], one row per route a call followed, linking the rows of the
// legs the route led to.
#pragma once

#include "server/stats/statbinding.h"

class CQryStatRoute : public CStatDualBinding {
public:
    explicit CQryStatRoute(CDatabase* pDatabase);

    // "[StatRoutePathID] = %d"; -1 matches no row.
    BOOL FilterByStatRoutePathID(LONG statRoutePathId);

    LONG m_StatRoutePathID = 0;
    LONG m_CallID = 0;
    LONG m_RouteID = 0;
    COleDateTime m_StartTime = StatNullDate();
    LONG m_StatAgentID = 0;
    LONG m_StatInboundGroupID = 0;
    LONG m_StatLocationID = 0;
    LONG m_StatExternalNumberID = 0;
    LONG m_StatProjectID = 0;
    LONG m_StatTransferID = 0;

protected:
    void BindColumns(CStatExchange& x) override;
};
