/*
 * Ties nine columns of the WorkspaceWindowsSettings table to member variables and narrows the rows
 * to the settings of one window and object, kept under a preset or an agent.
 */
#include "server/configdb/qryworkspacewindowsettings.h"

CQryWorkspaceWindowSettings::CQryWorkspaceWindowSettings(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"WorkspaceWindowsSettings")
{
    // Counts the Bind calls in DoFieldExchange, so the two must change together.
    m_nFields = 9;
}

CQryWorkspaceWindowSettings::~CQryWorkspaceWindowSettings() = default;

void CQryWorkspaceWindowSettings::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"AgentID", m_AgentID);
    Bind(pFX, u"ObjectID", m_ObjectID);
    Bind(pFX, u"PresetID", m_PresetID);
    Bind(pFX, u"WindowID", m_WindowID);
    Bind(pFX, u"SettingID", m_SettingID);
    Bind(pFX, u"SubSettingID", m_SubSettingID);
    Bind(pFX, u"Type", m_Type);
    Bind(pFX, u"IntValue", m_IntValue);
    Bind(pFX, u"StringValue", m_StringValue);
}

void CQryWorkspaceWindowSettings::FilterByPresetIDAndWindowIDAndObjectID(int nPresetId, int nWindowId, int nObjectId)
{
    CString strFilter;
    // A row must meet all three conditions. Preset 3, window 7 and object 0 give "[PresetID] = 3
    // AND [WindowID] = 7 AND [ObjectID] = 0", so 0 is matched as a value and does not mean "any
    // object".
    strFilter.Format(u"[PresetID] = %d AND [WindowID] = %d AND [ObjectID] = %d", nPresetId, nWindowId, nObjectId);
    ApplyFilterOpening(strFilter);
}

void CQryWorkspaceWindowSettings::FilterByAgentIDAndWindowIDAndObjectID(int nAgentId, int nWindowId, int nObjectId)
{
    CString strFilter;
    strFilter.Format(u"[AgentID] = %d AND [WindowID] = %d AND [ObjectID] = %d", nAgentId, nWindowId, nObjectId);
    ApplyFilterOpening(strFilter);
}
