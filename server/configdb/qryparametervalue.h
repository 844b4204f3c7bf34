// CQryParameterValue: the binding of [ParameterValues]: the values that routes give to the parameters of their projects.
#pragma once

#include "server/configdb/configbinding.h"

class CQryParameterValue : public CConfigBinding {
public:
    explicit CQryParameterValue(CDatabase* pDatabase);
    ~CQryParameterValue() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[RouteID] = %d"
    BOOL FilterByRouteID(int nRouteID);

    LONG m_ParameterValueID = 0;
    LONG m_ParameterID = 0;
    CString m_Value;
    LONG m_RouteID = 0;
    BOOL m_Deleted = FALSE;
};
