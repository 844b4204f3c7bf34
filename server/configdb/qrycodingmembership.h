// CQryCodingMembership: the binding of [CodingMemberships]: the agents' memberships in coding groups.
#pragma once

#include "server/configdb/configbinding.h"

class CQryCodingMembership : public CConfigBinding {
public:
    explicit CQryCodingMembership(CDatabase* pDatabase);
    ~CQryCodingMembership() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[CodingMembershipID] = %d"
    BOOL FilterByCodingMembershipID(int nCodingMembershipID);
    // "[CodingGroupID] = %d"
    BOOL FilterByCodingGroupID(int nCodingGroupID);

    LONG m_CodingMembershipID = 0;
    LONG m_CodingGroupID = 0;
    LONG m_AgentID = 0;
    BOOL m_Active = FALSE;
};
