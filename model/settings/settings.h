// CSettings: the typed access by id through which every part of the system reads its configuration,
// and the named accessors, one per setting (or per pair of settings chosen by a socket number).
//
// Each read finds the setting object in its kind's registry, creating it there with the catalogue's
// default when it is missing, and reads one typed value of it; there is no cache, so the next read
// after a write sees the new version. A write is a read-copy-replace loop: copy the stored version,
// change the copy, put it in place only if the stored version is still the one copied, else start
// again. A write changes the registry only; saving it is the caller's business.
//
// Kind numbers: 1 per-user, 2 telephony server, anything else general.
#pragma once

#include <memory>

#include "model/settings/settingbase.h"
#include "platform/clist.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CGeneralSetting;
class CAgentSetting;
class CVocatraSetting;
class CStringList;

class CSettings {
public:
    CSettings() = delete;

    // ---- Access by id ----
    // The stored version, created on demand; empty only when it can be neither found nor created.
    static std::shared_ptr<const CGeneralSetting> GetGeneralSetting(int nId);
    static std::shared_ptr<const CAgentSetting> GetAgentSetting(int nId);
    static std::shared_ptr<const CVocatraSetting> GetVocatraSetting(int nId);
    static std::shared_ptr<const CSettingBase> GetSetting(int nId, int nKind);
    // A private copy of the stored version, made by the registry's edit handle; empty without one.
    static std::shared_ptr<CSettingBase> EditSetting(int nId, int nKind);
    // True when the copy took the place of pExpected; false when another version was stored since.
    static bool ReplaceSetting(const std::shared_ptr<const CSettingBase>& pExpected,
                               const std::shared_ptr<CSettingBase>& pEdit, int nKind);

    // Typed reads: 0, false, an empty text or the zero date-time when the setting cannot be had.
    static LONG GetInt(int nId, bool bUseDefault = false, int nKind = SETTING_KIND_GENERAL);
    static bool GetBool(int nId, bool bUseDefault = false, int nKind = SETTING_KIND_GENERAL);
    static CString GetString(int nId, bool bUseDefault = false, int nKind = SETTING_KIND_GENERAL);
    static COleDateTime GetDateTime(int nId, bool bUseDefault = false, int nKind = SETTING_KIND_GENERAL);
    // Typed writes. bOnlyIfNotDefault (the one-time migration of legacy values) leaves a setting alone
    // when the value equals its default.
    static void SetInt(int nId, LONG nValue, bool bOnlyIfNotDefault = false, int nKind = SETTING_KIND_GENERAL);
    static void SetBool(int nId, bool bValue, bool bOnlyIfNotDefault = false, int nKind = SETTING_KIND_GENERAL);
    static void SetString(int nId, const CString& strValue, bool bOnlyIfNotDefault = false,
                          int nKind = SETTING_KIND_GENERAL);
    static void SetDateTime(int nId, const COleDateTime& odtValue, bool bOnlyIfNotDefault = false,
                            int nKind = SETTING_KIND_GENERAL);
    // Marks the setting deleted; readers still read its values and the next write clears the mark.
    static void DeleteSetting(int nId, int nKind = SETTING_KIND_GENERAL);
    // Adds every general setting the catalogue knows that the registry does not hold yet, and installs
    // the settings readers of the infrastructure library (InstallSettingsReaders).
    static void CreateGeneralSettings();

    // ---- Paths ----
    // Folders and files are '/'-separated here. A text that starts with one backslash (the root-relative
    // form of the catalogue's defaults) is put under the working directory (setting 44); environment
    // variables in %NAME% form are expanded; "." and ".." parts are resolved; a folder ends in '/'.
    static CString ExpandPath(const CString& strPath, bool bIsFile, bool bCreate);
    static CString GetPath(int nId, bool bIsFile, bool bExpand, bool bCreate);
    static CString AddTrailingBackslash(const CString& strPath);

    // The application's save of one general setting through its update path; SetRunningLists calls it.
    static void SetGeneralSettingSaver(bool (*pfnSave)(int nId));

    // ---- General accessors ----
    static LONG GetDefaultRestrictionId();
    static LONG GetMaxFindContactResults();
    static LONG GetQelId();
    static bool IsKeepAgentUnencryptedPasswords();
    static LONG GetAlarmCheckInterval();
    static LONG GetNewObjectDepth();
    static LONG GetHoldAutomaticDialDuration();
    static LONG GetSlaRefreshRate();
    static bool IsListenInParticipationAllowed();
    static LONG GetMaxFindCallResults();
    static CString GetLinkedServerPrefix();
    static LONG GetWaitTimeout();
    static LONG GetObjectLockTimeout();
    static LONG GetSlowProcessingWarningTime();
    static LONG GetPredictiveDiallingTimeout();
    static LONG GetListThreadTimeout();
    static CString GetClientRecordingsPath();
    static CString GetServerRecordingsPath();
    static LONG GetRecordingRetentionDays();
    static bool IsSeeIn8BitColours();
    static CString GetServerWorkingDirectory();
    static LONG GetMainDatabaseQueryTimeout();
    static CString GetVirtualFileSystemRootPath();
    static CString GetDefaultListPath();
    static CString GetDefaultTaskPath();
    static bool IsCheckVxWatch();
    static bool IsInboundEnvironment();
    static bool IsOutboundEnvironment();
    static bool IsCapiEnvironment();
    static bool IsCodingEnvironment();
    static bool IsVocatraUsed();
    static bool IsWebEnvironment();
    static LONG GetVocatraMessageDelay();
    static bool IsPreviewNumberConfirmationRequired();
    static CString GetRecordingsExchangeStartTime();
    static CString GetRecordingsExchangeEndTime();
    static LONG GetRecordingDeletionHour();
    static LONG GetStatisticsConnectionTimeout();
    static LONG GetStatisticsCommandTimeout();
    static LONG GetMaxFindCallAgeDays();
    static LONG GetResourceCacheSize();
    static bool IsExportCompressed();
    static LONG GetBackupCompressionLevel();
    static CString GetTasksRootFolder();
    static LONG GetUpdateTaskTimeout();
    static bool IsExportQuotaData();
    static LONG GetDatabaseConnectionTimeout();
    static bool IsAutoImportDatFiles();
    static LONG GetQuotaLockTimeout();
    static LONG GetQuotaLockRequestTimeout();
    static bool IsMaintainQesInWorkingDirectory();
    static LONG GetSurveyThreadTimeout();
    static LONG GetSurveyLargeQueryTimeout();
    static LONG GetExternalQesActionTimeout();
    static bool IsAutoQuotaRecalculationEnabled();
    static LONG GetQuotaRunningCountsSaveDelay();
    static void SetQuotaRunningCountsSaveDelay(LONG nSeconds);
    static bool IsSpeedersAndStraightlinersEnabled();
    static CString GetClientAnonymizedRecordingsPath();
    static CString GetServerAnonymizedRecordingsPath();
    static LONG GetVxScriptTimerPeriod() { return 300000; }
    static LONG GetQuotaRecalculationMinimumInterval() { return 180; }

    // ---- Sockets (socket number 1 or 2) ----
    static LONG GetSupervisorPort(int nSocket);
    static LONG GetSupervisorDataPort(int nSocket);
    static bool IsSupervisorPasswordRequired(int nSocket);
    // 1 when a password is required plus 2 when the user types the name instead of picking it.
    static LONG GetSupervisorLoginMode(int nSocket);
    static bool IsSupervisorEncryption(int nSocket);
    static bool IsSupervisorCompression(int nSocket);
    static CString GetQelApiUrl(int nSocket);
    static CString GetSupervisorSocketInputLogPath(bool bExpand);
    static void SetSupervisorSocketInputLogPath(const CString& strPath);
    static CString GetSupervisorSocketOutputLogPath(bool bExpand);
    static void SetSupervisorSocketOutputLogPath(const CString& strPath);
    static LONG GetSupervisorSurveyUpdateInterval();
    static LONG GetSupervisorListUpdateInterval();
    static LONG GetSupervisorAgentUpdateInterval();
    static LONG GetSupervisorBatchSize();

    static LONG GetCatiPort(int nSocket);
    static LONG GetCatiDataPort(int nSocket);
    static bool IsCatiPasswordRequired(int nSocket);
    static LONG GetCatiLoginMode(int nSocket);
    static bool IsCatiEncryption(int nSocket);
    static bool IsCatiCompression(int nSocket);
    static CString GetCatiSocketInputLogPath(bool bExpand);
    static void SetCatiSocketInputLogPath(const CString& strPath);
    static CString GetCatiSocketOutputLogPath(bool bExpand);
    static void SetCatiSocketOutputLogPath(const CString& strPath);
    static LONG GetCatiQueueUpdateDelay();
    static bool IsCatiQueueUpdateForInactiveGroups();
    static LONG GetCatiHeartbeatInterval();
    static CString GetSoftphoneTracePath(bool bFallBack, bool bCreate);
    static void SetSoftphoneTracePath(const CString& strPath);
    static LONG GetSoftphoneTraceMode();

    static LONG GetCapiPort(int nSocket);
    static bool IsCapiPasswordRequired(int nSocket);
    static bool IsCapiEncryption(int nSocket);
    static bool IsCapiCompression(int nSocket);
    static CString GetCapiSocketInputLogPath(bool bExpand);
    static void SetCapiSocketInputLogPath(const CString& strPath);
    static CString GetCapiSocketOutputLogPath(bool bExpand);
    static void SetCapiSocketOutputLogPath(const CString& strPath);

    static LONG GetWebPort(int nSocket);
    static bool IsWebEncryption(int nSocket);
    static bool IsWebCompression(int nSocket);
    static CString GetWebSocketInputLogPath(bool bExpand);
    static void SetWebSocketInputLogPath(const CString& strPath);
    static CString GetWebSocketOutputLogPath(bool bExpand);
    static void SetWebSocketOutputLogPath(const CString& strPath);
    static LONG GetWebInterviewTimeout();
    static bool IsKeepTevraExtRunning();
    static LONG GetWebQuotaUpdateInterval();

    static LONG GetApiPort(int nSocket);
    static bool IsApiPasswordRequired(int nSocket);
    static bool IsApiEncryption(int nSocket);
    static bool IsApiCompression(int nSocket);
    static LONG GetApiSessionTimeout(int nSocket);
    static CString GetApiSocketInputLogPath(bool bExpand);
    static void SetApiSocketInputLogPath(const CString& strPath);
    static CString GetApiSocketOutputLogPath(bool bExpand);
    static void SetApiSocketOutputLogPath(const CString& strPath);

    static LONG GetReportingServicePort(int nSocket);
    static bool IsReportingServiceEncryption(int nSocket);
    static bool IsReportingServiceCompression(int nSocket);
    static CString GetReportingServiceSocketInputLogPath(bool bExpand);
    static void SetReportingServiceSocketInputLogPath(const CString& strPath);
    static CString GetReportingServiceSocketOutputLogPath(bool bExpand);
    static void SetReportingServiceSocketOutputLogPath(const CString& strPath);

    static LONG GetExportServicePort(int nSocket);
    static bool IsExportServiceEncryption(int nSocket);
    static bool IsExportServiceCompression(int nSocket);
    static CString GetExportServiceSocketInputLogPath(bool bExpand);
    static void SetExportServiceSocketInputLogPath(const CString& strPath);
    static CString GetExportServiceSocketOutputLogPath(bool bExpand);
    static void SetExportServiceSocketOutputLogPath(const CString& strPath);

    // One socket: any number other than 1 is reported and socket 1 read.
    static LONG GetAgentMonitoringPort(int nSocket);
    static bool IsAgentMonitoringEncryption(int nSocket);
    static bool IsAgentMonitoringCompression(int nSocket);
    static CString GetAgentMonitoringSocketInputLogPath(bool bExpand);
    static void SetAgentMonitoringSocketInputLogPath(const CString& strPath);
    static CString GetAgentMonitoringSocketOutputLogPath(bool bExpand);
    static void SetAgentMonitoringSocketOutputLogPath(const CString& strPath);

    // One socket: the number is ignored.
    static LONG GetRecordingManagementPort(int nSocket);
    static bool IsRecordingManagementEncryption(int nSocket);
    static bool IsRecordingManagementCompression(int nSocket);
    static CString GetRecordingManagementSocketInputLogPath(bool bExpand);
    static void SetRecordingManagementSocketInputLogPath(const CString& strPath);
    static CString GetRecordingManagementSocketOutputLogPath(bool bExpand);
    static void SetRecordingManagementSocketOutputLogPath(const CString& strPath);

    static LONG GetTspPort();
    static CString GetVocatraHost();
    static LONG GetVocatraPort();
    static CString GetVocatraSocketInputLogPath(bool bExpand);
    static void SetVocatraSocketInputLogPath(const CString& strPath);
    static CString GetVocatraSocketOutputLogPath(bool bExpand);
    static void SetVocatraSocketOutputLogPath(const CString& strPath);
    static CString GetSpeechApiAddress();
    static CString GetSpeechApiSocketInputLogPath(bool bExpand);
    static void SetSpeechApiSocketInputLogPath(const CString& strPath);
    static CString GetSpeechApiSocketOutputLogPath(bool bExpand);
    static void SetSpeechApiSocketOutputLogPath(const CString& strPath);
    static LONG GetMonitoringApiPort();
    static bool IsMonitoringApiLocalOnly();

    // ---- Logs ----
    static CString GetLogFilePath(bool bExpand);
    static void SetLogFilePath(const CString& strPath);
    // Setting 30, or "DebugQel.txt" beside the main log when it is empty.
    static CString GetDebugFilePath(bool bExpand);
    static void SetDebugFilePath(const CString& strPath);
    static LONG GetDebuggingLevel();
    static LONG GetDebugFlushInterval();
    static LONG GetDebugFileInterval();
    static LONG GetSocketLogRetentionDays();
    static LONG GetDebugLogRetentionDays();
    static LONG GetLogErrorAlarmInterval();
    static bool IsCompressSocketLogs();
    static bool IsCompressDebugLogs();

    // ---- Mailing, contact lists and updates ----
    static LONG GetMailConnectionIdleTimeout();
    static bool IsQuotedPrintableMail();
    static CString GetListMailingLogFolder();
    static bool IsIgnoreInvalidDsnBounces();
    static void GetHardBounceDsnResults(CStringList& listResults);

    static LONG GetListUpdateStatusDelay();
    static CString GetLstFilePath();
    static bool IsWriteCallHistoryToAppointment();
    static void GetRunningLists(CList<LONG, LONG>& listIds);
    // Writes setting 505 and saves it through the application's update path.
    static void SetRunningLists(const CList<LONG, LONG>& listIds);
    static bool IsRestartListsAtStartup();
    static bool IsWriteAppointmentHistoryToAppointment();
    static LONG GetListDatabaseConnectionTimeout() { return 15; }
    static LONG GetListExternalConnectionTimeout();
    static LONG GetListQueryTimeout();
    static LONG GetListLargeQueryTimeout();
    static bool IsLstFileExternalProcess();
    static LONG GetDefaultEncryptedFields();
    static bool IsDisableSchedulesOnDuplicate();

    static CString GetCatiUpdateArguments();
    static LONG GetCatiUpdateStyle();
    static CString GetTevraFexaUpdateArguments();
    static LONG GetTevraFexaUpdateStyle();
    static CString GetFexaForCEUpdatePath();
    static CString GetSupervisorUpdateArguments();
    static LONG GetSupervisorUpdateStyle();
    static CString GetReportingServiceUpdateArguments();
    static CString GetWebLiveUpdateArguments();
    static CString GetQelUpdateArguments();
    static LONG GetQelUpdateMode();
    static LONG GetQelUpdateHour();
    static CString GetQelUpdateSourceUrl();
    static CString GetAgentMonitoringUpdateArguments();
    static CString GetExportServiceUpdateArguments();
    static CString GetRecordingManagementUpdateArguments();

    static CString GetCatiSetupPath();
    static CString GetTevraFexaSetupPath();
    static CString GetSupervisorSetupPath();
    static CString GetReportingServiceSetupPath();
    static CString GetWebLiveSetupPath();
    static CString GetQelUpdateLocalPath();
    static CString GetAgentMonitoringSetupPath();
    static CString GetExportServiceSetupPath();
    static CString GetPackagesSetupPath();
    static CString GetRecordingManagementSetupPath();
    static CString GetClickAndGoSupervisorPath();
    static CString GetClickAndGoCatiPath();

    // ---- Per-user preferences (kind 1) ----
    static bool IsSettingsImportedInDb();
    static void SetSettingsImportedInDb(bool bValue);
    static bool IsMdiSnapActive();
    static void SetMdiSnapActive(bool bValue);
    static LONG GetMdiSnapWidth();
    static void SetMdiSnapWidth(LONG nValue);
    static bool IsMdiSnapOnByDefault();
    static void SetMdiSnapOnByDefault(bool bValue);
    static bool IsAlarmTrayIconShown();
    static void SetAlarmTrayIconShown(bool bValue);
    static bool IsMessagesViewTop();
    static void SetMessagesViewTop(bool bValue);
    static LONG GetMessagesViewLimit();
    static void SetMessagesViewLimit(LONG nValue);
    static LONG GetOverviewColorInboundGroup();
    static void SetOverviewColorInboundGroup(LONG nValue);
    static LONG GetOverviewColorExternalNumber();
    static void SetOverviewColorExternalNumber(LONG nValue);
    static LONG GetOverviewColorProject();
    static void SetOverviewColorProject(LONG nValue);
    static LONG GetOverviewColorAgent();
    static void SetOverviewColorAgent(LONG nValue);
    static LONG GetOverviewColorLocation();
    static void SetOverviewColorLocation(LONG nValue);
    static LONG GetOverviewColorExit();
    static void SetOverviewColorExit(LONG nValue);
    static LONG GetOverviewColorNotAllowedToView();
    static void SetOverviewColorNotAllowedToView(LONG nValue);
    static LONG GetQueueChartColorAvailable();
    static void SetQueueChartColorAvailable(LONG nValue);
    static LONG GetQueueChartColorPause();
    static void SetQueueChartColorPause(LONG nValue);
    static LONG GetQueueChartColorBusy();
    static void SetQueueChartColorBusy(LONG nValue);
    static LONG GetQueueChartColorOtherGroup();
    static void SetQueueChartColorOtherGroup(LONG nValue);
    static LONG GetQueueChartColorOutbound();
    static void SetQueueChartColorOutbound(LONG nValue);
    static LONG GetQueueChartColorInactive();
    static void SetQueueChartColorInactive(LONG nValue);
    static LONG GetQueueChartColorOccupied();
    static void SetQueueChartColorOccupied(LONG nValue);
    static LONG GetQueueChartColorEmpty();
    static void SetQueueChartColorEmpty(LONG nValue);
    static LONG GetAppointmentSpan();
    static void SetAppointmentSpan(LONG nValue);

    // ---- Telephony server (kind 2) ----
    static bool GetVocatraBoardBased();
    static void SetVocatraBoardBased(bool bValue);
};

// General setting 6, false when no such object exists; never creates it.
bool IsSettingsImportedFromRegistry();
