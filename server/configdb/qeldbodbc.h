// CQelDbODBC: the configuration database over one CDatabase connection per instance. Instances are
// short-lived and private to the thread that made them: whoever needs the database makes one
// (make_shared), usually connected at construction, runs a few operations and drops it.
//
// Shared patterns of the load and save operations: the connection check (reconnect when the instance is
// not connected), the error report (shown or logged by the show-errors flag) and the logged error. A load
// that meets a row whose own data cannot be read reports the row and leaves it out, so that an object is
// never registered half read (and later saved back so); any other failure ends the load with false.
// Rewrites of child rows (object skills, object groups) run in one transaction each.
//
// The operations live in files by area: qeldbagents.cpp (agents, locations, per-user settings),
// qeldbobjectskills.cpp, qeldbsettings.cpp (alarm options, general settings), qeldbmodules.cpp (modules,
// database connection configurations), qeldbtokens.cpp (tokens, object groups, notifications),
// qeldbtasks.cpp (tasks), qeldbtaskfiles.cpp (task files, survey skill minimums, web-connection states)
// and qeldbquota.cpp (survey quotas).
#pragma once

#include <memory>

#include "db/dberror.h"
#include "db/recordset.h"
#include "platform/synch.h"
#include "server/configdb/qeldb.h"

class CObjectSkillSetting;
class CObjectSkillValue;
class CQryAgent;
class CQrySurvey;
class CQrySurveyExtendedProperty;
class CSurveyTask;

class CQelDbODBC : public IQelDb {
public:
    CQelDbODBC(bool bReadOnly, bool bShowErrors, bool bConnectNow);
    ~CQelDbODBC() override;

    // pstrError: with it a failure's text is stored there and nothing is reported.
    bool Connect(CString* pstrError = nullptr) override;
    bool Disconnect() override;
    bool GetOutboundGroupList() override { return NotBuilt(__func__); }
    bool SaveOutboundGroup(COutboundGroup& /*group*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool GetAgentList() override;
    bool SaveAgent(CAgent& agent, bool bAllowIdZero = false) override;
    bool GetInboundGroupList() override { return NotBuilt(__func__); }
    bool SaveInboundGroup(CInboundGroup& /*group*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool SaveInboundGroupMembership(LONG /*nGroupId*/, LONG /*nAgentId*/, bool /*bActive*/) override { return NotBuilt(__func__); }
    bool SaveInboundGroupMembership(CInboundGroup& /*group*/) override { return NotBuilt(__func__); }
    bool GetTaskList() override;
    bool SaveTask(CTask& task, bool bAllowIdZero = false) override;
    bool GetTaskFile(LONG nTaskId, CMemFile& file) override;
    bool SaveTaskFile(LONG nTaskId, CMemFile& file) override;
    bool GetTask(LONG nTaskId, std::shared_ptr<CTask>& pTask, CString* pstrError) override;
    bool SaveSurveyQuota(LONG nSurveyId, const CQuota& quota) override;
    bool SaveSurveyQuotaCategoryMapping(const CQuotaCategoryMappingSet& mappings) override;
    bool SaveSurveyQuotaRunningCounts(const CQuotaRunningCountSet& counts) override;
    bool GetSurveyQuotaCategoryMapping(LONG nSurveyId, int nCategoryLength, CQuotaCategoryMap& map) override;
    void DeleteSurveyQuotaCategoryMapping(LONG nSurveyId) override;
    bool GetInboundNumberList() override { return NotBuilt(__func__); }
    bool SaveInboundNumber(CInboundNumber& /*number*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool GetAllowedLocationList() override;
    bool GetContactListList() override { return NotBuilt(__func__); }
    bool SaveContactList(CContactList& /*list*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool GetContactList(LONG /*nListId*/, std::shared_ptr<CContactList>& /*pList*/, CString* /*pstrError*/) override { return NotBuilt(__func__); }
    bool SaveStartTimeCallbacksSuspend(LONG /*nListId*/, const COleDateTime& /*dtStart*/) override { return NotBuilt(__func__); }
    bool GetSkillList() override { return NotBuilt(__func__); }
    bool SaveSkill(CSkill& /*skill*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool GetRouteList() override { return NotBuilt(__func__); }
    bool SaveRoute(CRoute& /*route*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool GetReportList() override { return NotBuilt(__func__); }
    bool GetReportFieldTypeList() override { return NotBuilt(__func__); }
    bool SaveReport(CReport& /*report*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool SaveReportFilters(CReport& /*report*/) override { return NotBuilt(__func__); }
    bool SaveReportFormulas(CReport& /*report*/) override { return NotBuilt(__func__); }
    bool UploadReport(LONG /*nReportId*/, const CString& /*strPath*/) override { return NotBuilt(__func__); }
    bool DownloadReport(LONG /*nReportId*/, const CString& /*strPath*/) override { return NotBuilt(__func__); }
    bool GetProjectList() override { return NotBuilt(__func__); }
    bool SaveProject(CProject& /*project*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool GetProject(LONG /*nProjectId*/, std::shared_ptr<CProject>& /*pProject*/, CString* /*pstrError*/) override { return NotBuilt(__func__); }
    bool GetTimezoneMatchingSetList() override { return NotBuilt(__func__); }
    bool SaveTimezoneMatchingSet(CTimezoneMatchingSet& /*set*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool GetRestrictionList() override { return NotBuilt(__func__); }
    bool SaveRestriction(CRestriction& /*restriction*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool GetEmailBoxList() override { return NotBuilt(__func__); }
    bool SaveEmailBox(CEmailBox& /*box*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool GetWebList() override { return NotBuilt(__func__); }
    bool SaveWeb(CWeb& /*web*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool GetPauseList() override { return NotBuilt(__func__); }
    bool SavePause(CPause& /*pause*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool GetModuleList() override;
    bool SaveModule(CModule& module) override;
    bool GetDatabaseConnectionConfigurationList() override;
    bool SaveDatabaseConnectionConfiguration(CDatabaseConnectionConfiguration& configuration) override;
    bool GetWorkspaceList() override { return NotBuilt(__func__); }
    bool GetWorkspaceFromAgent(LONG /*nAgentId*/, CWorkspace& /*workspace*/) override { return NotBuilt(__func__); }
    bool SaveWorkspace(CWorkspace& /*workspace*/) override { return NotBuilt(__func__); }
    bool DeleteWorkspace(LONG /*nPresetId*/) override { return NotBuilt(__func__); }
    bool GetCallResultsTemplateList() override { return NotBuilt(__func__); }
    bool SaveCallResultsTemplate(CCallResultTemplate& /*callResultTemplate*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool GetAlarmGeneral(CAlarmOptionBase& options) override;
    bool SaveAlarmGeneral(LONG nAlarmId, bool bOn, LONG nValue, const CString& strName) override;
    bool GetGeneralSettingList() override;
    bool SaveGeneralSetting(const CGeneralSetting& setting) override;
    bool SaveGeneralSettingList() override;
    bool GetAgentSettingList(LONG nAgentId, std::vector<std::shared_ptr<CAgentSetting>>& settings, LONG nAppId) override;
    bool GetAgentSettingList() override;
    bool SaveAgentSetting(LONG nAgentId, const CAgentSetting& setting, LONG nAppId) override;
    bool SaveAgentSetting(LONG nAgentId, const CAgentSetting& setting) override;
    bool SaveAgentSettingList(LONG nAgentId, const std::vector<std::shared_ptr<const CAgentSetting>>& settings,
                              LONG nAppId) override;
    bool SaveAgentSettingList() override;
    bool GetBlackListList() override { return NotBuilt(__func__); }
    bool SaveBlackList(CBlackList& /*entry*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool GetSLAList() override { return NotBuilt(__func__); }
    bool SaveSLA(CSLA& /*sla*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool GetPredefinedMessageList() override { return NotBuilt(__func__); }
    bool SavePredefinedMessage(CPredefinedMessage& /*message*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool GetCapiGroupList() override { return NotBuilt(__func__); }
    bool SaveCapiGroup(CCapiGroup& /*group*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool SaveCapiGroupMembership(LONG /*nGroupId*/, LONG /*nAgentId*/, bool /*bActive*/) override { return NotBuilt(__func__); }
    bool SaveCapiGroupMembership(CCapiGroup& /*group*/) override { return NotBuilt(__func__); }
    bool GetWebServerList() override { return NotBuilt(__func__); }
    bool SaveWebServer(CWebServer& /*server*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool SaveMessage(CMessage& /*message*/) override { return NotBuilt(__func__); }
    bool GetMessageListForAgent(LONG /*nAgentId*/, std::vector<std::shared_ptr<CMessage>>& /*messages*/) override { return NotBuilt(__func__); }
    bool DeleteMessagesFromAgent(LONG /*nSenderId*/, const std::vector<LONG>& /*messageIds*/) override { return NotBuilt(__func__); }
    LONG GetMaxMessageId() override { return NotBuiltId(__func__); }
    bool GetCodingGroupList() override { return NotBuilt(__func__); }
    bool SaveCodingGroup(CCodingGroup& /*group*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool SaveCodingGroupMembership(LONG /*nGroupId*/, LONG /*nAgentId*/, bool /*bActive*/) override { return NotBuilt(__func__); }
    bool SaveCodingGroupMembership(CCodingGroup& /*group*/) override { return NotBuilt(__func__); }
    bool GetJobScheduleList() override { return NotBuilt(__func__); }
    bool SaveJobSchedule(CJobSchedule& /*schedule*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool GetJobList() override { return NotBuilt(__func__); }
    bool SaveJob(CJob& /*job*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool GetSpeechKeywordGroupList() override { return NotBuilt(__func__); }
    bool SaveSpeechKeywordGroup(CSpeechKeywordGroup& /*group*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool GetJobLinkList() override { return NotBuilt(__func__); }
    bool SaveJobLink(CJobLink& /*link*/, bool /*bAllowIdZero*/ = false) override { return NotBuilt(__func__); }
    bool GetAuthenticationTokenList() override;
    bool SaveAuthenticationToken(CAuthenticationToken& token) override;
    bool SaveObjectGroup(LONG nObjectGroupId, const std::vector<LONG>& objectIds) override;
    LONG GetMaxObjectGroupId() override;
    bool GetFirstExternalNotificationAndRemove(CExternalNotification& notification) override;
    bool UpdateSurveyWebConnectionStatus(LONG nWebConnectionId, LONG nSurveyId, const CString& strExternalName,
                                         bool bOnline) override;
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

    // ---- Operations of the class only ----
    // The skill lists of one object in the object-skill table of its code (2 agents, 8 e-mail boxes, 14
    // inbound numbers, 91 and 92 the chat and call-me channels of web objects); any other code is refused.
    // All four test only the connected flag. A read empties its list first; a save rewrites the rows.
    bool GetObjectSkills(LONG nObjectId, SHORT nObjectType, CObjectSkillSetting* pSettings);
    bool SaveObjectSkills(LONG nObjectId, SHORT nObjectType, const CObjectSkillSetting& settings);
    bool GetObjectSkillsValues(LONG nObjectId, SHORT nObjectType, CObjectSkillValue* pValues);
    bool SaveObjectSkillsValues(LONG nObjectId, SHORT nObjectType, const CObjectSkillValue& values);
    // The table of an object-skill code; null for any other code.
    static const char16_t* GetObjectSkillsTable(SHORT nObjectType);
    // Appends the members of a group in row order; exceptions pass to the caller.
    void GetObjectGroup(LONG nObjectGroupId, std::vector<LONG>& objectIds);

    // Tasks (qeldbtasks.cpp, qeldbtaskfiles.cpp). The row copier fills a new task of the row's kind;
    // exceptions pass to the caller. The call-result read reports its errors and passes them on too.
    void UpdateTaskFromQry(CTask& task, CQrySurvey& rs, CQrySurveyExtendedProperty& rsExtended);
    bool GetTaskCallResults(CTask& task);
    void SaveTaskCallResults(CTask& task);
    // True when at least one row was read; the survey's list is replaced.
    bool GetSurveySkillsMinimum(CSurveyTask& survey);
    // Re-keys new entries of the survey's maps with the Ids their rows received.
    void SetSurveySkillsMinimum(CSurveyTask& survey);
    // Survey quotas (qeldbquota.cpp).
    bool GetSurveyQuota(LONG nSurveyId, CQuota& quota);
    bool SaveSurveyQuotaSettings(LONG nSurveyId, const CQuota& quota);
    bool GetSurveyQuotaSettings(LONG nSurveyId, CQuota& quota);

    // The error report of a load, and the logged error of a save, for the exception being handled (call
    // them inside a catch block): message 61363 with a database error's text, else 61218. A broken link
    // is closed, so that the next connection check opens it again.
    void ReportCaughtError(const CString& strOperation);
    void LogCaughtError(const CString& strOperation);
    // A row that a load cannot read is reported through the error report and left out; the load goes on.
    void ReportRowLeftOut(const CString& strOperation, const char16_t* pszTable, LONG nId, const CString& strReason);
    // A link that is gone: the error of no single row or statement.
    static bool IsLostLink(const CDBException& e);

    CDatabase& GetDatabase() { return m_database; }
    bool IsReadOnly() const { return m_bReadOnly; }
    bool GetShowErrors() const { return m_bShowErrors; }

private:
    // The row copier of agents: false when the row's own data cannot be read (reported); any other
    // database error is thrown.
    bool UpdateAgentFromQry(CAgent& agent, CQryAgent& rs, const CString& strOperation);
    // Fills the connection strings of the required database connection configurations from the older
    // general settings; exceptions pass to the caller.
    void SeedConnectionStrings();
    // Reads one object's skill values from the table of its code; exceptions pass to the caller.
    void ReadObjectSkillsValues(LONG nObjectId, const char16_t* pszTable, CObjectSkillValue& values);

    void ReportDbErrorV(UINT nId, CFormatArgs args);
    // The error report's sink: shown (show-errors set) or an error line.
    void ReportText(const CString& strText);
    // The one path of the operations whose kinds are not built yet: it logs "CQelDbODBC::<name>: not
    // available", and the operation returns its failure value (false, or -1 for a number).
    bool NotBuilt(const char* pszOperation);
    LONG NotBuiltId(const char* pszOperation)
    {
        NotBuilt(pszOperation);
        return -1;
    }

    CDatabase m_database;
    bool m_bReadOnly;
    bool m_bConnected = false;
    bool m_bShowErrors;
    CCriticalSection m_csSurveyQuota;  // held by the survey quota save for its whole run
};

// The qualified name under which an operation reports: "CQelDbODBC::" and the name.
CString QelDbOperationName(const char16_t* pszOperation);
