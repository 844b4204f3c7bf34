// CQryWorkspaceWindow: the binding of [WorkspaceWindows]: the windows of the presets and of the agents' own layouts.
#pragma once

#include "server/configdb/configbinding.h"

class CQryWorkspaceWindow : public CConfigBinding {
public:
    explicit CQryWorkspaceWindow(CDatabase* pDatabase);
    ~CQryWorkspaceWindow() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[PresetID] = %d", opening the binding when it is closed
    void FilterByPresetID(int nPresetId);
    // "[AgentID] = %d", opening the binding when it is closed
    void FilterByAgentID(int nAgentId);

    LONG m_AgentID = 0;
    LONG m_ObjectID = 0;
    LONG m_PresetID = 0;
    LONG m_WindowID = 0;
    LONG m_RelativeLeft = 0;
    LONG m_RelativeTop = 0;
    LONG m_RelativeWidth = 0;
    LONG m_RelativeHeight = 0;
    LONG m_ZOrder = 0;
};
