// CStatVirtual: the statistics store as its users see it, whichever database layer serves it (CStatADO,
// or CStatODBC for a data source). One operation per kind of statistics record or query; only the
// facade (CStatDb) calls them. No operation lets an exception out: a failure shows in the result and the
// store has logged it; a shared pointer handed in is released by the operation on every path.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CAlarm;
class CAnnotation;
class CCallDetails;
class CCodingCommand;
class CDatabaseConnectionConfiguration;
class CFindAnnotationOptions;
class CFindSurveyFeedbackConditions;
class CJobInstance;
class CJobScheduleSharedState;
class CKeyInSession;
class CKvCall;
class CKvCallAgent;
class CKvCallInboundGroup;
class CKvCallLocation;
class CKvCallNumber;
class CKvCallProject;
class CKvCallRoute;
class CKvCallTransfer;
class CKvCallTransferMC;
class CMessage;
class CMessageHeader;
class CPropertyList;
class CRecording;
class CRecordingProcessingStatus;
class CSession;
class CSessionAPI;
class CSessionSupervisor;
class CStatCall;
class CSurveyFeedback;
class CWebInterview;
class CWebInterviewEventStat;
class CWebInterviewStat;
class XDoc;
struct CPredictiveStat;
struct CStatAppointment;
struct CStatGroupMembership;
struct CStatInterview;
struct CStatRecordingSegment;
struct CStatRecordingToProcess;
struct CStatSupervisorAction;

using CPredictiveStatArray = std::vector<std::unique_ptr<CPredictiveStat>>;
// Per outbound group id: calls made, connected to an agent, completed with task result 0, distinct agents.
using COutboundStatisticsMap = std::map<LONG, std::array<LONG, 4>>;
using CJobInstanceList = std::vector<std::shared_ptr<CJobInstance>>;
using CRecordingProcessingStatusList = std::vector<std::shared_ptr<CRecordingProcessingStatus>>;

class CStatVirtual {
public:
    CStatVirtual() = default;
    CStatVirtual(const CStatVirtual&) = delete;
    CStatVirtual& operator=(const CStatVirtual&) = delete;
    virtual ~CStatVirtual() = default;

    // Lifetime, connection and schema. Close keeps the store usable: the next operation reconnects.
    virtual bool Close() = 0;
    virtual bool VerifyDatabase() = 0;
    virtual bool VerifyCreateNumbersTable() = 0;
    virtual bool FindStatisticTableNamesWithXmlColumn(std::vector<CString>& lstTables) = 0;
    virtual void SetStatisticTableNamesWithXmlColumn(const std::vector<CString>& lstTables) = 0;
    virtual bool VerifyCreateViewsForTableNamesWithXmlColumn() = 0;
    virtual bool RebuildIndexes() = 0;

    // A finished call. The entries keep the id of the row they were written to, so that a second save
    // updates that row; odtRef is the moment at which running timers are read.
    virtual bool SaveCallStat(CKvCall& call, const COleDateTime& odtRef) = 0;
    virtual bool SaveAgentStat(CKvCallAgent& agent, const CKvCall& call, const COleDateTime& odtRef) = 0;
    virtual bool SaveInboundGroupStat(CKvCallInboundGroup& group, const CKvCall& call, const COleDateTime& odtRef) = 0;
    // The outbound-group row belongs to the agent leg.
    virtual bool SaveOutboundGroupStat(CKvCallAgent& agent, const CKvCall& call, const COleDateTime& odtRef) = 0;
    virtual bool SaveLocationStat(CKvCallLocation& location, const CKvCall& call, const COleDateTime& odtRef) = 0;
    virtual bool SaveProjectStat(CKvCallProject& project, const CKvCall& call, const COleDateTime& odtRef) = 0;
    virtual bool SaveRouteStat(CKvCallRoute& route, const CKvCall& call, const COleDateTime& odtRef) = 0;
    virtual bool SaveNumberStat(CKvCallNumber& number, const CKvCall& call, const COleDateTime& odtRef) = 0;
    virtual bool SaveTransferStat(CKvCallTransfer& transfer, const CKvCall& call, const COleDateTime& odtRef) = 0;
    virtual bool SaveTransferExternalSpeakingTime(CKvCallTransfer& transfer, const CKvCall& call,
                                                  const COleDateTime& odtRef) = 0;
    virtual bool SaveTransferMCStat(CKvCallTransferMC& transfer, const COleDateTime& odtRef) = 0;

    // Web interviews, predictive dialling, membership, pauses, messages, key-in and sessions. The three
    // web-interview saves return the new row's id, negative on failure.
    virtual int SaveWebInterviewStat(const CWebInterviewStat& stat) = 0;
    virtual int SaveWebInterviewSessionStat(const CWebInterview& interview, int nWebInterviewId) = 0;
    virtual int SaveWebInterviewEventStat(const CWebInterviewEventStat& event, int nWebInterviewId,
                                          int nWebSessionId) = 0;
    virtual bool SavePredictiveStat(const CPredictiveStat& stat) = 0;
    virtual bool SaveStatGroupMembership(const CStatGroupMembership& membership) = 0;
    virtual bool SavePauseStat(const CString& strDescription, LONG nSessionId, const COleDateTime& odtStart,
                               const COleDateTime& odtEnd, int nUTCOffsetAgent, LONG nOutboundSurveyId,
                               LONG nPauseId) = 0;
    // mapRecipients: agent id to its read flag.
    virtual bool SaveMessageStat(const CMessage& message, const std::map<LONG, bool>& mapRecipients) = 0;
    virtual bool SaveKeyInStat(const CKeyInSession& session) = 0;
    // nRequesterId is not read by the stores. Null on failure; the array belongs to the caller.
    virtual std::unique_ptr<CPredictiveStatArray> GetPredictiveStats(LONG nRequesterId, LONG nOutboundGroupId,
                                                                     const COleDateTime& odtFrom,
                                                                     const COleDateTime& odtTo) = 0;
    virtual std::unique_ptr<COutboundStatisticsMap> GetOutboundStats(const COleDateTime& odtFrom,
                                                               const COleDateTime& odtTo) = 0;
    virtual bool SaveSession(const CSession& session, const COleDateTime& odtRef) = 0;
    virtual bool SaveSessionSupervisor(const CSessionSupervisor& session, const COleDateTime& odtRef) = 0;
    // odtEnd may be null.
    virtual bool SaveSessionAPI(std::shared_ptr<CSessionAPI> pSession, const COleDateTime& odtEnd) = 0;

    // Alarms, highest ids and single statements. The list reads load the registry and hand the ids to
    // the main thread for the requester (an agent id, -3 for the server's own view); nMaxRows 0 = all.
    virtual bool GetAlarmList(LONG nRequesterId, int nMaxRows, const CString& strSortColumn, bool bAscending) = 0;
    virtual int GetTotalAlarmCount() = 0;
    // A new alarm receives the id of its row.
    virtual bool SaveAlarm(CAlarm& alarm);
    virtual int GetMaxCallId() = 0;
    virtual int GetMaxSessionId() = 0;
    virtual int GetMaxSupervisorSessionId() = 0;
    virtual int GetMaxApiSessionId() = 0;
    // The first value of the first row the statement gives, as a 32-bit integer; 0 when it gives no row,
    // when the store cannot connect, and on a failure, which the store logs under its own name. A
    // procedure call ("{call dbo.name(args)}") runs the procedure. Only server-built text.
    virtual int RunStoredProcedure(const CString& strStatement) = 0;

    // Recordings, job instances and recording processing.
    // bKnown: cleared when the store added a new row; a new recording receives the id of its row.
    virtual bool SaveRecording(std::shared_ptr<CRecording> pRecording, int nSourceId, bool& bKnown);
    virtual bool GetRecordingList(LONG nRequesterId, int nMaxRows, const CString& strSortColumn,
                                  bool bAscending) = 0;
    virtual bool DeleteRecording(LONG nConversationId, int nSourceId) = 0;
    virtual int GetTotalRecordingCount() = 0;
    virtual bool FindRecordings(const std::vector<int>& lstCallIds,
                                std::vector<std::shared_ptr<CRecording>>& lstRecordings) = 0;
    // Call id to deletion date; nStatus: the status code of the request.
    virtual bool SetRecordingDeletionDate(const CPropertyList& plDeletionDates, bool bSkipRecordingCheck,
                                          int& nStatus) = 0;
    // A new instance receives its id.
    virtual bool InitJobInstance(std::shared_ptr<CJobInstance> pInstance) = 0;
    virtual bool UpdateJobInstance(std::shared_ptr<CJobInstance> pInstance) = 0;
    // strCondition: server-built SQL text, may be empty.
    virtual bool FindAllJobInstances(const CString& strCondition, CJobInstanceList& lstInstances,
                                     bool bCheckSchedules) = 0;
    // The newest instance of each job link; lstStates empty = all states, nJobType -1 = any.
    virtual bool FindLastJobInstances(const std::vector<int>& lstStates, int nJobType, CJobInstanceList& lstInstances,
                                      bool bCheckSchedules) = 0;
    virtual bool FindLastJobInstancesInStates1And2(int nJobType, CJobInstanceList& lstInstances) = 0;
    virtual bool FindLastJobInstancesInState3(int nJobType, CJobInstanceList& lstInstances) = 0;
    virtual bool GetRecordingsToProcessForJobInstance(std::shared_ptr<CJobInstance> pInstance,
                                                      const std::set<int>& setTechnologies,
                                                      std::vector<CStatRecordingToProcess>& lstRecordings) = 0;
    virtual bool GetRecordingSegments(LONG nCallId, std::vector<CStatRecordingSegment>& lstSegments) = 0;
    virtual bool GetTaskForCall(LONG nCallId, LONG& nTaskId) = 0;
    virtual bool SetRecordingsToAbortedForJobInstanceAndTechnology(LONG nJobInstanceId, int nTechnology) = 0;
    virtual bool UpdateRecordingProcessingStatus(std::shared_ptr<CRecordingProcessingStatus> pStatus) = 0;
    // strCondition: server-built SQL text.
    virtual bool FindRecordingProcessingStatus(const CString& strCondition,
                                               CRecordingProcessingStatusList& lstStatuses) = 0;
    // plCriteria: call ids and job ids.
    virtual bool FindRecordingProcessingJobLinkState(const CPropertyList& plCriteria,
                                                     CRecordingProcessingStatusList& lstStatuses) = 0;
    // strReport is appended to; nImportStatus 0 when the file left no remark.
    virtual bool ImportStatisticsFromXml(const XDoc* pDocument, const std::map<CString, LONG>& mapIds,
                                         const CString& strFolder, CString& strReport, SHORT& nImportStatus) = 0;

    // Messages between agents and supervisors.
    virtual bool GetMessageList(LONG nRequesterId, int nMaxRows, const CString& strSortColumn, bool bAscending,
                                std::vector<std::shared_ptr<CMessageHeader>>& lstMessages) = 0;
    virtual bool GetMessageRecipients(LONG nRequesterId, LONG nMessageId, std::vector<LONG>& lstRecipients,
                                      int& nHiddenRecipients, int& nUnknownRecipients) = 0;
    virtual int GetTotalMessageCount(LONG nAgentId) = 0;
    // -1 when there is none.
    virtual int GetMaxMessageId() = 0;
    virtual bool SetMessageRead(LONG nAgentId, LONG nMessageId, bool bRead) = 0;
    virtual bool GetMessageRead(LONG nMessageId, LONG& nSenderId, bool& bAllRead) = 0;
    // nRequesterId is not read by the stores.
    virtual bool GetMessageW(LONG nRequesterId, LONG nMessageId, std::shared_ptr<CMessage>& pMessage) = 0;
    // nMode: 1 as sender, 2 as recipient, 3 both.
    virtual bool DeleteMessages(LONG nAgentId, const std::vector<LONG>& lstMessageIds, int nMode) = 0;

    // Coding, calls, annotations and the rest.
    virtual bool SaveCodingStat(LONG nSessionApiId, const CCodingCommand& command) = 0;
    // 0 = any agent, any coding group.
    virtual bool GetCodingSessions(LONG nAgentId, LONG nCodingGroupId, const COleDateTime& odtFrom,
                                   const COleDateTime& odtTo, std::vector<std::shared_ptr<CSessionAPI>>& lstSessions) = 0;
    virtual bool GetCodingCommands(LONG nSessionApiId, std::vector<std::unique_ptr<CCodingCommand>>& lstCommands) = 0;
    virtual bool GetCodingAgents(LONG nCodingGroupId, std::vector<LONG>& lstAgentIds) = 0;
    virtual bool UpdateTaskResult(LONG nCallId, int nTaskResult) = 0;
    virtual bool SaveStatInterview(const CStatInterview& interview) = 0;
    // 0 = saved, else a save-error code. bEdit: an annotation that has an id rewrites its row.
    virtual int SaveAnnotation(CAnnotation& annotation, bool bEdit) = 0;
    // lstSortOrder: column and ascending flag.
    virtual bool GetAnnotations(std::shared_ptr<CFindAnnotationOptions> pOptions,
                                std::vector<std::shared_ptr<CAnnotation>>& lstAnnotations,
                                const std::vector<std::pair<CString, bool>>& lstSortOrder) = 0;
    // nAnonymizer's bit is set in the rows' anonymisation mask.
    virtual bool AnonymizeAnnotations(LONG nCallId, const COleDateTime& odtFrom, const COleDateTime& odtTo,
                                      int nAnonymizer) = 0;
    virtual bool DeAnonymizeAnnotations(LONG nCallId) = 0;
    virtual bool SaveSeeInStat(LONG nSupervisorId, LONG nSupervisorSessionId, LONG nApiSessionId,
                               LONG nAgentSessionId, LONG nAgentId, const COleDateTime& odtStart,
                               const COleDateTime& odtEnd, int nUTCOffsetSupervisor, int nUTCOffsetAgent) = 0;
    virtual bool SaveListenInStat(LONG nCallId, LONG nSupervisorId, LONG nSupervisorSessionId, LONG nApiSessionId,
                                  LONG nAgentSessionId, LONG nListenedAgentId, LONG nListenedCallId,
                                  const COleDateTime& odtStart, const COleDateTime& odtEnd, int nUTCOffsetSupervisor,
                                  int nUTCOffsetAgent) = 0;
    // pListDatabase: the contact-list database the statement refers to (may be empty); strStatement comes
    // from the find-in-stats condition builder with its row limit and call-id bound filled in.
    virtual bool FindCalls(std::shared_ptr<const CDatabaseConnectionConfiguration> pListDatabase,
                           const CString& strStatement, std::vector<CStatCall>& lstCalls, int& nRowsRead) = 0;
    // The details' call id is set; true when the call was found.
    virtual bool GetCallDetails(CCallDetails& details) = 0;
    // Adds what only the statistics hold (the call's recording file).
    virtual bool FillStatsInfoInCallDetails(CCallDetails& details) = 0;
    virtual bool SaveStatSupervisorAction(const CStatSupervisorAction& action) = 0;
    virtual bool SaveStatAppointment(std::shared_ptr<CStatAppointment> pAppointment) = 0;
    virtual bool SaveSurveyFeedback(CSurveyFeedback& feedback, int nFlag) = 0;
    virtual bool FindSurveyFeedback(std::shared_ptr<CFindSurveyFeedbackConditions> pConditions, LONG nFirstFeedbackId,
                                    int nMaxCount, std::vector<std::unique_ptr<CSurveyFeedback>>& lstFeedback) = 0;
    // nKind: 1 screenshot, 2 interview data.
    virtual bool GetSurveyFeedbackFile(LONG nSurveyId, LONG nFeedbackId, int nKind, std::vector<BYTE>& data,
                                       DWORD& nLength) = 0;
    virtual bool SaveJobScheduleState(std::shared_ptr<CJobScheduleSharedState> pState) = 0;
    // Loads the stored states into the schedules of the schedule registry.
    virtual bool LoadJobScheduleStates(const std::vector<LONG>& lstScheduleIds) = 0;
    virtual bool SaveRTPStreamRequestResults(LONG nCallId, SHORT nResult, const CString& strStreamId,
                                             const CString& strServerAddress, int nPort, int nAction) = 0;
    virtual CString GetLastErrorText() = 0;
    // 0 = no error recorded.
    virtual LONG GetLastHResult() = 0;
    // strName names the batch in the error lines. Only server-built text.
    virtual void ExecuteSQL(const CString& strBatch, const CString& strName) = 0;
    virtual bool SaveEmailEntry(const CString& strEmailAddress, LONG nSurveyId, LONG nListId, LONG nContactId,
                                int nType, const COleDateTime& odtTime, const CString& strSmtpUsed,
                                const CString& strSender, const CString& strSubject, const CString& strMailResult,
                                const COleDateTime& odtBouncedTime, const CString& strBouncedReason,
                                const CString& strBouncedMail, const CString& strCc, const CString& strBcc,
                                const CString& strReplyTo) = 0;
    virtual bool UpdateEmailEntry(LONG nSurveyId, LONG nContactId, int nType, const COleDateTime& odtBouncedTime,
                                  const CString& strBouncedReason, const CString& strBouncedMail) = 0;

protected:
    // The string the store connects with: the statistics database connection configuration's reports
    // string in reports mode, else its string; empty without the configuration.
    static CString GetConnectionString(bool bReports);
    // Logs a failure of the operation under the store's name.
    static void LogFailure(const char16_t* pszOperation, const CString& strError);
};
