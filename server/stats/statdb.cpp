/*
 * Hands the server's statistics reads and writes to a store object it owns, so that callers need
 * no check for a missing store. Saves of call, session, web interview and similar rows first ask a
 * numbered switch; an off switch answers like a missing store, as success (true, or 1 for an int
 * result), and the caller goes on. The other operations ask no switch here. Without a store the
 * maintenance operations answer false, while many lookups answer true and leave their output
 * parameters untouched. A true result therefore does not prove that something was written or
 * found.
 */
#include "server/stats/statdb.h"

#include "model/groups/outboundgroupsharedstate.h"
#include "server/callflow/telephonycalls.h"
#include "platform/debug.h"
#include "server/stats/statisticsswitches.h"
#include "server/stats/statstorefactory.h"
#include "server/stats/webinterviewstat.h"

CStatDb::CStatDb() : m_pStore(MakeStatStore(false)) {}

// Takes over the store given. A null pointer is accepted: the object then works with the fallback
// answers of its methods.
CStatDb::CStatDb(std::unique_ptr<CStatVirtual> pStore) : m_pStore(std::move(pStore)) {}

// Deletes the owned store without calling Close, so a caller that needs the answer of Close has to
// ask for it beforehand.
CStatDb::~CStatDb() = default;

// Keeps m_pStore after closing, so later calls still reach the same store object and not the
// fallbacks.
bool CStatDb::Close() { return m_pStore ? m_pStore->Close() : false; }

bool CStatDb::VerifyDatabase() { return m_pStore ? m_pStore->VerifyDatabase() : false; }

bool CStatDb::VerifyCreateNumbersTable() { return m_pStore ? m_pStore->VerifyCreateNumbersTable() : false; }

// False without a store, with lstTables left as the caller passed it; an empty list alone does not
// tell a missing store from a search without a match.
bool CStatDb::FindStatisticTableNamesWithXmlColumn(std::vector<CString>& lstTables)
{
    return m_pStore ? m_pStore->FindStatisticTableNamesWithXmlColumn(lstTables) : false;
}

// Has no result: without a store the list is dropped silently, and
// VerifyCreateViewsForTableNamesWithXmlColumn then answers false.
void CStatDb::SetStatisticTableNamesWithXmlColumn(const std::vector<CString>& lstTables)
{
    if (m_pStore) m_pStore->SetStatisticTableNamesWithXmlColumn(lstTables);
}

bool CStatDb::VerifyCreateViewsForTableNamesWithXmlColumn()
{
    return m_pStore ? m_pStore->VerifyCreateViewsForTableNamesWithXmlColumn() : false;
}

bool CStatDb::RebuildIndexes()
{
    // The assertion marks a missing store as a caller's mistake; the next line still gives an
    // answer where execution goes on.
    ASSERT(m_pStore);
    return m_pStore ? m_pStore->RebuildIndexes() : false;
}

bool CStatDb::SaveCallStat(CKvCall& call, const COleDateTime& odtRef)
{
    // The store is tested first, so the switch is not asked when there is nothing to write to. The
    // switch is asked again at each save and its state is not kept here. UpdateTaskResult depends
    // on the same switch, 302.
    if (!m_pStore || !statdb::IsSwitchOn(302)) return true;
    return m_pStore->SaveCallStat(call, odtRef);
}

bool CStatDb::SaveAgentStat(CKvCallAgent& agent, const CKvCall& call, const COleDateTime& odtRef)
{
    // Switch 301 covers the agent's own row; the outbound group row made from the same kind of
    // agent entry has switch 306, so either can be written without the other.
    if (!m_pStore || !statdb::IsSwitchOn(301)) return true;
    return m_pStore->SaveAgentStat(agent, call, odtRef);
}

bool CStatDb::SaveInboundGroupStat(CKvCallInboundGroup& group, const CKvCall& call, const COleDateTime& odtRef)
{
    // A skipped save leaves the group entry untouched, although it is passed as a changeable
    // reference: only the store's method can alter it.
    if (!m_pStore || !statdb::IsSwitchOn(304)) return true;
    return m_pStore->SaveInboundGroupStat(group, call, odtRef);
}

// Takes the agent entry of the call, not a group object, unlike SaveInboundGroupStat; the store
// has to get the outbound group from the agent and the call.
bool CStatDb::SaveOutboundGroupStat(CKvCallAgent& agent, const CKvCall& call, const COleDateTime& odtRef)
{
    if (!m_pStore || !statdb::IsSwitchOn(306)) return true;
    return m_pStore->SaveOutboundGroupStat(agent, call, odtRef);
}

bool CStatDb::SaveLocationStat(CKvCallLocation& location, const CKvCall& call, const COleDateTime& odtRef)
{
    // Location rows have a switch of their own, 305, so they can be off while the call's row under
    // 302 is written.
    if (!m_pStore || !statdb::IsSwitchOn(305)) return true;
    return m_pStore->SaveLocationStat(location, call, odtRef);
}

// The project entry and its call must stay alive until the return, since both go to the store by
// reference and no copy is made here.
bool CStatDb::SaveProjectStat(CKvCallProject& project, const CKvCall& call, const COleDateTime& odtRef)
{
    if (!m_pStore || !statdb::IsSwitchOn(307)) return true;
    return m_pStore->SaveProjectStat(project, call, odtRef);
}

bool CStatDb::SaveRouteStat(CKvCallRoute& route, const CKvCall& call, const COleDateTime& odtRef)
{
    // With 308 off the answer is true, the same as for a row written, so the caller cannot count
    // stored routes by the result.
    if (!m_pStore || !statdb::IsSwitchOn(308)) return true;
    return m_pStore->SaveRouteStat(route, call, odtRef);
}

bool CStatDb::SaveNumberStat(CKvCallNumber& number, const CKvCall& call, const COleDateTime& odtRef)
{
    // The switch numbers do not follow the order of the methods: numbers use 303, which comes
    // before the 304 of inbound groups. Check the number itself when adding a save.
    if (!m_pStore || !statdb::IsSwitchOn(303)) return true;
    return m_pStore->SaveNumberStat(number, call, odtRef);
}

bool CStatDb::SaveTransferStat(CKvCallTransfer& transfer, const CKvCall& call, const COleDateTime& odtRef)
{
    // Switch 311 is shared by the three transfer saves, so SaveTransferStat,
    // SaveTransferExternalSpeakingTime and SaveTransferMCStat go on or off together.
    if (!m_pStore || !statdb::IsSwitchOn(311)) return true;
    return m_pStore->SaveTransferStat(transfer, call, odtRef);
}

bool CStatDb::SaveTransferExternalSpeakingTime(CKvCallTransfer& transfer, const CKvCall& call,
                                               const COleDateTime& odtRef)
{
    // Has to test the same switch as SaveTransferStat; with another number the speaking time could
    // be sent for a transfer whose save was skipped.
    if (!m_pStore || !statdb::IsSwitchOn(311)) return true;
    return m_pStore->SaveTransferExternalSpeakingTime(transfer, call, odtRef);
}

// Takes no call, unlike the other two transfer saves, so the store has the transfer and the time
// to work from.
bool CStatDb::SaveTransferMCStat(CKvCallTransferMC& transfer, const COleDateTime& odtRef)
{
    if (!m_pStore || !statdb::IsSwitchOn(311)) return true;
    return m_pStore->SaveTransferMCStat(transfer, odtRef);
}

int CStatDb::SaveWebInterviewStat(const CWebInterviewStat& stat)
{
    // The answer is 1 both without a store and with 312 off, so a result of 1 alone does not prove
    // that a row was written.
    if (!m_pStore || !statdb::IsSwitchOn(312)) return 1;
    return m_pStore->SaveWebInterviewStat(stat);
}

int CStatDb::SaveWebInterviewSessionStat(const CWebInterview& interview, int nWebInterviewId)
{
    // Sessions have their own switch: with 312 off and 313 on, a session still goes to the store,
    // with nWebInterviewId passed on as given.
    if (!m_pStore || !statdb::IsSwitchOn(313)) return 1;
    return m_pStore->SaveWebInterviewSessionStat(interview, nWebInterviewId);
}

int CStatDb::SaveWebInterviewEventStat(const CWebInterviewEventStat& event, int nWebInterviewId, int nWebSessionId)
{
    // Both ids are plain ints side by side, interview first and session second; swapped arguments
    // would compile without a complaint.
    if (!m_pStore || !statdb::IsSwitchOn(314)) return 1;
    return m_pStore->SaveWebInterviewEventStat(event, nWebInterviewId, nWebSessionId);
}

bool CStatDb::SavePredictiveStat(const CPredictiveStat& stat)
{
    // Guards the saving alone: GetPredictiveStats asks no switch, so reading goes on when 319 is
    // off.
    if (!m_pStore || !statdb::IsSwitchOn(319)) return true;
    return m_pStore->SavePredictiveStat(stat);
}

bool CStatDb::SaveStatGroupMembership(const CStatGroupMembership& membership)
{
    // Membership changes skipped while 318 is off are not kept here for later, so turning the
    // switch on does not bring them back.
    if (!m_pStore || !statdb::IsSwitchOn(318)) return true;
    return m_pStore->SaveStatGroupMembership(membership);
}

bool CStatDb::SavePauseStat(const CString& strDescription, LONG nSessionId, const COleDateTime& odtStart,
                            const COleDateTime& odtEnd, int nUTCOffsetAgent, LONG nOutboundSurveyId, LONG nPauseId)
{
    // The description comes first and the pause id last, with the session and survey ids between
    // them; three of the parameters are LONG, so the order needs care.
    if (!m_pStore || !statdb::IsSwitchOn(315)) return true;
    return m_pStore->SavePauseStat(strDescription, nSessionId, odtStart, odtEnd, nUTCOffsetAgent, nOutboundSurveyId,
                                   nPauseId);
}

bool CStatDb::SaveMessageStat(const CMessage& message, const std::map<LONG, bool>& mapRecipients)
{
    // The recipients map is passed by reference and not copied here; one switch, 317, decides for
    // the message and its recipients together.
    if (!m_pStore || !statdb::IsSwitchOn(317)) return true;
    return m_pStore->SaveMessageStat(message, mapRecipients);
}

bool CStatDb::SaveKeyInStat(const CKeyInSession& session)
{
    // A session skipped here is reported as saved, so the caller has no sign to try it again.
    if (!m_pStore || !statdb::IsSwitchOn(316)) return true;
    return m_pStore->SaveKeyInStat(session);
}

std::unique_ptr<CPredictiveStatArray> CStatDb::GetPredictiveStats(LONG nRequesterId, LONG nOutboundGroupId,
                                                                  const COleDateTime& odtFrom,
                                                                  const COleDateTime& odtTo)
{
    // Null means at least that there is no store, so the caller must test the pointer before using
    // the array. Otherwise the caller owns the array that the store returns.
    return m_pStore ? m_pStore->GetPredictiveStats(nRequesterId, nOutboundGroupId, odtFrom, odtTo) : nullptr;
}

std::unique_ptr<COutboundStatisticsMap> CStatDb::GetOutboundStats(const COleDateTime& odtFrom,
                                                                  const COleDateTime& odtTo)
{
    // The map is handed over to the caller, who must expect null here too.
    return m_pStore ? m_pStore->GetOutboundStats(odtFrom, odtTo) : nullptr;
}

bool CStatDb::SaveSession(const CSession& session, const COleDateTime& odtRef)
{
    // Switch 309 governs agent, supervisor and API sessions alike; SaveSessionSupervisor and
    // SaveSessionAPI test the same number.
    if (!m_pStore || !statdb::IsSwitchOn(309)) return true;
    return m_pStore->SaveSession(session, odtRef);
}

bool CStatDb::SaveSessionSupervisor(const CSessionSupervisor& session, const COleDateTime& odtRef)
{
    if (!m_pStore || !statdb::IsSwitchOn(309)) return true;
    return m_pStore->SaveSessionSupervisor(session, odtRef);
}

bool CStatDb::SaveSessionAPI(std::shared_ptr<CSessionAPI> pSession, const COleDateTime& odtEnd)
{
    if (!m_pStore || !statdb::IsSwitchOn(309)) return true;
    // The shared pointer is moved on, so no second reference is held here during the save; on the
    // skipped path it is released at the return.
    return m_pStore->SaveSessionAPI(std::move(pSession), odtEnd);
}

bool CStatDb::GetAlarmList(LONG nRequesterId, int nMaxRows, const CString& strSortColumn, bool bAscending)
{
    // The list has no output parameter and the result is only a bool; nRequesterId is passed along
    // for the store to use.
    return m_pStore ? m_pStore->GetAlarmList(nRequesterId, nMaxRows, strSortColumn, bAscending) : true;
}

int CStatDb::GetTotalAlarmCount()
{
    // A count of 0 can mean a missing store as well as no alarms, which is why the missing store
    // is asserted.
    ASSERT(m_pStore);
    return m_pStore ? m_pStore->GetTotalAlarmCount() : 0;
}

// Alarms ask no switch here; with a store present they are handed over whatever the row switches
// say.
bool CStatDb::SaveAlarm(CAlarm& alarm) { return m_pStore ? m_pStore->SaveAlarm(alarm) : true; }

// The fallback is 1, not 0: a caller that continues at the maximum plus one would start at 2. The
// three session maxima below do the same, while GetMaxMessageId falls back to 0.
int CStatDb::GetMaxCallId() { return m_pStore ? m_pStore->GetMaxCallId() : 1; }

int CStatDb::GetMaxSessionId() { return m_pStore ? m_pStore->GetMaxSessionId() : 1; }

int CStatDb::GetMaxSupervisorSessionId() { return m_pStore ? m_pStore->GetMaxSupervisorSessionId() : 1; }

int CStatDb::GetMaxApiSessionId() { return m_pStore ? m_pStore->GetMaxApiSessionId() : 1; }

// The statement is passed on as it stands, with no check or quoting here, so the caller answers
// for its text.
int CStatDb::RunStoredProcedure(const CString& strStatement)
{
    return m_pStore ? m_pStore->RunStoredProcedure(strStatement) : 0;
}

bool CStatDb::SaveRecording(std::shared_ptr<CRecording> pRecording, int nSourceId, bool& bKnown)
{
    ASSERT(m_pStore);
    // False without a store, unlike most saves here, so a recording that went nowhere is not taken
    // for stored. bKnown is not set on that path and must have a value before the call.
    return m_pStore ? m_pStore->SaveRecording(std::move(pRecording), nSourceId, bKnown) : false;
}

bool CStatDb::GetRecordingList(LONG nRequesterId, int nMaxRows, const CString& strSortColumn, bool bAscending)
{
    return m_pStore ? m_pStore->GetRecordingList(nRequesterId, nMaxRows, strSortColumn, bAscending) : true;
}

bool CStatDb::DeleteRecording(LONG nConversationId, int nSourceId)
{
    // True without a store: nothing is left to delete, and the caller goes on. DeleteMessages
    // answers false in the same case.
    return m_pStore ? m_pStore->DeleteRecording(nConversationId, nSourceId) : true;
}

int CStatDb::GetTotalRecordingCount() { return m_pStore ? m_pStore->GetTotalRecordingCount() : 0; }

bool CStatDb::FindRecordings(const std::vector<int>& lstCallIds,
                             std::vector<std::shared_ptr<CRecording>>& lstRecordings)
{
    return m_pStore ? m_pStore->FindRecordings(lstCallIds, lstRecordings) : true;
}

bool CStatDb::SetRecordingDeletionDate(const CPropertyList& plDeletionDates, bool bSkipRecordingCheck, int& nStatus)
{
    // nStatus is written by the store alone; without one the caller reads back its own starting
    // value next to a result of true.
    return m_pStore ? m_pStore->SetRecordingDeletionDate(plDeletionDates, bSkipRecordingCheck, nStatus) : true;
}

bool CStatDb::InitJobInstance(std::shared_ptr<CJobInstance> pInstance)
{
    return m_pStore ? m_pStore->InitJobInstance(std::move(pInstance)) : true;
}

bool CStatDb::UpdateJobInstance(std::shared_ptr<CJobInstance> pInstance)
{
    return m_pStore ? m_pStore->UpdateJobInstance(std::move(pInstance)) : true;
}

bool CStatDb::FindAllJobInstances(const CString& strCondition, CJobInstanceList& lstInstances, bool bCheckSchedules)
{
    return m_pStore ? m_pStore->FindAllJobInstances(strCondition, lstInstances, bCheckSchedules) : true;
}

// With an empty lstStates the call is still made; what an empty list selects is left to the store.
bool CStatDb::FindLastJobInstances(const std::vector<int>& lstStates, int nJobType, CJobInstanceList& lstInstances,
                                   bool bCheckSchedules)
{
    return m_pStore ? m_pStore->FindLastJobInstances(lstStates, nJobType, lstInstances, bCheckSchedules) : true;
}

bool CStatDb::FindLastJobInstancesInStates1And2(int nJobType, CJobInstanceList& lstInstances)
{
    return m_pStore ? m_pStore->FindLastJobInstancesInStates1And2(nJobType, lstInstances) : true;
}

bool CStatDb::FindLastJobInstancesInState3(int nJobType, CJobInstanceList& lstInstances)
{
    return m_pStore ? m_pStore->FindLastJobInstancesInState3(nJobType, lstInstances) : true;
}

bool CStatDb::GetRecordingsToProcessForJobInstance(std::shared_ptr<CJobInstance> pInstance,
                                                   const std::set<int>& setTechnologies,
                                                   std::vector<CStatRecordingToProcess>& lstRecordings)
{
    // The instance is moved only in the branch that calls the store, so it is not used again after
    // the move.
    return m_pStore
               ? m_pStore->GetRecordingsToProcessForJobInstance(std::move(pInstance), setTechnologies, lstRecordings)
               : true;
}

bool CStatDb::GetRecordingSegments(LONG nCallId, std::vector<CStatRecordingSegment>& lstSegments)
{
    return m_pStore ? m_pStore->GetRecordingSegments(nCallId, lstSegments) : true;
}

bool CStatDb::GetTaskForCall(LONG nCallId, LONG& nTaskId)
{
    // Without a store nTaskId keeps the caller's value though the result is true. A caller that
    // passes in 0 can test for 0 afterwards; one that passes an unset variable cannot tell.
    return m_pStore ? m_pStore->GetTaskForCall(nCallId, nTaskId) : true;
}

bool CStatDb::SetRecordingsToAbortedForJobInstanceAndTechnology(LONG nJobInstanceId, int nTechnology)
{
    return m_pStore ? m_pStore->SetRecordingsToAbortedForJobInstanceAndTechnology(nJobInstanceId, nTechnology) : true;
}

bool CStatDb::UpdateRecordingProcessingStatus(std::shared_ptr<CRecordingProcessingStatus> pStatus)
{
    return m_pStore ? m_pStore->UpdateRecordingProcessingStatus(std::move(pStatus)) : true;
}

bool CStatDb::FindRecordingProcessingStatus(const CString& strCondition, CRecordingProcessingStatusList& lstStatuses)
{
    return m_pStore ? m_pStore->FindRecordingProcessingStatus(strCondition, lstStatuses) : true;
}

bool CStatDb::FindRecordingProcessingJobLinkState(const CPropertyList& plCriteria,
                                                  CRecordingProcessingStatusList& lstStatuses)
{
    return m_pStore ? m_pStore->FindRecordingProcessingJobLinkState(plCriteria, lstStatuses) : true;
}

bool CStatDb::ImportStatisticsFromXml(const XDoc* pDocument, const std::map<CString, LONG>& mapIds,
                                      const CString& strFolder, CString& strReport, SHORT& nImportStatus)
{
    // Without a store the result is true while strReport and nImportStatus stay as they were, so
    // set both before the call. pDocument is passed on without a null check.
    return m_pStore ? m_pStore->ImportStatisticsFromXml(pDocument, mapIds, strFolder, strReport, nImportStatus) : true;
}

int CStatDb::GetTotalMessageCount(LONG nAgentId) { return m_pStore ? m_pStore->GetTotalMessageCount(nAgentId) : 0; }

int CStatDb::GetMaxMessageId() { return m_pStore ? m_pStore->GetMaxMessageId() : 0; }

bool CStatDb::DeleteMessages(LONG nAgentId, const std::vector<LONG>& lstMessageIds, int nMode)
{
    // False without a store, so that messages still present are not reported as deleted.
    return m_pStore ? m_pStore->DeleteMessages(nAgentId, lstMessageIds, nMode) : false;
}

bool CStatDb::SaveCodingStat(LONG nSessionApiId, const CCodingCommand& command)
{
    return m_pStore ? m_pStore->SaveCodingStat(nSessionApiId, command) : true;
}

bool CStatDb::GetCodingSessions(LONG nAgentId, LONG nCodingGroupId, const COleDateTime& odtFrom,
                                const COleDateTime& odtTo, std::vector<std::shared_ptr<CSessionAPI>>& lstSessions)
{
    return m_pStore ? m_pStore->GetCodingSessions(nAgentId, nCodingGroupId, odtFrom, odtTo, lstSessions) : true;
}

bool CStatDb::GetCodingCommands(LONG nSessionApiId, std::vector<std::unique_ptr<CCodingCommand>>& lstCommands)
{
    // The commands arrive as unique pointers in the caller's list, which owns them from then on.
    return m_pStore ? m_pStore->GetCodingCommands(nSessionApiId, lstCommands) : true;
}

bool CStatDb::GetCodingAgents(LONG nCodingGroupId, std::vector<LONG>& lstAgentIds)
{
    return m_pStore ? m_pStore->GetCodingAgents(nCodingGroupId, lstAgentIds) : true;
}

bool CStatDb::UpdateTaskResult(LONG nCallId, int nTaskResult)
{
    // Follows the switch of SaveCallStat: while 302 keeps call rows from being saved here, no task
    // result is sent for them either.
    if (!m_pStore || !statdb::IsSwitchOn(302)) return true;
    return m_pStore->UpdateTaskResult(nCallId, nTaskResult);
}

bool CStatDb::SaveStatInterview(const CStatInterview& interview)
{
    return m_pStore ? m_pStore->SaveStatInterview(interview) : true;
}

int CStatDb::SaveAnnotation(CAnnotation& annotation, bool bEdit)
{
    // The fallback is 106, given in the same int as the store's own answers. Do not test the
    // result as a bool: 106 would count as true.
    return m_pStore ? m_pStore->SaveAnnotation(annotation, bEdit) : 106;
}

bool CStatDb::GetAnnotations(std::shared_ptr<CFindAnnotationOptions> pOptions,
                             std::vector<std::shared_ptr<CAnnotation>>& lstAnnotations,
                             const std::vector<std::pair<CString, bool>>& lstSortOrder)
{
    return m_pStore ? m_pStore->GetAnnotations(std::move(pOptions), lstAnnotations, lstSortOrder) : true;
}

bool CStatDb::AnonymizeAnnotations(LONG nCallId, const COleDateTime& odtFrom, const COleDateTime& odtTo,
                                   int nAnonymizer)
{
    // Callers go on whatever the store answers: the store has logged its failure.
    if (m_pStore) m_pStore->AnonymizeAnnotations(nCallId, odtFrom, odtTo, nAnonymizer);
    return true;
}

bool CStatDb::DeAnonymizeAnnotations(LONG nCallId)
{
    if (m_pStore) m_pStore->DeAnonymizeAnnotations(nCallId);
    // The result is fixed, as in AnonymizeAnnotations, so a failure of the store does not reach
    // the caller through it.
    return true;
}

bool CStatDb::SaveSeeInStat(LONG nSupervisorId, LONG nSupervisorSessionId, LONG nApiSessionId, LONG nAgentSessionId,
                            LONG nAgentId, const COleDateTime& odtStart, const COleDateTime& odtEnd,
                            int nUTCOffsetSupervisor, int nUTCOffsetAgent)
{
    // The five ids are all LONG and follow one another, so the compiler does not notice two that
    // are swapped; keep the order when adding a parameter.
    return m_pStore ? m_pStore->SaveSeeInStat(nSupervisorId, nSupervisorSessionId, nApiSessionId, nAgentSessionId,
                                              nAgentId, odtStart, odtEnd, nUTCOffsetSupervisor, nUTCOffsetAgent)
                    : true;
}

bool CStatDb::SaveListenInStat(LONG nCallId, LONG nSupervisorId, LONG nSupervisorSessionId, LONG nApiSessionId,
                               LONG nAgentSessionId, LONG nListenedAgentId, LONG nListenedCallId,
                               const COleDateTime& odtStart, const COleDateTime& odtEnd, int nUTCOffsetSupervisor,
                               int nUTCOffsetAgent)
{
    // Carries two call ids, the first argument and the seventh, the listened call; both are LONG,
    // so exchanging them would go unnoticed.
    return m_pStore ? m_pStore->SaveListenInStat(nCallId, nSupervisorId, nSupervisorSessionId, nApiSessionId,
                                                 nAgentSessionId, nListenedAgentId, nListenedCallId, odtStart, odtEnd,
                                                 nUTCOffsetSupervisor, nUTCOffsetAgent)
                    : true;
}

bool CStatDb::FindCalls(std::shared_ptr<const CDatabaseConnectionConfiguration> pListDatabase,
                        const CString& strStatement, std::vector<CStatCall>& lstCalls, int& nRowsRead)
{
    // False without a store, unlike FindRecordings, with lstCalls and nRowsRead left as they were.
    return m_pStore ? m_pStore->FindCalls(std::move(pListDatabase), strStatement, lstCalls, nRowsRead) : false;
}

bool CStatDb::SaveStatSupervisorAction(const CStatSupervisorAction& action)
{
    return m_pStore ? m_pStore->SaveStatSupervisorAction(action) : true;
}

bool CStatDb::SaveStatAppointment(std::shared_ptr<CStatAppointment> pAppointment)
{
    // Takes one appointment at a time, so a caller that holds a list has to call it once per
    // entry.
    return m_pStore ? m_pStore->SaveStatAppointment(std::move(pAppointment)) : true;
}

bool CStatDb::SaveSurveyFeedback(CSurveyFeedback& feedback, int nFlag)
{
    return m_pStore ? m_pStore->SaveSurveyFeedback(feedback, nFlag) : true;
}

bool CStatDb::FindSurveyFeedback(std::shared_ptr<CFindSurveyFeedbackConditions> pConditions, LONG nFirstFeedbackId,
                                 int nMaxCount, std::vector<std::unique_ptr<CSurveyFeedback>>& lstFeedback)
{
    return m_pStore ? m_pStore->FindSurveyFeedback(std::move(pConditions), nFirstFeedbackId, nMaxCount, lstFeedback)
                    : true;
}

bool CStatDb::GetSurveyFeedbackFile(LONG nSurveyId, LONG nFeedbackId, int nKind, std::vector<BYTE>& data,
                                    DWORD& nLength)
{
    // On a true result without a store, data and nLength keep their old contents; start with an
    // empty buffer and a length of 0.
    return m_pStore ? m_pStore->GetSurveyFeedbackFile(nSurveyId, nFeedbackId, nKind, data, nLength) : true;
}

bool CStatDb::SaveJobScheduleState(std::shared_ptr<CJobScheduleSharedState> pState)
{
    return m_pStore ? m_pStore->SaveJobScheduleState(std::move(pState)) : true;
}

bool CStatDb::LoadJobScheduleStates(const std::vector<LONG>& lstScheduleIds)
{
    // There is no output parameter for the states, so the result tells success but not which
    // schedules were loaded.
    return m_pStore ? m_pStore->LoadJobScheduleStates(lstScheduleIds) : true;
}

bool CStatDb::SaveRTPStreamRequestResults(LONG nCallId, SHORT nResult, const CString& strStreamId,
                                          const CString& strServerAddress, int nPort, int nAction)
{
    return m_pStore
               ? m_pStore->SaveRTPStreamRequestResults(nCallId, nResult, strStreamId, strServerAddress, nPort, nAction)
               : true;
}

bool CStatDb::SaveEmailEntry(const CString& strEmailAddress, LONG nSurveyId, LONG nListId, LONG nContactId, int nType,
                             const COleDateTime& odtTime, const CString& strSmtpUsed, const CString& strSender,
                             const CString& strSubject, const CString& strMailResult,
                             const COleDateTime& odtBouncedTime, const CString& strBouncedReason,
                             const CString& strBouncedMail, const CString& strCc, const CString& strBcc,
                             const CString& strReplyTo)
{
    // Most of the arguments are texts of the same type, so their order here has to match the
    // declaration exactly; a swap would compile.
    return m_pStore ? m_pStore->SaveEmailEntry(strEmailAddress, nSurveyId, nListId, nContactId, nType, odtTime,
                                               strSmtpUsed, strSender, strSubject, strMailResult, odtBouncedTime,
                                               strBouncedReason, strBouncedMail, strCc, strBcc, strReplyTo)
                    : true;
}

bool CStatDb::UpdateEmailEntry(LONG nSurveyId, LONG nContactId, int nType, const COleDateTime& odtBouncedTime,
                               const CString& strBouncedReason, const CString& strBouncedMail)
{
    // Gets no list id or address, so survey, contact and type are what the store has to find the
    // entry by.
    return m_pStore ? m_pStore->UpdateEmailEntry(nSurveyId, nContactId, nType, odtBouncedTime, strBouncedReason,
                                                 strBouncedMail)
                    : true;
}

CString CStatDb::GetLastErrorText()
{
    ASSERT(m_pStore);
    // A save skipped by its switch does not reach the store and leaves its last error as it was,
    // so read the text only after a call that failed.
    return m_pStore ? m_pStore->GetLastErrorText() : CString();
}

LONG CStatDb::GetLastErrorCode()
{
    ASSERT(m_pStore);
    // The store's HRESULT is passed on as a LONG. The fallback 0 equals S_OK, so 0 does not prove
    // that the last operation reached a database.
    return m_pStore ? m_pStore->GetLastHResult() : 0;
}
