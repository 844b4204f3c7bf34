// CStatStoreBase: what both statistics stores share. Every operation answers as an operation the store
// does not support: it touches no database, releases its shared pointers and answers its fixed value (the
// schema steps answer success: nothing to check). The stores override what they serve. The last error is
// kept here, so that the writer thread can tell an unsupported operation (E_NOTIMPL) from one that
// reconnecting could help.
#pragma once

#include "server/stats/statvirtual.h"

// A forward declaration is enough here because GetSchemaConnection only hands out a pointer; code
// that uses the connection needs the full type.
class CDbConnection;

// Every pure operation of CStatVirtual is overridden here, so a derived store compiles with just
// the operations it serves. A pure operation added to the interface without a counterpart here
// makes the derived stores abstract, and MakeStatStore no longer builds. SaveAlarm and
// SaveRecording are not redeclared: they keep the interface's own bodies, which answer true and
// leave the last error untouched.
class CStatStoreBase : public CStatVirtual {
public:
    // Ends the life of the connection that GetSchemaConnection handed out, so a pointer obtained
    // from it must not be used after this call.
    bool Close() override;
    bool VerifyDatabase() override;
    bool VerifyCreateNumbersTable() override;
    bool FindStatisticTableNamesWithXmlColumn(std::vector<CString>& lstTables) override;
    // Hands the store the table names that the view step works from: that step takes no list of
    // its own, while the find step above returns its list to the caller.
    void SetStatisticTableNamesWithXmlColumn(const std::vector<CString>& lstTables) override;
    bool VerifyCreateViewsForTableNamesWithXmlColumn() override;
    bool RebuildIndexes() override;
    // The call is mutable here because its own entry takes the row id. The leg saves below take
    // the call as const and can change only the leg they are given.
    bool SaveCallStat(CKvCall& call, const COleDateTime& odtRef) override;
    bool SaveAgentStat(CKvCallAgent& agent, const CKvCall& call, const COleDateTime& odtRef) override;
    bool SaveInboundGroupStat(CKvCallInboundGroup& group, const CKvCall& call, const COleDateTime& odtRef) override;
    bool SaveOutboundGroupStat(CKvCallAgent& agent, const CKvCall& call, const COleDateTime& odtRef) override;
    bool SaveLocationStat(CKvCallLocation& location, const CKvCall& call, const COleDateTime& odtRef) override;
    bool SaveProjectStat(CKvCallProject& project, const CKvCall& call, const COleDateTime& odtRef) override;
    bool SaveRouteStat(CKvCallRoute& route, const CKvCall& call, const COleDateTime& odtRef) override;
    bool SaveNumberStat(CKvCallNumber& number, const CKvCall& call, const COleDateTime& odtRef) override;
    bool SaveTransferStat(CKvCallTransfer& transfer, const CKvCall& call, const COleDateTime& odtRef) override;
    bool SaveTransferExternalSpeakingTime(CKvCallTransfer& transfer, const CKvCall& call,
                                          const COleDateTime& odtRef) override;
    // Unlike the other transfer saves this one gets no call, so whatever the row needs has to come
    // from the transfer entry itself.
    bool SaveTransferMCStat(CKvCallTransferMC& transfer, const COleDateTime& odtRef) override;
    // The three web-interview saves form a chain of ids: if this one returns 12 and the session
    // save returns 40, the event save is called with 12 and 40. Test each result for a negative
    // value before passing it on, or a failure ends up as a parent id.
    int SaveWebInterviewStat(const CWebInterviewStat& stat) override;
    int SaveWebInterviewSessionStat(const CWebInterview& interview, int nWebInterviewId) override;
    int SaveWebInterviewEventStat(const CWebInterviewEventStat& event, int nWebInterviewId, int nWebSessionId) override;
    bool SavePredictiveStat(const CPredictiveStat& stat) override;
    bool SaveStatGroupMembership(const CStatGroupMembership& membership) override;
    bool SavePauseStat(const CString& strDescription, LONG nSessionId, const COleDateTime& odtStart,
                       const COleDateTime& odtEnd, int nUTCOffsetAgent, LONG nOutboundSurveyId, LONG nPauseId) override;
    bool SaveMessageStat(const CMessage& message, const std::map<LONG, bool>& mapRecipients) override;
    bool SaveKeyInStat(const CKeyInSession& session) override;
    // Test the pointer before using the array: null means the query failed, which is a different
    // answer from an array without entries.
    std::unique_ptr<CPredictiveStatArray> GetPredictiveStats(LONG nRequesterId, LONG nOutboundGroupId,
                                                             const COleDateTime& odtFrom,
                                                             const COleDateTime& odtTo) override;
    // The four numbers per group are told apart by position only. An entry 7 -> {120, 45, 30, 6}
    // says that group 7 made 120 calls, 45 reached an agent, 30 were completed with task result 0,
    // and 6 different agents took part.
    std::unique_ptr<COutboundStatisticsMap> GetOutboundStats(const COleDateTime& odtFrom, const COleDateTime& odtTo) override;
    bool SaveSession(const CSession& session, const COleDateTime& odtRef) override;
    bool SaveSessionSupervisor(const CSessionSupervisor& session, const COleDateTime& odtRef) override;
    // The pointer is taken by value, so the operation gives up only its own reference; a caller
    // that keeps a copy still holds the session afterwards.
    bool SaveSessionAPI(std::shared_ptr<CSessionAPI> pSession, const COleDateTime& odtEnd) override;
    // The result tells only whether the read worked. There is no output list, because the alarms
    // travel through the registry and the main thread; GetMessageList, in contrast, fills a vector
    // for its caller.
    bool GetAlarmList(LONG nRequesterId, int nMaxRows, const CString& strSortColumn, bool bAscending) override;
    int GetTotalAlarmCount() override;
    int GetMaxCallId() override;
    int GetMaxSessionId() override;
    int GetMaxSupervisorSessionId() override;
    int GetMaxApiSessionId() override;
    // A result of 0 is ambiguous: the statement may have given the value 0, no row at all, or
    // failed. Do not read it as proof that the statement ran.
    int RunStoredProcedure(const CString& strStatement) override;
    bool GetRecordingList(LONG nRequesterId, int nMaxRows, const CString& strSortColumn, bool bAscending) override;
    bool DeleteRecording(LONG nConversationId, int nSourceId) override;
    int GetTotalRecordingCount() override;
    bool FindRecordings(const std::vector<int>& lstCallIds,
                        std::vector<std::shared_ptr<CRecording>>& lstRecordings) override;
    bool SetRecordingDeletionDate(const CPropertyList& plDeletionDates, bool bSkipRecordingCheck,
                                  int& nStatus) override;
    bool InitJobInstance(std::shared_ptr<CJobInstance> pInstance) override;
    bool UpdateJobInstance(std::shared_ptr<CJobInstance> pInstance) override;
    bool FindAllJobInstances(const CString& strCondition, CJobInstanceList& lstInstances,
                             bool bCheckSchedules) override;
    // The two variants below take neither states nor a schedule check; a caller that needs other
    // states or the check has to come here.
    bool FindLastJobInstances(const std::vector<int>& lstStates, int nJobType, CJobInstanceList& lstInstances,
                              bool bCheckSchedules) override;
    bool FindLastJobInstancesInStates1And2(int nJobType, CJobInstanceList& lstInstances) override;
    bool FindLastJobInstancesInState3(int nJobType, CJobInstanceList& lstInstances) override;
    bool GetRecordingsToProcessForJobInstance(std::shared_ptr<CJobInstance> pInstance,
                                              const std::set<int>& setTechnologies,
                                              std::vector<CStatRecordingToProcess>& lstRecordings) override;
    bool GetRecordingSegments(LONG nCallId, std::vector<CStatRecordingSegment>& lstSegments) override;
    bool GetTaskForCall(LONG nCallId, LONG& nTaskId) override;
    bool SetRecordingsToAbortedForJobInstanceAndTechnology(LONG nJobInstanceId, int nTechnology) override;
    bool UpdateRecordingProcessingStatus(std::shared_ptr<CRecordingProcessingStatus> pStatus) override;
    bool FindRecordingProcessingStatus(const CString& strCondition,
                                       CRecordingProcessingStatusList& lstStatuses) override;
    bool FindRecordingProcessingJobLinkState(const CPropertyList& plCriteria,
                                             CRecordingProcessingStatusList& lstStatuses) override;
    // Since the report is appended to, one string can collect the remarks of several imports; the
    // caller empties it when a fresh report is wanted.
    bool ImportStatisticsFromXml(const XDoc* pDocument, const std::map<CString, LONG>& mapIds, const CString& strFolder,
                                 CString& strReport, SHORT& nImportStatus) override;
    bool GetMessageList(LONG nRequesterId, int nMaxRows, const CString& strSortColumn, bool bAscending,
                        std::vector<std::shared_ptr<CMessageHeader>>& lstMessages) override;
    bool GetMessageRecipients(LONG nRequesterId, LONG nMessageId, std::vector<LONG>& lstRecipients,
                              int& nHiddenRecipients, int& nUnknownRecipients) override;
    int GetTotalMessageCount(LONG nAgentId) override;
    // With no message the answer is -1, so a caller that counts on from the result starts at -1 +
    // 1 = 0.
    int GetMaxMessageId() override;
    bool SetMessageRead(LONG nAgentId, LONG nMessageId, bool bRead) override;
    bool GetMessageRead(LONG nMessageId, LONG& nSenderId, bool& bAllRead) override;
    // The Win32 headers define GetMessage as a macro for GetMessageW in Unicode builds. Spelling
    // out the W keeps the method's name the same in sources with and without those headers.
    bool GetMessageW(LONG nRequesterId, LONG nMessageId, std::shared_ptr<CMessage>& pMessage) override;
    // The modes combine as bits: 1 (sender) | 2 (recipient) = 3 (both).
    bool DeleteMessages(LONG nAgentId, const std::vector<LONG>& lstMessageIds, int nMode) override;
    bool SaveCodingStat(LONG nSessionApiId, const CCodingCommand& command) override;
    bool GetCodingSessions(LONG nAgentId, LONG nCodingGroupId, const COleDateTime& odtFrom, const COleDateTime& odtTo,
                           std::vector<std::shared_ptr<CSessionAPI>>& lstSessions) override;
    bool GetCodingCommands(LONG nSessionApiId, std::vector<std::unique_ptr<CCodingCommand>>& lstCommands) override;
    bool GetCodingAgents(LONG nCodingGroupId, std::vector<LONG>& lstAgentIds) override;
    bool UpdateTaskResult(LONG nCallId, int nTaskResult) override;
    bool SaveStatInterview(const CStatInterview& interview) override;
    // Success is 0 here, the reverse of the bool operations around it: a plain "if
    // (SaveAnnotation(...))" is entered on an error.
    int SaveAnnotation(CAnnotation& annotation, bool bEdit) override;
    bool GetAnnotations(std::shared_ptr<CFindAnnotationOptions> pOptions,
                        std::vector<std::shared_ptr<CAnnotation>>& lstAnnotations,
                        const std::vector<std::pair<CString, bool>>& lstSortOrder) override;
    bool AnonymizeAnnotations(LONG nCallId, const COleDateTime& odtFrom, const COleDateTime& odtTo,
                              int nAnonymizer) override;
    // Takes no time range and no anonymizer, so unlike AnonymizeAnnotations it cannot be limited
    // to part of a call.
    bool DeAnonymizeAnnotations(LONG nCallId) override;
    bool SaveSeeInStat(LONG nSupervisorId, LONG nSupervisorSessionId, LONG nApiSessionId, LONG nAgentSessionId,
                       LONG nAgentId, const COleDateTime& odtStart, const COleDateTime& odtEnd,
                       int nUTCOffsetSupervisor, int nUTCOffsetAgent) override;
    // The ids are all LONG, so the compiler does not notice a swap. CStatListenInIds has another
    // order: its fourth field is ListenToAgentId, whereas the fourth argument here is the API
    // session id. Pass the fields by name, not in the order of the struct.
    bool SaveListenInStat(LONG nCallId, LONG nSupervisorId, LONG nSupervisorSessionId, LONG nApiSessionId,
                          LONG nAgentSessionId, LONG nListenedAgentId, LONG nListenedCallId,
                          const COleDateTime& odtStart, const COleDateTime& odtEnd, int nUTCOffsetSupervisor,
                          int nUTCOffsetAgent) override;
    bool FindCalls(std::shared_ptr<const CDatabaseConnectionConfiguration> pListDatabase, const CString& strStatement,
                   std::vector<CStatCall>& lstCalls, int& nRowsRead) override;
    bool GetCallDetails(CCallDetails& details) override;
    bool FillStatsInfoInCallDetails(CCallDetails& details) override;
    bool SaveStatSupervisorAction(const CStatSupervisorAction& action) override;
    bool SaveStatAppointment(std::shared_ptr<CStatAppointment> pAppointment) override;
    bool SaveSurveyFeedback(CSurveyFeedback& feedback, int nFlag) override;
    bool FindSurveyFeedback(std::shared_ptr<CFindSurveyFeedbackConditions> pConditions, LONG nFirstFeedbackId,
                            int nMaxCount, std::vector<std::unique_ptr<CSurveyFeedback>>& lstFeedback) override;
    bool GetSurveyFeedbackFile(LONG nSurveyId, LONG nFeedbackId, int nKind, std::vector<BYTE>& data,
                               DWORD& nLength) override;
    bool SaveJobScheduleState(std::shared_ptr<CJobScheduleSharedState> pState) override;
    bool LoadJobScheduleStates(const std::vector<LONG>& lstScheduleIds) override;
    bool SaveRTPStreamRequestResults(LONG nCallId, SHORT nResult, const CString& strStreamId,
                                     const CString& strServerAddress, int nPort, int nAction) override;
    // Returns nothing, so a caller cannot tell from the call itself whether the batch ran.
    void ExecuteSQL(const CString& strBatch, const CString& strName) override;
    bool SaveEmailEntry(const CString& strEmailAddress, LONG nSurveyId, LONG nListId, LONG nContactId, int nType,
                        const COleDateTime& odtTime, const CString& strSmtpUsed, const CString& strSender,
                        const CString& strSubject, const CString& strMailResult, const COleDateTime& odtBouncedTime,
                        const CString& strBouncedReason, const CString& strBouncedMail, const CString& strCc,
                        const CString& strBcc, const CString& strReplyTo) override;
    // The entry is identified by survey, contact and type alone; the address and the list id given
    // to SaveEmailEntry are not available here.
    bool UpdateEmailEntry(LONG nSurveyId, LONG nContactId, int nType, const COleDateTime& odtBouncedTime,
                          const CString& strBouncedReason, const CString& strBouncedMail) override;
    // Reading does not clear the error: text and code stay until the next SetLastError or
    // ClearLastError.
    CString GetLastErrorText() override { return m_strLastError; }
    LONG GetLastHResult() override { return m_nLastHResult; }

    // The connection the create-and-check script and the index check work over: opened on demand and
    // kept until Close; null when it cannot be opened (the store has logged why).
    virtual CDbConnection* GetSchemaConnection() { return nullptr; }

protected:
    // Sets code and text together so that they describe the same failure. Within the stores this
    // member hides the Win32 function of the same name, which needs a leading "::" there.
    void SetLastError(LONG nHResult, const CString& strText);
    // Restores the state of a new store. Without it an old E_NOTIMPL would still be read after a
    // later operation that recorded nothing.
    void ClearLastError() { SetLastError(0, CString()); }
    // Records E_NOTIMPL and answers false.
    bool NotSupported();

private:
    // Private, so that derived stores can change text and code only as a pair, through the methods
    // above.
    CString m_strLastError;
    // Failing HRESULTs are negative as a signed LONG (E_NOTIMPL is 0x80004001, or -2147467263), so
    // test for a value other than 0, not for one above it.
    LONG m_nLastHResult = 0;
};
