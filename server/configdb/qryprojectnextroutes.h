// CQryProjectNextRoutes: the binding of [ProjectNextRoutes]: the routes a call of a project may go on to.
#pragma once

#include "server/configdb/configbinding.h"

class CQryProjectNextRoutes : public CConfigBinding {
public:
    explicit CQryProjectNextRoutes(CDatabase* pDatabase);
    ~CQryProjectNextRoutes() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[ProjectID] = %d"
    BOOL FilterByProjectID(int nProjectID);

    LONG m_ProjectNextRouteID = 0;
    LONG m_ProjectID = 0;
    LONG m_NextRouteID = 0;
};
