// The start-up of the application thread (CQelApp::InitInstance): the process, the logs, the
// configuration database, the loading passes and the services that exist in this build.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "db/connectstring.h"
#include "infra/ini/inifilebase.h"
#include "infra/log/logfile.h"
#include "infra/threads/monitoringapi.h"
#include "infra/threads/threadname.h"
#include "infra/threads/winthreadex.h"
#include "model/agents/location.h"
#include "model/jobs/jobschedule.h"
#include "model/reports/workspace.h"
#include "model/settings/agentsetting.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "server/callflow/callflow.h"
#include "server/callflow/livecallstats.h"
#include "server/configdb/qeldbthread.h"
#include "server/alarms/alarmoption.h"
#include "server/agents/agentmessagedelivery.h"
#include "server/agents/agentrequesterconnections.h"
#include "server/agents/agentsupervisorsessions.h"
#include "server/agents/registryagentruntime.h"
#include "server/agents/serveragent.h"
#include "server/groups/inboundqueueconsoles.h"
#include "server/groups/outboundgroupserver.h"
#include "server/surveys/surveytaskstate.h"
#include "server/surveys/taskservices.h"
#include "server/alarms/alarmthread.h"
#include "server/app/beaconthread.h"
#include "server/app/configloader.h"
#include "server/app/datafolder.h"
#include "server/app/daemonthread.h"
#include "server/base/inifile.h"
#include "server/app/listensocketthread.h"
#include "server/app/objectidsources.h"
#include "server/app/qelalarmcentre.h"
#include "server/app/qelapp.h"
#include "server/app/qelservice.h"
#include "server/app/registrystartupsettings.h"
#include "server/app/slathread.h"
#include "server/app/startup.h"
#include "server/app/statalarmwriter.h"
#include "server/configdb/configdbtarget.h"
#include "server/configdb/createandcheck.h"
#include "server/configdb/qeldbodbc.h"
#include "server/lists/listevents.h"
#include "server/lists/listglobalthread.h"
#include "server/lists/listruntimelink.h"
#include "server/lists/listthreads.h"
#include "server/sockets/capisocket.h"
#include "server/stats/statdb.h"
#include "server/stats/statdbthread.h"
#include "server/stats/statmessages.h"
#include "tevcmn/timetools.h"

namespace {

// The built-in user's boolean setting 1: the administration window's profile values were taken over.
constexpr int USER_SETTING_PROFILE_IMPORTED = 1;
constexpr int CONNECT_RETRY_MS = 500;
constexpr ULONGLONG CONNECT_LOG_INTERVAL_MS = 60000;

CString AccountName()
{
    if (const passwd* pw = getpwuid(geteuid())) return CString::FromUtf8(pw->pw_name);
    return CString::FromUtf8(std::to_string(geteuid()));
}

CString HostName()
{
    char szHost[256] = {};
    if (gethostname(szHost, sizeof(szHost) - 1) != 0) return CString();
    return CString::FromUtf8(szHost);
}

}  // namespace

// The application's part of the loading passes.
class CQelLoaderHost : public CConfigurationLoader::IHost {
public:
    explicit CQelLoaderHost(CQelApp& app) : m_app(app) {}
    bool IsStopRequested() override { return m_app.IsStopRequested(); }
    bool RunCreateAndCheckScript() override { return m_app.RunCreateAndCheckScript(); }
    bool PrepareLoadingPass(IQelDb& db) override { return m_app.PrepareLoadingPass(db); }
    void LoadBuiltInUserSettings(IQelDb& db) override { m_app.LoadBuiltInUserSettings(db); }
    bool LoadAlarmGeneral(IQelDb& db) override
    {
        delete m_app.m_pAlarmOption;  // an earlier pass's
        m_app.m_pAlarmOption = new CAlarmOption(*m_app.m_pAlarmCentre);
        if (!db.GetAlarmGeneral(*m_app.m_pAlarmOption)) return false;
        m_app.m_pAlarmOption->Lock();
        return true;
    }
    bool LoadOwnWorkspace(IQelDb& db) override
    {
        CWorkspace workspace;
        if (!db.GetWorkspaceFromAgent(CConfigurationLoader::BUILT_IN_USER_ID, workspace)) return false;
        // The built-in user's own layout when it has a window, else the preset the profile names.
        m_app.m_nStartupWorkspaceId = -1;
        if (workspace.GetWindowCount() > 0) {
            m_app.m_nStartupWorkspaceId = workspace.GetId();
        } else if (auto pPreset = CWorkspace::GetObject(CIniFile::GetInt(CIniFile::ProfileId))) {
            m_app.m_nStartupWorkspaceId = pPreset->GetId();
        }
        return true;
    }
    void OnStep(const CConfigurationLoader::CStep& /*step*/) override
    {
        // The splash window moves on here; there is none without the administration window.
    }

private:
    CQelApp& m_app;
};

std::shared_ptr<IQelDb> CQelApp::CreateConfigDb(bool bShowErrors, bool bConnectNow)
{
    return std::make_shared<CQelDbODBC>(false, bShowErrors, bConnectNow);
}

CWinThreadEx* CQelApp::CreateDbThread()
{
    auto* pThread = new CQelDbThread;
    pThread->SetAgentMessageDelivery(MakeAgentMessageDelivery());
    return pThread;
}

CWinThreadEx* CQelApp::CreateStatDbThread()
{
    return new CStatDBThread;
}

void CQelApp::StartStatistics()
{
    LogDebug(2, u"%s", CString(u"Startup: Starting statistics thread ..."));
    m_pStatDb = std::make_unique<CStatDb>();
    m_pStatDbThread = CreateStatDbThread();
    if (!m_pStatDbThread) return;
    m_pStatDbThread->Start(true);
    m_pAlarmWriter = std::make_unique<CStatAlarmWriter>(
        [this](UINT nMsg, WPARAM wParam, LPARAM lParam) { return SendToStatDbThread(nMsg, wParam, lParam); },
        [this](UINT nMsg, WPARAM wParam, LPARAM lParam) { return PostToStatDbThread(nMsg, wParam, lParam); });
    CAlarm::SetStatisticsWriter(m_pAlarmWriter.get());
}

void CQelApp::PostJobScheduleIds()
{
    auto pIds = std::make_unique<std::vector<LONG>>();
    CJobSchedule::Loop schedules(false);
    while (schedules.HasNext())
        if (const std::shared_ptr<const CJobSchedule> pSchedule = schedules.GetNext()) pIds->push_back(pSchedule->GetId());
    if (PostToStatDbThread(WM_STAT_LOAD_JOB_SCHEDULE_STATES, reinterpret_cast<WPARAM>(pIds.get()), 0)) pIds.release();
}

void CQelApp::InitNextMessageId()
{
    LogDebug(2, u"%s", CString(u"Startup: Retrieving message list for QEL ..."));
    LONG nMax = m_pStatDb ? m_pStatDb->GetMaxMessageId() : 0;
    if (std::shared_ptr<IQelDb> pDb = CreateConfigDb(false, true)) nMax = std::max(nMax, pDb->GetMaxMessageId());
    m_nNextMessageId = nMax + 1;
}

bool CQelApp::RunCreateAndCheckScript()
{
    if (!::RunCreateAndCheckScript(nullptr, InitialAccountPassword)) {
        LogError(u"Configuration database not ready: %s", MaskConnectStringPassword(GetConfigDbTarget().m_strConnect));
        return false;
    }
    LogInfo(u"Configuration database ready: %s", MaskConnectStringPassword(GetConfigDbTarget().m_strConnect));
    return true;
}

BOOL CQelApp::InitInstance()
{
    if (!PrepareProcess() || !PrepareConfigDbFile()) {
        m_bStartFailed = true;
        return FALSE;
    }
    // The configuration database, through a shared pointer for the whole start-up.
    // Connected at once only with a window, which tries once.
    std::shared_ptr<IQelDb> pDb = CreateConfigDb(true, !IsUnattendedServerMode());
    if (!ConnectConfigDb(*pDb)) {
        m_bStartFailed = !IsStopRequested();
        return FALSE;
    }
    pDb->SetSplashWindow(nullptr);
    // The first pass logs database errors only; later passes report them too.
    pDb->SetShowErrors(false);
    m_pDbThread = CreateDbThread();
    if (m_pDbThread) m_pDbThread->Start(true);

    if (!LoadConfiguration(*pDb) || !StartServices()) {
        // A stop during start-up is no failure of it.
        m_bStartFailed = !IsStopRequested();
        return FALSE;
    }
    LogInfo(u"%s", CString(u"QEL startup completed"));
    RecordCompletedStart();
    if (m_pService) m_pService->ReportStartupCompleted();
    return TRUE;
}

bool CQelApp::PrepareProcess()
{
    SetThreadName(GetCurrentThreadId(), u"Main thread");
    CQxSharedApp::InitInstance();
    // Before anything loads: code that knows a kind only by its code reaches the kind's registry.
    InstallObjectIdSources();
    SetRegistryKey(u"Vantrel");
    CString strFolderError;
    if (!MakeDataFolder(m_strDataFolder, strFolderError)) {
        ReportErrorText(CString(u"Cannot create the data folder '") + m_strDataFolder + u"': " + strFolderError);
        return false;
    }
    CIniFileBase::SetProfileFiles(CIniFileBase::GetDefaultUserProfileFile(),
                                  CIniFileBase::GetDefaultMachineProfileFile(m_strDataFolder));
    CString strError;
    if (!CIniFileBase::OpenRootKeys(nullptr, true, false, &strError)) {
        for (int nStart = 0;;) {
            const CString strLine = strError.Tokenize(u"\n", nStart);
            if (nStart < 0) break;
            ReportErrorText(strLine);
        }
        return false;
    }
    // The monitoring registry holds the main thread; its HTTP endpoint arrives with the external services.
    GetMonitoringApi().RegisterThread(u"Main thread");
    GetLatestInstalledSetup() = CIniFile::GetText(CIniFile::LatestInstalledSetup);
    GetVersionInfo().Read();
    SetBuildFlags(GetVersionInfo());
    if (!CheckSingleInstance()) return false;

    // The logs: the profile's paths, else the data folder (the program's own folder is no place to write
    // on this system). The settings replace them once loaded.
    CString strMain = CIniFile::GetText(CIniFile::LogFile);
    CString strDebug = CIniFile::GetText(CIniFile::DebugFile);
    const CString strFolder = m_strDataFolder + u"/";
    if (strMain.IsEmpty()) strMain = strFolder + u"QelLog.txt";
    if (strDebug.IsEmpty()) strDebug = strFolder + u"QelDebug.txt";
    OpenLogFiles(strMain, strDebug);
    m_nErrorAlarmInterval = CSettings::GetLogErrorAlarmInterval();
    if (!LoadInstallationSecrets()) return false;

    CString strPassword;
    if (m_startOptions.m_bConnectStringOnCommandLine && FindConnectStringPassword(m_strDatabaseConnectionString, strPassword))
        LogWarning(u"%s", CString(u"The connection string given with -database: holds a password, which every user of "
                                  u"this machine can read in the process list: put it in the machine profile "
                                  u"(Settings\\MainDatabase, readable by its owner only), or give -database:- and the "
                                  u"string on standard input"));
    if (m_strDatabaseConnectionString.IsEmpty())
        m_strDatabaseConnectionString = CIniFile::GetText(CIniFile::MainDatabase);
    // Nothing named: the embedded database in the data folder.
    const CString strConnect = m_strDatabaseConnectionString.IsEmpty() ? DefaultConfigDbConnectString(m_strDataFolder)
                                                                        : m_strDatabaseConnectionString;
    SetConfigDbTarget({strConnect, CString()});
    return true;
}

bool CQelApp::ConnectConfigDb(IQelDb& db)
{
    const CString strTarget = MaskConnectStringPassword(GetConfigDbTarget().m_strConnect);
    // The first line of a connection error: the database's own words.
    const auto reason = [](const CString& strError) {
        const int nEnd = strError.Find(u'\n');
        return nEnd < 0 ? strError : strError.Left(nEnd);
    };
    const auto reportFinal = [&](const CString& strError) {
        ReportStartFailure(u"The configuration database " + strTarget + u" cannot be used, and waiting will not mend it: " +
                           reason(strError));
    };
    // With a window: one attempt, made at construction, which reported its own failure; one that no wait
    // mends is said as such too.
    if (IsGuiMode() && !db.IsConnected()) {
        if (db.IsConnectFailureFinal()) reportFinal(db.GetConnectFailure());
        return false;
    }
    // Unattended: until it connects or the thread is told to quit; a database that no wait mends (damaged,
    // read-only, gone) ends the start at once.
    bool bFailedOnce = false;
    CString strPreviousError;
    ULONGLONG nLastLogged = 0;
    ULONG nAttempts = 0;
    while (!db.IsConnected()) {
        CString strError;
        if (db.Connect(&strError)) continue;
        ++nAttempts;
        if (db.IsConnectFailureFinal()) {
            reportFinal(strError);
            return false;
        }
        if (m_pService && (!bFailedOnce || strError != strPreviousError))
            m_pService->ReportEventError(u"Failed to connect to SQL Server - error: " + strError);
        // At once, at each new error and once a minute while it lasts: a start that waits says why.
        const ULONGLONG nNow = GetTickCount64();
        if (!bFailedOnce || strError != strPreviousError || nNow - nLastLogged >= CONNECT_LOG_INTERVAL_MS) {
            LogError(u"Failed to connect to the configuration database (attempt %lu, trying again every %d ms): %s",
                     nAttempts, CONNECT_RETRY_MS, strError);
            nLastLogged = nNow;
        }
        bFailedOnce = true;
        strPreviousError = strError;
        Sleep(CONNECT_RETRY_MS);
        MSG msg;
        if (IsStopRequested() || (PeekMessage(&msg, 0, 0, PM_NOREMOVE) && msg.message == WM_QUIT)) return false;
    }
    if (bFailedOnce && m_pService) m_pService->ReportEventInfo(u"Connecting to SQL Server succeeded!");
    // Made by this connection if at all: from here on a missing file is a lost database.
    CConfigDbTarget target = GetConfigDbTarget();
    if (target.m_bCreateFile) {
        target.m_bCreateFile = false;
        SetConfigDbTarget(target);
    }
    // Nothing is loaded from, or reported ready on, a damaged file.
    if (const CString strDamage = db.CheckIntegrity(); !strDamage.IsEmpty()) {
        ReportStartFailure(u"The configuration database " + strTarget + u" is damaged: " + strDamage +
                           u". Restore it from a backup");
        return false;
    }
    return true;
}

bool CQelApp::LoadConfiguration(IQelDb& db)
{
    // Agents that enter the registry get their run-time companions from here on.
    serveragent::InstallCompanionFactory();
    servergroups::InstallInboundQueueConsoles();
    // Outbound groups get their run-time state, with their thread, as they enter their registry.
    outboundgroup::InstallStateFactory();
    // Survey tasks get the server's survey state as they are locked.
    surveystate::InstallStateFactory();
    // The task layers reach agents, consoles and outbound groups through these.
    taskservices::Install();
    CTaskState::CreateResourceCache();
    // A worker's survey-data engines end with it.
    CWinThreadEx::SetReleaseThreadSurveyData(&CSurveyTaskState::DeleteThreadDBData);
    // Contact lists get their worker and request threads with their run-time state.
    listthreads::InstallThreadFactory();
    // Their events' statements run on the list-events execution thread.
    listevents::InstallEventExecutor();
    if (!m_pGroupRuntime.load()) SetGroupRuntime(outboundgroup::GetGroupRuntime());
    // Each call-statistics event reaches the live call record of its call.
    if (!m_pCallStatHandler.load()) SetCallStatHandler(&GetLiveCallStatHandler());
    // Consoles and requesting clients are reached through their agents' hubs.
    static CAgentSupervisorSessions s_consoles;
    if (!GetSupervisorSessions()) SetSupervisorSessions(&s_consoles);
    static CAgentRequesterConnections s_requesters;
    if (!m_pRequesterLinks->pAgentConnections) m_pRequesterLinks->pAgentConnections = &s_requesters;
    // Contacts read, changed and searched for by the number commands reach the lists' threads.
    if (!m_pRequesterLinks->pLists) m_pRequesterLinks->pLists = &CContactListRuntimeLink::Get();
    // The hand-over, the change notifications and the update frame reach agents through the registry.
    static CRegistryAgentRuntime s_agents;
    if (!m_pAgentRuntime) m_pAgentRuntime = &s_agents;
    // Dial results, status changes and unused contacts reach the application's call flow.
    if (!m_pCallFlow) m_pCallFlow = &callflow::GetApplicationCallFlow();
    InstallInterfaceServers();
    CQelLoaderHost host(*this);
    CConfigurationLoader loader(db, host, *this);
    const CConfigurationLoader::EResult result = loader.Run();
    // Without log files the error line went to standard error already.
    if (result == CConfigurationLoader::GaveUp && !loader.GetGiveUpText().IsEmpty() && HasLogFiles())
        EchoStartFailure(loader.GetGiveUpText());
    return result == CConfigurationLoader::Loaded;
}

bool CQelApp::PrepareLoadingPass(IQelDb& db)
{
    if (!CSettings::GetBool(GS_SETTINGS_IMPORTED_FROM_REGISTRY)) MigrateLegacyRegistrySettings();
    CGeneralSetting::SetLoaded();
    CSettings::CreateGeneralSettings();
    // The working directory (the data folder unless its setting names another) and the master key file.
    // A copied or moved data folder: its stored paths that lead into the original are this folder's.
    if (!AdoptDataFolderPaths(db)) return false;
    CRegistryStartupSettings settings(db);
    if (!EnsureWorkingDirectory(settings, m_strDataFolder, m_strWorkingDirectory)) return false;
    ApplyLogSettings();
    CSurveyTaskState::SetDBDataIdleTime(CSettings::GetDatabaseConnectionTimeout());
    // The monitoring endpoint's values follow the settings.
    if (CIniFile::GetInt(CIniFile::MonitoringApiPort) != CSettings::GetMonitoringApiPort() ||
        CIniFile::GetBool(CIniFile::MonitoringApiLocalOnly) != CSettings::IsMonitoringApiLocalOnly()) {
        CIniFile::SetInt(CIniFile::MonitoringApiPort, CSettings::GetMonitoringApiPort());
        CIniFile::SetBool(CIniFile::MonitoringApiLocalOnly, CSettings::IsMonitoringApiLocalOnly());
    }
    PublishMonitoringProperties(false);
    // Without the key stored passwords can be neither read nor written: no start.
    CString strMasterKey;
    return LoadMasterKey(settings, m_strWorkingDirectory, strMasterKey);
}

void CQelApp::ApplyLogSettings()
{
    // A path that begins with ";" switches its log off; the debug log's default lies beside the main
    // log, so it is off with it.
    const auto isOff = [](const CString& strPath) { return !strPath.IsEmpty() && strPath[0] == u';'; };
    const CString strMainSetting = CSettings::GetString(GS_LOG_FILE_PATH);
    if (!strMainSetting.IsEmpty()) {
        const CString strMain = isOff(strMainSetting) ? strMainSetting : CSettings::GetLogFilePath(true);
        m_strMainLogPath = strMain;
        m_pLogMain->SetFileName(strMain);
        if (CIniFile::GetText(CIniFile::LogFile) != strMain) CIniFile::SetText(CIniFile::LogFile, strMain);
        const CString strDebugSetting = CSettings::GetString(GS_DEBUGGING_DEBUG_FILE_PATH);
        const CString strDebug = isOff(strDebugSetting) ? strDebugSetting
                                 : strDebugSetting.IsEmpty() && isOff(strMain) ? CString(u";")
                                                                                : CSettings::GetDebugFilePath(true);
        m_strDebugLogPath = strDebug;
        m_pLogDebug->SetFileName(strDebug);
        if (CIniFile::GetText(CIniFile::DebugFile) != strDebug) CIniFile::SetText(CIniFile::DebugFile, strDebug);
    }
    const SHORT nLevel = static_cast<SHORT>(CSettings::GetDebuggingLevel());
    SetDebugLevel(nLevel);
    if (CIniFile::GetInt(CIniFile::DebugLevel) != nLevel) CIniFile::SetInt(CIniFile::DebugLevel, nLevel);
    m_pLogDebug->Enable(nLevel >= 1);
    m_pLogDebug->SetFlushLines(CSettings::GetDebugFlushInterval());
    m_pLogDebug->SetFilePeriod(CSettings::GetDebugFileInterval());
    const CString strBanner = BuildBanner();
    m_pLogDebug->SetHeader(strBanner, false);
    m_pLogMain->SetHeader(strBanner, false);
    PublishLogFiles();
}

void CQelApp::PublishMonitoringProperties(bool bSkipVocatraAddress)
{
    CMonitoringApi& api = GetMonitoringApi();
    const auto text = [&](LPCTSTR pszName, const CString& strValue) { api.SetExtraInfo(pszName, u"text/plain", strValue); };
    const auto flag = [&](LPCTSTR pszName, bool bValue) { text(pszName, bValue ? u"true" : u"false"); };
    text(u"User", AccountName());
    // A local account's domain is its machine.
    text(u"Domain", HostName());
    const bool bVocatra = CSettings::IsVocatraUsed();
    flag(u"Vocatra/IsVocatra", bVocatra);
    if (bVocatra) {
        const bool bBoardBased = CSettings::GetVocatraBoardBased();
        flag(u"Vocatra/IsBoardBased", bBoardBased);
        if (!bSkipVocatraAddress && !bBoardBased) {
            text(u"Vocatra/RemoteHost", CSettings::GetVocatraHost());
            api.SetExtraInfo(u"Vocatra/RemotePort", CSettings::GetVocatraPort());
            api.SetExtraInfo(u"Vocatra/QelId", CSettings::GetQelId());
        }
    }
    flag(u"IsVxWatch", CSettings::IsCheckVxWatch());
    text(u"LogFilePath", CSettings::GetLogFilePath(true));
    text(u"DebugFilePath", CSettings::GetDebugFilePath(true));
    api.SetExtraInfo(u"DebugLevel", CSettings::GetDebuggingLevel());
    flag(u"Environment/IsInbound", CSettings::IsInboundEnvironment());
    flag(u"Environment/IsOutbound", CSettings::IsOutboundEnvironment());
    flag(u"Environment/IsCapi", CSettings::IsCapiEnvironment());
    flag(u"Environment/IsCoding", CSettings::IsCodingEnvironment());
    flag(u"Environment/IsWeb", CSettings::IsWebEnvironment());
    // Seconds since 1970 taken as a local date-time.
    const COleDateTime odtUpdate(static_cast<time_t>(CSettings::GetInt(GS_QEL_AUTO_UPDATE_HOUR_TO_CHECK_FOR_UPDATES_0_23)));
    text(u"AutoUpdate/Time", CTimeTools::Format(odtUpdate, CTimeTools::df_transfer));
    text(u"AutoUpdate/TrackURL", CSettings::GetString(GS_QEL_AUTO_UPDATE_SOURCE_URL_ROOT));
    static const LPCTSTR s_modes[] = {u"Disabled", u"DownloadOnly", u"DownloadAndInstall"};
    const LONG nMode = CSettings::GetInt(GS_QEL_AUTO_UPDATE_UPDATE_MODE);
    if (nMode >= 0 && nMode <= 2)
        text(u"AutoUpdate/Mode", s_modes[nMode]);
}

CString CQelApp::BuildBanner()
{
    const CString strRule(u'-', 100);
    CString strText = strRule + u"\r\n";
    CString strLine;
    strLine.Format(u"\tStarting up QEL version %s%s\r\n", GetVersionString(),
                   CString(u" (64-bit)") + (IsGuiMode() ? u"" : u" as an NT service"));
    strText += strLine;
    if (GetVersionInfo().IsTestBuild()) strText += u"\t\t*** THIS IS A TEST BUILD NOT FOR PRODUCTION PURPOSES ***\r\n";
    if (m_bPreRelease || m_bDebug) strText += u"\t\t*** Extra checks are activated! (CHECKED_BUILD) ***\r\n";
    const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
    strLine.Format(u"\t\tCurrent time (UTC): %s\r\n", odtNow.Format(u"%Y-%m-%d %H:%M:%S"));
    strText += strLine;
    strLine.Format(u"\t\tCurrent time (Local): %s\r\n", CTimeTools::DateTimeUTCToLocal(odtNow).Format(u"%Y-%m-%d %H:%M:%S"));
    strText += strLine;
    strLine.Format(u"\t\tUser: %s\\%s\r\n", HostName(), AccountName());
    strText += strLine;
    return strText + strRule + u"\r\n";
}

void CQelApp::LoadBuiltInUserSettings(IQelDb& db)
{
    db.GetAgentSettingList();
    if (CSettings::GetBool(USER_SETTING_PROFILE_IMPORTED, false, SETTING_KIND_AGENT)) return;
    // The administration window's profile values become the built-in user's settings, once.
    for (int i = 0; i < CIniFile::ValueCount; ++i) {
        const CIniFile::CValueInfo& info = CIniFile::GetInfo(static_cast<CIniFile::EValue>(i));
        if (info.nUserSetting == 0) continue;
        if (info.nType == CIniFile::Boolean)
            CSettings::SetBool(info.nUserSetting, CIniFile::GetBool(info.nValue), false, SETTING_KIND_AGENT);
        else
            CSettings::SetInt(info.nUserSetting, CIniFile::GetInt(info.nValue), false, SETTING_KIND_AGENT);
    }
    CSettings::SetBool(USER_SETTING_PROFILE_IMPORTED, true, false, SETTING_KIND_AGENT);
    if (!db.SaveAgentSettingList())
        LogError(u"%s: the built-in user's settings could not be saved", u"CQelApp::LoadBuiltInUserSettings");
}

void CQelApp::CopyCachedSettings()
{
    m_bSetting504 = CSettings::GetBool(504);
    m_bSetting507 = CSettings::GetBool(507);
    for (int i = 0; i < 9; ++i) m_bStatisticsSwitch[i] = CSettings::GetBool(301 + i);
    for (int i = 0; i < 9; ++i) m_bStatisticsSwitch[9 + i] = CSettings::GetBool(311 + i);
    m_bSetting321 = CSettings::GetBool(321);
    m_nSetting350 = static_cast<SHORT>(CSettings::GetInt(350));
    m_bSetting351 = CSettings::GetBool(351);
    m_nTaskPushInterval = CSettings::GetInt(117);
    m_nListPushInterval = CSettings::GetInt(118);
    m_nAgentPushInterval = CSettings::GetInt(119);
    m_nSetting24 = CSettings::GetInt(24);
    m_nGuiSlotLimit = CSettings::GetInt(11);
}

bool CQelApp::StartServices()
{
    CopyCachedSettings();
    m_nLocationId = CIniFile::GetInt(CIniFile::LocationId);
    if (!CLocation::Exists(m_nLocationId)) m_nLocationId = -1;

    StartStatistics();

    if (CSettings::IsVocatraUsed()) {
        LogInfo(u"%s", CString(u"Startup: Connecting to Vocatra ..."));
        if (!ConnectToVocatra()) {
            LogInfo(u"%s", CString(u"Startup: Connecting to Vocatra aborted"));
            return false;
        }
    }

    LogDebug(2, u"%s", CString(u"Startup: Opening listening sockets ..."));
    PostJobScheduleIds();
    OpenListeningSockets();
    SetTimers();
    SetStartupCompleted();
    LogDebug(2, u"%s", CString(u"Startup: Starting secondary threads ..."));
    StartSecondaryThreads();
    LogDebug(2, u"%s", CString(u"Startup: Verifying views in lists database ..."));
    RestartRunningLists();
    LogDebug(2, u"%s", CString(u"Startup: Updating linked servers (for reporting) ..."));
    UpdateLinkedServers();
    InitNextMessageId();
    LogUnservedInterfaces();
    return true;
}

CListenSocketThread* CQelApp::CreateListenSocketThread(int nKind)
{
    auto pThread = new CListenSocketThread(nKind);
    if (pThread->m_nThreadID != 0) return pThread;
    delete pThread;
    return nullptr;
}

void CQelApp::OpenMainThreadListeners()
{
    // Reporting, export and TSP arrive with their protocols.
    OpenListenSocket(u"CAPI 1", new CCapiSocket(1), CSettings::GetInt(GS_CAPI_SOCKET_1_PORT_NUMBER));
    OpenListenSocket(u"CAPI 2", new CCapiSocket(2), CSettings::GetInt(GS_CAPI_SOCKET_2_PORT_NUMBER));
}

void CQelApp::OpenListeningSockets()
{
    OpenMainThreadListeners();
    static const int s_kinds[] = {
        CListenSocketThread::KIND_API,         CListenSocketThread::KIND_SUPERVISOR_DATA,
        CListenSocketThread::KIND_SUPERVISOR,  CListenSocketThread::KIND_CATI,
        CListenSocketThread::KIND_CATI_DATA,   CListenSocketThread::KIND_AGENT_MONITORING,
        CListenSocketThread::KIND_RECORDING_MANAGEMENT, CListenSocketThread::KIND_WEB,
    };
    for (int nKind : s_kinds)
        if (CListenSocketThread* pThread = CreateListenSocketThread(nKind)) m_arrListenSocketThreads.push_back(pThread);
}

CWinThread* CQelApp::CreateDaemonThread()
{
    return new CDaemonThread(*m_pAlarmCentre, [this] { return CreateConfigDb(false, true); });
}

CBeaconThread* CQelApp::CreateBeaconThread()
{
    auto pThread = new CBeaconThread();
    if (pThread->m_nThreadID != 0) return pThread;
    delete pThread;
    return nullptr;
}

CSLAThread* CQelApp::CreateSLAThread()
{
    return new CSLAThread();
}

void CQelApp::StartSecondaryThreads()
{
    // A thread that cannot be started leaves its pointer null; the start goes on.
    if (CWinThread* pDaemon = CreateDaemonThread()) {
        if (pDaemon->CreateThread())
            m_pDaemonThread = pDaemon;
        else
            delete pDaemon;
    }
    auto pAlarmThread = new CAlarmThread(*m_pAlarmCentre);
    if (pAlarmThread->CreateThread())
        m_pAlarmThread = pAlarmThread;
    else
        delete pAlarmThread;
    if (CBeaconThread* pBeacon = CreateBeaconThread()) m_nBeaconThreadId = pBeacon->Start();
    if (CSLAThread* pSla = CreateSLAThread()) {
        if (pSla->Start(false))
            m_pSLAThread = pSla;
        else
            delete pSla;
    }
    // The lists' global thread: helper tables and clock checks of the list databases, views, next calls.
    CContactListGlobalThread& global = CContactListGlobalThread::GetInstance();
    global.SetAlarmRaiser([this](LONG nCode) {
        if (m_pAlarmThread) m_pAlarmThread->AddAlarm(nCode, CString(), 0, 0, 0);
    });
    CContactListGlobalThread::SetInService(true);
    global.Start(true);
}
