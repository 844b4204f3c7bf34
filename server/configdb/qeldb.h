// IQelDb: the configuration-database interface, one operation per object kind and dependent list, in
// its fixed order (the order is part of the interface). Its one implementation is CQelDbODBC.
#pragma once

#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/format.h"
#include "platform/oledatetime.h"
#include "server/configdb/surveyquotadata.h"

class CSplashWindow;
class CAgent;
class CAgentSetting;
class CAlarmOptionBase;
class CAuthenticationToken;
class CBlackList;
class CCallResultTemplate;
class CCapiGroup;
class CCapiMembership;
class CCodingGroup;
class CCodingMembership;
class CContactList;
class CDatabaseConnectionConfiguration;
class CEmailBox;
class CGeneralSetting;
class CInboundGroup;
class CInboundMembership;
class CInboundNumber;
class CJob;
class CJobLink;
class CJobSchedule;
class CMemFile;
class CMessage;
class CModule;
class COutboundGroup;
class CPause;
class CPredefinedMessage;
class CProject;
class CQuota;
class CReport;
class CRestriction;
class CRoute;
class CSkill;
class CSLA;
class CSpeechKeywordGroup;
class CTask;
class CTimezoneMatchingSet;
class CWeb;
class CWebConnection;
class CWebServer;
class CWorkspace;

// A notification that another program left in the configuration database for the server.
struct CExternalNotification {
    CString m_strMessage;
    CString m_strSource;
    LONG m_nType = 0;
    COleDateTime m_odtTime;
};

class IQelDb {
public:
    virtual ~IQelDb();

    virtual bool Connect(CString* pstrError = nullptr) = 0;
    virtual bool Disconnect() = 0;
    virtual bool GetOutboundGroupList() = 0;
    virtual bool SaveOutboundGroup(COutboundGroup& group, bool bAllowIdZero = false) = 0;
    virtual bool GetAgentList() = 0;
    virtual bool SaveAgent(CAgent& agent, bool bAllowIdZero = false) = 0;
    virtual bool GetInboundGroupList() = 0;
    virtual bool SaveInboundGroup(CInboundGroup& group, bool bAllowIdZero = false) = 0;
    // Adds, rewrites or (when it is marked deleted) deletes the row of one membership of the group.
    virtual bool SaveInboundGroupMembership(CInboundMembership& membership, const CInboundGroup& group) = 0;
    // Replaces the group's membership rows by its memberships that are not deleted; each gets a new Id.
    virtual bool SaveInboundGroupMembership(CInboundGroup& group) = 0;
    virtual bool GetTaskList() = 0;
    virtual bool SaveTask(CTask& task, bool bAllowIdZero = false) = 0;
    // The task's stored file into the memory file; false (the file untouched) when the row has none.
    virtual bool GetTaskFile(LONG nTaskId, CMemFile& file) = 0;
    virtual bool SaveTaskFile(LONG nTaskId, CMemFile& file) = 0;
    // True when the read ran; with a row of a known kind, pTask is a new task filled from it.
    virtual bool GetTask(LONG nTaskId, std::shared_ptr<CTask>& pTask, CString* pstrError) = 0;
    virtual bool SaveSurveyQuota(LONG nSurveyId, const CQuota& quota) = 0;
    virtual bool SaveSurveyQuotaCategoryMapping(const CQuotaCategoryMappingSet& mappings) = 0;
    virtual bool SaveSurveyQuotaRunningCounts(const CQuotaRunningCountSet& counts) = 0;
    // Appends the tokens of every stored category of that length; the map is not emptied first.
    virtual bool GetSurveyQuotaCategoryMapping(LONG nSurveyId, int nCategoryLength, CQuotaCategoryMap& map) = 0;
    virtual void DeleteSurveyQuotaCategoryMapping(LONG nSurveyId) = 0;
    virtual bool GetInboundNumberList() = 0;
    virtual bool SaveInboundNumber(CInboundNumber& number, bool bAllowIdZero = false) = 0;
    virtual bool GetAllowedLocationList() = 0;
    virtual bool GetContactListList() = 0;
    virtual bool SaveContactList(CContactList& list, bool bAllowIdZero = false) = 0;
    virtual bool GetContactList(LONG nListId, std::shared_ptr<CContactList>& pList, CString* pstrError) = 0;
    virtual bool SaveStartTimeCallbacksSuspend(LONG nListId, const COleDateTime& dtStart) = 0;
    virtual bool GetSkillList() = 0;
    virtual bool SaveSkill(CSkill& skill, bool bAllowIdZero = false) = 0;
    virtual bool GetRouteList() = 0;
    virtual bool SaveRoute(CRoute& route, bool bAllowIdZero = false) = 0;
    virtual bool GetReportList() = 0;
    virtual bool GetReportFieldTypeList() = 0;
    virtual bool SaveReport(CReport& report, bool bAllowIdZero = false) = 0;
    virtual bool SaveReportFilters(CReport& report) = 0;
    virtual bool SaveReportFormulas(CReport& report) = 0;
    // Stores the file in the report's row: unchanged for a report file, packed as the zip entry "data" for
    // a report definition (Type 1).
    virtual bool UploadReport(const CReport& report, const CString& strPath) = 0;
    // Writes the stored file; true only when it was written from the stored data (and unpacked, type 1).
    virtual bool DownloadReport(LONG nReportId, const CString& strPath) = 0;
    virtual bool GetProjectList() = 0;
    virtual bool SaveProject(CProject& project, bool bAllowIdZero = false) = 0;
    virtual bool GetProject(LONG nProjectId, std::shared_ptr<CProject>& pProject, CString* pstrError) = 0;
    virtual bool GetTimezoneMatchingSetList() = 0;
    virtual bool SaveTimezoneMatchingSet(CTimezoneMatchingSet& set, bool bAllowIdZero = false) = 0;
    virtual bool GetRestrictionList() = 0;
    virtual bool SaveRestriction(CRestriction& restriction, bool bAllowIdZero = false) = 0;
    virtual bool GetEmailBoxList() = 0;
    virtual bool SaveEmailBox(CEmailBox& box, bool bAllowIdZero = false) = 0;
    virtual bool GetWebList() = 0;
    virtual bool SaveWeb(CWeb& web, bool bAllowIdZero = false) = 0;
    virtual bool GetPauseList() = 0;
    virtual bool SavePause(CPause& pause, bool bAllowIdZero = false) = 0;
    virtual bool GetModuleList() = 0;
    virtual bool SaveModule(CModule& module) = 0;
    virtual bool GetDatabaseConnectionConfigurationList() = 0;
    virtual bool SaveDatabaseConnectionConfiguration(CDatabaseConnectionConfiguration& configuration) = 0;
    virtual bool GetWorkspaceList() = 0;
    // Appends the agent's own windows to the workspace, which becomes the agent's (not a preset).
    virtual bool GetWorkspaceFromAgent(LONG nAgentId, CWorkspace& workspace) = 0;
    // A preset is saved with its open windows; an agent's own layout (nAgentId) with all of them.
    virtual bool SaveWorkspace(CWorkspace& workspace, LONG nAgentId) = 0;
    virtual bool DeleteWorkspace(LONG nPresetId) = 0;
    virtual bool GetCallResultsTemplateList() = 0;
    virtual bool SaveCallResultsTemplate(CCallResultTemplate& callResultTemplate, bool bAllowIdZero = false) = 0;
    // Fills the options row by row (pause alarms stored without the change hook).
    virtual bool GetAlarmGeneral(CAlarmOptionBase& options) = 0;
    virtual bool SaveAlarmGeneral(LONG nAlarmId, bool bOn, LONG nValue, const CString& strName) = 0;
    virtual bool GetGeneralSettingList() = 0;
    // A setting that is deleted or holds its default has no row.
    virtual bool SaveGeneralSetting(const CGeneralSetting& setting) = 0;
    virtual bool SaveGeneralSettingList() = 0;
    // Appends the settings of one agent and application; the list is not emptied first.
    virtual bool GetAgentSettingList(LONG nAgentId, std::vector<std::shared_ptr<CAgentSetting>>& settings, LONG nAppId) = 0;
    // The built-in user's settings (agent -3, application 0) into the agent-setting registry.
    virtual bool GetAgentSettingList() = 0;
    // A setting that is deleted or holds its default has no row.
    virtual bool SaveAgentSetting(LONG nAgentId, const CAgentSetting& setting, LONG nAppId) = 0;
    virtual bool SaveAgentSetting(LONG nAgentId, const CAgentSetting& setting) = 0;
    virtual bool SaveAgentSettingList(LONG nAgentId, const std::vector<std::shared_ptr<const CAgentSetting>>& settings,
                                      LONG nAppId) = 0;
    // The agent-setting registry as the built-in user's settings.
    virtual bool SaveAgentSettingList() = 0;
    virtual bool GetBlackListList() = 0;
    virtual bool SaveBlackList(CBlackList& entry, bool bAllowIdZero = false) = 0;
    virtual bool GetSLAList() = 0;
    virtual bool SaveSLA(CSLA& sla, bool bAllowIdZero = false) = 0;
    virtual bool GetPredefinedMessageList() = 0;
    virtual bool SavePredefinedMessage(CPredefinedMessage& message, bool bAllowIdZero = false) = 0;
    virtual bool GetCapiGroupList() = 0;
    virtual bool SaveCapiGroup(CCapiGroup& group, bool bAllowIdZero = false) = 0;
    // Adds, rewrites or (when it is marked deleted) deletes the row of one membership of the group.
    virtual bool SaveCapiGroupMembership(CCapiMembership& membership, const CCapiGroup& group) = 0;
    // Replaces the group's membership rows by its memberships that are not deleted; each gets a new Id.
    virtual bool SaveCapiGroupMembership(CCapiGroup& group) = 0;
    virtual bool GetWebServerList() = 0;
    // Writes the connection's row (when one is given) and the server's row (found by its address).
    virtual bool SaveWebServer(const std::shared_ptr<const CWebConnection>& pConnection, const CWebServer& server) = 0;
    // Stores a message for the recipients that were not connected.
    virtual bool SaveMessage(CMessage& message, const std::vector<LONG>& recipientIds) = 0;
    // The agent's stored messages, which are removed for the agent once read.
    virtual bool GetMessageListForAgent(LONG nAgentId, std::vector<std::shared_ptr<CMessage>>& messages) = 0;
    // Withdraws the sender's stored messages of these server message ids.
    virtual bool DeleteMessagesFromAgent(LONG nSenderId, const std::vector<LONG>& messageIds) = 0;
    virtual LONG GetMaxMessageId() = 0;
    virtual bool GetCodingGroupList() = 0;
    virtual bool SaveCodingGroup(CCodingGroup& group, bool bAllowIdZero = false) = 0;
    // Adds, rewrites or (when it is marked deleted) deletes the row of one membership of the group.
    virtual bool SaveCodingGroupMembership(CCodingMembership& membership, const CCodingGroup& group) = 0;
    // Replaces the group's membership rows by its memberships that are not deleted; each gets a new Id.
    virtual bool SaveCodingGroupMembership(CCodingGroup& group) = 0;
    virtual bool GetJobScheduleList() = 0;
    virtual bool SaveJobSchedule(CJobSchedule& schedule) = 0;
    virtual bool GetJobList() = 0;
    virtual bool SaveJob(CJob& job, bool bAllowIdZero = false) = 0;
    virtual bool GetSpeechKeywordGroupList() = 0;
    virtual bool SaveSpeechKeywordGroup(CSpeechKeywordGroup& group, bool bAllowIdZero = false) = 0;
    virtual bool GetJobLinkList() = 0;
    virtual bool SaveJobLink(CJobLink& link) = 0;
    virtual bool GetAuthenticationTokenList() = 0;
    virtual bool SaveAuthenticationToken(CAuthenticationToken& token) = 0;
    virtual bool SaveObjectGroup(LONG nObjectGroupId, const std::vector<LONG>& objectIds) = 0;
    virtual LONG GetMaxObjectGroupId() = 0;
    // False when there is none (or it could not be taken).
    virtual bool GetFirstExternalNotificationAndRemove(CExternalNotification& notification) = 0;
    // Runs one statement or a batch separated by ";"; a failure is logged under strOperation.
    virtual void ExecuteSQL(const CString& strSql, const CString& strOperation) = 0;
    virtual void SetShowErrors(bool bShowErrors) = 0;
    // Whether Connect succeeded since the last Disconnect (not whether the link still stands).
    virtual bool IsConnected() = 0;
    virtual bool UpdateSurveyWebConnectionStatus(LONG nWebConnectionId, LONG nSurveyId, const CString& strExternalName,
                                                 bool bOnline) = 0;

    // The storage's own check of a connected database (an embedded file's quick check): empty when it is
    // sound, else what was found.
    virtual CString CheckIntegrity() { return CString(); }
    // After a Connect that failed: whether waiting cannot mend it (the database is damaged, takes no
    // writes or is gone), so that a start ends instead of retrying.
    bool IsConnectFailureFinal() const { return m_bConnectFailureFinal; }
    // The text of that failure, without the password (empty when it was no database error).
    const CString& GetConnectFailure() const { return m_strConnectFailure; }

    void SetSplashWindow(CSplashWindow* pSplashWindow) { m_pSplashWindow = pSplashWindow; }
    // The progress line: replaces the splash window's last line; nothing without a splash window.
    template <class... Args>
    void ShowProgress(LPCTSTR pszFormat, const Args&... args)
    {
        if (m_pSplashWindow) ShowProgressV(pszFormat, MakeFormatArgs(args...));
    }

protected:
    void ShowProgressV(LPCTSTR pszFormat, CFormatArgs args);

    CSplashWindow* m_pSplashWindow = nullptr;
    bool m_bConnectFailureFinal = false;
    CString m_strConnectFailure;
};
