#include "model/settings/settings.h"

#include "model/settings/settingsaccess.h"
#include "tevcmn/statictools.h"

using namespace settingsaccess;

namespace {
constexpr int kRunningListsId = 505;
}

// ---- General ----

LONG CSettings::GetDefaultRestrictionId()
{
    return Int(1);
}

LONG CSettings::GetMaxFindContactResults()
{
    return Int(2);
}

LONG CSettings::GetQelId()
{
    return Int(7);
}

bool CSettings::IsKeepAgentUnencryptedPasswords()
{
    return Bool(8);
}

LONG CSettings::GetAlarmCheckInterval()
{
    return Int(10);
}

LONG CSettings::GetNewObjectDepth()
{
    return Int(11);
}

LONG CSettings::GetHoldAutomaticDialDuration()
{
    return Int(12);
}

LONG CSettings::GetSlaRefreshRate()
{
    return Int(13);
}

bool CSettings::IsListenInParticipationAllowed()
{
    return Bool(14);
}

LONG CSettings::GetMaxFindCallResults()
{
    return Int(19);
}

CString CSettings::GetLinkedServerPrefix()
{
    return Str(20);
}

LONG CSettings::GetWaitTimeout()
{
    return Int(21);
}

LONG CSettings::GetObjectLockTimeout()
{
    return Int(22);
}

LONG CSettings::GetSlowProcessingWarningTime()
{
    return Int(23);
}

LONG CSettings::GetPredictiveDiallingTimeout()
{
    return Int(24);
}

LONG CSettings::GetListThreadTimeout()
{
    return Int(25);
}

CString CSettings::GetClientRecordingsPath()
{
    return Folder(34);
}

CString CSettings::GetServerRecordingsPath()
{
    return Folder(36);
}

LONG CSettings::GetRecordingRetentionDays()
{
    return Int(38);
}

bool CSettings::IsSeeIn8BitColours()
{
    return Bool(40);
}

CString CSettings::GetServerWorkingDirectory()
{
    return Str(44);
}

LONG CSettings::GetMainDatabaseQueryTimeout()
{
    return Int(45);
}

CString CSettings::GetVirtualFileSystemRootPath()
{
    return Folder(70);
}

CString CSettings::GetDefaultListPath()
{
    return Folder(71);
}

CString CSettings::GetDefaultTaskPath()
{
    return Folder(72);
}

bool CSettings::IsCheckVxWatch()
{
    return Bool(80);
}

bool CSettings::IsInboundEnvironment()
{
    return Bool(81);
}

bool CSettings::IsOutboundEnvironment()
{
    return Bool(82);
}

bool CSettings::IsCapiEnvironment()
{
    return Bool(83);
}

bool CSettings::IsCodingEnvironment()
{
    return Bool(84);
}

bool CSettings::IsVocatraUsed()
{
    return Bool(85);
}

bool CSettings::IsWebEnvironment()
{
    return Bool(86);
}

LONG CSettings::GetVocatraMessageDelay()
{
    return Int(104);
}

bool CSettings::IsPreviewNumberConfirmationRequired()
{
    return Bool(105);
}

CString CSettings::GetRecordingsExchangeStartTime()
{
    return HourMinute(108);
}

CString CSettings::GetRecordingsExchangeEndTime()
{
    return HourMinute(109);
}

LONG CSettings::GetRecordingDeletionHour()
{
    return Int(238);
}

LONG CSettings::GetStatisticsConnectionTimeout()
{
    return Int(352);
}

LONG CSettings::GetStatisticsCommandTimeout()
{
    return Int(353);
}

LONG CSettings::GetMaxFindCallAgeDays()
{
    return Int(354);
}

LONG CSettings::GetResourceCacheSize()
{
    return Int(403);
}

bool CSettings::IsExportCompressed()
{
    return Bool(404);
}

LONG CSettings::GetBackupCompressionLevel()
{
    return Int(405);
}

CString CSettings::GetTasksRootFolder()
{
    return CSettings::AddTrailingBackslash(Folder(406));
}

LONG CSettings::GetUpdateTaskTimeout()
{
    return Int(408);
}

bool CSettings::IsExportQuotaData()
{
    return Bool(409);
}

LONG CSettings::GetDatabaseConnectionTimeout()
{
    return Int(410);
}

bool CSettings::IsAutoImportDatFiles()
{
    return Bool(411);
}

LONG CSettings::GetQuotaLockTimeout()
{
    return Int(413);
}

LONG CSettings::GetQuotaLockRequestTimeout()
{
    return Int(414);
}

bool CSettings::IsMaintainQesInWorkingDirectory()
{
    return Bool(415);
}

LONG CSettings::GetSurveyThreadTimeout()
{
    return Int(416);
}

LONG CSettings::GetSurveyLargeQueryTimeout()
{
    return Int(417);
}

LONG CSettings::GetExternalQesActionTimeout()
{
    return Int(418);
}

bool CSettings::IsAutoRecalculateQuotaCategories()
{
    return Bool(419);
}

LONG CSettings::GetQuotaRunningCountsSaveDelay()
{
    return Int(420);
}

bool CSettings::IsSpeedersAndStraightlinersEnabled()
{
    return Bool(421);
}

CString CSettings::GetClientAnonymizedRecordingsPath()
{
    return Folder(913);
}

CString CSettings::GetServerAnonymizedRecordingsPath()
{
    return Folder(914);
}

LONG CSettings::GetMailConnectionIdleTimeout()
{
    return Int(39);
}

bool CSettings::IsQuotedPrintableMail()
{
    return Bool(615);
}

CString CSettings::GetListMailingLogFolder()
{
    return Folder(600);
}

bool CSettings::IsIgnoreInvalidDsnBounces()
{
    return Bool(508);
}

LONG CSettings::GetListUpdateStatusDelay()
{
    return Int(501);
}

CString CSettings::GetLstFilePath()
{
    // A path under the "[Temp]" placeholder is resolved by its users: creating it here would make a
    // folder of that literal name in the process's current folder.
    if (Str(503).Trim().Left(6) == u"[Temp]")
        return FolderAsIs(503);
    return Folder(503);
}

bool CSettings::IsWriteCallHistoryToAppointment()
{
    return Bool(504);
}

bool CSettings::IsRestartListsAtStartup()
{
    return Bool(506);
}

bool CSettings::IsWriteAppointmentHistoryToAppointment()
{
    return Bool(507);
}

LONG CSettings::GetListExternalConnectionTimeout()
{
    return Int(511);
}

LONG CSettings::GetListQueryTimeout()
{
    return Int(509);
}

LONG CSettings::GetListLargeQueryTimeout()
{
    return Int(510);
}

bool CSettings::IsLstFileExternalProcess()
{
    return Bool(512);
}

LONG CSettings::GetDefaultEncryptedFields()
{
    return Int(515);
}

bool CSettings::IsDisableSchedulesOnDuplicate()
{
    return Bool(516);
}

CString CSettings::GetCatiUpdateArguments()
{
    return Str(701);
}

LONG CSettings::GetCatiUpdateStyle()
{
    return Int(702);
}

CString CSettings::GetTevraFexaUpdateArguments()
{
    return Str(711);
}

LONG CSettings::GetTevraFexaUpdateStyle()
{
    return Int(712);
}

CString CSettings::GetFexaForCEUpdatePath()
{
    return CSettings::AddTrailingBackslash(FolderAsIs(720));
}

CString CSettings::GetSupervisorUpdateArguments()
{
    return Str(731);
}

LONG CSettings::GetSupervisorUpdateStyle()
{
    return Int(732);
}

CString CSettings::GetReportingServiceUpdateArguments()
{
    return Str(741);
}

CString CSettings::GetWebLiveUpdateArguments()
{
    return Str(760);
}

CString CSettings::GetQelUpdateArguments()
{
    return Str(780);
}

LONG CSettings::GetQelUpdateMode()
{
    return Int(782);
}

LONG CSettings::GetQelUpdateHour()
{
    return Int(783);
}

CString CSettings::GetQelUpdateSourceUrl()
{
    return Str(784);
}

CString CSettings::GetAgentMonitoringUpdateArguments()
{
    return Str(795);
}

CString CSettings::GetExportServiceUpdateArguments()
{
    return Str(800);
}

CString CSettings::GetRecordingManagementUpdateArguments()
{
    return Str(830);
}

CString CSettings::GetCatiSetupPath()
{
    return FolderAsIs(900);
}

CString CSettings::GetTevraFexaSetupPath()
{
    return FolderAsIs(901);
}

CString CSettings::GetSupervisorSetupPath()
{
    return FolderAsIs(903);
}

CString CSettings::GetReportingServiceSetupPath()
{
    return FolderAsIs(904);
}

CString CSettings::GetWebLiveSetupPath()
{
    return FolderAsIs(905);
}

CString CSettings::GetQelUpdateLocalPath()
{
    return FolderAsIs(906);
}

CString CSettings::GetAgentMonitoringSetupPath()
{
    return FolderAsIs(907);
}

CString CSettings::GetExportServiceSetupPath()
{
    return FolderAsIs(908);
}

CString CSettings::GetPackagesSetupPath()
{
    return FolderAsIs(909);
}

CString CSettings::GetRecordingManagementSetupPath()
{
    return FolderAsIs(910);
}

CString CSettings::GetClickAndGoSupervisorPath()
{
    return FolderAsIs(951);
}

CString CSettings::GetClickAndGoCatiPath()
{
    return FolderAsIs(952);
}

void CSettings::SetQuotaRunningCountsSaveDelay(LONG nSeconds)
{
    SetInt(420, nSeconds);
}

void CSettings::GetHardBounceDsnResults(CStringList& listResults)
{
    CStaticTools::ReadStringSeparatorListString(Str(514).GetString(), u';', listResults);
}

void CSettings::GetRunningLists(CList<LONG, LONG>& listIds)
{
    CStaticTools::ReadStringSeparatorListLong(Str(kRunningListsId).GetString(), u';', listIds);
}

void CSettings::SetRunningLists(const CList<LONG, LONG>& listIds)
{
    SetString(kRunningListsId, CStaticTools::WriteStringSeparatorListLong(listIds, u';', false));
    SaveGeneralSetting(kRunningListsId);
}

// ---- Per-user preferences and the telephony server ----

bool CSettings::IsSettingsImportedInDb()
{
    return CSettings::GetBool(1, false, SETTING_KIND_AGENT);
}

void CSettings::SetSettingsImportedInDb(bool bValue)
{
    SetBool(1, bValue, false, SETTING_KIND_AGENT);
}

bool CSettings::IsMdiSnapActive()
{
    return CSettings::GetBool(500, false, SETTING_KIND_AGENT);
}

void CSettings::SetMdiSnapActive(bool bValue)
{
    SetBool(500, bValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetMdiSnapWidth()
{
    return CSettings::GetInt(501, false, SETTING_KIND_AGENT);
}

void CSettings::SetMdiSnapWidth(LONG nValue)
{
    SetInt(501, nValue, false, SETTING_KIND_AGENT);
}

bool CSettings::IsMdiSnapOnByDefault()
{
    return CSettings::GetBool(502, false, SETTING_KIND_AGENT);
}

void CSettings::SetMdiSnapOnByDefault(bool bValue)
{
    SetBool(502, bValue, false, SETTING_KIND_AGENT);
}

bool CSettings::IsAlarmTrayIconShown()
{
    return CSettings::GetBool(525, false, SETTING_KIND_AGENT);
}

void CSettings::SetAlarmTrayIconShown(bool bValue)
{
    SetBool(525, bValue, false, SETTING_KIND_AGENT);
}

bool CSettings::IsMessagesViewTop()
{
    return CSettings::GetBool(650, false, SETTING_KIND_AGENT);
}

void CSettings::SetMessagesViewTop(bool bValue)
{
    SetBool(650, bValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetMessagesViewLimit()
{
    return CSettings::GetInt(651, false, SETTING_KIND_AGENT);
}

void CSettings::SetMessagesViewLimit(LONG nValue)
{
    SetInt(651, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetOverviewColorInboundGroup()
{
    return CSettings::GetInt(700, false, SETTING_KIND_AGENT);
}

void CSettings::SetOverviewColorInboundGroup(LONG nValue)
{
    SetInt(700, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetOverviewColorExternalNumber()
{
    return CSettings::GetInt(701, false, SETTING_KIND_AGENT);
}

void CSettings::SetOverviewColorExternalNumber(LONG nValue)
{
    SetInt(701, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetOverviewColorProject()
{
    return CSettings::GetInt(702, false, SETTING_KIND_AGENT);
}

void CSettings::SetOverviewColorProject(LONG nValue)
{
    SetInt(702, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetOverviewColorAgent()
{
    return CSettings::GetInt(703, false, SETTING_KIND_AGENT);
}

void CSettings::SetOverviewColorAgent(LONG nValue)
{
    SetInt(703, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetOverviewColorLocation()
{
    return CSettings::GetInt(704, false, SETTING_KIND_AGENT);
}

void CSettings::SetOverviewColorLocation(LONG nValue)
{
    SetInt(704, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetOverviewColorExit()
{
    return CSettings::GetInt(705, false, SETTING_KIND_AGENT);
}

void CSettings::SetOverviewColorExit(LONG nValue)
{
    SetInt(705, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetOverviewColorNotAllowedToView()
{
    return CSettings::GetInt(706, false, SETTING_KIND_AGENT);
}

void CSettings::SetOverviewColorNotAllowedToView(LONG nValue)
{
    SetInt(706, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetQueueChartColorAvailable()
{
    return CSettings::GetInt(750, false, SETTING_KIND_AGENT);
}

void CSettings::SetQueueChartColorAvailable(LONG nValue)
{
    SetInt(750, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetQueueChartColorPause()
{
    return CSettings::GetInt(751, false, SETTING_KIND_AGENT);
}

void CSettings::SetQueueChartColorPause(LONG nValue)
{
    SetInt(751, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetQueueChartColorBusy()
{
    return CSettings::GetInt(752, false, SETTING_KIND_AGENT);
}

void CSettings::SetQueueChartColorBusy(LONG nValue)
{
    SetInt(752, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetQueueChartColorOtherGroup()
{
    return CSettings::GetInt(753, false, SETTING_KIND_AGENT);
}

void CSettings::SetQueueChartColorOtherGroup(LONG nValue)
{
    SetInt(753, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetQueueChartColorOutbound()
{
    return CSettings::GetInt(754, false, SETTING_KIND_AGENT);
}

void CSettings::SetQueueChartColorOutbound(LONG nValue)
{
    SetInt(754, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetQueueChartColorInactive()
{
    return CSettings::GetInt(755, false, SETTING_KIND_AGENT);
}

void CSettings::SetQueueChartColorInactive(LONG nValue)
{
    SetInt(755, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetQueueChartColorOccupied()
{
    return CSettings::GetInt(756, false, SETTING_KIND_AGENT);
}

void CSettings::SetQueueChartColorOccupied(LONG nValue)
{
    SetInt(756, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetQueueChartColorEmpty()
{
    return CSettings::GetInt(757, false, SETTING_KIND_AGENT);
}

void CSettings::SetQueueChartColorEmpty(LONG nValue)
{
    SetInt(757, nValue, false, SETTING_KIND_AGENT);
}

LONG CSettings::GetAppointmentSpan()
{
    return CSettings::GetInt(800, false, SETTING_KIND_AGENT);
}

void CSettings::SetAppointmentSpan(LONG nValue)
{
    SetInt(800, nValue, false, SETTING_KIND_AGENT);
}

bool CSettings::GetVocatraBoardBased()
{
    return GetBool(1, false, SETTING_KIND_VOCATRA);
}

void CSettings::SetVocatraBoardBased(bool bValue)
{
    SetBool(1, bValue, false, SETTING_KIND_VOCATRA);
}
