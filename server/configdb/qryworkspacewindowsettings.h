// CQryWorkspaceWindowSettings: the binding of [WorkspaceWindowsSettings]: the view settings of the workspace windows.
#pragma once

#include "server/configdb/configbinding.h"

class CQryWorkspaceWindowSettings : public CConfigBinding {
public:
    explicit CQryWorkspaceWindowSettings(CDatabase* pDatabase);
    ~CQryWorkspaceWindowSettings() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[PresetID] = %d AND [WindowID] = %d AND [ObjectID] = %d", opening the binding when it is closed
    void FilterByPresetIDAndWindowIDAndObjectID(int nPresetId, int nWindowId, int nObjectId);
    // "[AgentID] = %d AND [WindowID] = %d AND [ObjectID] = %d", opening the binding when it is closed
    void FilterByAgentIDAndWindowIDAndObjectID(int nAgentId, int nWindowId, int nObjectId);

    LONG m_AgentID = 0;
    LONG m_ObjectID = 0;
    LONG m_PresetID = 0;
    LONG m_WindowID = 0;
    LONG m_SettingID = 0;
    LONG m_SubSettingID = 0;
    LONG m_Type = 0;
    LONG m_IntValue = 0;
    CString m_StringValue;
};
