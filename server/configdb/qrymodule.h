// CQryModule: the binding of [Modules]: the client modules that may log on through the API.
#pragma once

#include "server/configdb/configbinding.h"

class CQryModule : public CConfigBinding {
public:
    explicit CQryModule(CDatabase* pDatabase);
    ~CQryModule() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[ModuleID] = %d"
    BOOL FilterByModuleID(int nModuleId);

    LONG m_ModuleID = 0;
    CString m_Name;
    BOOL m_Deleted = FALSE;
    CString m_Description;
    BOOL m_AllowMultipleSessionsPerUser = FALSE;
    BOOL m_AllowUseAuthenticationTokens = TRUE;
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
};
