/*
 * Maps the AgentRestrictions table, one row per rights profile, onto members. The constructor sets
 * the column count and empties the two dates; DoFieldExchange then pairs each column name with its
 * member. The class only carries the rights and tests none of them itself.
 */
#include "server/configdb/qryrestriction.h"

// The table is AgentRestrictions while the class speaks of a restriction, so search for both names
// when tracing a column.
CQryRestriction::CQryRestriction(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"AgentRestrictions")
{
    // There are 48 Bind calls. A new right needs a member in the header, a Bind line below and
    // this number raised to 49.
    m_nFields = 48;
    // A default COleDateTime is valid and stands for 30 December 1899, so without these calls a
    // profile not yet loaded would appear to have real dates.
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
}

CQryRestriction::~CQryRestriction() = default;

void CQryRestriction::DoFieldExchange(CFieldExchange* pFX)
{
    // Comes before the first Bind, since the exchange object has to know that result columns
    // follow and not parameters.
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"RestrictionID", m_RestrictionID);
    Bind(pFX, u"RestrictionName", m_RestrictionName);
    Bind(pFX, u"InternalCalls", m_InternalCalls);
    Bind(pFX, u"ExternalCalls", m_ExternalCalls);
    // Bound like the other columns; this class does not filter on it, so readers have to test
    // m_Deleted themselves.
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"GeneralChanges", m_GeneralChanges);
    Bind(pFX, u"ChangeGroup", m_ChangeGroup);
    // AllowAll and AllowNone are separate columns, and nothing here keeps a row from having both
    // set or both clear.
    Bind(pFX, u"ChangeGroupAllowAll", m_ChangeGroupAllowAll);
    Bind(pFX, u"ChangeGroupAllowNone", m_ChangeGroupAllowNone);
    Bind(pFX, u"BasedType", m_BasedType);
    Bind(pFX, u"VFSRootPath", m_VFSRootPath);
    Bind(pFX, u"EnableFTP", m_EnableFTP);
    Bind(pFX, u"ChangeLoggingSettings", m_ChangeLoggingSettings);
    Bind(pFX, u"ViewLog", m_ViewLog);
    Bind(pFX, u"FexaAllowChangeSettings", m_FexaAllowChangeSettings);
    Bind(pFX, u"FexaAllowModifyInterview", m_FexaAllowModifyInterview);
    Bind(pFX, u"FexaAllowSeeDesktop", m_FexaAllowSeeDesktop);
    Bind(pFX, u"StartUpState", m_StartUpState);
    Bind(pFX, u"CatiLocationSelectionMode", m_CatiLocationSelectionMode);
    Bind(pFX, u"SupervisorLocationSelectionMode", m_SupervisorLocationSelectionMode);
    // Stored apart from InternalCalls and ExternalCalls, so a profile can hold different values
    // for work and for pause.
    Bind(pFX, u"InternalCallsDuringPause", m_InternalCallsDuringPause);
    Bind(pFX, u"ExternalCallsDuringPause", m_ExternalCallsDuringPause);
    Bind(pFX, u"CatiShowToolbar", m_CatiShowToolbar);
    Bind(pFX, u"CatiAllowSendMessage", m_CatiAllowSendMessage);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
    Bind(pFX, u"StopAnyReport", m_StopAnyReport);
    Bind(pFX, u"OpenAlarmView", m_OpenAlarmView);
    Bind(pFX, u"OpenCallView", m_OpenCallView);
    Bind(pFX, u"OpenRecordView", m_OpenRecordView);
    Bind(pFX, u"DeleteRecording", m_DeleteRecording);
    Bind(pFX, u"OpenWebConnectionsView", m_OpenWebConnectionsView);
    Bind(pFX, u"OpenQueueHistoryView", m_OpenQueueHistoryView);
    Bind(pFX, u"ModifyModules", m_ModifyModules);
    Bind(pFX, u"ModifyDatabaseConnectionConfigurations", m_ModifyDatabaseConnectionConfigurations);
    Bind(pFX, u"DirectAccessTaskData", m_DirectAccessTaskData);
    Bind(pFX, u"ViewAuthenticationTokens", m_ViewAuthenticationTokens);
    Bind(pFX, u"EditAuthenticationTokens", m_EditAuthenticationTokens);
    Bind(pFX, u"TevraClientFullScreen", m_TevraClientFullScreen);
    Bind(pFX, u"TevraClientHideCati", m_TevraClientHideCati);
    Bind(pFX, u"EnvEnableCapi", m_EnvEnableCapi);
    Bind(pFX, u"EnvEnableInbound", m_EnvEnableInbound);
    Bind(pFX, u"EnvEnableOutbound", m_EnvEnableOutbound);
    Bind(pFX, u"EnvEnableCoding", m_EnvEnableCoding);
    Bind(pFX, u"EnvEnableWeb", m_EnvEnableWeb);
    Bind(pFX, u"CatiAllowManualAnonymization", m_CatiAllowManualAnonymization);
    Bind(pFX, u"CatiAllowStartRecording", m_CatiAllowStartRecording);
    Bind(pFX, u"CodingSupervisor", m_CodingSupervisor);
}
