/*
 * Maps eight module columns to members, starts both dates as null and can select one module by its
 * Id.
 */
#include "server/configdb/qrymodule.h"

CQryModule::CQryModule(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"Modules")
{
    m_nFields = 8;
    // A default COleDateTime is a valid date, 30 December 1899; the null status marks it as not
    // set until a row is read.
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
}

CQryModule::~CQryModule() = default;

void CQryModule::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"ModuleID", m_ModuleID);
    Bind(pFX, u"Name", m_Name);
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"AllowMultipleSessionsPerUser", m_AllowMultipleSessionsPerUser);
    Bind(pFX, u"AllowUseAuthenticationTokens", m_AllowUseAuthenticationTokens);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
}

BOOL CQryModule::FilterByModuleID(int nModuleId)
{
    CString strFilter;
    // Module 3 gives "[ModuleID] = 3"; Deleted is not tested here.
    strFilter.Format(u"[ModuleID] = %d", nModuleId);
    return ApplyFilter(strFilter);
}
