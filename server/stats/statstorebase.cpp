/*
 * Gives a statistics store its fallback answer for operations it does not implement, without
 * touching a database. A refused operation goes through NotSupported, which records E_NOTIMPL and
 * a text by way of SetLastError and hands back false; methods with other return types call it for
 * that record and then return a value of their own, such as -1, 0 or null. Upkeep steps such as
 * Close and RebuildIndexes report success with nothing done. Those successes do not clear an
 * earlier error, so the last error is meaningful only after a call that recorded one. Arguments
 * are ignored and output parameters stay as the caller set them.
 */
#include "server/stats/statstorebase.h"

#include "model/groups/outboundgroupsharedstate.h"
#include "platform/lasterror.h"

// Code and text are replaced together so that they describe the same failure; the previous pair is
// lost. Within the class the unqualified name finds this member ahead of any global SetLastError,
// so calls made here leave the Windows thread error alone.
void CStatStoreBase::SetLastError(LONG nHResult, const CString& strText)
{
    m_nLastHResult = nHResult;
    m_strLastError = strText;
}

// The constant false lets a bool method record the refusal and return it in one statement. For
// example, SavePredictiveStat leaves m_nLastHResult at E_NOTIMPL (0x80004001) and returns false.
// The text names no operation, so the caller has to remember which call was refused.
bool CStatStoreBase::NotSupported()
{
    SetLastError(E_NOTIMPL, CString(u"not supported by this statistics store"));
    return false;
}

bool CStatStoreBase::Close() { return true; }

// True here means that no check failed, not that a database was looked at.
bool CStatStoreBase::VerifyDatabase() { return true; }

bool CStatStoreBase::VerifyCreateNumbersTable() { return true; }

// The vector comes back unchanged, and true makes that a valid result: a caller passing an empty
// vector gets no table names to work on. Entries already in it are not removed.
bool CStatStoreBase::FindStatisticTableNamesWithXmlColumn(std::vector<CString>&) { return true; }

// The names are dropped, which is harmless to VerifyCreateViewsForTableNamesWithXmlColumn below
// because it succeeds without them.
void CStatStoreBase::SetStatisticTableNamesWithXmlColumn(const std::vector<CString>&) {}

bool CStatStoreBase::VerifyCreateViewsForTableNamesWithXmlColumn() { return true; }

bool CStatStoreBase::RebuildIndexes() { return true; }

// False means the record was not stored, and nothing is kept for a later try. The call object is
// unchanged although it arrives by non-const reference.
bool CStatStoreBase::SaveCallStat(CKvCall&, const COleDateTime&) { return NotSupported(); }

bool CStatStoreBase::SaveAgentStat(CKvCallAgent&, const CKvCall&, const COleDateTime&) { return NotSupported(); }

bool CStatStoreBase::SaveInboundGroupStat(CKvCallInboundGroup&, const CKvCall&, const COleDateTime&)
{
    return NotSupported();
}

bool CStatStoreBase::SaveOutboundGroupStat(CKvCallAgent&, const CKvCall&, const COleDateTime&)
{
    return NotSupported();
}

bool CStatStoreBase::SaveLocationStat(CKvCallLocation&, const CKvCall&, const COleDateTime&) { return NotSupported(); }

bool CStatStoreBase::SaveProjectStat(CKvCallProject&, const CKvCall&, const COleDateTime&) { return NotSupported(); }

bool CStatStoreBase::SaveRouteStat(CKvCallRoute&, const CKvCall&, const COleDateTime&) { return NotSupported(); }

bool CStatStoreBase::SaveNumberStat(CKvCallNumber&, const CKvCall&, const COleDateTime&) { return NotSupported(); }

bool CStatStoreBase::SaveTransferStat(CKvCallTransfer&, const CKvCall&, const COleDateTime&) { return NotSupported(); }

bool CStatStoreBase::SaveTransferExternalSpeakingTime(CKvCallTransfer&, const CKvCall&, const COleDateTime&)
{
    return NotSupported();
}

bool CStatStoreBase::SaveTransferMCStat(CKvCallTransferMC&, const COleDateTime&) { return NotSupported(); }

// The int result keeps the refusal from being returned directly: false would convert to 0. The
// error is therefore recorded first and -1 returned separately.
int CStatStoreBase::SaveWebInterviewStat(const CWebInterviewStat&)
{
    NotSupported();
    return -1;
}

int CStatStoreBase::SaveWebInterviewSessionStat(const CWebInterview&, int)
{
    NotSupported();
    return -1;
}

int CStatStoreBase::SaveWebInterviewEventStat(const CWebInterviewEventStat&, int, int)
{
    NotSupported();
    return -1;
}

bool CStatStoreBase::SavePredictiveStat(const CPredictiveStat&) { return NotSupported(); }

bool CStatStoreBase::SaveStatGroupMembership(const CStatGroupMembership&) { return NotSupported(); }

bool CStatStoreBase::SavePauseStat(const CString&, LONG, const COleDateTime&, const COleDateTime&, int, LONG, LONG)
{
    return NotSupported();
}

bool CStatStoreBase::SaveMessageStat(const CMessage&, const std::map<LONG, bool>&) { return NotSupported(); }

bool CStatStoreBase::SaveKeyInStat(const CKeyInSession&) { return NotSupported(); }

// A refusal gives null, not an empty array, so the pointer must be tested before it is used.
std::unique_ptr<CPredictiveStatArray> CStatStoreBase::GetPredictiveStats(LONG, LONG, const COleDateTime&,
                                                                         const COleDateTime&)
{
    NotSupported();
    return nullptr;
}

std::unique_ptr<COutboundStatisticsMap> CStatStoreBase::GetOutboundStats(const COleDateTime&, const COleDateTime&)
{
    NotSupported();
    return nullptr;
}

bool CStatStoreBase::SaveSession(const CSession&, const COleDateTime&) { return NotSupported(); }

bool CStatStoreBase::SaveSessionSupervisor(const CSessionSupervisor&, const COleDateTime&) { return NotSupported(); }

bool CStatStoreBase::SaveSessionAPI(std::shared_ptr<CSessionAPI>, const COleDateTime&) { return NotSupported(); }

bool CStatStoreBase::GetAlarmList(LONG, int, const CString&, bool) { return NotSupported(); }

// On its own, 0 reads like a count of no alarms; the E_NOTIMPL recorded first is what tells the
// refusal apart.
int CStatStoreBase::GetTotalAlarmCount()
{
    NotSupported();
    return 0;
}

// A caller that numbers on from this maximum would start at 0 + 1 = 1, so it has to check the last
// error before relying on the 0.
int CStatStoreBase::GetMaxCallId()
{
    NotSupported();
    return 0;
}

int CStatStoreBase::GetMaxSessionId()
{
    NotSupported();
    return 0;
}

int CStatStoreBase::GetMaxSupervisorSessionId()
{
    NotSupported();
    return 0;
}

// Unlike the three maximum queries above, this returns -1 and records nothing. An E_NOTIMPL found
// after this call comes from an earlier one, so test the value instead.
int CStatStoreBase::GetMaxApiSessionId() { return -1; }

int CStatStoreBase::RunStoredProcedure(const CString&)
{
    NotSupported();
    return 0;
}

bool CStatStoreBase::GetRecordingList(LONG, int, const CString&, bool) { return NotSupported(); }

bool CStatStoreBase::DeleteRecording(LONG, int) { return NotSupported(); }

int CStatStoreBase::GetTotalRecordingCount()
{
    NotSupported();
    return 0;
}

bool CStatStoreBase::FindRecordings(const std::vector<int>&, std::vector<std::shared_ptr<CRecording>>&)
{
    return NotSupported();
}

// The int output is not written, so it may be read only after a true result.
bool CStatStoreBase::SetRecordingDeletionDate(const CPropertyList&, bool, int&) { return NotSupported(); }

bool CStatStoreBase::InitJobInstance(std::shared_ptr<CJobInstance>) { return NotSupported(); }

bool CStatStoreBase::UpdateJobInstance(std::shared_ptr<CJobInstance>) { return NotSupported(); }

bool CStatStoreBase::FindAllJobInstances(const CString&, CJobInstanceList&, bool) { return NotSupported(); }

bool CStatStoreBase::FindLastJobInstances(const std::vector<int>&, int, CJobInstanceList&, bool)
{
    return NotSupported();
}

bool CStatStoreBase::FindLastJobInstancesInStates1And2(int, CJobInstanceList&) { return NotSupported(); }

bool CStatStoreBase::FindLastJobInstancesInState3(int, CJobInstanceList&) { return NotSupported(); }

bool CStatStoreBase::GetRecordingsToProcessForJobInstance(std::shared_ptr<CJobInstance>, const std::set<int>&,
                                                          std::vector<CStatRecordingToProcess>&)
{
    return NotSupported();
}

bool CStatStoreBase::GetRecordingSegments(LONG, std::vector<CStatRecordingSegment>&) { return NotSupported(); }

bool CStatStoreBase::GetTaskForCall(LONG, LONG&) { return NotSupported(); }

bool CStatStoreBase::SetRecordingsToAbortedForJobInstanceAndTechnology(LONG, int) { return NotSupported(); }

bool CStatStoreBase::UpdateRecordingProcessingStatus(std::shared_ptr<CRecordingProcessingStatus>)
{
    return NotSupported();
}

bool CStatStoreBase::FindRecordingProcessingStatus(const CString&, CRecordingProcessingStatusList&)
{
    return NotSupported();
}

bool CStatStoreBase::FindRecordingProcessingJobLinkState(const CPropertyList&, CRecordingProcessingStatusList&)
{
    return NotSupported();
}

// The document pointer is never dereferenced, so null gets the same refusal. The CString and SHORT
// outputs are not filled; the reason is found in the last error.
bool CStatStoreBase::ImportStatisticsFromXml(const XDoc*, const std::map<CString, LONG>&, const CString&, CString&,
                                             SHORT&)
{
    return NotSupported();
}

bool CStatStoreBase::GetMessageList(LONG, int, const CString&, bool, std::vector<std::shared_ptr<CMessageHeader>>&)
{
    return NotSupported();
}

bool CStatStoreBase::GetMessageRecipients(LONG, LONG, std::vector<LONG>&, int&, int&) { return NotSupported(); }

int CStatStoreBase::GetTotalMessageCount(LONG)
{
    NotSupported();
    return 0;
}

// Signals through -1 alone, as GetMaxApiSessionId does, while GetTotalMessageCount above returns 0
// and records an error.
int CStatStoreBase::GetMaxMessageId() { return -1; }

bool CStatStoreBase::SetMessageRead(LONG, LONG, bool) { return NotSupported(); }

bool CStatStoreBase::GetMessageRead(LONG, LONG&, bool&) { return NotSupported(); }

// The pointer keeps whatever it held, so a caller reusing one variable still sees the previous
// message after a false result.
bool CStatStoreBase::GetMessageW(LONG, LONG, std::shared_ptr<CMessage>&) { return NotSupported(); }

bool CStatStoreBase::DeleteMessages(LONG, const std::vector<LONG>&, int) { return NotSupported(); }

bool CStatStoreBase::SaveCodingStat(LONG, const CCodingCommand&) { return NotSupported(); }

bool CStatStoreBase::GetCodingSessions(LONG, LONG, const COleDateTime&, const COleDateTime&,
                                       std::vector<std::shared_ptr<CSessionAPI>>&)
{
    return NotSupported();
}

bool CStatStoreBase::GetCodingCommands(LONG, std::vector<std::unique_ptr<CCodingCommand>>&) { return NotSupported(); }

bool CStatStoreBase::GetCodingAgents(LONG, std::vector<LONG>&) { return NotSupported(); }

bool CStatStoreBase::UpdateTaskResult(LONG, int) { return NotSupported(); }

bool CStatStoreBase::SaveStatInterview(const CStatInterview&) { return NotSupported(); }

// Returns 100 without calling NotSupported, so the annotation is unchanged and the last error
// still belongs to an earlier call. Judge the outcome by the returned value.
int CStatStoreBase::SaveAnnotation(CAnnotation&, bool) { return 100; }

bool CStatStoreBase::GetAnnotations(std::shared_ptr<CFindAnnotationOptions>, std::vector<std::shared_ptr<CAnnotation>>&,
                                    const std::vector<std::pair<CString, bool>>&)
{
    return NotSupported();
}

bool CStatStoreBase::AnonymizeAnnotations(LONG, const COleDateTime&, const COleDateTime&, int)
{
    return NotSupported();
}

bool CStatStoreBase::DeAnonymizeAnnotations(LONG) { return NotSupported(); }

// Ids arrive by value and times by reference, and nothing is deleted here, so whoever allocated
// them still has to free them after a refusal.
bool CStatStoreBase::SaveSeeInStat(LONG, LONG, LONG, LONG, LONG, const COleDateTime&, const COleDateTime&, int, int)
{
    return NotSupported();
}

bool CStatStoreBase::SaveListenInStat(LONG, LONG, LONG, LONG, LONG, LONG, LONG, const COleDateTime&,
                                      const COleDateTime&, int, int)
{
    return NotSupported();
}

bool CStatStoreBase::FindCalls(std::shared_ptr<const CDatabaseConnectionConfiguration>, const CString&,
                               std::vector<CStatCall>&, int&)
{
    return NotSupported();
}

bool CStatStoreBase::GetCallDetails(CCallDetails&) { return NotSupported(); }

bool CStatStoreBase::FillStatsInfoInCallDetails(CCallDetails&) { return NotSupported(); }

bool CStatStoreBase::SaveStatSupervisorAction(const CStatSupervisorAction&) { return NotSupported(); }

bool CStatStoreBase::SaveStatAppointment(std::shared_ptr<CStatAppointment>) { return NotSupported(); }

bool CStatStoreBase::SaveSurveyFeedback(CSurveyFeedback&, int) { return NotSupported(); }

bool CStatStoreBase::FindSurveyFeedback(std::shared_ptr<CFindSurveyFeedbackConditions>, LONG, int,
                                        std::vector<std::unique_ptr<CSurveyFeedback>>&)
{
    return NotSupported();
}

bool CStatStoreBase::GetSurveyFeedbackFile(LONG, LONG, int, std::vector<BYTE>&, DWORD&) { return NotSupported(); }

bool CStatStoreBase::SaveJobScheduleState(std::shared_ptr<CJobScheduleSharedState>) { return NotSupported(); }

bool CStatStoreBase::LoadJobScheduleStates(const std::vector<LONG>&) { return NotSupported(); }

bool CStatStoreBase::SaveRTPStreamRequestResults(LONG, SHORT, const CString&, const CString&, int, int)
{
    return NotSupported();
}

// With no return value, the last error is the only sign that the statement was not run. Read it
// straight after the call, before another one overwrites it.
void CStatStoreBase::ExecuteSQL(const CString&, const CString&) { NotSupported(); }

bool CStatStoreBase::SaveEmailEntry(const CString&, LONG, LONG, LONG, int, const COleDateTime&, const CString&,
                                    const CString&, const CString&, const CString&, const COleDateTime&, const CString&,
                                    const CString&, const CString&, const CString&, const CString&)
{
    return NotSupported();
}

bool CStatStoreBase::UpdateEmailEntry(LONG, LONG, int, const COleDateTime&, const CString&, const CString&)
{
    return NotSupported();
}
