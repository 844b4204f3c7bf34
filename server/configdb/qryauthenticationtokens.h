// CQryAuthenticationTokens: the binding of [dbo].[AuthenticationTokens]: the API authentication tokens; a token's row is found by its text.
#pragma once

#include "server/configdb/configbinding.h"

class CQryAuthenticationTokens : public CConfigBinding {
public:
    explicit CQryAuthenticationTokens(CDatabase* pDatabase);
    ~CQryAuthenticationTokens() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    CString m_Token;
    CString m_Description;
    LONG m_AgentID = 0;
    LONG m_ModuleID = 0;
    COleDateTime m_CreationDateUTC;
    COleDateTime m_ExpirationDateUTC;
    BOOL m_Deleted = FALSE;
};
