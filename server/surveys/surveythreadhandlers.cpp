// The survey thread's messages. Every handler takes its payload over first thing, so that it is freed on
// every path: when the survey task is gone, when the message is dropped unrun, and after the work.
#include <memory>
#include <vector>

#include "model/agents/agent.h"
#include "model/groups/outboundgroup.h"
#include "model/quota/quotaqel.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "platform/debug.h"
#include "platform/msgloop.h"
#include "server/agents/serveragent.h"
#include "server/base/requesterlinks.h"
#include "server/base/serverservices.h"
#include "server/groups/outboundgroupserver.h"
#include "server/lists/apisocketdirectory.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/surveys/dbdata.h"
#include "server/surveys/surveysetready.h"
#include "server/surveys/surveytaskstate.h"
#include "server/surveys/surveythreadmessages.h"

namespace {

// Runs the work queued to one survey's thread, both posted messages and expired timers, against
// that survey's task and server state. HandleMessage turns a message parameter into an owned
// payload, looks the survey up afresh and passes the work to the state, the task or a helper here.
// A message arriving with bRun false goes the same way but finds no target, so mostly only its
// payload is released. Some messages arm or stop the three timer members, and OnTimer later works
// out which one expired and calls the task or its quota.
template <class T>
std::unique_ptr<T> TakeSurveyPayload(UINT_PTR nSlot)
{
    // The slot must hold a pointer to exactly this T, since nothing checks the cast, and it may be
    // taken only once because the result deletes it. A slot of 0 gives an empty pointer, which is
    // why callers test p before use.
    return std::unique_ptr<T>(reinterpret_cast<T*>(nSlot));
}

// The survey task and its server state at the time the message is handled; both null when the task is
// gone or the message does not run.
struct CSurveyTarget {
    // Holding the shared pointer keeps the task alive until the handler is done, even if it is
    // removed elsewhere meanwhile.
    std::shared_ptr<const CSurveyTask> pTask;
    // May be null while pTask is set, so work on the state has to test this one and not pTask.
    std::shared_ptr<CSurveyTaskState> pState;
};

// Folding bRun into the lookup lets a handler test one pointer for both a dropped message and a
// vanished survey.
CSurveyTarget FindSurveyTarget(LONG nSurveyId, bool bRun)
{
    CSurveyTarget target;
    if (!bRun) return target;
    target.pTask = CSurveyTask::GetObject(nSurveyId);
    // The cast also yields null when the task has no state or one of another type.
    if (target.pTask) target.pState = std::dynamic_pointer_cast<CSurveyTaskState>(target.pTask->GetSurveyState());
    return target;
}

// The agents working in the survey's outbound groups, group by group; an agent of two groups comes twice.
void UpdateSkillsOfSurveyAgents(LONG nSurveyId, bool bRefill)
{
    // Ids are gathered first and agents updated afterwards, so no update runs while the groups are
    // still being stepped through.
    std::vector<LONG> arrAgentIds;
    COutboundGroup::Loop groups(false);
    while (groups.HasNext()) {
        const std::shared_ptr<const COutboundGroup> pGroup = groups.GetNext();
        if (!pGroup || pGroup->GetTaskId() != nSurveyId) continue;
        CArray<LONG> arrGroupAgents;
        outboundgroup::GetLoggedOnAgentIds(*pGroup, arrGroupAgents);
        for (INT_PTR i = 0; i < arrGroupAgents.GetSize(); ++i) arrAgentIds.push_back(arrGroupAgents[i]);
    }
    for (const LONG nAgentId : arrAgentIds) {
        // An agent can be gone by now although its id was collected above; it is then skipped.
        if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId, false))
            serveragent::UpdateOutboundQuotaCategories(*pAgent, bRefill);
    }
}

// A web interview the quota does not hold among its running ones, completed with the interview's stored
// category. This build keeps no quota categories of stored interviews, so none is found.
void CompleteQuotaCountUpdate(const CSurveyTask& survey, const CQuotaCountUpdate& update)
{
    const std::shared_ptr<CQuotaQel> pQuota = survey.GetQuota();
    if (!pQuota) return;
    const bool bFound = false;
    const bool bNew = !bFound;
    // The last argument points to a local variable, so it is valid only during this call.
    pQuota->UpdateCategoryForRunningWebInterview(update.guidInterview, update.category, CQuotaQel::REQUEST_ADD,
                                                 update.strBroker, &bNew);
}

// The survey's share of a search over all surveys. The interview search of the survey data is not in this
// build, so a survey adds no interviews; the thread that counts the request down to 0 answers and frees it.
void FindInterviewsForApi(const CSurveyTarget& target, std::unique_ptr<CSurveyApiSearchPayload> pPayload)
{
    // The request is shared by the payloads of the surveys searched, so the payload holds it as a
    // plain pointer and does not free it.
    CSurveyApiSearchRequest* pRequest = pPayload->pRequest;
    if (!pRequest) return;
    (void)target;
    // fetch_sub returns the value before the subtraction: with 3 left it gives 3, 3 - 1 is 2 and
    // this thread leaves; with 1 left the result is 0 and this thread is the last. After a
    // non-zero result the request must not be touched, as another thread may already have freed
    // it.
    if (pRequest->nRemaining.fetch_sub(1) - 1 != 0) return;
    // Taking ownership here frees the request on every return below, including those that send no
    // answer.
    const std::unique_ptr<CSurveyApiSearchRequest> pOwned(pRequest);
    std::map<LONG, std::shared_ptr<std::vector<CSurveyDataInterview>>> mapResults;
    {
        // The lock covers only the copy, so it is not held during the lookups and the send. The
        // copied map still shares its interview vectors with the request through their shared
        // pointers.
        std::lock_guard<std::mutex> lock(pOwned->mutex);
        mapResults = pOwned->mapResults;
    }
    // The payload carries only the source's id, so the source is looked up now and may have
    // disappeared since the search began.
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(pPayload->nSourceId);
    if (!pSource || pSource->GetSessionType() != CSupervisorActionSource::SOURCE_API) {
        ASSERT(!"FindInterviewsForApi: the search's source is not an API session");
        return;
    }
    IApiSocketDirectory* pSockets = ServerServices().pApiSockets.load();
    const std::shared_ptr<IApiSocket> pSocket = pSockets ? pSockets->FindApiSocket(pSource->GetConnectionKey()) : nullptr;
    if (!pSocket) {
        ASSERT(!"FindInterviewsForApi: the search's API connection is gone");
        return;
    }
    pSocket->SendFASINR(pPayload->nSourceId, pPayload->nRequestId, 0, mapResults);
}

}  // namespace

// The timers are asked in turn and a later one only if the earlier ones did not match, so at most
// one flag is set. An event belonging to none of them is ignored.
void CSurveyThread::OnTimer(UINT_PTR nIdEvent)
{
    const bool bQuotaLock = m_quotaLockTimer.Fired(nIdEvent);
    const bool bPendingLock = !bQuotaLock && m_pendingLockTimer.Fired(nIdEvent);
    const bool bCompletion = !bQuotaLock && !bPendingLock && m_completionTimer.Fired(nIdEvent);
    if (!bQuotaLock && !bPendingLock && !bCompletion) return;
    const CSurveyTarget target = FindSurveyTarget(GetSurveyId(), true);
    if (!target.pTask) return;
    // Completion is dealt with before the quota is fetched, so it also works for a survey without
    // one. Returning here leaves only the two lock timers for the code below.
    if (bCompletion) {
        target.pTask->UpdateCompleted(true);
        target.pTask->NotifyStateChanged();
        return;
    }
    if (const std::shared_ptr<CQuotaQel> pQuota = target.pTask->GetQuota()) {
        if (bQuotaLock)
            pQuota->OnLockTimeout();
        else
            pQuota->OnPendingLockTimeout();
    }
}

// Dereferences the hand-off's contact without a test, so the caller must make sure it is set, as
// HandleMessage does.
bool surveythreads::ReadInterviewFromCati(CSurveyTaskState& state, const CInterviewHandOff& handOff)
{
    return state.DoReadInterviewFromCati(handOff.nClientAgentId, handOff.nInterviewerId, handOff.nLocationId,
                                         handOff.nOutboundGroupId, *handOff.pContact, handOff.bAppointment,
                                         handOff.bCompletedCall, handOff.bHandOver, handOff.bKeyIn);
}

// The result says whether the message is known here, not whether its work was done: a dropped
// message or a missing survey still gives true.
bool CSurveyThread::HandleMessage(UINT nMsg, WPARAM wParam, LPARAM lParam, bool bRun)
{
    const LONG nSurveyId = GetSurveyId();
    switch (nMsg) {
    case WM_SURVEY_REMOVE_INTERVIEW:
        if (const CSurveyTarget t = FindSurveyTarget(nSurveyId, bRun); t.pState)
            t.pState->RemoveInterviewFromThread(static_cast<LONG>(wParam), static_cast<LONG>(lParam));
        return true;
    case WM_SURVEY_ADD_CONTACT_IN_INTERVIEW: {
        const auto p = TakeSurveyPayload<CSurveyContactPayload>(wParam);
        if (const CSurveyTarget t = FindSurveyTarget(nSurveyId, bRun); t.pState && p)
            t.pState->AddContactInInterviewFromThread(p->pContact);
        return true;
    }
    case WM_SURVEY_RESET_INTERVIEW_STATE:
        if (const CSurveyTarget t = FindSurveyTarget(nSurveyId, bRun); t.pState)
            t.pState->ResetInterviewStateFromThread(static_cast<LONG>(wParam), static_cast<LONG>(lParam));
        return true;
    case WM_SURVEY_END_KEYIN: {
        const auto p = TakeSurveyPayload<CSurveyEndKeyInPayload>(wParam);
        // The state is lent the mask as a plain pointer; the payload still owns it and frees it
        // when this case ends.
        if (const CSurveyTarget t = FindSurveyTarget(nSurveyId, bRun); t.pState && p)
            t.pState->DoSurveyDataEndKeyInFromThread(p->nInterviewId, p->nAgentId, p->pMask.get());
        return true;
    }
    case WM_SURVEY_END_INTERVIEW: {
        const auto p = TakeSurveyPayload<CSurveyEndInterviewPayload>(wParam);
        // p is const but what it points to is not, so the ended interview can be moved out and the
        // state becomes its owner.
        if (const CSurveyTarget t = FindSurveyTarget(nSurveyId, bRun); t.pState && p)
            t.pState->DoSurveyDataEndInterviewFromThread(p->nCallId, p->nInterviewId, std::move(p->pEnded));
        return true;
    }
    case WM_SURVEY_SEND_INTERVIEW_TO_AGENT: {
        const auto p = TakeSurveyPayload<CSurveyInterviewToAgentPayload>(wParam);
        if (const CSurveyTarget t = FindSurveyTarget(nSurveyId, bRun); t.pState && p)
            t.pState->SendInterviewToAgent(p->nAgentId, p->nInterviewId, p->nCallId);
        return true;
    }
    case WM_SURVEY_SEND_INTERVIEW_TO_SUPERVISOR: {
        const auto p = TakeSurveyPayload<CSurveyInterviewToSupervisorPayload>(wParam);
        if (const CSurveyTarget t = FindSurveyTarget(nSurveyId, bRun); t.pState && p)
            t.pState->SendInterviewToSupervisor(p->nSourceId, p->nInterviewId);
        return true;
    }
    case WM_SURVEY_SEND_FOUND_INTERVIEWS: {
        const auto p = TakeSurveyPayload<CSurveyFoundInterviewsPayload>(wParam);
        if (const CSurveyTarget t = FindSurveyTarget(nSurveyId, bRun); t.pState && p)
            t.pState->SendFoundInterviews(p->nSourceId, p->nValue, p->arrInterviewIds, p->nFlags, p->strText);
        return true;
    }
    case WM_SURVEY_READ_INTERVIEW_FROM_CATI: {
        // This message carries its payload in lParam, unlike the other payload messages, which use
        // wParam.
        const auto p = TakeSurveyPayload<CInterviewHandOff>(static_cast<UINT_PTR>(lParam));
        if (const CSurveyTarget t = FindSurveyTarget(nSurveyId, bRun); t.pState && p && p->pContact)
            surveythreads::ReadInterviewFromCati(*t.pState, *p);
        return true;
    }
    case WM_SURVEY_SET_READY:
        // Both parameters are passed on untouched, and a dropped message has its own function, so
        // whatever they carry is dealt with there in either case.
        if (bRun)
            surveysetready::OnSetReadyMessage(nSurveyId, wParam, lParam);
        else
            surveysetready::OnSetReadyMessageDropped(wParam, lParam);
        return true;
    case WM_SURVEY_RELOAD_QUOTA_RUNTIME_VALUES:
        // The quota's run-time values are not kept apart from its set-up in this build: nothing to read.
        return true;
    case WM_SURVEY_UPDATE_AGENT_SKILLS:
        // The survey id comes from wParam here, not from the thread. Only an lParam of exactly 1
        // asks for a refill; 0 or 2 does not.
        if (bRun) UpdateSkillsOfSurveyAgents(static_cast<LONG>(wParam), lParam == 1);
        return true;
    case WM_SURVEY_INIT:
        if (bRun) CDBData::VerifyCreateNumbersTable(nSurveyId);
        return true;
    case WM_SURVEY_START_QUOTA_LOCK_TIMER:
        // The setting is multiplied by 1000 before arming, so a value of 30 arms the timer with
        // 30000.
        if (bRun) m_quotaLockTimer.Arm(static_cast<UINT>(CSettings::GetQuotaLockTimeout()) * 1000u);
        return true;
    case WM_SURVEY_STOP_QUOTA_LOCK_TIMER:
        if (bRun) m_quotaLockTimer.Stop();
        return true;
    case WM_SURVEY_START_QUOTA_LOCK_PENDING_TIMER:
        if (bRun) m_pendingLockTimer.Arm(static_cast<UINT>(CSettings::GetQuotaLockRequestTimeout()) * 1000u);
        return true;
    case WM_SURVEY_STOP_QUOTA_LOCK_PENDING_TIMER:
        if (bRun) m_pendingLockTimer.Stop();
        return true;
    case WM_SURVEY_DELETE_QUOTA_CATEGORY_MAPPING:
        if (const CSurveyTarget t = FindSurveyTarget(nSurveyId, bRun); t.pState)
            t.pState->DeleteQuotaCategoryMapping(nSurveyId);
        return true;
    case WM_SURVEY_START_COMPLETION_TIMER:
        // wParam is used as it stands, without the factor of 1000 applied to the quota lock
        // settings, so the sender must already have scaled it.
        if (bRun) m_completionTimer.Arm(static_cast<UINT>(wParam));
        return true;
    case WM_SURVEY_SET_COMPLETED:
        // Needs only the task, so it also works when the survey has no server state.
        if (const CSurveyTarget t = FindSurveyTarget(nSurveyId, bRun); t.pTask) {
            t.pTask->SetCompleted(wParam != 0);
            // Sent after the flag is set, so that whoever is notified finds the new value.
            t.pTask->NotifyStateChanged();
        }
        return true;
    case WM_SURVEY_UPDATE_QUOTA_COUNTS: {
        const auto p = TakeSurveyPayload<CQuotaCountUpdate>(wParam);
        if (const CSurveyTarget t = FindSurveyTarget(nSurveyId, bRun); t.pTask && p)
            CompleteQuotaCountUpdate(*t.pTask, *p);
        return true;
    }
    case WM_SURVEY_SEND_FOUND_INTERVIEW_IDS: {
        const auto p = TakeSurveyPayload<CSurveyFoundInterviewIdsPayload>(wParam);
        if (const CSurveyTarget t = FindSurveyTarget(nSurveyId, bRun); t.pState && p)
            t.pState->SendFoundInterviewIDs(p->nSourceId, p->nValue, p->pFilter.get());
        return true;
    }
    case WM_SURVEY_ANSWER_INTERVIEW_DATA_REQUEST: {
        const auto p = TakeSurveyPayload<CSurveyInterviewDataRequestPayload>(wParam);
        if (const CSurveyTarget t = FindSurveyTarget(nSurveyId, bRun); t.pState && p)
            t.pState->AnswerInterviewDataRequest(p->nSourceId, p->nReference, p->nInterviewId, p->nFormat,
                                                 p->bRestricted);
        return true;
    }
    case WM_SURVEY_FIND_INTERVIEWS_FOR_API: {
        // Not const like the other payloads, because ownership moves on into the search function.
        auto p = TakeSurveyPayload<CSurveyApiSearchPayload>(wParam);
        // Also a dropped message counts the request down: the others must still be able to answer.
        if (p) FindInterviewsForApi(FindSurveyTarget(nSurveyId, bRun), std::move(p));
        return true;
    }
    case WM_SURVEY_REQUEST_INTERVIEW_FOR_WEB: {
        const auto p = TakeSurveyPayload<CSurveyWebInterviewPayload>(wParam);
        if (const CSurveyTarget t = FindSurveyTarget(nSurveyId, bRun); t.pState && p)
            t.pState->RequestInterviewForWeb(p->nInterviewId, p->nListId, p->nContactId, p->setWebConnectionIds);
        return true;
    }
    // Nothing has been taken over for an unknown message, so its parameters still belong to the
    // caller.
    default: return false;
    }
}
