// CQryAllowedOutboundGroups: the binding of [AllowedOutboundGroups]: the outbound groups an agent of a rights profile may change to.
#pragma once

#include "server/configdb/configbinding.h"

class CQryAllowedOutboundGroups : public CConfigBinding {
public:
    explicit CQryAllowedOutboundGroups(CDatabase* pDatabase);
    ~CQryAllowedOutboundGroups() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[RestrictionID] = %d"
    BOOL FilterByRestrictionID(int nRestrictionID);

    LONG m_ID = 0;
    LONG m_RestrictionID = 0;
    LONG m_OutboundGroupID = 0;
};
