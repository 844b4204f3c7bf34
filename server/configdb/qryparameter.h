// CQryParameter: the binding of [Parameters]: the parameters that projects declare.
#pragma once

#include "server/configdb/configbinding.h"

class CQryParameter : public CConfigBinding {
public:
    explicit CQryParameter(CDatabase* pDatabase);
    ~CQryParameter() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[ProjectID] = %d"
    BOOL FilterByProjectID(int nProjectID);

    LONG m_ParameterID = 0;
    CString m_ParameterName;
    CString m_ParameterDefault;
    LONG m_ProjectID = 0;
};
