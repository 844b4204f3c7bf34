// CQryAllowedLocation: the binding of [AllowedLocations]: the locations (workstations) from which agents and supervisors work; the server only reads it.
#pragma once

#include "server/configdb/configbinding.h"

class CQryAllowedLocation : public CConfigBinding {
public:
    explicit CQryAllowedLocation(CDatabase* pDatabase);
    ~CQryAllowedLocation() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_LocationID = 0;
    CString m_LocationName;
    CString m_ComputerName;
    BOOL m_CatiUse = TRUE;
    BOOL m_SupervisorUse = TRUE;
};
