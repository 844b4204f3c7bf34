// The main thread's handlers that finish requests of API clients, supervisors and interviewers: answers
// that other threads prepared, and requests that waited for a survey to load. The record of a message is
// the handler's from the start: it is taken into a unique_ptr before anything else, so every path frees it.
// A requester that went away meanwhile gets nothing; answers go back by the kind of its action source.

#include <memory>

#include "model/agents/agent.h"
#include "model/core/mainthreadmessages.h"
#include "model/groups/codinggroup.h"
#include "model/tasks/surveytask.h"
#include "platform/debug.h"
#include "server/agents/agentruntime.h"
#include "server/agents/agentsockets.h"
#include "server/app/qelapp.h"
#include "server/base/mainthreadfeeds.h"
#include "server/base/requesterlinks.h"
#include "server/stats/querystatistics.h"
#include "server/supervisor/supervisoractionsource.h"

namespace {

// A survey that could not be made ready answers with -1, so that the client learns of it.
int ReadySurveyId(WPARAM wParam, int nSurveyId)
{
    // Survey 42 is answered as 42 when wParam is not 0, and as -1 when it is 0.
    return wParam != 0 ? nSurveyId : -1;
}

}  // namespace

// Returns null both when there is no socket collection and when no connection has this identity,
// so callers need a single test.
std::shared_ptr<IApiSocket> CQelApp::FindApiSocket(LONGLONG nIdentity)
{
    IApiSockets* pSockets = m_pRequesterLinks->pApiSockets;
    return pSockets ? pSockets->FindApiSocket(nIdentity) : nullptr;
}

void CQelApp::AnnounceSurveyFeedback(const CSurveyFeedback& feedback)
{
    // Without a socket collection the feedback is dropped silently.
    if (IApiSockets* pSockets = m_pRequesterLinks->pApiSockets) pSockets->AnnounceSurveyFeedback(feedback);
}

// False when the agent is unknown, has no sockets, or the send itself fails. pStats is a reference
// to the caller's pointer, so in the first two cases it is untouched and still the caller's.
bool CQelApp::SendPredictiveStatsToAgent(LONG nAgentId,
                                         std::unique_ptr<std::vector<std::unique_ptr<CPredictiveStat>>>& pStats)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    const std::shared_ptr<CAgentSockets> pSockets = pAgent ? pAgent->GetSockets() : nullptr;
    return pSockets && pSockets->SendSupervisorPredictiveStats(pStats);
}

// Finds the sockets as SendPredictiveStatsToAgent does; false likewise covers an unknown agent,
// missing sockets and a failed send.
bool CQelApp::SendAnnotationResultToAgent(LONG nAgentId, bool bSuccess, int nRequestId, const CAnnotation& annotation)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    const std::shared_ptr<CAgentSockets> pSockets = pAgent ? pAgent->GetSockets() : nullptr;
    return pSockets && pSockets->SendCatiAnnotationUpdate(bSuccess, nRequestId, annotation);
}

// The connected API connection of an action source of kind 3. Any other kind is a programming error.
static std::shared_ptr<IApiSocket> FindConnectedApiSocketOfSource(CQelApp& app, int nSourceId, bool bNeedConnected)
{
    // Two look-ups lead to the socket: the source id gives the action source, and its connection
    // key gives the connection. Either can fail because the requester has gone, which is a plain
    // null and no assertion.
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!pSource) return nullptr;
    if (pSource->GetSessionType() != CSupervisorActionSource::SOURCE_API) {
        ASSERT(FALSE);
        return nullptr;
    }
    std::shared_ptr<IApiSocket> pSocket = app.FindApiSocket(pSource->GetConnectionKey());
    // With bNeedConnected false, a socket that exists but is not connected is returned as well.
    if (!pSocket || (bNeedConnected && !pSocket->IsConnected())) return nullptr;
    return pSocket;
}

// For records that carry the connection's identity itself, so no action source is needed; the
// socket must be connected.
static std::shared_ptr<IApiSocket> FindConnectedApiSocket(CQelApp& app, LONGLONG nIdentity)
{
    std::shared_ptr<IApiSocket> pSocket = app.FindApiSocket(nIdentity);
    return pSocket && pSocket->IsConnected() ? pSocket : nullptr;
}

void CQelApp::OnApiNotification(WPARAM wParam, LPARAM lParam)
{
    // wParam decides what lParam is, so the record type taken in each case must be the one that
    // was posted with that kind.
    switch (static_cast<int>(wParam)) {
    case API_NOTIFY_QUESTION_CHANGED: {
        const auto pRecord = TakeRecord<CApiQuestionChangedRecord>(lParam);
        // Goes to the socket collection and not to one requester's socket.
        if (pRecord && m_pRequesterLinks->pApiSockets)
            m_pRequesterLinks->pApiSockets->NotifyQuestionChanged(pRecord->nSurveyId, pRecord->nQuestionId,
                                                                pRecord->strText);
        break;
    }
    case API_NOTIFY_QUOTA_UPDATED: {
        const auto pRecord = TakeRecord<CApiQuotaUpdatedRecord>(lParam);
        if (!pRecord) break;
        // This record names an action source, while the file and object list records below name
        // the connection directly.
        if (auto pSocket = FindConnectedApiSocketOfSource(*this, pRecord->nSourceId, false))
            pSocket->SendUpdateQuotaResult(pRecord->nValue1, pRecord->nValue2, pRecord->strText);
        break;
    }
    case API_NOTIFY_RESULT_FILE: {
        const auto pRecord = TakeRecord<CApiResultFileRecord>(lParam);
        if (!pRecord) break;
        // The file is only lent for the call: pRecord still holds it and is itself freed when this
        // block ends.
        if (auto pSocket = FindApiSocket(pRecord->nConnection))
            pSocket->SendResultFile(pRecord->nRequestId, pRecord->pFile.get(), pRecord->nValue);
        break;
    }
    case API_NOTIFY_TASK_MODIFIED:
        // Here lParam is the number itself and not a record, so there is nothing to take or free.
        if (m_pRequesterLinks->pApiSockets) m_pRequesterLinks->pApiSockets->NotifyTaskModified(static_cast<LONG>(lParam));
        break;
    case API_NOTIFY_OBJECT_LIST: {
        const auto pRecord = TakeRecord<CApiObjectListRecord>(lParam);
        if (!pRecord) break;
        if (auto pSocket = FindApiSocket(pRecord->nConnection))
            pSocket->SendObjectList(pRecord->nValue1, pRecord->nValue2, pRecord->strText);
        break;
    }
    default:
        // Kind 1 (new interviews) arrives with the survey data store, whose interview data it carries.
        ASSERT(FALSE);
        break;
    }
}

void CQelApp::OnNotifyLstInt(WPARAM /*wParam*/, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CInterviewListRecord>(lParam);
    if (!pRecord) return;
    // Sent even when the socket is found but not connected, unlike the coding list below, which
    // asks for a connected one.
    if (auto pSocket = FindConnectedApiSocketOfSource(*this, pRecord->nSourceId, false))
        pSocket->SendInterviewList(pRecord->nRequestId, pRecord->nFlag, pRecord->strText);
}

// Either hands the request on to the coding groups' runtime, which then has the requester and
// request id it needs to answer, or answers at once with an empty list. The client therefore also
// hears back when the group is gone or the runtime refuses.
void CQelApp::OnCodingNotifyLstInt(WPARAM wParam, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CCodingInterviewListRecord>(lParam);
    if (!pRecord) return;
    // When wParam is 0 the group is looked up as -1 instead of by its own id.
    const LONG nGroupId = wParam != 0 ? pRecord->nCodingGroupId : -1;
    // Looked up before the interviews are requested, so that no work is started for a requester
    // who has gone.
    const auto pSocket = FindConnectedApiSocketOfSource(*this, pRecord->nSourceId, true);
    if (!pSocket) return;
    ICodingGroupRuntime* pGroups = m_pRequesterLinks->pCodingGroups;
    // The order matters: the group must exist and the runtime must be there before it is called.
    // True from RequestInterviews means that it has taken the request over, and sending the empty
    // list as well would answer twice.
    if (CCodingGroup::GetObject(nGroupId) && pGroups &&
        pGroups->RequestInterviews(nGroupId, pRecord->nSourceId, pRecord->nValue, pRecord->nRequestId))
        return;
    pSocket->SendInterviewList(pRecord->nRequestId, 0, CString());
}

// This handler and the next three work alike: take the record, find the connected socket by its
// identity, and answer with the request id, so that the client can match it. A failed load changes
// only the survey id, to -1; the other fields go out as recorded.
void CQelApp::OnNotifySurQes(WPARAM wParam, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CSurveyQuestionsRecord>(lParam);
    if (!pRecord) return;
    if (auto pSocket = FindConnectedApiSocket(*this, pRecord->nConnection))
        pSocket->SendSurveyQuestions(pRecord->nRequestId, ReadySurveyId(wParam, pRecord->nSurveyId), pRecord->arrTexts);
}

void CQelApp::OnNotifyBatCom(WPARAM wParam, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CBatchCommandsRecord>(lParam);
    if (!pRecord) return;
    // The recorded commands go back with the answer even when the survey id is -1.
    if (auto pSocket = FindConnectedApiSocket(*this, pRecord->nConnection))
        pSocket->SendBatchCommandsResult(pRecord->nRequestId, ReadySurveyId(wParam, pRecord->nSurveyId),
                                         pRecord->nValue, pRecord->arrCommands);
}

void CQelApp::OnNotifyLckSur(WPARAM wParam, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CLockSurveyRecord>(lParam);
    if (!pRecord) return;
    // The client has to look at the survey id first, since the text and both values are sent
    // whether or not the survey was ready.
    if (auto pSocket = FindConnectedApiSocket(*this, pRecord->nConnection))
        pSocket->SendLockSurveyResult(pRecord->nRequestId, ReadySurveyId(wParam, pRecord->nSurveyId), pRecord->strText,
                                      pRecord->nValue1, pRecord->nValue2);
}

void CQelApp::OnNotifyGtInId(WPARAM wParam, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CInterviewIdsRecord>(lParam);
    if (!pRecord) return;
    // The number, value and flags are the record's own; no interview ids are looked up here.
    if (auto pSocket = FindConnectedApiSocket(*this, pRecord->nConnection))
        pSocket->SendInterviewIds(pRecord->nRequestId, ReadySurveyId(wParam, pRecord->nSurveyId), pRecord->dNumber,
                                  pRecord->nValue, pRecord->nFlags);
}

void CQelApp::OnNotifyUpdSur(WPARAM /*wParam*/, LPARAM lParam)
{
    // The survey was updated before the post; the ready flag tells nothing here.
    const auto pRecord = TakeRecord<CUpdateSurveyRecord>(lParam);
    if (!pRecord) return;
    // The survey id goes out as recorded, without ReadySurveyId, and the requester is found
    // through its action source.
    if (auto pSocket = FindConnectedApiSocketOfSource(*this, pRecord->nSourceId, true))
        pSocket->SendUpdateSurveyResult(pRecord->nSourceId, pRecord->nRequestId, pRecord->nSurveyId, pRecord->nValue,
                                        pRecord->strText);
}

// Several records can share one request, each reporting one key. With keys A and B pending, the
// record of A removes A and the socket is called while B is still open; if B then arrives with
// wParam 0, it leaves the pending set, joins the failed set, and the answer can go out.
void CQelApp::OnNotifyGtfSur(WPARAM wParam, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CQuotaCountRecord>(lParam);
    if (!pRecord || !pRecord->pRequest) return;
    // A reference into the shared request, so the changes below are seen by the other records that
    // point to it.
    CQuotaCountRequest& request = *pRecord->pRequest;
    // A survey that failed to load is no longer pending either: left pending, it would hold the answer
    // back for good.
    request.setPending.erase(pRecord->key);
    // Marked before the socket is called, so that the answer can tell a failed survey from a
    // counted one.
    if (wParam == 0) request.setFailed.insert(pRecord->key);
    // The connection answers once nothing is pending; without it the last record's pointer frees the request.
    if (auto pSocket = FindConnectedApiSocket(*this, pRecord->nConnection))
        pSocket->SendQuotaCounts(pRecord->nRequestId, pRecord->key.second, pRecord->pRequest);
}

// Does not look for a socket: the survey runtime gets the source and request ids and does the
// sending.
void CQelApp::OnNotifySurInt(WPARAM wParam, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CInterviewDataRecord>(lParam);
    if (!pRecord || wParam == 0) return;  // not loaded: nothing to send
    ISurveyRuntime* pSurveys = m_pRequesterLinks->pSurveys;
    // The survey is looked up again because it can have gone between the post and this call; then
    // nothing is sent.
    if (pSurveys && CSurveyTask::GetObject(pRecord->nSurveyId))
        pSurveys->SendInterviewData(pRecord->nSurveyId, pRecord->nSourceId, pRecord->nRequestId, pRecord->nValue1,
                                    pRecord->nFormat, pRecord->bFlag);
}

void CQelApp::OnStatisticsQueryDone(WPARAM wParam, LPARAM lParam)
{
    // Here 0 means success, the reverse of the ready flag in the survey handlers above.
    const bool bSuccess = wParam == 0;
    const auto pHolder = TakeRecord<CStatisticsQueryHolder>(lParam);
    if (!pHolder || !pHolder->pQuery) return;
    // A shared copy, so the query can live on after the holder is freed at the end of this method.
    const std::shared_ptr<IQelQueryStatisticsObject> pQuery = pHolder->pQuery;
    // A missing source asserts here, whereas FindConnectedApiSocketOfSource takes it as a
    // requester who has left.
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(pQuery->m_nRequesterId);
    if (!pSource) {
        ASSERT(FALSE);
        return;
    }
    // The kind of source decides who completes the query: the application itself for the server
    // and a local user, the requester's socket for an API client. An API client whose socket is
    // gone gets nothing, and the query is released with its last pointer.
    switch (pSource->GetSessionType()) {
    case CSupervisorActionSource::SOURCE_SERVER:
    case CSupervisorActionSource::SOURCE_LOCAL_USER:
        CompleteStatisticsQuery(bSuccess, pQuery);
        break;
    case CSupervisorActionSource::SOURCE_API:
        if (auto pSocket = FindApiSocket(pSource->GetConnectionKey())) pSocket->CompleteStatisticsQuery(bSuccess, pQuery);
        break;
    default:
        ASSERT(FALSE);
        break;
    }
}

// What nRequester means depends on nRequesterKind: an action source for an API client, an agent
// for a supervisor or an interviewer. It must not be looked up before the kind is known.
void CQelApp::OnSendSurveyModel(WPARAM /*wParam*/, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CSurveyModelRecord>(lParam);
    if (!pRecord) return;
    IAgentConnections* pConnections = m_pRequesterLinks->pAgentConnections;
    switch (pRecord->nRequesterKind) {
    case CSurveyModelRecord::REQUESTER_API:
        if (auto pSocket = FindConnectedApiSocketOfSource(*this, pRecord->nRequester, true))
            pSocket->SendSurveyModel(pRecord->bFlag, pRecord->nSurveyId);
        return;
    case CSurveyModelRecord::REQUESTER_SUPERVISOR:
        // An unknown agent returns before the fall-through, so the interviewer case is not tried
        // for it.
        if (!CAgent::GetObject(pRecord->nRequester)) {
            ASSERT(FALSE);
            return;
        }
        // A supervisor, agent 9 say, is served by this call; the next case then sends the model a
        // second time, to the client, only if agent 9 has a CATI socket.
        if (pConnections) pConnections->SendSurveyModel(pRecord->nRequester, pRecord->nSurveyId, pRecord->bFlag);
        [[fallthrough]];  // a supervisor who is also an interviewer gets the model in the client too
    case CSurveyModelRecord::REQUESTER_INTERVIEWER:
        if (!CAgent::GetObject(pRecord->nRequester)) {
            ASSERT(FALSE);
            return;
        }
        // Both links are tested because either can be null; an interviewer without a CATI socket
        // is passed over without an assertion.
        if (pConnections && m_pAgentRuntime && m_pAgentRuntime->HasCatiSocket(pRecord->nRequester))
            pConnections->SendSurveyModelToClient(pRecord->nRequester, pRecord->nSurveyId);
        return;
    default:
        ASSERT(FALSE);
        return;
    }
}
