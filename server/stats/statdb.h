// CStatDb: the statistics facade. It owns one store (chosen by the statistics connection string) and
// forwards each operation to it; it skips the records whose statistics switch is off, gives a fixed
// result without a store, joins the store's reads for messages, web interviews and call details, and
// checks the schema. Used by one thread only, like its store; it takes no lock.
#pragma once

#include <memory>

#include "server/stats/statvirtual.h"

// The name alone is enough here, because SaveWebInterviewStats takes the set by reference. Code
// that builds a set or reads its members has to include the full definition.
class CWebInterviewStatSet;
// GetCallDetails takes this type in a unique_ptr by value, and its declaration compiles with the
// incomplete type. Code that creates or destroys such a pointer needs the full definition, because
// the default deleter does not compile for an incomplete type.
struct CCallDetailsRequest;

// Apart from the destructor, only the annotation and e-mail methods are virtual, so a derived
// class can replace just those. A method of the same name as one of the others is bypassed when
// the call comes through a CStatDb reference, as in the statistics thread's handlers. To change
// what the others reach, pass a different store to the second constructor.
class CStatDb {
public:
    // The object may end up without a store. It can still be called then, so an owner cannot take
    // successful construction as proof that statistics are being written.
    CStatDb();
    // The facade over the given store (tests, and owners that chose their store themselves).
    explicit CStatDb(std::unique_ptr<CStatVirtual> pStore);
    // Virtual so that a derived facade can be deleted through a CStatDb pointer. The store goes
    // with the facade, because m_pStore is its owner.
    virtual ~CStatDb();
    // Two facades must not own one store. Declaring these two also suppresses the implicit move
    // operations, so a CStatDb can be neither copied nor moved: hand it on by reference or by
    // pointer.
    CStatDb(const CStatDb&) = delete;
    CStatDb& operator=(const CStatDb&) = delete;

    virtual int SaveAnnotation(CAnnotation& annotation, bool bEdit);
    virtual bool GetAnnotations(std::shared_ptr<CFindAnnotationOptions> pOptions,
                                std::vector<std::shared_ptr<CAnnotation>>& lstAnnotations,
                                const std::vector<std::pair<CString, bool>>& lstSortOrder);
    virtual bool AnonymizeAnnotations(LONG nCallId, const COleDateTime& odtFrom, const COleDateTime& odtTo,
                                      int nAnonymizer);
    // The call id is the only selector, while AnonymizeAnnotations also takes a period. A caller
    // therefore cannot ask to reverse just one of several periods of the same call.
    virtual bool DeAnonymizeAnnotations(LONG nCallId);
    // Long runs of neighbouring parameters have the same type, for example strSmtpUsed to
    // strMailResult and strBouncedReason to strReplyTo. Swapped arguments compile without a
    // warning, so check the order at each call when a parameter is added or moved.
    virtual bool SaveEmailEntry(const CString& strEmailAddress, LONG nSurveyId, LONG nListId, LONG nContactId,
                                int nType, const COleDateTime& odtTime, const CString& strSmtpUsed,
                                const CString& strSender, const CString& strSubject, const CString& strMailResult,
                                const COleDateTime& odtBouncedTime, const CString& strBouncedReason,
                                const CString& strBouncedMail, const CString& strCc, const CString& strBcc,
                                const CString& strReplyTo);
    // The entry is named by survey, contact and type, without the list id or the address that
    // SaveEmailEntry receives. Two entries that agree in those three values cannot be told apart
    // through this call.
    virtual bool UpdateEmailEntry(LONG nSurveyId, LONG nContactId, int nType, const COleDateTime& odtBouncedTime,
                                  const CString& strBouncedReason, const CString& strBouncedMail);

    bool Close();
    bool VerifyDatabase();
    bool VerifyCreateNumbersTable();
    bool FindStatisticTableNamesWithXmlColumn(std::vector<CString>& lstTables);
    void SetStatisticTableNamesWithXmlColumn(const std::vector<CString>& lstTables);
    bool VerifyCreateViewsForTableNamesWithXmlColumn();
    bool RebuildIndexes();
    // The statistics thread passes the call that travels in wParam and the time from the record in
    // lParam. The call is only borrowed: further messages of the same call still use it, and
    // WM_STAT_DELETE_CALL, queued last, frees it.
    bool SaveCallStat(CKvCall& call, const COleDateTime& odtRef);
    // This and the following part methods that take a call must keep the shape part, const call,
    // const time, with a bool result. The thread's handler calls them through one member pointer
    // type, CallPartSave, and a different parameter list no longer converts to it.
    bool SaveAgentStat(CKvCallAgent& agent, const CKvCall& call, const COleDateTime& odtRef);
    // The group and the call are borrowed for the length of the call. The handler's guard normally
    // frees a part as soon as the operation has ended, so no reference or pointer to it may be
    // kept for later.
    bool SaveInboundGroupStat(CKvCallInboundGroup& group, const CKvCall& call, const COleDateTime& odtRef);
    // Takes a CKvCallAgent like SaveAgentStat, not a type of its own. The handler treats both
    // messages in one case and picks the method by message number, so the part type cannot tell
    // them apart and the two signatures have to stay equal.
    bool SaveOutboundGroupStat(CKvCallAgent& agent, const CKvCall& call, const COleDateTime& odtRef);
    bool SaveLocationStat(CKvCallLocation& location, const CKvCall& call, const COleDateTime& odtRef);
    bool SaveProjectStat(CKvCallProject& project, const CKvCall& call, const COleDateTime& odtRef);
    bool SaveRouteStat(CKvCallRoute& route, const CKvCall& call, const COleDateTime& odtRef);
    bool SaveNumberStat(CKvCallNumber& number, const CKvCall& call, const COleDateTime& odtRef);
    bool SaveTransferStat(CKvCallTransfer& transfer, const CKvCall& call, const COleDateTime& odtRef);
    // Shares its part type and its handler case with SaveTransferStat; the message number alone
    // decides which of the two runs. Change both signatures together.
    bool SaveTransferExternalSpeakingTime(CKvCallTransfer& transfer, const CKvCall& call, const COleDateTime& odtRef);
    // No call parameter, because the message's time record points to none. The handler therefore
    // has a branch of its own for it: the shared path skips a record that lacks a call, and this
    // transfer would be dropped there.
    bool SaveTransferMCStat(CKvCallTransferMC& transfer, const COleDateTime& odtRef);
    // The result is the id of the interview row, which the session and event rows need. If this
    // gives 7 and SaveWebInterviewSessionStat then gives 12, the event is saved with 7 and 12. The
    // order interview, session, event follows from that.
    int SaveWebInterviewStat(const CWebInterviewStat& stat);
    int SaveWebInterviewSessionStat(const CWebInterview& interview, int nWebInterviewId);
    // Both ids are plain int and stand side by side, so exchanging them compiles: the interview id
    // comes first, the session id second.
    int SaveWebInterviewEventStat(const CWebInterviewEventStat& event, int nWebInterviewId, int nWebSessionId);
    bool SavePredictiveStat(const CPredictiveStat& stat);
    bool SaveStatGroupMembership(const CStatGroupMembership& membership);
    bool SavePauseStat(const CString& strDescription, LONG nSessionId, const COleDateTime& odtStart,
                       const COleDateTime& odtEnd, int nUTCOffsetAgent, LONG nOutboundSurveyId, LONG nPauseId);
    bool SaveMessageStat(const CMessage& message, const std::map<LONG, bool>& mapRecipients);
    bool SaveKeyInStat(const CKeyInSession& session);
    // The caller becomes the owner of the returned array. The pointer can be empty, so test it
    // before use; the same holds for GetOutboundStats.
    std::unique_ptr<CPredictiveStatArray> GetPredictiveStats(LONG nRequesterId, LONG nOutboundGroupId,
                                                             const COleDateTime& odtFrom, const COleDateTime& odtTo);
    std::unique_ptr<COutboundStatisticsMap> GetOutboundStats(const COleDateTime& odtFrom, const COleDateTime& odtTo);
    bool SaveSession(const CSession& session, const COleDateTime& odtRef);
    bool SaveSessionSupervisor(const CSessionSupervisor& session, const COleDateTime& odtRef);
    // The shared pointer is taken by value, which keeps the session alive until the call returns
    // even if its other owners let go of it meanwhile.
    bool SaveSessionAPI(std::shared_ptr<CSessionAPI> pSession, const COleDateTime& odtEnd);
    // There is no output parameter, so the caller gets only a success flag and cannot read the
    // rows from this call. GetRecordingList has the same form.
    bool GetAlarmList(LONG nRequesterId, int nMaxRows, const CString& strSortColumn, bool bAscending);
    int GetTotalAlarmCount();
    bool SaveAlarm(CAlarm& alarm);
    int GetMaxCallId();
    int GetMaxSessionId();
    int GetMaxSupervisorSessionId();
    int GetMaxApiSessionId();
    int RunStoredProcedure(const CString& strStatement);
    bool SaveRecording(std::shared_ptr<CRecording> pRecording, int nSourceId, bool& bKnown);
    bool GetRecordingList(LONG nRequesterId, int nMaxRows, const CString& strSortColumn, bool bAscending);
    bool DeleteRecording(LONG nConversationId, int nSourceId);
    int GetTotalRecordingCount();
    bool FindRecordings(const std::vector<int>& lstCallIds, std::vector<std::shared_ptr<CRecording>>& lstRecordings);
    bool SetRecordingDeletionDate(const CPropertyList& plDeletionDates, bool bSkipRecordingCheck, int& nStatus);
    bool InitJobInstance(std::shared_ptr<CJobInstance> pInstance);
    bool UpdateJobInstance(std::shared_ptr<CJobInstance> pInstance);
    bool FindAllJobInstances(const CString& strCondition, CJobInstanceList& lstInstances, bool bCheckSchedules);
    bool FindLastJobInstances(const std::vector<int>& lstStates, int nJobType, CJobInstanceList& lstInstances,
                              bool bCheckSchedules);
    bool FindLastJobInstancesInStates1And2(int nJobType, CJobInstanceList& lstInstances);
    bool FindLastJobInstancesInState3(int nJobType, CJobInstanceList& lstInstances);
    bool GetRecordingsToProcessForJobInstance(std::shared_ptr<CJobInstance> pInstance,
                                              const std::set<int>& setTechnologies,
                                              std::vector<CStatRecordingToProcess>& lstRecordings);
    bool GetRecordingSegments(LONG nCallId, std::vector<CStatRecordingSegment>& lstSegments);
    bool GetTaskForCall(LONG nCallId, LONG& nTaskId);
    bool SetRecordingsToAbortedForJobInstanceAndTechnology(LONG nJobInstanceId, int nTechnology);
    bool UpdateRecordingProcessingStatus(std::shared_ptr<CRecordingProcessingStatus> pStatus);
    bool FindRecordingProcessingStatus(const CString& strCondition, CRecordingProcessingStatusList& lstStatuses);
    bool FindRecordingProcessingJobLinkState(const CPropertyList& plCriteria,
                                             CRecordingProcessingStatusList& lstStatuses);
    bool ImportStatisticsFromXml(const XDoc* pDocument, const std::map<CString, LONG>& mapIds, const CString& strFolder,
                                 CString& strReport, SHORT& nImportStatus);
    int GetTotalMessageCount(LONG nAgentId);
    int GetMaxMessageId();
    bool DeleteMessages(LONG nAgentId, const std::vector<LONG>& lstMessageIds, int nMode);
    bool SaveCodingStat(LONG nSessionApiId, const CCodingCommand& command);
    bool GetCodingSessions(LONG nAgentId, LONG nCodingGroupId, const COleDateTime& odtFrom, const COleDateTime& odtTo,
                           std::vector<std::shared_ptr<CSessionAPI>>& lstSessions);
    bool GetCodingCommands(LONG nSessionApiId, std::vector<std::unique_ptr<CCodingCommand>>& lstCommands);
    bool GetCodingAgents(LONG nCodingGroupId, std::vector<LONG>& lstAgentIds);
    bool UpdateTaskResult(LONG nCallId, int nTaskResult);
    bool SaveStatInterview(const CStatInterview& interview);
    bool SaveSeeInStat(LONG nSupervisorId, LONG nSupervisorSessionId, LONG nApiSessionId, LONG nAgentSessionId,
                       LONG nAgentId, const COleDateTime& odtStart, const COleDateTime& odtEnd,
                       int nUTCOffsetSupervisor, int nUTCOffsetAgent);
    bool SaveListenInStat(LONG nCallId, LONG nSupervisorId, LONG nSupervisorSessionId, LONG nApiSessionId,
                          LONG nAgentSessionId, LONG nListenedAgentId, LONG nListenedCallId,
                          const COleDateTime& odtStart, const COleDateTime& odtEnd, int nUTCOffsetSupervisor,
                          int nUTCOffsetAgent);
    bool FindCalls(std::shared_ptr<const CDatabaseConnectionConfiguration> pListDatabase, const CString& strStatement,
                   std::vector<CStatCall>& lstCalls, int& nRowsRead);
    bool SaveStatSupervisorAction(const CStatSupervisorAction& action);
    bool SaveStatAppointment(std::shared_ptr<CStatAppointment> pAppointment);
    bool SaveSurveyFeedback(CSurveyFeedback& feedback, int nFlag);
    bool FindSurveyFeedback(std::shared_ptr<CFindSurveyFeedbackConditions> pConditions, LONG nFirstFeedbackId,
                            int nMaxCount, std::vector<std::unique_ptr<CSurveyFeedback>>& lstFeedback);
    bool GetSurveyFeedbackFile(LONG nSurveyId, LONG nFeedbackId, int nKind, std::vector<BYTE>& data, DWORD& nLength);
    bool SaveJobScheduleState(std::shared_ptr<CJobScheduleSharedState> pState);
    bool LoadJobScheduleStates(const std::vector<LONG>& lstScheduleIds);
    bool SaveRTPStreamRequestResults(LONG nCallId, SHORT nResult, const CString& strStreamId,
                                     const CString& strServerAddress, int nPort, int nAction);

    // The interview row, then the session row with its id, then the event row with both; every step
    // runs. The set stays the caller's.
    bool SaveWebInterviewStats(const CWebInterviewStatSet& set);
    // The list and the agent's message count go to the main thread (count also when the list failed).
    bool GetMessageList(LONG nAgentId, int nMaxRows, const CString& strSortColumn, bool bAscending);
    bool SetMessageRead(LONG nAgentId, LONG nMessageId, bool bRead);
    // nValue travels unchanged to the main thread with the message.
    bool GetMessageW(LONG nAgentId, LONG nMessageId, LONG nValue);
    // Reads the details and hands them on to the contact-list side; deletes them when it does not.
    bool GetCallDetails(LONG nRequestId, std::unique_ptr<CCallDetailsRequest> pHolder);
    bool RecreateStoredProcedures();
    CString GetLastErrorText();
    LONG GetLastErrorCode();

    // IX_FindCall on the four call tables, over a connection of its own.
    bool VerifyCreateIndexes();
    // Creates the missing statistics tables, columns, keys, rows and indexes and reports the columns
    // that differ.
    void RunCreateAndCheckScript();

private:
    // Sole owner of the store, and possibly empty. A method that uses it has to test it first, as
    // RunCreateAndCheckScript does. The type is the general interface; what only CStatStoreBase
    // offers, such as the schema connection, is reached by a dynamic_cast that may give null.
    std::unique_ptr<CStatVirtual> m_pStore;
};
