// CQelDbODBC: the configuration database over one CDatabase connection per instance. Instances are
// short-lived and private to the thread that made them: whoever needs the database makes one
// (make_shared), usually connected at construction, runs a few operations and drops it.
//
// Shared patterns of the load and save operations: the connection check (reconnect when the instance is
// not connected), the error report (shown or logged by the show-errors flag) and the logged error.
#pragma once

#include <memory>

#include "db/dberror.h"
#include "db/recordset.h"
#include "platform/synch.h"
#include "server/configdb/qeldb.h"

class CQelDbODBC : public IQelDb {
public:
    CQelDbODBC(bool bReadOnly, bool bShowErrors, bool bConnectNow);
    ~CQelDbODBC() override;

    // pstrError: with it a failure's text is stored there and nothing is reported.
    bool Connect(CString* pstrError = nullptr) override;
    bool Disconnect() override;
    bool GetOutboundGroupList() override;
    bool SaveOutboundGroup(COutboundGroup& group, bool bAllowIdZero = false) override;
    bool GetAgentList() override;
    bool SaveAgent(CAgent& agent, bool bAllowIdZero = false) override;
    bool GetInboundGroupList() override;
    bool SaveInboundGroup(CInboundGroup& group, bool bAllowIdZero = false) override;
    bool SaveInboundGroupMembership(LONG nGroupId, LONG nAgentId, bool bActive) override;
    bool SaveInboundGroupMembership(CInboundGroup& group) override;
    bool GetTaskList() override;
    bool SaveTask(CTask& task, bool bAllowIdZero = false) override;
    bool GetTaskFile(LONG nTaskId, const CString& strPath) override;
    bool SaveTaskFile(LONG nTaskId, const CString& strPath) override;
    bool GetTask(LONG nTaskId, std::shared_ptr<CTask>& pTask, CString* pstrError) override;
    bool SaveSurveyQuota(CTask& task) override;
    bool SaveSurveyQuotaCategoryMapping(const CSurveyQuotaData& data) override;
    bool SaveSurveyQuotaRunningCounts(const CSurveyQuotaData& data) override;
    bool GetSurveyQuotaCategoryMapping(LONG nTaskId, CSurveyQuotaData& data) override;
    bool DeleteSurveyQuotaCategoryMapping(LONG nTaskId) override;
    bool GetInboundNumberList() override;
    bool SaveInboundNumber(CInboundNumber& number, bool bAllowIdZero = false) override;
    bool GetAllowedLocationList() override;
    bool GetContactListList() override;
    bool SaveContactList(CContactList& list, bool bAllowIdZero = false) override;
    bool GetContactList(LONG nListId, std::shared_ptr<CContactList>& pList, CString* pstrError) override;
    bool SaveStartTimeCallbacksSuspend(LONG nListId, const COleDateTime& dtStart) override;
    bool GetSkillList() override;
    bool SaveSkill(CSkill& skill, bool bAllowIdZero = false) override;
    bool GetRouteList() override;
    bool SaveRoute(CRoute& route, bool bAllowIdZero = false) override;
    bool GetReportList() override;
    bool GetReportFieldTypeList() override;
    bool SaveReport(CReport& report, bool bAllowIdZero = false) override;
    bool SaveReportFilters(CReport& report) override;
    bool SaveReportFormulas(CReport& report) override;
    bool UploadReport(LONG nReportId, const CString& strPath) override;
    bool DownloadReport(LONG nReportId, const CString& strPath) override;
    bool GetProjectList() override;
    bool SaveProject(CProject& project, bool bAllowIdZero = false) override;
    bool GetProject(LONG nProjectId, std::shared_ptr<CProject>& pProject, CString* pstrError) override;
    bool GetTimezoneMatchingSetList() override;
    bool SaveTimezoneMatchingSet(CTimezoneMatchingSet& set, bool bAllowIdZero = false) override;
    bool GetRestrictionList() override;
    bool SaveRestriction(CRestriction& restriction, bool bAllowIdZero = false) override;
    bool GetEmailBoxList() override;
    bool SaveEmailBox(CEmailBox& box, bool bAllowIdZero = false) override;
    bool GetWebList() override;
    bool SaveWeb(CWeb& web, bool bAllowIdZero = false) override;
    bool GetPauseList() override;
    bool SavePause(CPause& pause, bool bAllowIdZero = false) override;
    bool GetModuleList() override;
    bool SaveModule(CModule& module, bool bAllowIdZero = false) override;
    bool GetDatabaseConnectionConfigurationList() override;
    bool SaveDatabaseConnectionConfiguration(CDatabaseConnectionConfiguration& configuration, bool bAllowIdZero = false) override;
    bool GetWorkspaceList() override;
    bool GetWorkspaceFromAgent(LONG nAgentId, CWorkspace& workspace) override;
    bool SaveWorkspace(CWorkspace& workspace) override;
    bool DeleteWorkspace(LONG nPresetId) override;
    bool GetCallResultsTemplateList() override;
    bool SaveCallResultsTemplate(CCallResultTemplate& callResultTemplate, bool bAllowIdZero = false) override;
    bool GetAlarmGeneral() override;
    bool SaveAlarmGeneral(CAlarmGeneral& alarms) override;
    bool GetGeneralSettingList() override;
    bool SaveGeneralSetting(CGeneralSetting& setting) override;
    bool SaveGeneralSettingList() override;
    bool GetAgentSettingList(LONG nAgentId, LONG nAppId, std::vector<std::shared_ptr<CAgentSetting>>& settings) override;
    bool GetAgentSettingList() override;
    bool SaveAgentSetting(LONG nAgentId, CAgentSetting& setting, LONG nAppId) override;
    bool SaveAgentSetting(LONG nAgentId, CAgentSetting& setting) override;
    bool SaveAgentSettingList(LONG nAgentId, std::vector<std::shared_ptr<CAgentSetting>>& settings, LONG nAppId) override;
    bool SaveAgentSettingList() override;
    bool GetBlackListList() override;
    bool SaveBlackList(CBlackList& entry, bool bAllowIdZero = false) override;
    bool GetSLAList() override;
    bool SaveSLA(CSLA& sla, bool bAllowIdZero = false) override;
    bool GetPredefinedMessageList() override;
    bool SavePredefinedMessage(CPredefinedMessage& message, bool bAllowIdZero = false) override;
    bool GetCapiGroupList() override;
    bool SaveCapiGroup(CCapiGroup& group, bool bAllowIdZero = false) override;
    bool SaveCapiGroupMembership(LONG nGroupId, LONG nAgentId, bool bActive) override;
    bool SaveCapiGroupMembership(CCapiGroup& group) override;
    bool GetWebServerList() override;
    bool SaveWebServer(CWebServer& server, bool bAllowIdZero = false) override;
    bool SaveMessage(CMessage& message) override;
    bool GetMessageListForAgent(LONG nAgentId, std::vector<std::shared_ptr<CMessage>>& messages) override;
    bool DeleteMessagesFromAgent(LONG nSenderId, const std::vector<LONG>& messageIds) override;
    LONG GetMaxMessageId() override;
    bool GetCodingGroupList() override;
    bool SaveCodingGroup(CCodingGroup& group, bool bAllowIdZero = false) override;
    bool SaveCodingGroupMembership(LONG nGroupId, LONG nAgentId, bool bActive) override;
    bool SaveCodingGroupMembership(CCodingGroup& group) override;
    bool GetJobScheduleList() override;
    bool SaveJobSchedule(CJobSchedule& schedule, bool bAllowIdZero = false) override;
    bool GetJobList() override;
    bool SaveJob(CJob& job, bool bAllowIdZero = false) override;
    bool GetSpeechKeywordGroupList() override;
    bool SaveSpeechKeywordGroup(CSpeechKeywordGroup& group, bool bAllowIdZero = false) override;
    bool GetJobLinkList() override;
    bool SaveJobLink(CJobLink& link, bool bAllowIdZero = false) override;
    bool GetAuthenticationTokenList() override;
    bool SaveAuthenticationToken(CAuthenticationToken& token) override;
    bool SaveObjectGroup(LONG nObjectGroupId, const std::vector<LONG>& objectIds) override;
    LONG GetMaxObjectGroupId() override;
    bool GetFirstExternalNotificationAndRemove(CString& strSource, LONG& nType, CString& strMessage, COleDateTime& dtTime) override;
    bool UpdateSurveyWebConnectionStatus(LONG nWebConnectionId, LONG nSurveyId, const CString& strExternalName, bool bOnline) override;
    void ExecuteSQL(const CString& strSql, const CString& strOperation) override;
    void SetShowErrors(bool bShowErrors) override { m_bShowErrors = bShowErrors; }
    bool IsConnected() override { return m_bConnected; }

    // The connection check: true when connected and open, else one Connect (which reports its failure).
    bool CheckConnection();
    // The error report: the message's text to ReportErrorText (show-errors set) or as an error line.
    template <class... Args>
    void ReportDbError(UINT nId, const Args&... args)
    {
        ReportDbErrorV(nId, MakeFormatArgs(args...));
    }
    // The logged error of a caught database exception: message 61363 with its text, or 61218 for anything
    // else, under the operation's qualified name. A broken link is closed, so that the next connection
    // check opens it again.
    void LogDbException(const CDBException& e, const CString& strOperation);

    // The default record's row of a kind: Id 0, Deleted 1, the other columns at their defaults (the row the
    // read loop's default record inserts when it is missing). A failure is logged under strOperation.
    void InsertDefaultRecordRow(const CString& strTable, const CString& strIdColumn, const CString& strOperation);

    CDatabase& GetDatabase() { return m_database; }
    bool IsReadOnly() const { return m_bReadOnly; }
    bool GetShowErrors() const { return m_bShowErrors; }

private:
    void ReportDbErrorV(UINT nId, CFormatArgs args);
    void NotAvailable(const char16_t* pszOperation);

    CDatabase m_database;
    bool m_bReadOnly;
    bool m_bConnected = false;
    bool m_bShowErrors;
    CCriticalSection m_csSurveyQuota;  // held by the survey quota save for its whole run
};

// The qualified name under which an operation reports: "CQelDbODBC::" and the name.
CString QelDbOperationName(const char16_t* pszOperation);
