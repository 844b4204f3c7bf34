/*
 * Ties numeric message ids to two texts, the name of the id and the name of a CQelApp member, in
 * one constant table. Callers either take the entire table with its count, to walk through it, or
 * ask for the entry of a single id, which is found by binary search. Both ways hand out pointers
 * into the same static array, so nothing is allocated and nothing has to be freed. The table holds
 * names and no function pointers: looking up an entry tells which member belongs to a message but
 * does not call it.
 */
#include "model/core/mainthreadmessages.h"

#include <algorithm>
#include <iterator>

namespace {

// Entries must stand in ascending order of nId, because FindMainThreadMessage searches by halving;
// a new entry goes where its number belongs, not at the end by habit. An entry out of order can
// make its own id, or a neighbour's, impossible to find, with no error at compile time. The member
// names are plain text, so renaming a member does not update them. They cannot be derived from the
// id either: WM_MAIN_RUN_REPORT goes with OnReportDone. The last text may be empty, as for
// WM_MAIN_VOCATRA_SOCKET_CLOSED, so a user of the table has to allow for that.
const CMainThreadMessage s_messages[] = {
    {WM_MAIN_LIST_EXPORT_DONE, u"WM_MAIN_LIST_EXPORT_DONE", u"CQelApp::OnListExportDone"},
    {WM_MAIN_LIST_STATE_CHANGED, u"WM_MAIN_LIST_STATE_CHANGED", u"CQelApp::OnListStateChanged"},
    {WM_MAIN_SURVEY_EXPORT_RESULT, u"WM_MAIN_SURVEY_EXPORT_RESULT", u"CQelApp::OnSurveyExportResult"},
    {WM_MAIN_SURVEY_IMPORT_RESULT, u"WM_MAIN_SURVEY_IMPORT_RESULT", u"CQelApp::OnSurveyImportResult"},
    {WM_MAIN_CAPI_IDLE_TIMEOUT, u"WM_MAIN_CAPI_IDLE_TIMEOUT", u"CQelApp::OnCapiIdleTimeout"},
    {WM_MAIN_SEMIOPEN_RESPONSES_FOUND, u"WM_MAIN_SEMIOPEN_RESPONSES_FOUND", u"CQelApp::OnSemiOpenResponsesFound"},
    {WM_MAIN_INIT_JOB_SCHEDULER, u"WM_MAIN_INIT_JOB_SCHEDULER", u"CQelApp::OnInitJobScheduler"},
    {WM_MAIN_SURVEY_CHECK_COMPLETED, u"WM_MAIN_SURVEY_CHECK_COMPLETED", u"CQelApp::OnSurveyCheckCompleted"},
    {WM_MAIN_NOTIFY_LSTINT, u"WM_MAIN_NOTIFY_LSTINT", u"CQelApp::OnNotifyLstInt"},
    {WM_MAIN_API_NOTIFICATION, u"WM_MAIN_API_NOTIFICATION", u"CQelApp::OnApiNotification"},
    {WM_MAIN_ALARM_LIST_RESULT, u"WM_MAIN_ALARM_LIST_RESULT", u"CQelApp::OnAlarmListResult"},
    {WM_MAIN_RECORDING_LIST_RESULT, u"WM_MAIN_RECORDING_LIST_RESULT", u"CQelApp::OnRecordingListResult"},
    {WM_MAIN_MESSAGE_LIST_RESULT, u"WM_MAIN_MESSAGE_LIST_RESULT", u"CQelApp::OnMessageListResult"},
    {WM_MAIN_MESSAGE_RESULT, u"WM_MAIN_MESSAGE_RESULT", u"CQelApp::OnMessageResult"},
    {WM_MAIN_MESSAGE_STATE_RESULT, u"WM_MAIN_MESSAGE_STATE_RESULT", u"CQelApp::OnMessageStateResult"},
    {WM_MAIN_SHOW_ABOUT, u"WM_MAIN_SHOW_ABOUT", u"CQelApp::OnShowAbout"},
    {WM_MAIN_RECORDING_SAVED, u"WM_MAIN_RECORDING_SAVED", u"CQelApp::OnRecordingSaved"},
    {WM_MAIN_RUN_REPORT, u"WM_MAIN_RUN_REPORT", u"CQelApp::OnReportDone"},
    {WM_MAIN_REPORT_CONTINUE_RUN, u"WM_MAIN_REPORT_CONTINUE_RUN", u"CQelApp::OnReportContinueRun"},
    {WM_MAIN_NOTIFY_CALDET, u"WM_MAIN_NOTIFY_CALDET", u"CQelApp::OnNotifyCallDetails"},
    {WM_MAIN_CALLVIEW_ADD_CALL, u"WM_MAIN_CALLVIEW_ADD_CALL", u"CQelApp::OnCallViewAddCall"},
    {WM_MAIN_CALLVIEW_REMOVE_CALL, u"WM_MAIN_CALLVIEW_REMOVE_CALL", u"CQelApp::OnCallViewRemoveCall"},
    {WM_MAIN_RELOAD_ALLOWED_LOCATIONS, u"WM_MAIN_RELOAD_ALLOWED_LOCATIONS", u"CQelApp::OnReloadAllowedLocations"},
    {WM_MAIN_RELOAD_PROJECTS, u"WM_MAIN_RELOAD_PROJECTS", u"CQelApp::OnReloadProjects"},
    {WM_MAIN_TASK_PACKAGE_EXPORTED, u"WM_MAIN_TASK_PACKAGE_EXPORTED", u"CQelApp::OnTaskPackageExported"},
    {WM_MAIN_UPDATE_OBJECT, u"WM_MAIN_UPDATE_OBJECT", u"CQelApp::OnUpdateObject"},
    {WM_MAIN_OBJECT_CHANGED, u"WM_MAIN_OBJECT_CHANGED", u"CQelApp::OnObjectChanged"},
    {WM_MAIN_WEBCONNVIEW_UPDATE, u"WM_MAIN_WEBCONNVIEW_UPDATE", u"CQelApp::OnWebConnectionViewUpdate"},
    {WM_MAIN_SYSTEM_TIME_CHANGED, u"WM_MAIN_SYSTEM_TIME_CHANGED", u"CQelApp::OnSystemTimeChanged"},
    {WM_MAIN_TIME_SYNC_CHANGED, u"WM_MAIN_TIME_SYNC_CHANGED", u"CQelApp::OnTimeSyncChanged"},
    {WM_MAIN_UPGRADE_QUOTA_LOAD, u"WM_MAIN_UPGRADE_QUOTA_LOAD", u"CQelApp::OnUpgradeQuotaLoad"},
    {WM_MAIN_LOG_ERROR, u"WM_MAIN_LOG_ERROR", u"CQelApp::OnLogError"},
    {WM_MAIN_UPGRADE_QUOTA_PROCESS, u"WM_MAIN_UPGRADE_QUOTA_PROCESS", u"CQelApp::OnUpgradeQuotaProcess"},
    {WM_MAIN_CONTACT_FOR_AGENT, u"WM_MAIN_CONTACT_FOR_AGENT", u"CQelApp::OnContactForAgent"},
    {WM_MAIN_CONTACTS_FOR_AGENT, u"WM_MAIN_CONTACTS_FOR_AGENT", u"CQelApp::OnContactsForAgent"},
    {WM_MAIN_SLA_RESULT, u"WM_MAIN_SLA_RESULT", u"CQelApp::OnSlaResult"},
    {WM_MAIN_BROADCAST_CONTACT, u"WM_MAIN_BROADCAST_CONTACT", u"CQelApp::OnBroadcastContact"},
    {WM_MAIN_VOCATRA_SOCKET_CLOSED, u"WM_MAIN_VOCATRA_SOCKET_CLOSED", u""},
    {WM_MAIN_NOTIFY_STAJOB, u"WM_MAIN_NOTIFY_STAJOB", u"CQelApp::OnStatisticsQueryDone"},
    {WM_MAIN_AGENT_NEW_SESSION, u"WM_MAIN_AGENT_NEW_SESSION", u"CQelApp::OnAgentNewSession"},
    {WM_MAIN_ALARM_UPDATE, u"WM_MAIN_ALARM_UPDATE", u"CQelApp::OnAlarmUpdate"},
    {WM_MAIN_NOTIFY_CALINF, u"WM_MAIN_NOTIFY_CALINF", u"CQelApp::OnNotifyCallInfo"},
    {WM_MAIN_UPDATE_AGENT_QUOTA_CATEGORIES, u"WM_MAIN_UPDATE_AGENT_QUOTA_CATEGORIES", u"CQelApp::OnUpdateAgentQuotaCategories"},
    {WM_MAIN_NOTIFY_SURQES, u"WM_MAIN_NOTIFY_SURQES", u"CQelApp::OnNotifySurQes"},
    {WM_MAIN_NOTIFY_BATCOM, u"WM_MAIN_NOTIFY_BATCOM", u"CQelApp::OnNotifyBatCom"},
    {WM_MAIN_CODING_NOTIFY_LSTINT, u"WM_MAIN_CODING_NOTIFY_LSTINT", u"CQelApp::OnCodingNotifyLstInt"},
    {WM_MAIN_WRITE_INTERVIEW, u"WM_MAIN_WRITE_INTERVIEW", u"CQelApp::OnWriteInterview"},
    {WM_MAIN_UPDATE_SEMIOPEN_RESPONSES, u"WM_MAIN_UPDATE_SEMIOPEN_RESPONSES", u"CQelApp::OnUpdateSemiOpenResponses"},
    {WM_MAIN_SEND_INTERVIEW_TO_SUPERVISOR, u"WM_MAIN_SEND_INTERVIEW_TO_SUPERVISOR", u"CQelApp::OnSendInterviewToSupervisor"},
    {WM_MAIN_START_MAILING, u"WM_MAIN_START_MAILING", u"CQelApp::OnStartMailing"},
    {WM_MAIN_SURVEY_RELOAD_DONE, u"WM_MAIN_SURVEY_RELOAD_DONE", u"CQelApp::OnSurveyReloadDone"},
    {WM_MAIN_CONTINUE_LIST_TELEPHONY_STATE, u"WM_MAIN_CONTINUE_LIST_TELEPHONY_STATE", u"CQelApp::OnContinueListTelephonyState"},
    {WM_MAIN_NOTIFY_STAINT, u"WM_MAIN_NOTIFY_STAINT", u"CQelApp::OnNotifyStaInt"},
    {WM_MAIN_SEND_SURVEY_DATA, u"WM_MAIN_SEND_SURVEY_DATA", u"CQelApp::OnSendSurveyData"},
    {WM_MAIN_TASK_PACKAGE_FILE, u"WM_MAIN_TASK_PACKAGE_FILE", u"CQelApp::OnTaskPackageFile"},
    {WM_MAIN_TASKVIEW_COMMAND, u"WM_MAIN_TASKVIEW_COMMAND", u"CQelApp::OnTaskViewCommand"},
    {WM_MAIN_RECEIVE_SURVEY_FILE, u"WM_MAIN_RECEIVE_SURVEY_FILE", u"CQelApp::OnReceiveSurveyFile"},
    {WM_MAIN_LIST_QUOTA_BROADCAST, u"WM_MAIN_LIST_QUOTA_BROADCAST", u"CQelApp::OnListQuotaBroadcast"},
    {WM_MAIN_NOTIFY_LCKSUR, u"WM_MAIN_NOTIFY_LCKSUR", u"CQelApp::OnNotifyLckSur"},
    {WM_MAIN_NOTIFY_UPDSUR, u"WM_MAIN_NOTIFY_UPDSUR", u"CQelApp::OnNotifyUpdSur"},
    {WM_MAIN_SEND_SURVEY_MODEL, u"WM_MAIN_SEND_SURVEY_MODEL", u"CQelApp::OnSendSurveyModel"},
    {WM_MAIN_DELETE_INTERVIEWS, u"WM_MAIN_DELETE_INTERVIEWS", u"CQelApp::OnDeleteInterviews"},
    {WM_MAIN_ADD_INTERVIEW, u"WM_MAIN_ADD_INTERVIEW", u"CQelApp::OnAddInterview"},
    {WM_MAIN_CAPI_SURVEY_LIST, u"WM_MAIN_CAPI_SURVEY_LIST", u"CQelApp::OnCapiSurveyList"},
    {WM_MAIN_EXPORT_TASK_PACKAGE, u"WM_MAIN_EXPORT_TASK_PACKAGE", u"CQelApp::OnExportTaskPackage"},
    {WM_MAIN_NOTIFY_GTFSUR, u"WM_MAIN_NOTIFY_GTFSUR", u"CQelApp::OnNotifyGtfSur"},
    {WM_MAIN_KEYIN_STATE, u"WM_MAIN_KEYIN_STATE", u"CQelApp::OnKeyInState"},
    {WM_MAIN_WEB_SEND_SURVEY_QUOTA, u"WM_MAIN_WEB_SEND_SURVEY_QUOTA", u"CQelApp::OnWebSendSurveyQuota"},
    {WM_MAIN_UPDATE_SURVEY_QUOTA, u"WM_MAIN_UPDATE_SURVEY_QUOTA", u"CQelApp::OnUpdateSurveyQuota"},
    {WM_MAIN_NOTIFY_GTINID, u"WM_MAIN_NOTIFY_GTINID", u"CQelApp::OnNotifyGtInId"},
    {WM_MAIN_SEND_SURVEY_DATA_FILTERED, u"WM_MAIN_SEND_SURVEY_DATA_FILTERED", u"CQelApp::OnSendSurveyDataFiltered"},
    {WM_MAIN_RECOMPUTE_SURVEY_QUOTA, u"WM_MAIN_RECOMPUTE_SURVEY_QUOTA", u"CQelApp::OnRecomputeSurveyQuota"},
    {WM_MAIN_NOTIFY_SURINT, u"WM_MAIN_NOTIFY_SURINT", u"CQelApp::OnNotifySurInt"},
    {WM_MAIN_UPDATE_SURVEY_ENCRYPTION, u"WM_MAIN_UPDATE_SURVEY_ENCRYPTION", u"CQelApp::OnUpdateSurveyEncryption"},
    {WM_MAIN_NOTIFY_SURIND, u"WM_MAIN_NOTIFY_SURIND", u"CQelApp::OnNotifySurInd"},
    {WM_MAIN_REQUEST_INTERVIEW_FOR_WEB, u"WM_MAIN_REQUEST_INTERVIEW_FOR_WEB", u"CQelApp::OnRequestInterviewForWeb"},
};

}  // namespace

// The array's size is known just inside this file, so the count travels with the pointer; valid
// indexes run from 0 to nCount - 1, and no end marker follows the last entry. The array is
// constant and lives as long as the program, so callers may keep the pointer but must not delete
// it.
const CMainThreadMessage* GetMainThreadMessages(size_t& nCount)
{
    nCount = std::size(s_messages);
    return s_messages;
}

// Returns null for an id that is not in the table, so callers must test the result before they
// read from it. A hit points into the same array that GetMainThreadMessages returns, and stays
// valid just as long.
const CMainThreadMessage* FindMainThreadMessage(UINT nId)
{
    // Finds the first entry whose id is not below nId, in about seven comparisons for a table of
    // this size. With ids 10, 20 and 30, a search for 20 stops at 20, one for 25 stops at 30, and
    // one for 35 runs to the end. Should two entries share an id, the earlier one is returned.
    const auto it = std::lower_bound(std::begin(s_messages), std::end(s_messages), nId,
                                     [](const CMainThreadMessage& entry, UINT n) { return entry.nId < n; });
    // The end test comes first because the end position holds no entry to read. The id test is
    // needed as well, since a missing id lands on the next larger one: 25 stops at 30 and must
    // give null.
    return it != std::end(s_messages) && it->nId == nId ? it : nullptr;
}
