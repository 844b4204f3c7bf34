// CQryRestriction: the binding of [AgentRestrictions]: the rights profiles (restrictions) of agents and supervisors.
#pragma once

#include "server/configdb/configbinding.h"

// Carries one rights profile in public members whose starting values apply until a row is
// exchanged. The BOOL members start as FALSE except the five EnvEnable ones. The members stand in
// the same order as the Bind calls in DoFieldExchange, which makes a missing one easy to spot.
class CQryRestriction : public CConfigBinding {
public:
    explicit CQryRestriction(CDatabase* pDatabase);
    ~CQryRestriction() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_RestrictionID = 0;
    CString m_RestrictionName;
    BOOL m_InternalCalls = FALSE;
    BOOL m_ExternalCalls = FALSE;
    BOOL m_Deleted = FALSE;
    BOOL m_GeneralChanges = FALSE;
    BOOL m_ChangeGroup = FALSE;
    BOOL m_ChangeGroupAllowAll = FALSE;
    BOOL m_ChangeGroupAllowNone = FALSE;
    // A number, unlike the flags around it, so it is not to be tested against TRUE.
    LONG m_BasedType = 0;
    CString m_VFSRootPath;
    BOOL m_EnableFTP = FALSE;
    BOOL m_ChangeLoggingSettings = FALSE;
    BOOL m_ViewLog = FALSE;
    BOOL m_FexaAllowChangeSettings = FALSE;
    BOOL m_FexaAllowModifyInterview = FALSE;
    BOOL m_FexaAllowSeeDesktop = FALSE;
    // This and the two selection modes below are LONG values, not switches; 0 is just where they
    // start.
    LONG m_StartUpState = 0;
    LONG m_CatiLocationSelectionMode = 0;
    LONG m_SupervisorLocationSelectionMode = 0;
    BOOL m_InternalCallsDuringPause = FALSE;
    BOOL m_ExternalCallsDuringPause = FALSE;
    BOOL m_CatiShowToolbar = FALSE;
    BOOL m_CatiAllowSendMessage = FALSE;
    // Has no initializer here because the constructor body gives both dates their null status.
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
    BOOL m_StopAnyReport = FALSE;
    BOOL m_OpenAlarmView = FALSE;
    BOOL m_OpenCallView = FALSE;
    BOOL m_OpenRecordView = FALSE;
    BOOL m_DeleteRecording = FALSE;
    BOOL m_OpenWebConnectionsView = FALSE;
    BOOL m_OpenQueueHistoryView = FALSE;
    BOOL m_ModifyModules = FALSE;
    BOOL m_ModifyDatabaseConnectionConfigurations = FALSE;
    BOOL m_DirectAccessTaskData = FALSE;
    BOOL m_ViewAuthenticationTokens = FALSE;
    BOOL m_EditAuthenticationTokens = FALSE;
    BOOL m_TevraClientFullScreen = FALSE;
    BOOL m_TevraClientHideCati = FALSE;
    // These five start as TRUE, so an object that has not loaded a row has them all enabled; code
    // that uses a fresh profile would notice a change of this default.
    BOOL m_EnvEnableCapi = TRUE;
    BOOL m_EnvEnableInbound = TRUE;
    BOOL m_EnvEnableOutbound = TRUE;
    BOOL m_EnvEnableCoding = TRUE;
    BOOL m_EnvEnableWeb = TRUE;
    BOOL m_CatiAllowManualAnonymization = FALSE;
    BOOL m_CatiAllowStartRecording = FALSE;
    BOOL m_CodingSupervisor = FALSE;
};
