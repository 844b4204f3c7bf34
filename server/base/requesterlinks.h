// What the main thread's answer handlers need of the parts that carry an answer back to its requester:
// the API connections, the coding groups' and surveys' run-time states and the agents' connections. Those
// parts belong to their own subsystems; the application reaches them through these interfaces, and
// without one nobody of that kind is connected and nothing of it runs.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class CAlarm;
class CAnnotation;
class CCall;
class CCodingCommand;
class CContact;
template <class T>
class CSmartPtr;
class CContactCategory;
class CDodeveSaisie;
class CGuid;
class CFile;
class CMailingOptions;
class CMessage;
class CMessageHeader;
class CPropertyList;
class CRecording;
class CSessionAPI;
class CSurveyDataInterview;
class CSurveyFeedback;
class IQelQueryStatisticsObject;

// What the statistics thread reads for a requester.
using CAlarmList = std::vector<std::shared_ptr<CAlarm>>;
using CRecordingList = std::vector<std::shared_ptr<CRecording>>;
// The headers of a message list, as the statistics database gives them.
using CMessageList = std::vector<std::shared_ptr<CMessageHeader>>;

// The surveys of one quota-count request ("GTFSUR"): each survey's message moves its key (survey id,
// value) out of the pending set, or into the failed set when the survey could not be loaded. Shared by the
// messages of the request; the connection sends the answer once nothing is pending.
struct CQuotaCountRequest {
    using CKey = std::pair<LONG, LONG>;
    std::set<CKey> setPending;
    std::set<CKey> setFailed;
};

// One API connection. Each operation formats and sends one answer line through the connection's own send
// queue; the heap parts of a record are handed over to it.
// Interview id to its responses (question id to response text), as an interviews-data request collects them.
using CInterviewResultMap = std::map<LONG, std::map<LONG, CString>>;

class IApiSocket {
public:
    virtual ~IApiSocket() = default;
    virtual bool IsConnected() const = 0;
    // "LISTIN %ld %ld\r" (or, with bAgent, "LISAGE %ld %ld\r"): the call and the listen-in result code.
    virtual void SendListenInResult(bool /*bAgent*/, LONG /*nCallId*/, LONG /*nCode*/) {}
    // "CALDET %ld %ld %s\r": the request's value, the result code and the details' XML, escaped.
    virtual void SendCallDetails(LONGLONG /*nTag*/, LONG /*nCode*/, const CString& /*strXml*/) {}
    // "CSMNCL %ld %ld %ld\r": the request, its result code and the telephony call id.
    virtual void SendManualCallAnswer(LONG /*nRequestId*/, LONG /*nCode*/, LONG /*nVocatraCallId*/) {}
    // "LCSCLN %ld %ld\r", "LCSPRI %ld %ld\r" or "LCSFLD %ld %ld\r" (the word given): the request and the
    // result code of a change to a list's contacts.
    virtual void SendListContactsResult(LPCTSTR /*pszWord*/, LONG /*nRequestId*/, LONG /*nCode*/) {}
    // "LCFNDR %ld %ld %u\r" (request, code, byte count) and the "Contacts" XML text of a search's results.
    virtual void SendFoundContacts(LONG /*nRequestId*/, LONG /*nCode*/, const std::vector<CSmartPtr<CContact>>& /*arrContacts*/) {}
    // "QTAAVL %ld %d %u %u\r" (request, 0, byte count twice) and the availability records of one list.
    virtual void SendAvailabilityDetails(LONG /*nRequestId*/, const std::vector<BYTE>& /*block*/) {}
    // "SURUNC %ld %d %s\r": the request, the result code and the text, escaped: how an upload of task
    // content ended.
    virtual void SendUpdateResult(LONG /*nRequestId*/, int /*nResult*/, const CString& /*strText*/) {}
    // "FASINR %ld %ld %s\r": the request, the result code and the interviews a search found in all surveys,
    // by survey id.
    virtual void SendFASINR(int /*nSourceId*/, LONG /*nRequestId*/, int /*nResult*/,
                            const std::map<LONG, std::shared_ptr<std::vector<CSurveyDataInterview>>>& /*mapResults*/) {}
    // "UPDQON %ld %ld %s\r"
    virtual void SendUpdateQuotaResult(LONG nValue1, LONG nValue2, const CString& strText) = 0;
    // "GETRES ..." with the result file, or without one.
    virtual void SendResultFile(LONG nRequestId, CFile* pFile, LONG nValue) = 0;
    // "LSTOBJ %ld %ld %s\r"
    virtual void SendObjectList(LONG nValue1, LONG nValue2, const CString& strText) = 0;
    // "LSTINT %ld %d %s\r"
    virtual void SendInterviewList(LONG nRequestId, int nFlag, const CString& strText) = 0;
    // "SURQES ..."; survey id -1 when the survey could not be loaded.
    virtual void SendSurveyQuestions(LONG nRequestId, int nSurveyId, std::vector<CString>& arrTexts) = 0;
    // "BATCOM %ld %d\r"
    virtual void SendBatchCommandsResult(LONG nRequestId, int nSurveyId, LONG nValue,
                                         std::vector<CString>& arrCommands) = 0;
    // "LCKSUR %ld %d %s\r"
    virtual void SendLockSurveyResult(LONG nRequestId, int nSurveyId, const CString& strText, LONG nValue1,
                                      LONG nValue2) = 0;
    // "UPDSUR %ld %d\r"
    virtual void SendUpdateSurveyResult(int nSourceId, LONG nRequestId, int nSurveyId, LONG nValue,
                                        const CString& strText) = 0;
    // "GTFSUR %ld %d %s\r" once nothing of the request is pending; the connection keeps the request until.
    virtual void SendQuotaCounts(LONG nRequestId, LONG nValue, std::shared_ptr<CQuotaCountRequest> pRequest) = 0;
    // "GTINID ..."
    virtual void SendInterviewIds(LONG nRequestId, int nSurveyId, double dNumber, LONGLONG nValue, SHORT nFlags) = 0;
    // "STAJOB %ld %d %s\r" and the other answers of deferred statistics queries.
    virtual void CompleteStatisticsQuery(bool bSuccess, std::shared_ptr<IQelQueryStatisticsObject> pQuery) = 0;
    // "UPDSMO %ld %s\r"
    virtual void SendSurveyModel(bool bFlag, int nSurveyId) = 0;
    // "REPRUN %ld %ld %s\r": the error text on failure, else the result file.
    virtual void SendReportResult(LONG nReportId, LONG nErrorCode, const CString& strText) = 0;
    // The statistics writer's answers, sent from its thread. "CODSES %ld %d %s\r", "CODCOM %ld %d %s\r"
    // and "CODAGE %ld %d %s\r": the request, the success and the result as XML, without it on failure.
    virtual void SendCodingSessions(LONG /*nRequestId*/, bool /*bSuccess*/,
                                    const std::vector<std::shared_ptr<CSessionAPI>>& /*lstSessions*/)
    {
    }
    virtual void SendCodingCommands(LONG /*nRequestId*/, bool /*bSuccess*/,
                                    const std::vector<std::unique_ptr<CCodingCommand>>& /*lstCommands*/)
    {
    }
    virtual void SendCodingAgents(LONG /*nRequestId*/, bool /*bSuccess*/, const std::vector<LONG>& /*lstAgentIds*/) {}
    // "FNDSFB %ld %ld %s\r"
    virtual void SendFoundSurveyFeedback(LONG /*nRequestId*/, bool /*bSuccess*/,
                                         const std::vector<std::unique_ptr<CSurveyFeedback>>& /*lstFeedback*/)
    {
    }
    // "SFBGFL %ld %ld %u\r" followed by the file's bytes.
    virtual void SendSurveyFeedbackFile(LONG /*nRequestId*/, bool /*bSuccess*/, const std::vector<BYTE>& /*data*/,
                                        DWORD /*nLength*/)
    {
    }
    // "UPDANO %ld %d %ld %s\r": the request, the result code, the annotation's Id and a text.
    virtual void SendAnnotationResult(LONG /*nRequestId*/, int /*nResult*/, LONG /*nAnnotationId*/,
                                      const CString& /*strText*/)
    {
    }
    // "NEWSFB %ld %s\r": a survey feedback just stored.
    virtual void SendNewSurveyFeedback(const CSurveyFeedback& /*feedback*/) {}
    // "SURINT %ld %d %u\r" (reference, result, byte count) followed by the interview's bytes.
    virtual void SendInterviewDataBytes(LONG /*nReference*/, int /*nResult*/, const std::vector<BYTE>& /*arrBytes*/) {}
    // "SURINT %ld %d %s\r" with the XML text, each carriage return replaced by a blank.
    virtual void SendInterviewDataText(LONG /*nReference*/, int /*nResult*/, const CString& /*strXml*/) {}
    // "SURIND %ld %d %s\r" with the interviews and their responses as XML.
    virtual void SendInterviewsData(LONG /*nReference*/, int /*nResult*/, const CInterviewResultMap& /*mapResults*/) {}
    // "SUREVT %ld %ld %d\r": an interview event the connection subscribed to.
    virtual void SendInterviewEvent(LONG /*nSurveyId*/, LONG /*nInterviewId*/, int /*nValue*/) {}
};

// The application's map of API connections.
class IApiSockets {
public:
    virtual ~IApiSockets() = default;
    // The connection of the identity, kept alive by the pointer while the answer is sent; null when it
    // closed. Takes the map's lock for the look-up only.
    virtual std::shared_ptr<IApiSocket> FindApiSocket(LONGLONG nIdentity) = 0;
    // "TTSYNC %s\r" with the new time-synchronisation data to every connection.
    virtual void SendTimeSyncToAll() = 0;
    // "QESCHN ..." to every connection that follows the survey's questions.
    virtual void NotifyQuestionChanged(int nSurveyId, LONG nQuestionId, const CString& strText) = 0;
    // "SURMOD ..." or "TSKMOD %ld\r" to every connection that follows the task.
    virtual void NotifyTaskModified(LONG nTaskId) = 0;
    // "NEWSFB %ld %s\r" to every connection.
    virtual void AnnounceSurveyFeedback(const CSurveyFeedback& feedback) = 0;
    // "NEWINT ..." to every connection that follows the survey's new interviews.
    virtual void NotifyNewInterview(LONG /*nSurveyId*/, LONG /*nInterviewId*/, bool /*bCompleted*/,
                                    const CDodeveSaisie& /*mask*/)
    {
    }
};

// The coding groups' run-time state.
class ICodingGroupRuntime {
public:
    virtual ~ICodingGroupRuntime() = default;
    // True when the group took the request and will answer it itself.
    virtual bool RequestInterviews(LONG nGroupId, int nSourceId, LONG nValue, LONG nRequestId) = 0;
};

// The surveys' run-time state: the operations that the main thread runs again once a survey is loaded.
// Each forwards to the loaded survey's state, whose threads send the answer.
class ISurveyRuntime {
public:
    virtual ~ISurveyRuntime() = default;
    // "SURINT" to the source.
    virtual void SendInterviewData(LONG nSurveyId, int nSourceId, LONG nRequestId, LONG nValue, int nFormat,
                                   bool bFlag) = 0;
    // True when it took the data (and frees it).
    virtual bool WriteInterviewFromMemory(LONG nSurveyId, LONG nSourceValue, std::vector<BYTE>& arrData, LONG nValue2,
                                          LONG nValue3, LONG nValue4, LONG nValue5, BYTE nFlag, LONGLONG nValue6) = 0;
    virtual void AddInterview(LONG nSurveyId, LONG nValue, const CString& strXml, LONG nValue2) = 0;
    virtual void DeleteInterviews(LONG nSurveyId, int nSourceId, const std::vector<int>& arrInterviewIds) = 0;
    virtual void SendInterviewToSupervisor(LONG nSurveyId, int nSourceId, LONG nInterviewId) = 0;
    virtual void UpdateEncryptionData(LONG nSurveyId) = 0;
    // The interview of the key for the web-interviewing server; the survey's state answers it.
    virtual void RequestInterviewForWeb(LONG nSurveyId, LONG nValue1, LONG nValue2, LONG nValue3,
                                        const std::vector<LONG>& key) = 0;
    // Interview data an interviewer client sent for the call; true when the survey's state took it.
    virtual bool ReceiveCatiInterviewData(LONG /*nSurveyId*/, LONG /*nVocatraCallId*/, const BYTE* /*pData*/,
                                          UINT /*nLength*/)
    {
        return false;
    }
    // The call's contact resumes its interview for the agent: true when the survey's state took it over
    // and sends the outbound start, with the stored data ahead, itself.
    virtual bool ResumeInterview(LONG /*nSurveyId*/, LONG /*nAgentId*/, const CContact& /*contact*/) { return false; }
    // A key-in of the agent ended (the contact names the interview and whether it was completed).
    virtual void EndKeyIn(LONG /*nSurveyId*/, LONG /*nAgentId*/, const CContact& /*contact*/, LONG /*nKeyedBy*/) {}
    // ---- The end of a call's interview; nothing until the survey's state exists ----
    // Ends the call's running interview; true when the survey's state took it and hands the interview's
    // result to the contact's list itself, so that the list writes the contact once both have arrived.
    // nAgentIdA: the agent whose interviewer client sent the interview; nAgentIdB: the one credited with it.
    virtual bool EndInterview(LONG /*nSurveyId*/, LONG /*nAgentIdA*/, const CContact& /*contact*/, LONG /*nAgentIdB*/,
                              bool /*bAppointment*/, bool /*bCompleted*/, bool /*bSaved*/, bool /*bCallbackNow*/)
    {
        return false;
    }
    // Drops the call's running interview unstored.
    virtual void DiscardInterview(LONG /*nSurveyId*/, LONG /*nVocatraCallId*/, LONG /*nInterviewId*/) {}
    // A brief call's interview leaves the running interviews.
    virtual void RemoveRunningInterview(LONG /*nSurveyId*/, LONG /*nVocatraCallId*/) {}
    // The contact's category leaves the survey's running and reserved quota counts; unless
    // bSkipReachedCheck (the call ended without a result, or completed its interview), the category's quota
    // is checked again for being reached.
    virtual void UpdateQuotaForContact(LONG /*nSurveyId*/, const CContact& /*contact*/, bool /*bSkipReachedCheck*/) {}
    // The byte count of the loaded quota's categories; -1 while no quota is loaded.
    virtual int GetQuotaCategoryLength(LONG /*nSurveyId*/) { return -1; }
    // A running interview counts under the category its client reports now.
    virtual void UpdateRunningInterviewCategory(LONG /*nSurveyId*/, const CContact& /*contact*/,
                                                const CContactCategory& /*category*/)
    {
    }
    // The call's final result, written by the list, for the interview it belongs to.
    virtual void PostInterviewCallResult(LONG /*nSurveyId*/, LONG /*nInterviewId*/, SHORT /*nResult*/,
                                         SHORT /*nSubResult*/, LONG /*nCallCount*/)
    {
    }

    // The text the survey keeps for a skill category, which the telephony server routes predictive calls
    // by; empty without one.
    virtual CString GetSkillCategoryText(LONG /*nSurveyId*/, const CContactCategory& /*category*/) { return CString(); }
    // Responses of one interview, read and written by scripts on the telephony server; false when the
    // interview is not found or refuses.
    virtual bool SaveInterviewResponses(LONG /*nSurveyId*/, const CGuid& /*interview*/,
                                        const std::vector<CString>& /*arrQuestions*/,
                                        const std::vector<CString>& /*arrValues*/)
    {
        return false;
    }
    virtual bool GetInterviewResponses(LONG /*nSurveyId*/, const CGuid& /*interview*/,
                                       const std::vector<CString>& /*arrQuestions*/, std::vector<CString>& /*arrValues*/)
    {
        return false;
    }
    virtual bool SetInterviewCompleted(LONG /*nSurveyId*/, const CGuid& /*interview*/) { return false; }
    // The survey's interview made ready for the contact about to be called.
    virtual void PrepareContact(LONG /*nSurveyId*/, CContact& /*contact*/) {}
    // The answers a broadcast call collected, stored as an interview of the survey; false when not stored.
    virtual bool WriteBroadcastInterview(LONG /*nSurveyId*/, CContact& /*contact*/) { return false; }
    // Loaded: questionnaire, interviews and quota in memory.
    virtual bool IsLoaded(LONG nSurveyId) = 0;
    // Asks the survey to load and then to post the message with its ready flag as wParam and lParam as
    // given. False when the survey cannot be asked (the caller then still owns what lParam points to).
    virtual bool SetReady(LONG nSurveyId, UINT nMessage, LPARAM lParam) = 0;
    // A supervisor-action source edits the survey's run-time quota.
    virtual bool IsQuotaBeingEdited(LONG nSurveyId) = 0;
    // Set while the quota is edited; the end of the edit runs the recomputation.
    virtual void SetQuotaRecomputePending(LONG nSurveyId, bool bPending) = 0;
    // Brings the quota's CAPI allocation agents in line with the CAPI groups that work on the survey;
    // true when the quota changed.
    virtual bool SynchroniseQuotaAgents(LONG nSurveyId) = 0;
    virtual void RefreshQuotaRuntimeValues(LONG nSurveyId) = 0;
    // The survey's full quota to the supervisors and API clients.
    virtual void BroadcastSurveyQuota(LONG nSurveyId) = 0;

    // Re-evaluates whether the survey reached its target (the quota's completion check, else the completed
    // count against the required one).
    virtual bool UpdateCompleted(LONG nSurveyId, bool bFlag) = 0;
    // Finishes a reload that the survey's thread completed.
    virtual void CompleteSurveyReload(int nSourceId, LONG nSurveyId, const std::vector<LONG>& arrListIds,
                                      LONG nOptions) = 0;
    virtual void StopSurveyThreads(LONG nSurveyId, bool bFlag1, bool bFlag2) = 0;
    // A file a source sent for the task: a survey's file, another task's file, or the refusal when the task
    // could not be made ready.
    virtual void ReceiveSurveyFile(LONG nTaskId, int nSourceId, std::vector<BYTE>& arrData, LONG nValue1,
                                   bool bAllocated, const CString& strFileName, LONGLONG nValue2) = 0;
    virtual void ReceiveFile(LONG nTaskId, int nSourceId, std::vector<BYTE>& arrData, LONG nValue1,
                             LONGLONG nValue2) = 0;
    virtual void RejectFile(LONG nTaskId, int nSourceId, LONGLONG nValue2) = 0;
    // The loaded survey's monitoring text for a supervisor; empty without survey state.
    virtual CString GetMonitoringText(LONG /*nSurveyId*/) { return CString(); }

    // ---- Key-in of paper interviews; nothing until the survey's state exists ----
    // Marks the interview (0: a new one) keyed in by the agent on the call; 0, or -1 when unavailable.
    virtual int StartKeyIn(LONG /*nSurveyId*/, LONG /*nInterviewId*/, LONG /*nAgentId*/, LONG /*nVocatraCallId*/)
    {
        return -1;
    }
    // The interview's stored data, its seed and the agent who last worked on it (-1 none); false when it
    // cannot be read.
    virtual bool GetInterviewData(LONG /*nSurveyId*/, LONG /*nInterviewId*/, std::vector<BYTE>& /*arrData*/,
                                  LONG& /*nSeed*/, LONG& /*nLastAgentId*/)
    {
        return false;
    }
    // Searches the interviews to key in ("Seed" or "IntvwId", with the texts) and sends the agent its
    // "KYIINT" answer itself; false when it did not take the search.
    virtual bool FindKeyInInterviews(LONG /*nSurveyId*/, LONG /*nAgentId*/, const CPropertyList& /*search*/,
                                     const std::vector<CString>& /*arrTexts*/)
    {
        return false;
    }
};

// The contact lists' run-time state.
class IContactListRuntime {
public:
    virtual ~IContactListRuntime() = default;
    virtual void StopThreads(LONG nListId, bool bFlag) = 0;
    // An agent who is logged off gives back the contacts it holds in the lists.
    virtual void ReleaseAgentContacts(LONG /*nAgentId*/, const std::vector<LONG>& /*arrListIds*/) {}

    // ---- What the interviewer's number commands ask of the lists; nothing until their run-time serves it ----
    // Reads one contact through the list's request thread, waiting up to 60 s; false when not found.
    virtual bool GetContact(LONG /*nListId*/, LONG /*nContactId*/, CContact& /*contact*/) { return false; }
    // Queues the changed contact to the list's worker; with a changed number the contact is checked again.
    virtual void UpdateContact(LONG /*nListId*/, const CContact& /*contact*/, bool /*bNumberChanged*/) {}
    // Starts a search over the lists for the action source (the first list first); the results reach the
    // source's agent, an interviewer client through its found contacts with the telephony call id (0 none).
    // False when it did not start.
    virtual bool FindContacts(int /*nSourceId*/, const std::vector<LONG>& /*vecListIds*/, LONG /*nValue*/,
                              LONG /*nVocatraCallId*/, const CPropertyList& /*criteria*/, LONG /*nFirstContactId*/,
                              LONG /*nMaxResults*/)
    {
        return false;
    }
};

// The agents' supervisor and interviewer connections.
class IAgentConnections {
public:
    virtual ~IAgentConnections() = default;
    // "UPDSMO %ld %s\r" to the agent's supervisor connection.
    virtual void SendSurveyModel(LONG nAgentId, int nSurveyId, bool bFlag) = 0;
    // "UPDSMO %ld %s\r" and the survey's quota lines to the agent's interviewer client.
    virtual void SendSurveyModelToClient(LONG nAgentId, int nSurveyId) = 0;
    // The supervisor connection's answers; each does nothing without one.
    // "ALALST 1 -1\r" and the entries.
    virtual void SendAlarmList(LONG nAgentId, const CAlarmList& list) = 0;
    // "RECLST 1 -1\r" and the entries.
    virtual void SendRecordingList(LONG nAgentId, const CRecordingList& list) = 0;
    // "MSGLST %ld %s\r"
    virtual void SendMessageList(LONG nAgentId, LONG nValue, const CMessageList& list) = 0;
    // "MSGSND %s %d %s %u\r"
    virtual void SendMessage(LONG nAgentId, const std::shared_ptr<CMessage>& pMessage, LONG nValue,
                             const std::vector<LONG>& arrRecipients) = 0;
    // "STAMSG %ld %d\r"
    virtual void SendMessageState(LONG nAgentId, LONG nMessageId, bool bFlag) = 0;
    // "SLAVAL %d %s\r"
    virtual void SendSlaValues(LONG nAgentId, LONG nSlaId, const CString& strValues) = 0;
    // One finished line.
    virtual void SendToSupervisor(LONG nAgentId, const CString& strLine) = 0;
    // "SURDAT %d %u %u\r" followed by the data.
    virtual void SendSurveyData(LONG nAgentId, LONG nValue1, LONG nValue2, LONG nValue3,
                                const std::vector<LONG>& arrIds) = 0;
    // "LSTEXP %ld %d %s %s\r"
    virtual void SendListExportResult(LONG nAgentId, LONG nListId, bool bFailed, const CString& strText,
                                      const CString& strPath) = 0;
    // "REPRUN %ld %d %s %s\r" with the result file and the file name asked for, or with the error.
    virtual void SendReportResult(LONG nAgentId, LONG nReportId, const CString& strResultFile,
                                  const CString& strTargetFile) = 0;
    virtual void SendReportError(LONG nAgentId, LONG nReportId, LONG nErrorCode, const CString& strErrorText) = 0;
    // The global mailing options to the agent's supervisor connection.
    virtual void SendMailingOptions(LONG nAgentId, const CMailingOptions& options) = 0;
    // "TTSYNC" with the new time-synchronisation data to each of the agent's client connections.
    virtual void SendTimeSync(LONG nAgentId) = 0;
};

// The mail campaigns' side of the global mailing options.
class IMailingServices {
public:
    virtual ~IMailingServices() = default;
    // Writes the options into their general settings (601 onward for sending, 650 onward for receiving).
    virtual void StoreMailingOptionsInSettings(const CMailingOptions& options) = 0;
    // Hands them to the global mail-sender thread object.
    virtual void ApplyMailingOptionsToMailSender(const CMailingOptions& options) = 0;
    // The mailing daemon thread rereads the current options (check interval, mail servers); false when
    // there is no daemon thread.
    virtual bool ReloadDaemonOptions() = 0;
};

// The administration window of the GUI mode: the requester -3 (source kind 1). Its views do nothing
// while closed.
class IAdministrationWindow {
public:
    virtual ~IAdministrationWindow() = default;
    virtual void FillAlarmView(const CAlarmList& list) = 0;
    virtual void FillRecordingView(const CRecordingList& list) = 0;
    virtual void OnMessageList(LONG nValue, const CMessageList& list) = 0;
    virtual void OnMessageReceived(const std::shared_ptr<CMessage>& pMessage, LONG nValue) = 0;
    virtual void OnMessageStateChanged(LONG nMessageId, bool bFlag) = 0;
    // A message box with a resource text; bError: the error icon, else the information icon.
    virtual void ShowMessageBox(UINT nTextId, bool bError) = 0;
    virtual void ShowMessageBoxText(const CString& strText, bool bError) = 0;
};

// The report engine: the runs that the reporting service carries out, the administration window's side of
// a run, and the report monitor's list of running requests.
class IReportEngine {
public:
    virtual ~IReportEngine() = default;
    // Send the run to the reporting service.
    virtual void RunReportFromDefinition(LONG nRequesterId, LONGLONG nIdentity, LONG nReportId, LONG nObjectId,
                                         CFile& fileDefinition, const CString& strParameters) = 0;
    virtual void RunStoredReport(LONG nRequesterId, LONGLONG nIdentity, LONG nReportId, LONG nObjectId,
                                 const CString& strParameters) = 0;
    // The administration window's side of a finished run.
    virtual CString FormatError(LONG nErrorCode, const CString& strErrorText) = 0;
    virtual void OnReportFailed(LONG nReportId) = 0;
    virtual void ShowReport(LONG nReportId, const CString& strResultFile) = 0;
    // Logs "Report %s finished".
    virtual void OnReportSaved(LONG nReportId, const CString& strTargetFile) = 0;
    // The request leaves the monitor's running reports; "REPMON 2 ..." to the supervisors who may see it.
    virtual void EndReportRequest(LONG nRequesterId, LONGLONG nIdentity, LONG nReportId) = 0;
};

struct CRequesterLinks {
    IApiSockets* pApiSockets = nullptr;
    ICodingGroupRuntime* pCodingGroups = nullptr;
    ISurveyRuntime* pSurveys = nullptr;
    IAgentConnections* pAgentConnections = nullptr;
    IAdministrationWindow* pWindow = nullptr;  // GUI mode only
    IReportEngine* pReports = nullptr;
    IMailingServices* pMailing = nullptr;
    IContactListRuntime* pLists = nullptr;
};
