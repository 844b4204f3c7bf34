/*
 * Binds the columns of [AuthenticationTokens] to members, with the table named through its dbo
 * schema. It has no filter method, so a search by token text is set up by the caller.
 */
#include "server/configdb/qryauthenticationtokens.h"

CQryAuthenticationTokens::CQryAuthenticationTokens(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"AuthenticationTokens", ETableText::Dbo)
{
    m_nFields = 7;
    // Both dates start as null rather than as COleDateTime's default of 30 December 1899, which
    // would read as a real, long past expiry.
    m_CreationDateUTC.SetStatus(COleDateTime::null);
    m_ExpirationDateUTC.SetStatus(COleDateTime::null);
}

CQryAuthenticationTokens::~CQryAuthenticationTokens() = default;

void CQryAuthenticationTokens::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"Token", m_Token);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"AgentID", m_AgentID);
    Bind(pFX, u"ModuleID", m_ModuleID);
    Bind(pFX, u"CreationDateUTC", m_CreationDateUTC);
    Bind(pFX, u"ExpirationDateUTC", m_ExpirationDateUTC);
    Bind(pFX, u"Deleted", m_Deleted);
}
