// CQryWorkspace: the binding of [WorkspacePresets]: the workspace presets.
#pragma once

#include "server/configdb/configbinding.h"

class CQryWorkspace : public CConfigBinding {
public:
    explicit CQryWorkspace(CDatabase* pDatabase);
    ~CQryWorkspace() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[PresetID] = %d"
    BOOL FilterByPresetID(int nPresetId);

    LONG m_PresetID = 0;
    CString m_PresetName;
};
