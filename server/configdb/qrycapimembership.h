// CQryCapiMembership: the binding of [CapiMemberships]: the agents' memberships in CAPI groups.
#pragma once

#include "server/configdb/configbinding.h"

class CQryCapiMembership : public CConfigBinding {
public:
    explicit CQryCapiMembership(CDatabase* pDatabase);
    ~CQryCapiMembership() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[CapiMembershipID] = %d"
    BOOL FilterByCapiMembershipID(int nCapiMembershipID);
    // "[CapiGroupID] = %d"
    BOOL FilterByCapiGroupID(int nCapiGroupID);

    LONG m_AgentID = 0;
    LONG m_CapiGroupID = 0;
    LONG m_CapiMembershipID = 0;
    BOOL m_Active = TRUE;
};
