/*
 * Gives settings typed accessors, so callers need not know an id, its stored type or its kind.
 * General settings, with GS_ ids, are read through the settingsaccess helpers, which pick the form
 * of the result: number, flag, text, clock time or folder path. The calls for them name no setting
 * kind, while preferences with US_ ids and the one TS_ flag go straight to the Get and Set calls
 * of CSettings and name theirs. Nothing is cached here: a getter asks CSettings again at each
 * call. Of the setters, just SetRunningLists also asks the application for a save.
 */
#include "model/settings/settings.h"

#include "model/settings/settingids.h"
#include "model/settings/settingsaccess.h"
#include "tevcmn/statictools.h"


namespace {
// The getter, the setter and the save of the running lists must all use the same id; sharing one
// constant keeps a list from being written under one setting and read back from another.
constexpr int kRunningListsId = GS_LISTS_RUNNING_LISTS;
}

// ---- General ----

LONG CSettings::GetDefaultRestrictionId()
{
    return settingsaccess::Int(GS_DEFAULT_RESTRICTION_ID);
}

LONG CSettings::GetMaxFindContactResults()
{
    return settingsaccess::Int(GS_MAXIMUM_NR_OF_RESULTS_IN_FIND_EDIT_CONTACT);
}

LONG CSettings::GetQelId()
{
    return settingsaccess::Int(GS_QEL_ID);
}

bool CSettings::IsKeepAgentUnencryptedPasswords()
{
    return settingsaccess::Bool(GS_KEEP_AGENT_UNENCRYPTED_PASSWORDS);
}

LONG CSettings::GetAlarmCheckInterval()
{
    return settingsaccess::Int(GS_TIME_BETWEEN_ALARM_CHECKS);
}

LONG CSettings::GetNewObjectDepth()
{
    return settingsaccess::Int(GS_NEW_OBJECT_DEPTH);
}

LONG CSettings::GetHoldAutomaticDialDuration()
{
    return settingsaccess::Int(GS_HOLD_AUTOMATIC_DIAL_DURATION);
}

LONG CSettings::GetSlaRefreshRate()
{
    return settingsaccess::Int(GS_SLA_REFRESH_RATE);
}

bool CSettings::IsListenInParticipationAllowed()
{
    return settingsaccess::Bool(GS_ALLOW_LISTEN_IN_PARTICIPATION);
}

LONG CSettings::GetMaxFindCallResults()
{
    return settingsaccess::Int(GS_MAXIMUM_NR_OF_RESULTS_IN_FIND_CALL);
}

CString CSettings::GetLinkedServerPrefix()
{
    return settingsaccess::Str(GS_PREFIX_FOR_LINKED_SERVERS);
}

// Reads the non-critical lock time-out, which the method's name does not tell.
// GetObjectLockTimeout reads the critical one; they are two settings, so changing one leaves the
// other as it was.
LONG CSettings::GetWaitTimeout()
{
    return settingsaccess::Int(GS_NON_CRITICAL_LOCK_TIME_OUT);
}

LONG CSettings::GetObjectLockTimeout()
{
    return settingsaccess::Int(GS_CRITICAL_LOCK_TIME_OUT);
}

// The value is the unresponsive time-out; look for the setting under that name, not under slow
// processing.
LONG CSettings::GetSlowProcessingWarningTime()
{
    return settingsaccess::Int(GS_UNRESPONSIVE_TIME_OUT);
}

LONG CSettings::GetPredictiveDiallingTimeout()
{
    return settingsaccess::Int(GS_PREDICTIVE_DIALLING_TIME_OUT);
}

LONG CSettings::GetListThreadTimeout()
{
    return settingsaccess::Int(GS_LISTS_LIST_THREAD_TIME_OUT);
}

// Asking for this path has an effect on disk: the Folder helper expands the value and creates the
// folders, so a caller can write there at once. Call it on the machine, and under the account,
// where the folder is meant to exist.
CString CSettings::GetClientRecordingsPath()
{
    return settingsaccess::Folder(GS_RECORDINGS_AGENT_CALL_RECORDING_PATH);
}

// Creates its folders like the client path, but reads a setting of its own, so the two kinds of
// recordings can lie in different places.
CString CSettings::GetServerRecordingsPath()
{
    return settingsaccess::Folder(GS_RECORDINGS_CALL_RECORDING_PATH);
}

// Zero is a special value, as the id spells out: recordings are then kept. Code that works out a
// deletion date must test for 0 first, or it would take it for a retention of no days.
LONG CSettings::GetRecordingRetentionDays()
{
    return settingsaccess::Int(GS_RECORDINGS_NR_OF_DAYS_TO_KEEP_RECORDING_0_KEEP_RECORDINGS);
}

bool CSettings::IsSeeIn8BitColours()
{
    return settingsaccess::Bool(GS_USE_8_BIT_COLOURS_FOR_SEE_IN);
}

// Read as plain text, not as a path: unlike the folder getters around it, this one asks for no
// expansion and creates nothing. A caller that needs the folder to exist must see to that itself.
CString CSettings::GetServerWorkingDirectory()
{
    return settingsaccess::Str(GS_WORKING_DIRECTORY);
}

LONG CSettings::GetMainDatabaseQueryTimeout()
{
    return settingsaccess::Int(GS_17B_QUERY_TIMEOUT_FOR_MAIN_DATABASE);
}

CString CSettings::GetVirtualFileSystemRootPath()
{
    return settingsaccess::Folder(GS_VIRTUAL_FILE_SYSTEM_ROOT_PATH);
}

// Comes from its own setting; nothing here joins it to GetVirtualFileSystemRootPath, so a new root
// does not by itself move this folder. GetDefaultTaskPath works the same way.
CString CSettings::GetDefaultListPath()
{
    return settingsaccess::Folder(GS_VIRTUAL_FILE_SYSTEM_DEFAULT_LIST_PATH);
}

CString CSettings::GetDefaultTaskPath()
{
    return settingsaccess::Folder(GS_VIRTUAL_FILE_SYSTEM_DEFAULT_TASK_PATH);
}

bool CSettings::IsCheckVxWatch()
{
    return settingsaccess::Bool(GS_ENVIRONMENT_CHECK_VXWATCH);
}

// The environment flags are read independently and no getter checks another one, so inbound and
// outbound may both be on, or both off. Callers must test each one they depend on.
bool CSettings::IsInboundEnvironment()
{
    return settingsaccess::Bool(GS_ENVIRONMENT_ENABLE_INBOUND);
}

bool CSettings::IsOutboundEnvironment()
{
    return settingsaccess::Bool(GS_ENVIRONMENT_ENABLE_OUTBOUND);
}

bool CSettings::IsCapiEnvironment()
{
    return settingsaccess::Bool(GS_ENVIRONMENT_ENABLE_CAPI);
}

bool CSettings::IsCodingEnvironment()
{
    return settingsaccess::Bool(GS_ENVIRONMENT_ENABLE_CODING);
}

bool CSettings::IsVocatraUsed()
{
    return settingsaccess::Bool(GS_VOCATRA_CONNECT_TO_VOCATRA);
}

bool CSettings::IsWebEnvironment()
{
    return settingsaccess::Bool(GS_ENVIRONMENT_ENABLE_WEB);
}

LONG CSettings::GetVocatraMessageDelay()
{
    return settingsaccess::Int(GS_VOCATRA_MESSAGE_DELAY);
}

bool CSettings::IsPreviewNumberConfirmationRequired()
{
    return settingsaccess::Bool(GS_VOCATRA_AGENTS_SHOULD_CONFIRM_NUMBER_PREVIEW_DIALLING);
}

// The stored date-time is cut down to its hour and minute, each padded to two digits: 7:05:30
// gives "07:05". The date and the seconds are lost, so the result is a time of day and not a
// moment.
CString CSettings::GetRecordingsExchangeStartTime()
{
    return settingsaccess::HourMinute(GS_VOCATRA_FILE_SOCKET_RECORDINGS_EXCHANGE_START_TIME_HH_MM);
}

// Same form as the start time. Thanks to the padding, comparing two such texts orders them by
// time, but a window that runs past midnight, such as 22:00 to 06:00, has an end that sorts before
// its start.
CString CSettings::GetRecordingsExchangeEndTime()
{
    return settingsaccess::HourMinute(GS_VOCATRA_FILE_SOCKET_RECORDINGS_EXCHANGE_END_TIME_HH_MM);
}

// The hour is in UTC, as the id says, and is not converted here; compare it with a UTC clock. No
// check against the range 0 to 23 is made at this point either.
LONG CSettings::GetRecordingDeletionHour()
{
    return settingsaccess::Int(
        GS_RECORDING_MANAGEMENT_SERVICE_STARING_HOUR_UTC_FOR_AUTOMATIC_DELETION_OF_RECORDINGS_0_23);
}

LONG CSettings::GetStatisticsConnectionTimeout()
{
    return settingsaccess::Int(GS_STATISTICS_CONNECTION_TIMEOUT);
}

LONG CSettings::GetStatisticsCommandTimeout()
{
    return settingsaccess::Int(GS_STATISTICS_COMMAND_TIMEOUT);
}

LONG CSettings::GetMaxFindCallAgeDays()
{
    return settingsaccess::Int(GS_MAXIMUM_AGE_OF_RESULTS_IN_FIND_CALL);
}

LONG CSettings::GetResourceCacheSize()
{
    return settingsaccess::Int(GS_TASKS_RESOURCE_CACHE_SIZE_NR_OF_ITEMS);
}

bool CSettings::IsExportCompressed()
{
    return settingsaccess::Bool(GS_TASKS_STORE_EXPORTED_DATA_COMPRESSED_ON_DISK);
}

// The level is passed on without a range check here, so code that hands it to a compressor has to
// know which levels that one accepts.
LONG CSettings::GetBackupCompressionLevel()
{
    return settingsaccess::Int(GS_TASKS_COMPRESSION_LEVEL_OF_BACKUP_FILES);
}

// The folders are created first and the backslash is added to the result, so callers can append a
// file or folder name directly: "D:\Tasks" comes back as "D:\Tasks\". Most other folder getters
// here do not add it, so a separator has to be supplied with them.
CString CSettings::GetTasksRootFolder()
{
    return CSettings::AddTrailingBackslash(settingsaccess::Folder(GS_TASKS_ROOT_WORKING_DIRECTORY));
}

LONG CSettings::GetUpdateTaskTimeout()
{
    return settingsaccess::Int(GS_TASKS_UPDATE_TASK_TIMEOUT);
}

bool CSettings::IsExportQuotaData()
{
    return settingsaccess::Bool(GS_TASKS_SURVEYS_EXPORT_QUOTA_DATA);
}

// Despite the general name, the setting covers Access connections of surveys. The main database
// has its own query time-out in GetMainDatabaseQueryTimeout.
LONG CSettings::GetDatabaseConnectionTimeout()
{
    return settingsaccess::Int(GS_TASKS_SURVEYS_CONNECTION_TIMEOUT_FOR_ACCESS_CONNECTIONS);
}

bool CSettings::IsAutoImportDatFiles()
{
    return settingsaccess::Bool(
        GS_TASKS_SURVEYS_AUTOMATICALLY_IMPORT_DAT_FILES_IN_THE_SURVEY_DIRECTORY_WHEN_LOADING_RELOADING_THE_SURVEY);
}

LONG CSettings::GetQuotaLockTimeout()
{
    return settingsaccess::Int(GS_TASKS_SURVEYS_QUOTA_LOCK_TIMEOUT);
}

LONG CSettings::GetQuotaLockRequestTimeout()
{
    return settingsaccess::Int(GS_TASKS_SURVEYS_QUOTA_LOCK_REQUEST_TIMEOUT);
}

bool CSettings::IsMaintainQesInWorkingDirectory()
{
    return settingsaccess::Bool(GS_TASKS_SURVEYS_MAINTAIN_QES_FILE_IN_WORKING_DIRECTORY);
}

LONG CSettings::GetSurveyThreadTimeout()
{
    return settingsaccess::Int(GS_TASKS_SURVEYS_SURVEY_THREAD_TIME_OUT);
}

LONG CSettings::GetSurveyLargeQueryTimeout()
{
    return settingsaccess::Int(GS_TASKS_SURVEYS_LARGE_QUERY_TIME_OUT);
}

LONG CSettings::GetExternalQesActionTimeout()
{
    return settingsaccess::Int(GS_TASKS_SURVEYS_EXTERNAL_QES_ACTION_TIME_OUT);
}

bool CSettings::IsAutoQuotaRecalculationEnabled()
{
    return settingsaccess::Bool(
        GS_TASKS_SURVEYS_AUTOMATICALLY_RECALCULATE_QUOTA_CATEGORIES_IF_AN_INVALID_QUOTA_CATEGORY_IS_ENCOUNTERED);
}

// One of the few general settings here that can also be changed through this class, with
// SetQuotaRunningCountsSaveDelay, so do not assume that the value stays the same while the program
// runs.
LONG CSettings::GetQuotaRunningCountsSaveDelay()
{
    return settingsaccess::Int(GS_TASKS_SURVEYS_DELAY_SAVING_QUOTA_RUNNING_COUNTS);
}

bool CSettings::IsSpeedersAndStraightlinersEnabled()
{
    return settingsaccess::Bool(GS_ENABLE_SPEEDERS_AND_STRAIGHTLINERS);
}

// Anonymized recordings have a setting apart from GetClientRecordingsPath. Nothing here makes sure
// that the two folders differ.
CString CSettings::GetClientAnonymizedRecordingsPath()
{
    return settingsaccess::Folder(GS_RECORDINGS_AGENT_ANONYMIZED_CALL_RECORDING_PATH);
}

CString CSettings::GetServerAnonymizedRecordingsPath()
{
    return settingsaccess::Folder(GS_RECORDINGS_CALL_ANONYMIZED_RECORDING_PATH);
}

LONG CSettings::GetMailConnectionIdleTimeout()
{
    return settingsaccess::Int(GS_GLOBAL_MAILING_CONNECTION_IDLE_TIME_OUT);
}

bool CSettings::IsQuotedPrintableMail()
{
    return settingsaccess::Bool(GS_SEND_MAILS_USING_QUOTED_PRINTABLE_ENCODING);
}

CString CSettings::GetListMailingLogFolder()
{
    return settingsaccess::Folder(GS_LISTS_ROOT_PATH_FOR_LIST_MAILING_LOG_FILES);
}

bool CSettings::IsIgnoreInvalidDsnBounces()
{
    return settingsaccess::Bool(GS_LISTS_IGNORE_BOUNCED_MAILS_WITH_INVALID_DSN_DELIVERY_STATUS_NOTIFICATION);
}

LONG CSettings::GetListUpdateStatusDelay()
{
    return settingsaccess::Int(GS_LISTS_UPDATE_STATUS_DELAY);
}

// The raw text is tested before any path call, because Folder would already have created
// something. Trim works on a temporary copy, so the stored setting keeps its blanks: "
// [Temp]\lists" is trimmed, its first six characters are "[Temp]", and the path comes back with
// nothing created. The comparison is case-sensitive, so "[temp]\lists" is treated as an ordinary
// folder. Both branches expand the path.
CString CSettings::GetLstFilePath()
{
    // A path under the "[Temp]" placeholder is resolved by its users: creating it here would make a
    // folder of that literal name in the process's current folder.
    if (settingsaccess::Str(GS_LISTS_LST_FILE_PATH).Trim().Left(6) == u"[Temp]")
        return settingsaccess::FolderAsIs(GS_LISTS_LST_FILE_PATH);
    // Short and empty texts end up here too: Left(6) then returns fewer than six characters, which
    // cannot equal the placeholder.
    return settingsaccess::Folder(GS_LISTS_LST_FILE_PATH);
}

bool CSettings::IsWriteCallHistoryToAppointment()
{
    return settingsaccess::Bool(GS_LISTS_WRITE_CALL_HISTORY_TO_APPOINTMENT_MESSAGE);
}

bool CSettings::IsRestartListsAtStartup()
{
    return settingsaccess::Bool(GS_LISTS_RESTART_LISTS_AT_STARTUP);
}

bool CSettings::IsWriteAppointmentHistoryToAppointment()
{
    return settingsaccess::Bool(GS_LISTS_WRITE_APPOINTMENT_HISTORY_TO_APPOINTMENT_MESSAGE);
}

LONG CSettings::GetListExternalConnectionTimeout()
{
    return settingsaccess::Int(GS_LISTS_ZZZ_TIME_OUTS_EXTERNAL_CONNECTION_TIME_OUT);
}

LONG CSettings::GetListQueryTimeout()
{
    return settingsaccess::Int(GS_LISTS_ZZZ_TIME_OUTS_QUERY_TIME_OUT);
}

// Large queries have a limit of their own, apart from GetListQueryTimeout and from the surveys'
// GetSurveyLargeQueryTimeout. Changing one of the three does not change the others.
LONG CSettings::GetListLargeQueryTimeout()
{
    return settingsaccess::Int(GS_LISTS_ZZZ_TIME_OUTS_LARGE_QUERY_TIME_OUT);
}

bool CSettings::IsLstFileExternalProcess()
{
    return settingsaccess::Bool(GS_LISTS_USE_EXTERNAL_PROCESS_FOR_LST_FILE_MANAGEMENT);
}

LONG CSettings::GetDefaultEncryptedFields()
{
    return settingsaccess::Int(GS_LISTS_FIELDS_TO_ENCRYPT_BY_DEFAULT_FOR_NEW_LISTS);
}

bool CSettings::IsDisableSchedulesOnDuplicate()
{
    return settingsaccess::Bool(GS_LISTS_DISABLE_ALL_SCHEDULES_WHEN_DUPLICATING_A_LIST);
}

// The arguments are one text, neither split nor quoted here. The other update argument getters
// below do the same for their own programs.
CString CSettings::GetCatiUpdateArguments()
{
    return settingsaccess::Str(GS_AUTO_UPDATER_CATI_UPDATE_ARGUMENTS);
}

LONG CSettings::GetCatiUpdateStyle()
{
    return settingsaccess::Int(GS_AUTO_UPDATER_CATI_UPDATE_STYLE);
}

CString CSettings::GetTevraFexaUpdateArguments()
{
    return settingsaccess::Str(GS_AUTO_UPDATER_TEVRAFEXA_UPDATE_ARGUMENTS);
}

LONG CSettings::GetTevraFexaUpdateStyle()
{
    return settingsaccess::Int(GS_AUTO_UPDATER_TEVRAFEXA_UPDATE_STYLE);
}

// Adds the closing backslash so that a file name can be appended, as GetTasksRootFolder does, but
// creates nothing: merely asking where updates lie should not leave an empty folder behind.
CString CSettings::GetFexaForCEUpdatePath()
{
    return CSettings::AddTrailingBackslash(settingsaccess::FolderAsIs(GS_AUTO_UPDATER_FEXAFORCE_PATH_TO_UPDATE_FILE));
}

CString CSettings::GetSupervisorUpdateArguments()
{
    return settingsaccess::Str(GS_AUTO_UPDATER_SUPERVISOR_UPDATE_ARGUMENTS);
}

LONG CSettings::GetSupervisorUpdateStyle()
{
    return settingsaccess::Int(GS_AUTO_UPDATER_SUPERVISOR_UPDATE_STYLE);
}

CString CSettings::GetReportingServiceUpdateArguments()
{
    return settingsaccess::Str(GS_AUTO_UPDATER_REPORTINGSERVICE_UPDATE_ARGUMENTS);
}

CString CSettings::GetWebLiveUpdateArguments()
{
    return settingsaccess::Str(GS_AUTO_UPDATER_WEBLIVE_UPDATE_ARGUMENTS);
}

CString CSettings::GetQelUpdateArguments()
{
    return settingsaccess::Str(GS_QEL_AUTO_UPDATE_UPDATE_ARGUMENTS);
}

LONG CSettings::GetQelUpdateMode()
{
    return settingsaccess::Int(GS_QEL_AUTO_UPDATE_UPDATE_MODE);
}

// Hour of the day from 0 to 23, according to the id. Unlike the id of the recording deletion hour,
// this one names no time zone.
LONG CSettings::GetQelUpdateHour()
{
    return settingsaccess::Int(GS_QEL_AUTO_UPDATE_HOUR_TO_CHECK_FOR_UPDATES_0_23);
}

// Read as text because it is a URL: the path helpers would handle it as a folder on disk.
CString CSettings::GetQelUpdateSourceUrl()
{
    return settingsaccess::Str(GS_QEL_AUTO_UPDATE_SOURCE_URL_ROOT);
}

CString CSettings::GetAgentMonitoringUpdateArguments()
{
    return settingsaccess::Str(GS_AUTO_UPDATER_AGENT_MONITORING_SERVICE_UPDATE_ARGUMENTS);
}

CString CSettings::GetExportServiceUpdateArguments()
{
    return settingsaccess::Str(GS_AUTO_UPDATER_EXPORTSERVICE_UPDATE_ARGUMENTS);
}

CString CSettings::GetRecordingManagementUpdateArguments()
{
    return settingsaccess::Str(GS_AUTO_UPDATER_RECORDINGMANAGEMENTSERVICE_UPDATE_ARGUMENTS);
}

// This and the setup paths that follow are expanded but never created, so a wrong or unreachable
// location stays visibly absent instead of turning into an empty folder. Callers must be ready for
// a path that does not exist.
CString CSettings::GetCatiSetupPath()
{
    return settingsaccess::FolderAsIs(GS_SETUPS_CATI);
}

CString CSettings::GetTevraFexaSetupPath()
{
    return settingsaccess::FolderAsIs(GS_SETUPS_TEVRAFEXA);
}

CString CSettings::GetSupervisorSetupPath()
{
    return settingsaccess::FolderAsIs(GS_SETUPS_SUPERVISOR);
}

CString CSettings::GetReportingServiceSetupPath()
{
    return settingsaccess::FolderAsIs(GS_SETUPS_REPORTING_SERVICE);
}

CString CSettings::GetWebLiveSetupPath()
{
    return settingsaccess::FolderAsIs(GS_SETUPS_WEBLIVE);
}

// The local folder of the update is not created here, unlike the recording and task folders. Code
// that writes into it has to make sure that it exists.
CString CSettings::GetQelUpdateLocalPath()
{
    return settingsaccess::FolderAsIs(GS_QEL_AUTO_UPDATE_LOCAL_PATH);
}

CString CSettings::GetAgentMonitoringSetupPath()
{
    return settingsaccess::FolderAsIs(GS_SETUPS_AGENT_MONITORING_SERVICE);
}

CString CSettings::GetExportServiceSetupPath()
{
    return settingsaccess::FolderAsIs(GS_SETUPS_EXPORT_SERVICE);
}

CString CSettings::GetPackagesSetupPath()
{
    return settingsaccess::FolderAsIs(GS_SETUPS_PACKAGES);
}

CString CSettings::GetRecordingManagementSetupPath()
{
    return settingsaccess::FolderAsIs(GS_SETUPS_RECORDING_MANAGEMENT_SERVICE);
}

CString CSettings::GetClickAndGoSupervisorPath()
{
    return settingsaccess::FolderAsIs(GS_CLICK_AND_GO_SUPERVISOR);
}

CString CSettings::GetClickAndGoCatiPath()
{
    return settingsaccess::FolderAsIs(GS_CLICK_AND_GO_CATI);
}

// Writes the same setting that GetQuotaRunningCountsSaveDelay reads. It stops at SetInt and,
// unlike SetRunningLists, makes no call to SaveGeneralSetting.
void CSettings::SetQuotaRunningCountsSaveDelay(LONG nSeconds)
{
    SetInt(GS_TASKS_SURVEYS_DELAY_SAVING_QUOTA_RUNNING_COUNTS, nSeconds);
}

// Hands the results back through the caller's list, one entry for each part between semicolons.
// Nothing in this method empties the list beforehand, so pass an empty one.
void CSettings::GetHardBounceDsnResults(CStringList& listResults)
{
    // The text must stay a temporary inside this call: it lives until the whole statement ends,
    // which keeps the pointer from GetString valid. Keeping just the pointer in a variable would
    // leave it dangling.
    CStaticTools::ReadStringSeparatorListString(
        settingsaccess::Str(GS_LISTS_DSN_DELIVERY_STATUS_NOTIFICATION_RESULTS_TREATED_AS_A_HARD_BOUNCE).GetString(),
        u';', listResults);
}

// Reads back what SetRunningLists wrote, so both must use the same separator: the text "3;17"
// yields the ids 3 and 17. As above, the list is not emptied here and the temporary text has to
// outlive the call.
void CSettings::GetRunningLists(CList<LONG, LONG>& listIds)
{
    CStaticTools::ReadStringSeparatorListLong(settingsaccess::Str(kRunningListsId).GetString(), u';', listIds);
}

// Replaces the whole stored set, so pass all the running lists and not just a newly started one.
void CSettings::SetRunningLists(const CList<LONG, LONG>& listIds)
{
    SetString(kRunningListsId, CStaticTools::WriteStringSeparatorListLong(listIds, u';', false));
    // Has to come after SetString: the save gets only the id, not the value, so the new text must
    // already be in place. A false result is not passed on, and callers cannot tell from this
    // method whether the save took place.
    settingsaccess::SaveGeneralSetting(kRunningListsId);
}

// ---- Per-user preferences and the telephony server ----

bool CSettings::IsSettingsImportedInDb()
{
    return CSettings::GetBool(US_SETTINGS_IMPORTED_IN_DB, false, SETTING_KIND_AGENT);
}

// Getter and setter of a preference must agree on three things: the id, the false argument and the
// agent kind. The pairs below follow the same pattern; when adding one, copy all three, since
// leaving out the last two would fall back on the defaults that the general settings use.
void CSettings::SetSettingsImportedInDb(bool bValue)
{
    SetBool(US_SETTINGS_IMPORTED_IN_DB, bValue, false, SETTING_KIND_AGENT);
}

bool CSettings::IsMdiSnapActive()
{
    return CSettings::GetBool(US_OPTIONS_MDI_SNAP_ACTIVE, false, SETTING_KIND_AGENT);
}

void CSettings::SetMdiSnapActive(bool bValue)
{
    SetBool(US_OPTIONS_MDI_SNAP_ACTIVE, bValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetMdiSnapWidth()
{
    return CSettings::GetInt(US_OPTIONS_MDI_SNAP_WIDTH, false, SETTING_KIND_AGENT);
}

// The width is handed on as given; neither this setter nor its getter checks for zero or negative
// values.
void CSettings::SetMdiSnapWidth(LONG nValue)
{
    SetInt(US_OPTIONS_MDI_SNAP_WIDTH, nValue, false, SETTING_KIND_AGENT);
}

bool CSettings::IsMdiSnapOnByDefault()
{
    return CSettings::GetBool(US_OPTIONS_MDI_SNAP_ON_BY_DEFAULT, false, SETTING_KIND_AGENT);
}

void CSettings::SetMdiSnapOnByDefault(bool bValue)
{
    SetBool(US_OPTIONS_MDI_SNAP_ON_BY_DEFAULT, bValue, false, SETTING_KIND_AGENT);
}

bool CSettings::IsAlarmTrayIconShown()
{
    return CSettings::GetBool(US_ALARMS_SHOW_TRAY_ICON, false, SETTING_KIND_AGENT);
}

void CSettings::SetAlarmTrayIconShown(bool bValue)
{
    SetBool(US_ALARMS_SHOW_TRAY_ICON, bValue, false, SETTING_KIND_AGENT);
}

bool CSettings::IsMessagesViewTop()
{
    return CSettings::GetBool(US_MESSAGES_VIEW_VIEW_TOP, false, SETTING_KIND_AGENT);
}

void CSettings::SetMessagesViewTop(bool bValue)
{
    SetBool(US_MESSAGES_VIEW_VIEW_TOP, bValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetMessagesViewLimit()
{
    return CSettings::GetInt(US_MESSAGES_VIEW_VIEW_LIMIT, false, SETTING_KIND_AGENT);
}

void CSettings::SetMessagesViewLimit(LONG nValue)
{
    SetInt(US_MESSAGES_VIEW_VIEW_LIMIT, nValue, false, SETTING_KIND_AGENT);
}

// Colours travel as plain LONG values in both directions, with no conversion or check here, so
// what a getter returns is in whatever form the setter was given. This holds for the queue chart
// colours as well.
LONG CSettings::GetOverviewColorInboundGroup()
{
    return CSettings::GetInt(US_OVERVIEW_COLOR_INBOUND_GROUP, false, SETTING_KIND_AGENT);
}

void CSettings::SetOverviewColorInboundGroup(LONG nValue)
{
    SetInt(US_OVERVIEW_COLOR_INBOUND_GROUP, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetOverviewColorExternalNumber()
{
    return CSettings::GetInt(US_OVERVIEW_COLOR_EXTERNAL_NUMBER, false, SETTING_KIND_AGENT);
}

void CSettings::SetOverviewColorExternalNumber(LONG nValue)
{
    SetInt(US_OVERVIEW_COLOR_EXTERNAL_NUMBER, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetOverviewColorProject()
{
    return CSettings::GetInt(US_OVERVIEW_COLOR_PROJECT, false, SETTING_KIND_AGENT);
}

void CSettings::SetOverviewColorProject(LONG nValue)
{
    SetInt(US_OVERVIEW_COLOR_PROJECT, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetOverviewColorAgent()
{
    return CSettings::GetInt(US_OVERVIEW_COLOR_AGENT, false, SETTING_KIND_AGENT);
}

void CSettings::SetOverviewColorAgent(LONG nValue)
{
    SetInt(US_OVERVIEW_COLOR_AGENT, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetOverviewColorLocation()
{
    return CSettings::GetInt(US_OVERVIEW_COLOR_LOCATION, false, SETTING_KIND_AGENT);
}

void CSettings::SetOverviewColorLocation(LONG nValue)
{
    SetInt(US_OVERVIEW_COLOR_LOCATION, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetOverviewColorExit()
{
    return CSettings::GetInt(US_OVERVIEW_COLOR_EXIT, false, SETTING_KIND_AGENT);
}

void CSettings::SetOverviewColorExit(LONG nValue)
{
    SetInt(US_OVERVIEW_COLOR_EXIT, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetOverviewColorNotAllowedToView()
{
    return CSettings::GetInt(US_OVERVIEW_COLOR_NOT_ALLOWED_TO_VIEW, false, SETTING_KIND_AGENT);
}

void CSettings::SetOverviewColorNotAllowedToView(LONG nValue)
{
    SetInt(US_OVERVIEW_COLOR_NOT_ALLOWED_TO_VIEW, nValue, false, SETTING_KIND_AGENT);
}

// The queue chart has its own set of colours, independent of the overview ones: a change to an
// overview colour does not reach the chart.
LONG CSettings::GetQueueChartColorAvailable()
{
    return CSettings::GetInt(US_QUEUE_CHART_COLOR_AVAILABLE, false, SETTING_KIND_AGENT);
}

void CSettings::SetQueueChartColorAvailable(LONG nValue)
{
    SetInt(US_QUEUE_CHART_COLOR_AVAILABLE, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetQueueChartColorPause()
{
    return CSettings::GetInt(US_QUEUE_CHART_COLOR_PAUSE, false, SETTING_KIND_AGENT);
}

void CSettings::SetQueueChartColorPause(LONG nValue)
{
    SetInt(US_QUEUE_CHART_COLOR_PAUSE, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetQueueChartColorBusy()
{
    return CSettings::GetInt(US_QUEUE_CHART_COLOR_BUSY, false, SETTING_KIND_AGENT);
}

void CSettings::SetQueueChartColorBusy(LONG nValue)
{
    SetInt(US_QUEUE_CHART_COLOR_BUSY, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetQueueChartColorOtherGroup()
{
    return CSettings::GetInt(US_QUEUE_CHART_COLOR_OTHERGROUP, false, SETTING_KIND_AGENT);
}

void CSettings::SetQueueChartColorOtherGroup(LONG nValue)
{
    SetInt(US_QUEUE_CHART_COLOR_OTHERGROUP, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetQueueChartColorOutbound()
{
    return CSettings::GetInt(US_QUEUE_CHART_COLOR_OUTBOUND, false, SETTING_KIND_AGENT);
}

void CSettings::SetQueueChartColorOutbound(LONG nValue)
{
    SetInt(US_QUEUE_CHART_COLOR_OUTBOUND, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetQueueChartColorInactive()
{
    return CSettings::GetInt(US_QUEUE_CHART_COLOR_INACTIVE, false, SETTING_KIND_AGENT);
}

void CSettings::SetQueueChartColorInactive(LONG nValue)
{
    SetInt(US_QUEUE_CHART_COLOR_INACTIVE, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetQueueChartColorOccupied()
{
    return CSettings::GetInt(US_QUEUE_CHART_COLOR_OCCUPIED, false, SETTING_KIND_AGENT);
}

void CSettings::SetQueueChartColorOccupied(LONG nValue)
{
    SetInt(US_QUEUE_CHART_COLOR_OCCUPIED, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetQueueChartColorEmpty()
{
    return CSettings::GetInt(US_QUEUE_CHART_COLOR_EMPTY, false, SETTING_KIND_AGENT);
}

void CSettings::SetQueueChartColorEmpty(LONG nValue)
{
    SetInt(US_QUEUE_CHART_COLOR_EMPTY, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetAppointmentSpan()
{
    return CSettings::GetInt(US_SETTINGS_APPOINTMENT_SPAN, false, SETTING_KIND_AGENT);
}

void CSettings::SetAppointmentSpan(LONG nValue)
{
    SetInt(US_SETTINGS_APPOINTMENT_SPAN, nValue, false, SETTING_KIND_AGENT);
}

// The one setting here of the Vocatra kind. Its id has to be used with that kind, not with the
// agent kind of the preferences above.
bool CSettings::GetVocatraBoardBased()
{
    return GetBool(TS_IS_VOCATRA_BOARD_BASED, false, SETTING_KIND_VOCATRA);
}

// Must name the same kind as the getter, or the flag would be written where GetVocatraBoardBased
// does not look.
void CSettings::SetVocatraBoardBased(bool bValue)
{
    SetBool(TS_IS_VOCATRA_BOARD_BASED, bValue, false, SETTING_KIND_VOCATRA);
}
