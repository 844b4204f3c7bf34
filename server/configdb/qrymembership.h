// CQryMembership: the binding of [Memberships]: the agents' memberships in inbound groups.
#pragma once

#include "server/configdb/configbinding.h"

class CQryMembership : public CConfigBinding {
public:
    explicit CQryMembership(CDatabase* pDatabase);
    ~CQryMembership() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[MembershipID] = %d"
    BOOL FilterByMembershipID(int nMembershipID);
    // "[InboundGroupID] = %d"
    BOOL FilterByInboundGroupID(int nInboundGroupID);

    LONG m_MembershipID = 0;
    LONG m_AgentID = 0;
    LONG m_InboundGroupID = 0;
    BOOL m_Active = TRUE;
};
