/*
 * Binds the rows of [AgentSettings] and narrows them to one agent and application, or to one
 * setting of these. Each filter method builds a condition on the key columns and returns the
 * result of ApplyFilter unchanged, so the caller has to check it.
 */
#include "server/configdb/qryagentsettings.h"

CQryAgentSettings::CQryAgentSettings(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"AgentSettings")
{
    m_nFields = 8;
    m_DateTimeValue.SetStatus(COleDateTime::null);
}

CQryAgentSettings::~CQryAgentSettings() = default;

void CQryAgentSettings::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"ID", m_ID);
    Bind(pFX, u"AgentID", m_AgentID);
    Bind(pFX, u"AppID", m_AppID);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"Type", m_Type);
    Bind(pFX, u"Value", m_Value);
    Bind(pFX, u"StringValue", m_StringValue);
    Bind(pFX, u"DateTimeValue", m_DateTimeValue);
}

BOOL CQryAgentSettings::FilterByAgentIDAndAppID(int nAgentId, int nAppId)
{
    CString strFilter;
    // Agent 12 and application 3 give "[AgentID] = 12 AND [AppID] = 3".
    strFilter.Format(u"[AgentID] = %d AND [AppID] = %d", nAgentId, nAppId);
    return ApplyFilter(strFilter);
}

BOOL CQryAgentSettings::FilterByAgentIDAndIDAndAppID(int nAgentId, int nId, int nAppId)
{
    CString strFilter;
    // The setting's ID comes second, before the application; all three parameters are ints, so
    // swapped arguments compile and select other rows.
    strFilter.Format(u"[AgentID] = %d AND [ID] = %d AND [AppID] = %d", nAgentId, nId, nAppId);
    return ApplyFilter(strFilter);
}
