// CQryAgentSettings: the binding of [AgentSettings]: the per-user preference settings, one row per agent, application and setting.
#pragma once

#include "server/configdb/configbinding.h"

class CQryAgentSettings : public CConfigBinding {
public:
    explicit CQryAgentSettings(CDatabase* pDatabase);
    ~CQryAgentSettings() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[AgentID] = %d AND [AppID] = %d"
    BOOL FilterByAgentIDAndAppID(int nAgentId, int nAppId);
    // "[AgentID] = %d AND [ID] = %d AND [AppID] = %d"
    BOOL FilterByAgentIDAndIDAndAppID(int nAgentId, int nId, int nAppId);

    LONG m_ID = 0;
    LONG m_AgentID = 0;
    LONG m_AppID = 0;
    CString m_Description;
    LONG m_Type = 0;
    LONG m_Value = 0;
    CString m_StringValue;
    COleDateTime m_DateTimeValue;
};
