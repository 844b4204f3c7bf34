// CQryStatGroupMembership: the binding of [Statistic_GroupMembership], one row per change of an agent's membership
// in a group.
#pragma once

#include "server/stats/statbinding.h"

class CQryStatGroupMembership : public CStatBinding {
public:
    explicit CQryStatGroupMembership(CDatabase* pDatabase);

    // "[StatGroupMembershipID] = %d"; -1 matches no row.
    BOOL FilterByStatGroupMembershipID(LONG statGroupMembershipId);

    LONG m_StatGroupMembershipID = 0;
    LONG m_Event = 0;
    COleDateTime m_EventTime = COleDateTime();
    LONG m_EventAgentID = 0;
    LONG m_GroupType = 0;
    LONG m_GroupID = 0;
    LONG m_AgentID = 0;

protected:
    void BindColumns(CStatExchange& x) override;
};
