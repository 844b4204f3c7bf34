#include "server/configdb/qeldbodbc.h"

#include "db/connectstring.h"
#include "db/dialect.h"
#include "infra/log/applog.h"
#include "server/app/qelmessages.h"
#include "server/app/splashwindow.h"
#include "server/configdb/configdbtarget.h"

namespace {

// A driver may echo parts of the connection string in its error texts; the password never goes further.
CString WithoutPassword(CString strText, const CString& strConnect)
{
    for (const char16_t* pszKey : {u"PWD", u"Password"}) {
        const CString strPassword = GetConnectStringValue(strConnect, CString(pszKey));
        // A very short password would match ordinary words; the masked form of the string is what we
        // pass around anyway, so only a real echo is worth cutting out.
        if (strPassword.GetLength() >= 4) strText.Replace(strPassword, CString(u"***"));
    }
    return strText;
}

// A link that is gone: the connection classes of SQLSTATE, and the errors with which the PostgreSQL server
// ends a session, which its driver passes on as a general error (HY000) with the severity "FATAL".
bool IsLostLink(const CDBException& e)
{
    return e.GetClass() == DbErrorClass::Connection || e.m_strError.Find(u"FATAL:") == 0;
}

}  // namespace

IQelDb::~IQelDb() = default;

void IQelDb::ShowProgressV(LPCTSTR pszFormat, CFormatArgs args)
{
    if (!m_pSplashWindow) return;
    CString strText;
    strText.FormatV(pszFormat, args);
    m_pSplashWindow->AddText(strText, true);
}

CString QelDbOperationName(const char16_t* pszOperation) { return CString(u"CQelDbODBC::") + pszOperation; }

CQelDbODBC::CQelDbODBC(bool bReadOnly, bool bShowErrors, bool bConnectNow)
    : m_bReadOnly(bReadOnly), m_bShowErrors(bShowErrors)
{
    if (bConnectNow) Connect(nullptr);
}

CQelDbODBC::~CQelDbODBC() = default;

bool CQelDbODBC::Connect(CString* pstrError)
{
    const CConfigDbTarget target = GetConfigDbTarget();
    try {
        DWORD dwOptions = CDatabase::noOdbcDialog;
        if (m_bReadOnly) dwOptions |= CDatabase::openReadOnly;
        m_database.SetSchema(target.m_strSchema);
        m_database.OpenEx(target.m_strConnect, dwOptions);
        m_bConnected = true;
        // Both dialects exchange dates in one fixed form, so no date-format statement follows the open.
        m_database.SetQueryTimeout(GetConfigDbQueryTimeout());
        return true;
    } catch (const CDBException& e) {
        CString strText;
        strText.Format(u"%s\nRetCode: %hd\nStateNativeOrigin: %s", e.m_strError, e.m_nRetCode, e.m_strStateNativeOrigin);
        strText = WithoutPassword(strText, target.m_strConnect);
        if (pstrError)
            *pstrError = strText;
        else
            ReportDbError(IDS_DATABASE_ERROR_IN, strText, QelDbOperationName(u"Connect"));
    } catch (...) {
        if (!pstrError) ReportDbError(IDS_CANNOT_OPEN_DATABASE);
    }
    return false;
}

bool CQelDbODBC::Disconnect()
{
    m_database.Close();
    m_bConnected = false;
    return true;
}

bool CQelDbODBC::CheckConnection()
{
    if (m_bConnected && m_database.IsOpen()) return true;
    return Connect(nullptr);
}

void CQelDbODBC::ExecuteSQL(const CString& strSql, const CString& strOperation)
{
    try {
        // Statements are written in the bracketed style; the dialect turns [names] into its quoted form.
        m_database.ExecuteSQL(m_database.GetConnection().GetDialect().TranslateFragment(strSql));
    } catch (const CDBException& e) {
        LogDbException(e, strOperation);
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, strOperation);
    }
}

void CQelDbODBC::InsertDefaultRecordRow(const CString& strTable, const CString& strIdColumn, const CString& strOperation)
{
    try {
        // Both dialects take an explicit value for an identity column, so no identity switch is needed.
        const CDbDialect& dialect = m_database.GetConnection().GetDialect();
        m_database.ExecuteSQL(CString(u"INSERT INTO ") + dialect.QuoteIdentifier(strTable) + u" (" +
                              dialect.QuoteIdentifier(strIdColumn) + u", " + dialect.QuoteIdentifier(CString(u"Deleted")) +
                              u") VALUES (0, 1)");
    } catch (const CDBException& e) {
        LogDbException(e, strOperation);
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, strOperation);
    }
}

void CQelDbODBC::LogDbException(const CDBException& e, const CString& strOperation)
{
    LogErrorId(IDS_DATABASE_ERROR_IN, WithoutPassword(e.m_strError, GetConfigDbTarget().m_strConnect), strOperation);
    // A handle whose server went away still counts as open; closing it lets the connection check of the
    // next operation connect again instead of failing until the owner disconnects.
    if (IsLostLink(e)) m_database.Close();
}

void CQelDbODBC::ReportDbErrorV(UINT nId, CFormatArgs args)
{
    const CString strText = FormatMessageIdV(nId, args);
    CAppLog* pLog = GetAppLog();
    if (!pLog) return;
    if (m_bShowErrors)
        pLog->ReportErrorText(strText);
    else
        pLog->LogError(u"%s", strText);
}

void CQelDbODBC::NotAvailable(const char16_t* pszOperation)
{
    if (CAppLog* pLog = GetAppLog()) pLog->LogError(u"%s: not available", QelDbOperationName(pszOperation));
}

// Operations of the object kinds that are not built yet.

bool CQelDbODBC::GetOutboundGroupList()
{
    NotAvailable(u"GetOutboundGroupList");
    return false;
}

bool CQelDbODBC::SaveOutboundGroup(COutboundGroup& /*group*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveOutboundGroup");
    return false;
}

bool CQelDbODBC::GetAgentList()
{
    NotAvailable(u"GetAgentList");
    return false;
}

bool CQelDbODBC::SaveAgent(CAgent& /*agent*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveAgent");
    return false;
}

bool CQelDbODBC::GetInboundGroupList()
{
    NotAvailable(u"GetInboundGroupList");
    return false;
}

bool CQelDbODBC::SaveInboundGroup(CInboundGroup& /*group*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveInboundGroup");
    return false;
}

bool CQelDbODBC::SaveInboundGroupMembership(LONG /*nGroupId*/, LONG /*nAgentId*/, bool /*bActive*/)
{
    NotAvailable(u"SaveInboundGroupMembership");
    return false;
}

bool CQelDbODBC::SaveInboundGroupMembership(CInboundGroup& /*group*/)
{
    NotAvailable(u"SaveInboundGroupMembership");
    return false;
}

bool CQelDbODBC::GetTaskList()
{
    NotAvailable(u"GetTaskList");
    return false;
}

bool CQelDbODBC::SaveTask(CTask& /*task*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveTask");
    return false;
}

bool CQelDbODBC::GetTaskFile(LONG /*nTaskId*/, const CString& /*strPath*/)
{
    NotAvailable(u"GetTaskFile");
    return false;
}

bool CQelDbODBC::SaveTaskFile(LONG /*nTaskId*/, const CString& /*strPath*/)
{
    NotAvailable(u"SaveTaskFile");
    return false;
}

bool CQelDbODBC::GetTask(LONG /*nTaskId*/, std::shared_ptr<CTask>& /*pTask*/, CString* /*pstrError*/)
{
    NotAvailable(u"GetTask");
    return false;
}

bool CQelDbODBC::SaveSurveyQuota(CTask& /*task*/)
{
    NotAvailable(u"SaveSurveyQuota");
    return false;
}

bool CQelDbODBC::SaveSurveyQuotaCategoryMapping(const CSurveyQuotaData& /*data*/)
{
    NotAvailable(u"SaveSurveyQuotaCategoryMapping");
    return false;
}

bool CQelDbODBC::SaveSurveyQuotaRunningCounts(const CSurveyQuotaData& /*data*/)
{
    NotAvailable(u"SaveSurveyQuotaRunningCounts");
    return false;
}

bool CQelDbODBC::GetSurveyQuotaCategoryMapping(LONG /*nTaskId*/, CSurveyQuotaData& /*data*/)
{
    NotAvailable(u"GetSurveyQuotaCategoryMapping");
    return false;
}

bool CQelDbODBC::DeleteSurveyQuotaCategoryMapping(LONG /*nTaskId*/)
{
    NotAvailable(u"DeleteSurveyQuotaCategoryMapping");
    return false;
}

bool CQelDbODBC::GetInboundNumberList()
{
    NotAvailable(u"GetInboundNumberList");
    return false;
}

bool CQelDbODBC::SaveInboundNumber(CInboundNumber& /*number*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveInboundNumber");
    return false;
}

bool CQelDbODBC::GetAllowedLocationList()
{
    NotAvailable(u"GetAllowedLocationList");
    return false;
}

bool CQelDbODBC::GetContactListList()
{
    NotAvailable(u"GetContactListList");
    return false;
}

bool CQelDbODBC::SaveContactList(CContactList& /*list*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveContactList");
    return false;
}

bool CQelDbODBC::GetContactList(LONG /*nListId*/, std::shared_ptr<CContactList>& /*pList*/, CString* /*pstrError*/)
{
    NotAvailable(u"GetContactList");
    return false;
}

bool CQelDbODBC::SaveStartTimeCallbacksSuspend(LONG /*nListId*/, const COleDateTime& /*dtStart*/)
{
    NotAvailable(u"SaveStartTimeCallbacksSuspend");
    return false;
}

bool CQelDbODBC::GetSkillList()
{
    NotAvailable(u"GetSkillList");
    return false;
}

bool CQelDbODBC::SaveSkill(CSkill& /*skill*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveSkill");
    return false;
}

bool CQelDbODBC::GetRouteList()
{
    NotAvailable(u"GetRouteList");
    return false;
}

bool CQelDbODBC::SaveRoute(CRoute& /*route*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveRoute");
    return false;
}

bool CQelDbODBC::GetReportList()
{
    NotAvailable(u"GetReportList");
    return false;
}

bool CQelDbODBC::GetReportFieldTypeList()
{
    NotAvailable(u"GetReportFieldTypeList");
    return false;
}

bool CQelDbODBC::SaveReport(CReport& /*report*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveReport");
    return false;
}

bool CQelDbODBC::SaveReportFilters(CReport& /*report*/)
{
    NotAvailable(u"SaveReportFilters");
    return false;
}

bool CQelDbODBC::SaveReportFormulas(CReport& /*report*/)
{
    NotAvailable(u"SaveReportFormulas");
    return false;
}

bool CQelDbODBC::UploadReport(LONG /*nReportId*/, const CString& /*strPath*/)
{
    NotAvailable(u"UploadReport");
    return false;
}

bool CQelDbODBC::DownloadReport(LONG /*nReportId*/, const CString& /*strPath*/)
{
    NotAvailable(u"DownloadReport");
    return false;
}

bool CQelDbODBC::GetProjectList()
{
    NotAvailable(u"GetProjectList");
    return false;
}

bool CQelDbODBC::SaveProject(CProject& /*project*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveProject");
    return false;
}

bool CQelDbODBC::GetProject(LONG /*nProjectId*/, std::shared_ptr<CProject>& /*pProject*/, CString* /*pstrError*/)
{
    NotAvailable(u"GetProject");
    return false;
}

bool CQelDbODBC::GetTimezoneMatchingSetList()
{
    NotAvailable(u"GetTimezoneMatchingSetList");
    return false;
}

bool CQelDbODBC::SaveTimezoneMatchingSet(CTimezoneMatchingSet& /*set*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveTimezoneMatchingSet");
    return false;
}

bool CQelDbODBC::GetRestrictionList()
{
    NotAvailable(u"GetRestrictionList");
    return false;
}

bool CQelDbODBC::SaveRestriction(CRestriction& /*restriction*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveRestriction");
    return false;
}

bool CQelDbODBC::GetEmailBoxList()
{
    NotAvailable(u"GetEmailBoxList");
    return false;
}

bool CQelDbODBC::SaveEmailBox(CEmailBox& /*box*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveEmailBox");
    return false;
}

bool CQelDbODBC::GetWebList()
{
    NotAvailable(u"GetWebList");
    return false;
}

bool CQelDbODBC::SaveWeb(CWeb& /*web*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveWeb");
    return false;
}

bool CQelDbODBC::GetPauseList()
{
    NotAvailable(u"GetPauseList");
    return false;
}

bool CQelDbODBC::SavePause(CPause& /*pause*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SavePause");
    return false;
}

bool CQelDbODBC::GetModuleList()
{
    NotAvailable(u"GetModuleList");
    return false;
}

bool CQelDbODBC::SaveModule(CModule& /*module*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveModule");
    return false;
}

bool CQelDbODBC::GetDatabaseConnectionConfigurationList()
{
    NotAvailable(u"GetDatabaseConnectionConfigurationList");
    return false;
}

bool CQelDbODBC::SaveDatabaseConnectionConfiguration(CDatabaseConnectionConfiguration& /*configuration*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveDatabaseConnectionConfiguration");
    return false;
}

bool CQelDbODBC::GetWorkspaceList()
{
    NotAvailable(u"GetWorkspaceList");
    return false;
}

bool CQelDbODBC::GetWorkspaceFromAgent(LONG /*nAgentId*/, CWorkspace& /*workspace*/)
{
    NotAvailable(u"GetWorkspaceFromAgent");
    return false;
}

bool CQelDbODBC::SaveWorkspace(CWorkspace& /*workspace*/)
{
    NotAvailable(u"SaveWorkspace");
    return false;
}

bool CQelDbODBC::DeleteWorkspace(LONG /*nPresetId*/)
{
    NotAvailable(u"DeleteWorkspace");
    return false;
}

bool CQelDbODBC::GetCallResultsTemplateList()
{
    NotAvailable(u"GetCallResultsTemplateList");
    return false;
}

bool CQelDbODBC::SaveCallResultsTemplate(CCallResultTemplate& /*callResultTemplate*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveCallResultsTemplate");
    return false;
}

bool CQelDbODBC::GetAlarmGeneral()
{
    NotAvailable(u"GetAlarmGeneral");
    return false;
}

bool CQelDbODBC::SaveAlarmGeneral(CAlarmGeneral& /*alarms*/)
{
    NotAvailable(u"SaveAlarmGeneral");
    return false;
}

bool CQelDbODBC::GetGeneralSettingList()
{
    NotAvailable(u"GetGeneralSettingList");
    return false;
}

bool CQelDbODBC::SaveGeneralSetting(CGeneralSetting& /*setting*/)
{
    NotAvailable(u"SaveGeneralSetting");
    return false;
}

bool CQelDbODBC::SaveGeneralSettingList()
{
    NotAvailable(u"SaveGeneralSettingList");
    return false;
}

bool CQelDbODBC::GetAgentSettingList(LONG /*nAgentId*/, LONG /*nAppId*/, std::vector<std::shared_ptr<CAgentSetting>>& /*settings*/)
{
    NotAvailable(u"GetAgentSettingList");
    return false;
}

bool CQelDbODBC::GetAgentSettingList()
{
    NotAvailable(u"GetAgentSettingList");
    return false;
}

bool CQelDbODBC::SaveAgentSetting(LONG /*nAgentId*/, CAgentSetting& /*setting*/, LONG /*nAppId*/)
{
    NotAvailable(u"SaveAgentSetting");
    return false;
}

bool CQelDbODBC::SaveAgentSetting(LONG /*nAgentId*/, CAgentSetting& /*setting*/)
{
    NotAvailable(u"SaveAgentSetting");
    return false;
}

bool CQelDbODBC::SaveAgentSettingList(LONG /*nAgentId*/, std::vector<std::shared_ptr<CAgentSetting>>& /*settings*/, LONG /*nAppId*/)
{
    NotAvailable(u"SaveAgentSettingList");
    return false;
}

bool CQelDbODBC::SaveAgentSettingList()
{
    NotAvailable(u"SaveAgentSettingList");
    return false;
}

bool CQelDbODBC::GetBlackListList()
{
    NotAvailable(u"GetBlackListList");
    return false;
}

bool CQelDbODBC::SaveBlackList(CBlackList& /*entry*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveBlackList");
    return false;
}

bool CQelDbODBC::GetSLAList()
{
    NotAvailable(u"GetSLAList");
    return false;
}

bool CQelDbODBC::SaveSLA(CSLA& /*sla*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveSLA");
    return false;
}

bool CQelDbODBC::GetPredefinedMessageList()
{
    NotAvailable(u"GetPredefinedMessageList");
    return false;
}

bool CQelDbODBC::SavePredefinedMessage(CPredefinedMessage& /*message*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SavePredefinedMessage");
    return false;
}

bool CQelDbODBC::GetCapiGroupList()
{
    NotAvailable(u"GetCapiGroupList");
    return false;
}

bool CQelDbODBC::SaveCapiGroup(CCapiGroup& /*group*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveCapiGroup");
    return false;
}

bool CQelDbODBC::SaveCapiGroupMembership(LONG /*nGroupId*/, LONG /*nAgentId*/, bool /*bActive*/)
{
    NotAvailable(u"SaveCapiGroupMembership");
    return false;
}

bool CQelDbODBC::SaveCapiGroupMembership(CCapiGroup& /*group*/)
{
    NotAvailable(u"SaveCapiGroupMembership");
    return false;
}

bool CQelDbODBC::GetWebServerList()
{
    NotAvailable(u"GetWebServerList");
    return false;
}

bool CQelDbODBC::SaveWebServer(CWebServer& /*server*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveWebServer");
    return false;
}

bool CQelDbODBC::SaveMessage(CMessage& /*message*/)
{
    NotAvailable(u"SaveMessage");
    return false;
}

bool CQelDbODBC::GetMessageListForAgent(LONG /*nAgentId*/, std::vector<std::shared_ptr<CMessage>>& /*messages*/)
{
    NotAvailable(u"GetMessageListForAgent");
    return false;
}

bool CQelDbODBC::DeleteMessagesFromAgent(LONG /*nSenderId*/, const std::vector<LONG>& /*messageIds*/)
{
    NotAvailable(u"DeleteMessagesFromAgent");
    return false;
}

LONG CQelDbODBC::GetMaxMessageId()
{
    NotAvailable(u"GetMaxMessageId");
    return -1;
}

bool CQelDbODBC::GetCodingGroupList()
{
    NotAvailable(u"GetCodingGroupList");
    return false;
}

bool CQelDbODBC::SaveCodingGroup(CCodingGroup& /*group*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveCodingGroup");
    return false;
}

bool CQelDbODBC::SaveCodingGroupMembership(LONG /*nGroupId*/, LONG /*nAgentId*/, bool /*bActive*/)
{
    NotAvailable(u"SaveCodingGroupMembership");
    return false;
}

bool CQelDbODBC::SaveCodingGroupMembership(CCodingGroup& /*group*/)
{
    NotAvailable(u"SaveCodingGroupMembership");
    return false;
}

bool CQelDbODBC::GetJobScheduleList()
{
    NotAvailable(u"GetJobScheduleList");
    return false;
}

bool CQelDbODBC::SaveJobSchedule(CJobSchedule& /*schedule*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveJobSchedule");
    return false;
}

bool CQelDbODBC::GetJobList()
{
    NotAvailable(u"GetJobList");
    return false;
}

bool CQelDbODBC::SaveJob(CJob& /*job*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveJob");
    return false;
}

bool CQelDbODBC::GetSpeechKeywordGroupList()
{
    NotAvailable(u"GetSpeechKeywordGroupList");
    return false;
}

bool CQelDbODBC::SaveSpeechKeywordGroup(CSpeechKeywordGroup& /*group*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveSpeechKeywordGroup");
    return false;
}

bool CQelDbODBC::GetJobLinkList()
{
    NotAvailable(u"GetJobLinkList");
    return false;
}

bool CQelDbODBC::SaveJobLink(CJobLink& /*link*/, bool /*bAllowIdZero*/)
{
    NotAvailable(u"SaveJobLink");
    return false;
}

bool CQelDbODBC::GetAuthenticationTokenList()
{
    NotAvailable(u"GetAuthenticationTokenList");
    return false;
}

bool CQelDbODBC::SaveAuthenticationToken(CAuthenticationToken& /*token*/)
{
    NotAvailable(u"SaveAuthenticationToken");
    return false;
}

bool CQelDbODBC::SaveObjectGroup(LONG /*nObjectGroupId*/, const std::vector<LONG>& /*objectIds*/)
{
    NotAvailable(u"SaveObjectGroup");
    return false;
}

LONG CQelDbODBC::GetMaxObjectGroupId()
{
    NotAvailable(u"GetMaxObjectGroupId");
    return -1;
}

bool CQelDbODBC::GetFirstExternalNotificationAndRemove(CString& /*strSource*/, LONG& /*nType*/, CString& /*strMessage*/, COleDateTime& /*dtTime*/)
{
    NotAvailable(u"GetFirstExternalNotificationAndRemove");
    return false;
}

bool CQelDbODBC::UpdateSurveyWebConnectionStatus(LONG /*nWebConnectionId*/, LONG /*nSurveyId*/, const CString& /*strExternalName*/, bool /*bOnline*/)
{
    NotAvailable(u"UpdateSurveyWebConnectionStatus");
    return false;
}
