// The lines the rest of the server sends to one supervisor's console, through that supervisor's agent.
// Each sender formats its line from the line table (consolelines.h), takes the hub's supervisor lock and
// sends on the console, or, for bulk data, on the console's data channel when there is one. Like every
// agent forwarder, a sender answers whether the agent has its hub, not whether a console was there;
// callers that must know ask IsSupervisorConnected first. Objects a sender cannot find make it send
// nothing.
//
// Blocks of bytes travel after their line with their size and checksum, under the connection's send lock.
// Records that the search and statistics senders carry arrive here already written into their block by
// the thread that found them.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "model/agents/agent.h"
#include "platform/oledatetime.h"
#include "platform/cstring.h"
#include "platform/types.h"
#include "tevcmn/guid.h"

class CAlarmOptionBase;
class CBlackList;
class CCall;
class CCallResultTemplate;
class CLocation;
class CMailingOptions;
class CMessage;
class CMessageHeader;
struct COutboundGroupStatistics;
class CPause;
class CPredefinedMessage;
class CSLA;
class CWebConnection;
class CWorkspace;

namespace serveragent {

using CIntArrays = std::vector<std::vector<LONG>>;

// ---- Object changes: the kind's short-key property list with the changer (-3 the server itself). ----
bool SendAgentUpdate(const CAgent& agent, int nChangerId, int nAgentId);
bool SendOutboundGroupUpdate(const CAgent& agent, int nChangerId, int nGroupId);
bool SendInboundGroupUpdate(const CAgent& agent, int nChangerId, int nGroupId);
bool SendCapiGroupUpdate(const CAgent& agent, int nChangerId, int nGroupId);
bool SendCodingGroupUpdate(const CAgent& agent, int nChangerId, int nGroupId);
bool SendInboundNumberUpdate(const CAgent& agent, int nChangerId, int nNumberId);
bool SendEmailBoxUpdate(const CAgent& agent, int nChangerId, int nBoxId);
bool SendContactListUpdate(const CAgent& agent, int nChangerId, int nListId);
bool SendProjectUpdate(const CAgent& agent, int nChangerId, int nProjectId);
bool SendRouteUpdate(const CAgent& agent, int nChangerId, int nRouteId);
bool SendRightsProfileUpdate(const CAgent& agent, int nChangerId, int nProfileId, bool bFlag);
bool SendSkillUpdate(const CAgent& agent, int nChangerId, int nSkillId);
bool SendSlaUpdate(const CAgent& agent, int nChangerId, const CSLA& sla);
bool SendReportUpdate(const CAgent& agent, int nChangerId, int nReportId);
bool SendTimeZoneSetUpdate(const CAgent& agent, int nChangerId, int nSetId);
bool SendWebConnectionUpdate(const CAgent& agent, int nChangerId, const CWebConnection& connection);
bool SendTaskObjectUpdate(const CAgent& agent, int nChangerId, int nTaskId);
// The task's property list as the caller wrote it.
bool SendTaskObjectUpdateText(const CAgent& agent, int nChangerId, const CString& strPropertyList);
bool SendLocationUpdate(const CAgent& agent, int nChangerId, const CLocation& location);
bool SendPauseUpdate(const CAgent& agent, int nChangerId, const CPause& pause);
bool SendPredefinedMessageUpdate(const CAgent& agent, int nChangerId, const CPredefinedMessage& message);
bool SendBlacklistUpdate(const CAgent& agent, int nChangerId, const CBlackList& blacklist);
bool SendGeneralSettingUpdate(const CAgent& agent, int nChangerId, int nSettingId);
bool SendRecordingUpdate(const CAgent& agent, int nChangerId, int nRecordingId);
bool SendWorkspaceUpdate(const CAgent& agent, int nChangerId, const CWorkspace& workspace);

// The kind's default object: the template from which a console makes a new object of the kind.
bool SendDefaultAgent(const CAgent& agent, int nChangerId);
bool SendDefaultOutboundGroup(const CAgent& agent, int nChangerId);
bool SendDefaultInboundGroup(const CAgent& agent, int nChangerId);
bool SendDefaultCapiGroup(const CAgent& agent, int nChangerId);
bool SendDefaultCodingGroup(const CAgent& agent, int nChangerId);
bool SendDefaultInboundNumber(const CAgent& agent, int nChangerId);
bool SendDefaultEmailBox(const CAgent& agent, int nChangerId);
bool SendDefaultContactList(const CAgent& agent, int nChangerId);
bool SendDefaultProject(const CAgent& agent, int nChangerId);
bool SendDefaultRoute(const CAgent& agent, int nChangerId);
bool SendDefaultRightsProfile(const CAgent& agent, int nChangerId);
bool SendDefaultSkill(const CAgent& agent, int nChangerId);
bool SendDefaultSla(const CAgent& agent, int nChangerId);
bool SendDefaultReport(const CAgent& agent, int nChangerId);
bool SendDefaultTimeZoneSet(const CAgent& agent, int nChangerId);
bool SendDefaultWebConnection(const CAgent& agent, int nChangerId);
bool SendDefaultSurveyTask(const CAgent& agent, int nChangerId);
bool SendDefaultVBScriptTask(const CAgent& agent, int nChangerId);
bool SendDefaultVxScriptTask(const CAgent& agent, int nChangerId);

// The update line of the object's kind for an Id above 0, else the kind's default line; a type without
// such a line sends nothing.
bool SendObjectUpdate(const CAgent& agent, int nChangerId, SHORT nObjectType, int nObjectId);
bool SendCallResultTemplates(const CAgent& agent, std::shared_ptr<const CCallResultTemplate> pTemplates);
bool SendMailingOptions(const CAgent& agent, const CMailingOptions& options);
// The Ids and names of the kind's objects that are not deleted (every kind for -1; task types count as 7),
// with their count and the kind's change flag; nothing for database connection configurations.
bool SendObjectNames(const CAgent& agent, SHORT nObjectType);

// ---- Reload brackets: the console replaces its copy of the kinds between "RELCHA" and "ENDCHA". ----
// Every agent with changer 0, then the general alarm and pause options.
bool SendFullReload(const CAgent& agent, const CAlarmOptionBase& generalOptions);
bool SendLocationsReload(const CAgent& agent);
bool SendProjectsReload(const CAgent& agent);
bool SendGeneralAlarms(const CAgent& agent, const CAlarmOptionBase& generalOptions);
bool SendGeneralPauses(const CAgent& agent, const CAlarmOptionBase& generalOptions);

// ---- Session and state ----
// Results other than 0 and 9 close the console once the line is out.
bool SendLogonResult(const CAgent& agent, int nResult, int b, const CString& strText);
bool SendAgentState(const CAgent& agent, int nAgentId);
// The task's run-time values as property-list text; nothing when the task is not in the registry.
bool SendTaskState(const CAgent& agent, int nTaskId);
bool SendListState(const CAgent& agent, int nListId, const CString& strState);
bool SendListInfo(const CAgent& agent, int nId, const CString& strText);
bool SendSlaValues(const CAgent& agent, int nSlaId, const CString& strValues);
bool SendInboundGroupEvent(const CAgent& agent, int nGroupId, int a, int b);
// The agent's name, or a fixed text when it has none.
bool SendNoRights(const CAgent& agent, int nAgentId);
bool SendPermissionError(const CAgent& agent, const CString& strText);
bool SendLockRequestResult(const CAgent& agent, int nResultCode, const CString& strText);
bool SendMailingCheck(const CAgent& agent, int a, int b, const CString& strText);
// The records' texts, each followed by a blank.
bool SendNextCallStats(const CAgent& agent, ULONGLONG nRequestId, int b, const std::vector<CString>& arrRecords);
// Every array must have the first one's length.
bool SendNextCallStatArrays(const CAgent& agent, ULONGLONG nRequestId, int b, const CIntArrays& arrArrays);
// Each element is a whole line with its own carriage return.
bool SendTextLines(const CAgent& agent, const std::vector<CString>& arrLines);

// ---- Searches and data blocks (the block as its writer produced it) ----
bool SendFoundCalls(const CAgent& agent, const std::vector<BYTE>& block, ULONGLONG nRequestId, int nCount);
bool SendFoundContacts(const CAgent& agent, const std::vector<BYTE>& block, const std::vector<LONG>& arrListIds,
                       ULONGLONG nRequestId, int nCount);
bool SendFoundOutboundStats(const CAgent& agent, const std::vector<BYTE>& block, ULONGLONG nRequestId, int nCount);
bool SendUpdateOutboundStats(const CAgent& agent, int nGroupId, const std::vector<BYTE>& block);
// "UPDOUS" with the record written here; a record that cannot be written goes as an empty block, reported.
// The record stays the caller's.
bool SendOutboundStatistics(const CAgent& agent, LONG nGroupId, const COutboundGroupStatistics& statistics);
bool SendCallHistory(const CAgent& agent, int nListId, int nContactId, const std::vector<BYTE>& block,
                     ULONGLONG nRequestId, int nCount);
bool SendFoundInterviews(const CAgent& agent, int nRequestId, const std::vector<int>& arrInterviewIds);
bool SendInterview(const CAgent& agent, int nSurveyId, int nInterviewId, int nIgnored, const std::vector<BYTE>& file);
bool SendSurveyUnlock(const CAgent& agent, int nSurveyId, int b, const CString& strText);
bool SendSurveyMonitorData(const CAgent& agent, int nSurveyId, const CString& strText);
// The survey's quota tree on the console, then its monitoring text on the data channel (or on the console);
// false when the survey is unknown, there is no console, or the data channel asked for is missing.
bool SendSurveyMonitorState(const CAgent& agent, int nSurveyId, bool bUseDataConnection);
bool SendWebLog(const CAgent& agent, int a, int b, const std::vector<BYTE>& bytes);
bool SendCallDetails(const CAgent& agent, const CString& strDetails);
bool SendListStatistics(const CAgent& agent, int nListId, ULONGLONG nRequestId, int c, const CIntArrays& arrArrays);
// Without a file the line carries 0 and 0.
bool SendVxScriptInterview(const CAgent& agent, int nTaskId, const CGuid& guid, const std::vector<BYTE>* pFile);
bool SendFileContent(const CAgent& agent, const std::vector<BYTE>& file);
bool SendCallRecordingFile(const CAgent& agent, ULONGLONG nRequestId, int a, const CString& strText);

// ---- Quotas ----
bool SendQuotaTree(const CAgent& agent, int nSurveyId, int nIgnored);
bool SendQuotaUpdate(const CAgent& agent, int nSurveyId, SHORT nKind, const std::vector<BYTE>& bytes);
bool SendQuotaUpdateData(const CAgent& agent, int nSurveyId, const std::vector<BYTE>& bytes);
bool SendQuotaUpdateResult(const CAgent& agent, int nSurveyId, SHORT nKind, const std::vector<BYTE>& bytes, int e,
                           const CString& strText);
bool SendQuotaListRequest(const CAgent& agent, int a, int b, const COleDateTime& odtTime);
bool SendQuotaListRequestNow(const CAgent& agent, int a);
bool SendQuotaListEntry(const CAgent& agent, int a, bool b, int c, const CString& strText);
bool SendQuotaListNote(const CAgent& agent, int a, int b, const CString& strText);
// Each record's block as its writer produced it, all of one size.
bool SendQuotaAvailability(const CAgent& agent, int a, int b, int nListId,
                           const std::map<LONG, std::vector<BYTE>>& mapRecords);

// ---- Listen-in and recordings ----
bool SendListenInParameters(const CAgent& agent, const CString& s1, const CString& s2, const CString& s3,
                            const CString& s4);
bool SendListenInPrivate(const CAgent& agent, const CString& s1, const CString& s2, const CString& s3,
                         const CString& s4);
bool SendListenInStop(const CAgent& agent, const CString& s1, const CString& s2, const CString& s3);
// Sent only for a non-zero result or with general setting 14 on; nCallAgentId is the agent of the live
// call (-1 when the call is not known), whom the supervisor may or may not listen to.
bool SendListenInAgentResult(const CAgent& agent, int a, int nCallId, int nResult, LONG nCallAgentId);
bool SendListenInResult(const CAgent& agent, int a, int nCallId, int nResult, LONG nCallAgentId);
bool SendRecordingError(const CAgent& agent, SHORT a, int b, int c);
bool SendRecordingResult(const CAgent& agent, int a);

// ---- Messages and mail ----
// Each message's property list (without attachments), escaped and followed by a blank.
bool SendMessageList(const CAgent& agent, int nId, const std::vector<std::shared_ptr<CMessageHeader>>& arrMessages);
bool SendMessageState(const CAgent& agent, int nMessageId, bool bFlag);
bool SendMessageUpdate(const CAgent& agent, int a, int b, bool bFlag);
bool SendTestMailResult(const CAgent& agent, int a, int b, int c, const CString& q, bool bFlag, const CString& r);
// The message's property list with its attachments, a, the recipients joined by ";" and the attachments'
// byte count, then their bytes in attachment order. An attachment that cannot be read is logged and sent
// as zero bytes of its size, so that the console stays in step with the lines behind it.
bool SendMessage(const CAgent& agent, const CMessage& message, int a, const std::vector<LONG>& arrRecipients);

// ---- Reports ----
bool SendReportRunResult(const CAgent& agent, int a, const CString& q, const CString& r);
bool SendReportRunError(const CAgent& agent, int a, int b, const CString& strText);
bool SendReportMonitorEntry(const CAgent& agent, int a, LONGLONG b, int c, const CString& strText);
bool SendReportMonitorEnd(const CAgent& agent, int a, LONGLONG b, int c);
bool SendReportFollowUp(const CAgent& agent, int nReportId);
bool SendReportChangeFile(const CAgent& agent, int a, const CString& strText);

// ---- Tasks, packages and exports ----
bool SendTaskPackageResult(const CAgent& agent, int nTaskId, bool bOk, const CString& q, const CString& r);
bool SendPackageImportResult(const CAgent& agent, const CString& q, bool bOk, const CString& r);
bool SendTaskExportResult(const CAgent& agent, int nTaskId, const CString& strText);
bool SendTaskImportResult(const CAgent& agent, int nTaskId, const CString& strText);
bool SendListExportResult(const CAgent& agent, int nListId, int b, const CString& q, const CString& r);
bool SendSurveyRelease(const CAgent& agent, int nSurveyId);

// ---- Web interviewing ----
bool SendWebInterview(const CAgent& agent, int nConnectionId, LONGLONG nValue, const CString& strInterview);
bool SendWebInterviewEnd(const CAgent& agent, int nConnectionId, int b);
bool SendWebPanelConfig(const CAgent& agent, int nConnectionId, const CString& strText);
bool SendWebPanelList(const CAgent& agent, int nConnectionId, const CString& strText);
bool SendWebPanelAdd(const CAgent& agent, int nConnectionId, int b, int c, const CString& strText);
bool SendWebPanelChangeId(const CAgent& agent, int nConnectionId, int b, int c, const CString& strText);
bool SendWebPanelRemove(const CAgent& agent, int nConnectionId, int b, int c, const CString& strText);
bool SendWebPanelSwitch(const CAgent& agent, int nConnectionId, int b, int c, bool d, const CString& strText);

// ---- The interviewer client ----
// The call's group's event script for the event ("changeOutboundGroup" when a supervisor moves the agent).
void RunDesktopScript(const CAgent& agent, const CString& strEventName, std::shared_ptr<CCall> pCall);
// Appends the server state's listing of the agent's outbound skill and quota categories; nothing without
// server state.
void DumpOutboundCategories(const CAgent& agent, CString& strText);

}  // namespace serveragent
