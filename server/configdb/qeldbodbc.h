// CQelDbODBC: the configuration database over one CDatabase connection per instance. Instances are
// short-lived and private to the thread that made them: whoever needs the database makes one
// (make_shared), usually connected at construction, runs a few operations and drops it.
//
// Shared patterns of the load and save operations: the connection check (reconnect when the instance is
// not connected), the error report (shown or logged by the show-errors flag) and the logged error. A load
// that meets a row whose own data cannot be read reports the row and leaves it out, so that an object is
// never registered half read (and later saved back so); any other failure ends the load with false.
// Rewrites of child rows run in one transaction each, and so does the save of an object with child rows
// (a job, a job link, a keyword group, a report, a workspace) as a whole.
//
// The operations live in files by area, qeldb<area>.cpp (qeldbagents.cpp, qeldbsettings.cpp, ...).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "db/dberror.h"
#include "db/recordset.h"
#include "model/agents/shift.h"
#include "platform/synch.h"
#include "server/configdb/qeldb.h"

class CContactListJobEmail;
class CContactListJobSwitchContactMode;
class CContactListJobUpdateData;
class CObjectSkillSetting;
class CObjectSkillValue;
class CQryAgent;
class CQryJobLink;
class CQrySpeechJob;
class CQrySpeechKeywordGroup;
class CSpeechJob;
class CSpeechJobLink;
class CSpeechJobAnalyticsSetting;
class CSpeechJobWorkflow;
class CSpeechJobWorkflowNode;
class CSpeechJobWorkflowNodeLink;
class CSpeechKeywordCriteria;
class CSpeechKeywordVariant;
class CSurveyTask;
// The nodes of a speech-job workflow by their key (CSpeechJobWorkflow::CNodeMap).
using CWorkflowNodes = std::map<LONG, std::shared_ptr<CSpeechJobWorkflowNode>>;
class CQryReports;
class CQrySurvey;
class CQrySurveysQuota;
class CQrySurveysQuotaAllocated;
class CQuotaAllocation;
class CQuotaQuestion;
class CQuotaResponse;
class CQrySurveyExtendedProperty;
class CCallbackOptions;
class CQryCapiGroup;
class CQryCodingGroup;
class CQryInboundGroup;
class CQryOutboundGroup;
class CQryRoute;
class CQrySLA;
class CQrySkill;
class CContactListBase;
class CContactListMail;
class CQryList;
class CQryProject;
class CQryInboundNumber;
class CQryEmailBox;
class CQryWeb;
class CQryRestriction;
class CQryTimezoneMatchingSet;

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
    // Tests only the connected flag.
    bool SaveInboundGroup(CInboundGroup& group, bool bAllowIdZero = false) override;
    bool SaveInboundGroupMembership(CInboundMembership& membership, const CInboundGroup& group) override;
    // Tests only the connected flag.
    bool SaveInboundGroupMembership(CInboundGroup& group) override;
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
    bool GetInboundNumberList() override;
    // The row, then the skill requirements; the result is that of the requirements' save.
    bool SaveInboundNumber(CInboundNumber& number, bool bAllowIdZero = false) override;
    bool GetAllowedLocationList() override;
    bool GetContactListList() override;
    bool SaveContactList(CContactList& list, bool bAllowIdZero = false) override;
    bool GetContactList(LONG nListId, std::shared_ptr<CContactList>& pList, CString* pstrError) override;
    bool SaveStartTimeCallbacksSuspend(LONG nListId, const COleDateTime& dtStart) override;
    bool GetReportList() override;
    bool GetReportFieldTypeList() override;
    bool SaveReport(CReport& report, bool bAllowIdZero = false) override;
    bool SaveReportFilters(CReport& report) override;
    bool SaveReportFormulas(CReport& report) override;
    bool UploadReport(const CReport& report, const CString& strPath) override;
    bool DownloadReport(LONG nReportId, const CString& strPath) override;
    bool GetSkillList() override;
    // Tests only the connected flag.
    bool SaveSkill(CSkill& skill, bool bAllowIdZero = false) override;
    bool GetRouteList() override;
    bool SaveRoute(CRoute& route, bool bAllowIdZero = false) override;
    // Tests only the connected flag.
    bool GetProjectList() override;
    // Tests only the connected flag; the row, then the callback shifts.
    bool SaveProject(CProject& project, bool bAllowIdZero = false) override;
    bool GetProject(LONG nProjectId, std::shared_ptr<CProject>& pProject, CString* pstrError) override;
    bool GetTimezoneMatchingSetList() override;
    bool SaveTimezoneMatchingSet(CTimezoneMatchingSet& set, bool bAllowIdZero = false) override;
    bool GetRestrictionList() override;
    bool SaveRestriction(CRestriction& restriction, bool bAllowIdZero = false) override;
    bool GetEmailBoxList() override;
    // Tests only the connected flag; the row, then the skill requirements.
    bool SaveEmailBox(CEmailBox& box, bool bAllowIdZero = false) override;
    bool GetWebList() override;
    // Tests only the connected flag; the row, then the chat and (when that was written) the call-me
    // requirements.
    bool SaveWeb(CWeb& web, bool bAllowIdZero = false) override;
    bool GetPauseList() override;
    // Tests only the connected flag.
    bool SavePause(CPause& pause, bool bAllowIdZero = false) override;
    bool GetModuleList() override;
    bool SaveModule(CModule& module) override;
    bool GetDatabaseConnectionConfigurationList() override;
    bool SaveDatabaseConnectionConfiguration(CDatabaseConnectionConfiguration& configuration) override;
    bool GetWorkspaceList() override;
    bool GetWorkspaceFromAgent(LONG nAgentId, CWorkspace& workspace) override;
    bool SaveWorkspace(CWorkspace& workspace, LONG nAgentId) override;
    bool DeleteWorkspace(LONG nPresetId) override;
    bool GetCallResultsTemplateList() override;
    // A new template (TemplateId below 0) takes the next TemplateId; a deleted one loses its rows.
    bool SaveCallResultsTemplate(CCallResultTemplate& callResultTemplate, bool bAllowIdZero = false) override;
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
    bool GetBlackListList() override;
    bool SaveBlackList(CBlackList& entry, bool bAllowIdZero = false) override;
    bool GetSLAList() override;
    bool SaveSLA(CSLA& sla, bool bAllowIdZero = false) override;
    bool GetPredefinedMessageList() override;
    bool SavePredefinedMessage(CPredefinedMessage& message, bool bAllowIdZero = false) override;
    bool GetCapiGroupList() override;
    bool SaveCapiGroup(CCapiGroup& group, bool bAllowIdZero = false) override;
    bool SaveCapiGroupMembership(CCapiMembership& membership, const CCapiGroup& group) override;
    bool SaveCapiGroupMembership(CCapiGroup& group) override;
    bool SaveMessage(CMessage& message, const std::vector<LONG>& recipientIds) override;
    bool GetMessageListForAgent(LONG nAgentId, std::vector<std::shared_ptr<CMessage>>& messages) override;
    bool DeleteMessagesFromAgent(LONG nSenderId, const std::vector<LONG>& messageIds) override;
    LONG GetMaxMessageId() override;
    // Neither tests the connection.
    bool GetWebServerList() override;
    bool SaveWebServer(const std::shared_ptr<const CWebConnection>& pConnection, const CWebServer& server) override;
    bool GetJobScheduleList() override;
    bool SaveJobSchedule(CJobSchedule& schedule) override;
    bool GetJobList() override;
    bool SaveJob(CJob& job, bool bAllowIdZero = false) override;
    bool GetSpeechKeywordGroupList() override;
    bool SaveSpeechKeywordGroup(CSpeechKeywordGroup& group, bool bAllowIdZero = false) override;
    bool GetJobLinkList() override;
    bool SaveJobLink(CJobLink& link) override;
    bool GetCodingGroupList() override;
    bool SaveCodingGroup(CCodingGroup& group, bool bAllowIdZero = false) override;
    bool SaveCodingGroupMembership(CCodingMembership& membership, const CCodingGroup& group) override;
    bool SaveCodingGroupMembership(CCodingGroup& group) override;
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
    // Empty when not connected: the connection's own failure says more.
    CString CheckIntegrity() override;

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
    // Reads the standard call-result template (TemplateId -1), stores the built-in results it lacks and
    // installs it as the standard template.
    bool ReadAndCheckStandardCallResultTemplate();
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
    // The callback shift plan of one owner: a contact list, a survey task or a project, named by its Id;
    // the two others are kNoShiftOwner (the list decides first, then the survey). A read empties the
    // array first and gives the shifts by number and their windows by day and start; a save reuses the
    // owner's rows by position, adds and deletes the rest.
    static constexpr LONG kNoShiftOwner = -2147483647 - 1;
    bool GetCallBackShifts(LONG nSurveyId, LONG nListId, LONG nProjectId, CShiftArray& arrShifts);
    bool SaveCallBackShifts(LONG nSurveyId, LONG nListId, LONG nProjectId, const std::shared_ptr<const CCallbackOptions>& pOptions);

    // The contact-list jobs of each kind into their views, and one job's own row (its [Jobs] row is
    // written first by SaveJob, which calls these).
    bool GetListJobEmailList();
    bool SaveListJobEmail(CContactListJobEmail& job);
    bool GetListJobUpdateData();
    bool SaveListJobUpdateData(CContactListJobUpdateData& job);
    bool GetListJobSwitchContactMode();
    bool SaveListJobSwitchContactMode(CContactListJobSwitchContactMode& job);
    // The speech jobs into their view and the kind's default speech job; one speech job's rows with its
    // workflows, analytics settings, keyword groups and links (bAllowIdZero is not used).
    bool GetSpeechJobList();
    bool SaveSpeechJob(CSpeechJob& job, bool bAllowIdZero = false);
    // Fills a group from its row, with its child Ids and its variants (those the group refuses are dropped);
    // exceptions pass to the caller.
    virtual void UpdateSpeechKeywordGroupFromQry(CSpeechKeywordGroup& group, CQrySpeechKeywordGroup& rs);
    // Removes the agent's recipient rows of the listed stored messages, and each listed message that has
    // no recipient left.
    virtual bool DeleteMessagesForAgent(LONG nAgentId, const std::vector<LONG>& messageIds);

    // Tasks (qeldbtasks.cpp, qeldbtaskfiles.cpp). The row copier fills a new task of the row's kind; its
    // errors pass to the caller. The call-result read reports its errors and passes them on too.
    void UpdateTaskFromQry(CTask& task, CQrySurvey& rs, CQrySurveyExtendedProperty& rsExtended);
    bool GetTaskCallResults(CTask& task);
    void SaveTaskCallResults(CTask& task);
    // Writes all sixteen extended properties of the survey, defaults included; exceptions pass to the caller.
    void SaveSurveyExtendedProperties(CSurveyTask& survey);
    // True when at least one row was read; the survey's list is replaced.
    bool GetSurveySkillsMinimum(CSurveyTask& survey);
    // Gives new entries of the survey's maps the Ids their rows received.
    void SetSurveySkillsMinimum(CSurveyTask& survey);
    // Survey quotas (qeldbquota.cpp). GetSurveyQuota is false when the survey has no quota rows (the quota
    // is then untouched) or they cannot be read.
    bool GetSurveyQuota(LONG nSurveyId, CQuota& quota);
    bool SaveSurveyQuotaSettings(LONG nSurveyId, const CQuota& quota);
    bool GetSurveyQuotaSettings(LONG nSurveyId, CQuota& quota);
    bool SaveSurveyQuota_ProcessQuotaResponse(LONG nSurveyId, CQrySurveysQuota& rs, CQrySurveysQuotaAllocated& rsAllocated,
                                              LONG nOwnerToken, const CQuotaQuestion* pQuestion, const CQuotaResponse* pResponse);
    bool SaveSurveyQuotaAllocated(LONG nSurveyId, LONG nMode, CQrySurveysQuotaAllocated& rs, LONG nToken,
                                  const std::map<LONG, std::shared_ptr<CQuotaAllocation>>& allocations);


    // The error report of a load, and the logged error of a save, for the exception being handled (call
    // them inside a catch block): message 61363 with a database error's text, else 61218. A broken link
    // is closed, so that the next connection check opens it again.
    void ReportCaughtError(const CString& strOperation);
    void LogCaughtError(const CString& strOperation);
    // The same message as a text for the caller, neither shown nor logged.
    CString CaughtErrorText(const CString& strOperation);
    // A row that a load cannot read is reported through the error report and left out; the load goes on.
    void ReportRowLeftOut(const CString& strOperation, const char16_t* pszTable, LONG nId, const CString& strReason);
    // A link that is gone: the error of no single row or statement.
    static bool IsLostLink(const CDBException& e);
    // An error of a load as a whole (a lost link or database, a missing table, a busy database), which ends
    // it so that the caller repairs the database and loads again; only an error of one row's own data
    // leaves that row out.
    static bool IsLoadError(const CDBException& e);

    CDatabase& GetDatabase() { return m_database; }
    bool IsReadOnly() const { return m_bReadOnly; }
    bool GetShowErrors() const { return m_bShowErrors; }

    // One statement with "?" markers for the values, in the bracketed style; exceptions pass to the caller.
    void ExecuteBound(const CString& strSql, const std::vector<CDbValue>& values = {});
    // Deletes and writes child rows in one transaction: a failure keeps the old rows and is logged under
    // strOperation; false then.
    bool RewriteChildRows(const CString& strOperation, const std::function<void()>& fnWork);

private:
    // The row copier of agents: false when the row's own data cannot be read (reported); any other
    // database error is thrown.
    bool UpdateAgentFromQry(CAgent& agent, CQryAgent& rs, const CString& strOperation);
    // The row copiers of the groups, skills, SLAs and routes; database errors are thrown.
    void UpdateOutboundGroupFromQry(COutboundGroup& group, CQryOutboundGroup& rs);
    void UpdateInboundGroupFromQry(CInboundGroup& group, CQryInboundGroup& rs);
    void UpdateCapiGroupFromQry(CCapiGroup& group, CQryCapiGroup& rs);
    void UpdateCodingGroupFromQry(CCodingGroup& group, CQryCodingGroup& rs);
    void UpdateSkillFromQry(CSkill& skill, CQrySkill& rs);
    void UpdateSLAFromQry(CSLA& sla, CQrySLA& rs);
    void UpdateRouteFromQry(CRoute& route, CQryRoute& rs);
    // Fills a set from its row and its rules; a failure to read the rules is logged and the set keeps
    // the rules read so far.
    void UpdateTimezoneMatchingSetFromQry(CTimezoneMatchingSet& set, CQryTimezoneMatchingSet& rs);
    // Fills the connection strings of the required database connection configurations from the older
    // general settings; exceptions pass to the caller.
    void SeedConnectionStrings();
    // The lists' (12), the surveys' (10) or the statistics' (2) configuration, when it has no connection
    // string yet: lists.db, surveys.db or statistics.db beside an embedded configuration database; on a
    // server database the same database in the schema of their own (OwnSchemaOf); exceptions pass to the
    // caller.
    void SeedOwnDatabase(LONG nConfigurationId);
    // Reads one object's skill values from the table of its code; exceptions pass to the caller.
    void ReadObjectSkillsValues(LONG nObjectId, const char16_t* pszTable, CObjectSkillValue& values);
    // The row copier of reports, with the report's filters and formulas; exceptions pass to the caller.
    void UpdateReportFromQry(CReport& report, CQryReports& rs);
    // Makes presets of the older window profiles (only while there is no preset); a failing statement is
    // reported under strOperation and the conversion goes on.
    void ConvertProfilesToPresets(const CString& strOperation);

    // Jobs and speech jobs (qeldbjobs.cpp). The readers of a speech job's lists empty the list, append in
    // row order and pass exceptions to the caller: a job whose lists cannot be read is not registered.
    void ConvertSpeechJobsToJobs();
    void UpdateSpeechJobFromQry(CSpeechJob& job, CQrySpeechJob& rs);
    void GetSpeechJobKeyWordGroups(LONG nSpeechJobId, std::vector<LONG>& groupIds);
    bool SaveSpeechJobKeyWordGroups(LONG nSpeechJobId, const std::vector<LONG>& groupIds);
    void GetSpeechJobAnalyticsSettings(LONG nSpeechJobId, std::vector<CSpeechJobAnalyticsSetting>& settings);
    bool SaveSpeechJobAnalyticsSettings(LONG nSpeechJobId, const std::vector<CSpeechJobAnalyticsSetting>& settings);
    void GetJobLinksSpeechSettings(LONG nSpeechJobId, std::vector<LONG>& linkIds);
    // Speech-job workflows (qeldbspeechworkflows.cpp): readers as above; every save replaces what is stored.
    void GetSpeechJobWorkflow(LONG nSpeechJobId, std::vector<CSpeechJobWorkflow>& workflows);
    bool SaveSpeechJobWorkflow(LONG nSpeechJobId, const std::vector<CSpeechJobWorkflow>& workflows);
    void GetSpeechJobWorkflowNodes(LONG nWorkflowId, CWorkflowNodes& nodes);
    bool SaveSpeechJobWorkflowNodes(LONG nWorkflowId, const CWorkflowNodes& nodes);
    void GetSpeechJobWorkflowNodeLink(LONG nWorkflowId, LONG nNodeId, std::vector<CSpeechJobWorkflowNodeLink>& links);
    bool SaveSpeechJobWorkflowNodeLink(LONG nWorkflowId, LONG nNodeId, const std::vector<CSpeechJobWorkflowNodeLink>& links);
    void GetSpeechKeywordCriteria(LONG nWorkflowId, LONG nNodeId, std::vector<CSpeechKeywordCriteria>& criteria);
    bool SaveSpeechKeywordCriteria(LONG nWorkflowId, LONG nNodeId, const std::vector<CSpeechKeywordCriteria>& criteria);
    // Job links (qeldbjoblinks.cpp).
    void UpdateJobLinkFromQry(CJobLink& link, CQryJobLink& rs);
    void GetSpeechJobLinkSettings(CSpeechJobLink& link);
    bool SaveSpeechJobLinkSettings(CSpeechJobLink& link);
    bool SaveJobLinksSpeechSettings(LONG nSpeechJobId, const std::vector<LONG>& linkIds);
    void ConvertSpeechJobTypeIds543();
    // Job schedules (qeldbjobschedules.cpp): the one-time conversion of the older contact-list schedules.
    void ConvertListsSchedulesToJobSchedules();
    // Speech keyword groups (qeldbspeechkeywords.cpp).
    void GetSpeechKeywordGroupChildren(LONG nGroupId, std::vector<LONG>& groupIds);
    bool SaveSpeechKeywordGroupChildren(LONG nGroupId, const std::vector<LONG>& groupIds);
    void GetSpeechKeywordVariants(LONG nGroupId, std::vector<CSpeechKeywordVariant>& variants);
    bool SaveSpeechKeywordVariants(LONG nGroupId, const std::vector<CSpeechKeywordVariant>& variants);

    // ---- Contact lists (qeldblists.cpp, qeldblistparts.cpp) ----
    // The row copier of lists, with its upgrades of older rows; database errors pass to the caller.
    void UpdateContactListFromQry(CContactList& list, CQryList& rs);
    // False when the row or one of the list's child tables was not written (each failure is logged).
    bool DoSaveContactList(CContactList& list, bool bStampModification, bool bAllowIdZero);
    // False when no field row has a Type other than 0; the fields are replaced all the same.
    bool GetContactListFields(CContactListBase& list);
    bool SaveContactListFields(CContactListBase& list);
    // False without mail rows; database errors are reported and passed on.
    bool GetContactListMails(CContactListBase& list);
    // Rows of one mail and its attachments; exceptions pass to the caller.
    void SaveContactListMail(const CContactListMail& mail, LONG nListId, LONG nType, LONG nNumber);
    // Appends the attachment rows of one mail (reminder number 0: the invitation); exceptions pass on.
    void ReadMailAttachments(LONG nListId, LONG nReminderNumber, CContactListMail& mail);
    // The list's target task or project, when it exists and accepts the list.
    void RestoreListTarget(CContactList& list, LONG nSurveyId, LONG nProjectId);
    void ReadContactListEvents(CContactListBase& list);
    bool GetContactListDoNotContactLists(CContactListBase& list);
    bool SaveContactListDoNotContactLists(const CContactListBase& list);
    // Rights profiles (qeldbrestrictions.cpp). The writers rewrite their tables; the readers are true when
    // the profile had rows there. Exceptions pass to the caller.
    void UpdateRestrictionFromQry(CRestriction& restriction, CQryRestriction& rs);
    void SaveRestrictionViewPermissions(const CRestriction& restriction);
    void SaveRestrictionSupervisorObjects(const CRestriction& restriction);
    void SaveForbiddenDestinations(CRestriction& restriction);
    void SaveAllowedOutboundGroups(const CRestriction& restriction);
    bool ReadRestrictionViewPermissions(CRestriction& restriction);
    bool ReadRestrictionSupervisorObjects(CRestriction& restriction);
    // The older layouts: modules from single flag columns, rights in columns per object kind (converted
    // and written to the current tables).
    void ReadLegacyRestrictionModules(CRestriction& restriction);
    void ConvertLegacyRestrictionRights(CRestriction& restriction);

    // Fills a project from its row, its parameters and next routes; keeps its task only when compatible.
    // Database errors are thrown.
    void UpdateProjectFromQry(CProject& project, CQryProject& rs);
    // Entry points (qeldbentrypoints.cpp): the row copiers save an object whose requirements came from the
    // older text columns; database errors are thrown.
    void UpdateInboundNumberFromQry(CInboundNumber& number, CQryInboundNumber& rs);
    void UpdateEmailBoxFromQry(CEmailBox& box, CQryEmailBox& rs);
    void UpdateWebFromQry(CWeb& web, CQryWeb& rs);
    bool ReadSkillRequirements(LONG nObjectId, SHORT nCode, CObjectSkillSetting& settings, const CString& strMinimums,
                               const CString& strWeights);

    void ReportDbErrorV(UINT nId, CFormatArgs args);
    // The error report's sink: shown (show-errors set) or an error line.
    void ReportText(const CString& strText);

    CDatabase m_database;
    bool m_bReadOnly;
    bool m_bConnected = false;
    bool m_bShowErrors;
    int m_nLegacyRightsColumns = -1;  // whether [AgentRestrictions] has the per-kind rights: -1 not probed yet
    CCriticalSection m_csSurveyQuota;  // held by the survey quota save for its whole run
};

// The qualified name under which an operation reports: "CQelDbODBC::" and the name.
CString QelDbOperationName(const char16_t* pszOperation);
