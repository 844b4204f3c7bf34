// Starting and stopping a list's dialling: every request, whoever makes it, is recorded here and the state
// itself changes only on the main thread, after the list's survey is ready and its request thread runs.
// The lists started by hand and still running are kept in the running lists' setting, which the start-up
// starts again.
#include <memory>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/alarms/alarm.h"
#include "model/core/mainthreadmessages.h"
#include "model/core/objecttype.h"
#include "model/lists/contactlist.h"
#include "model/lists/contactlistsharedstate.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "platform/clist.h"
#include "server/app/qelapp.h"
#include "server/base/requesterlinks.h"
#include "server/supervisor/supervisoractionsource.h"

namespace {

// Written to the supervisor action log by ChangeListTelephonyState; a request for any state other
// than running is logged with the stopped code.
constexpr LONG ACTION_LIST_STARTED = 300;
constexpr LONG ACTION_LIST_STOPPED = 301;
constexpr int REQUEST_THREAD_START_SECONDS = 10;

// The continuation's payload: the list and the state it is to reach.
struct CListTelephonyStateRequest {
    // Both fields are 64 bits wide, and OnContinueListTelephonyState casts them back to LONG. The
    // struct travels as a raw pointer in a message's LPARAM, so whoever receives the message must
    // delete it.
    LONGLONG nListId = 0;
    LONGLONG nState = 0;
};

const char16_t* StateName(LONG nState)
{
    switch (nState) {
    case CContactListSharedState::TELEPHONY_STOPPED: return u"stopped";
    case CContactListSharedState::TELEPHONY_RUNNING: return u"running";
    case CContactListSharedState::TELEPHONY_ERROR: return u"error";
    default: return u"unknown";
    }
}

// Falls back to the bare id, such as "AgentId: 12", when no agent object exists for it, so the log
// line still names a requester.
CString RequesterName(LONG nAgentId)
{
    if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId)) return pAgent->GetDisplayName();
    CString strName;
    strName.Format(u"AgentId: %ld", nAgentId);
    return strName;
}

}  // namespace

// Only records the request and queues the change; SetTelephonyState is called later, in
// ContinueListTelephonyState. An unknown source or list ends the request silently. A schedule id
// of 0 or less means the request was made by hand.
void CQelApp::ChangeListTelephonyState(int nSourceId, LONG nListId, LONG nState, LONG nScheduleId)
{
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!pSource) return;
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId, false);
    if (!pList) return;
    CString strReason = u"manual";
    if (nScheduleId > 0) strReason.Format(u"schedule %ld", nScheduleId);
    LogDebug(3, u"Request to change list telephony state for list %s (ID %ld) from %s to %s (%s)", pList->GetName(),
             nListId, StateName(pList->GetTelephonyState()), StateName(nState), strReason);
    // Set before the check for an unchanged state, so a manual request is recorded even if the
    // list is already in that state. ContinueListTelephonyState reads the start flag to decide
    // whether the list belongs in the running lists' setting.
    if (nScheduleId <= 0) {
        if (nState == CContactListSharedState::TELEPHONY_STOPPED) pList->SetTelephonyStopRequested(true);
        if (nState == CContactListSharedState::TELEPHONY_RUNNING) pList->SetTelephonyStartRequested(true);
        // The list-telephony job instances a manual request moves come with the job scheduler.
    }
    // The memory alarm only causes a warning; the start goes ahead.
    if (nState == CContactListSharedState::TELEPHONY_RUNNING) {
        const int nAlarmId = GetMemoryAlarmId();
        if (nAlarmId > 0 && CAlarm::GetObject(nAlarmId))
            LogWarning(u"Starting a list while memory alarm is active! Supervisor: %s(%ld), List: %s(%ld)",
                       RequesterName(pSource->GetAgentId()), static_cast<LONG>(pSource->GetAgentId()), pList->GetName(),
                       nListId);
    }
    if (nState == pList->GetTelephonyState()) return;

    auto pRequest = std::make_unique<CListTelephonyStateRequest>();
    pRequest->nListId = nListId;
    pRequest->nState = nState;
    const LONG nTaskId = pList->GetTaskId();
    ISurveyRuntime* pSurveys = GetSurveyRuntime();
    // Only a task whose survey is not loaded yet takes this detour. Without a task, without a
    // survey runtime or with the survey loaded, the continuation is posted directly below.
    if (nTaskId > 0 && CSurveyTask::GetObject(nTaskId) && pSurveys && !pSurveys->IsLoaded(nTaskId)) {
        // The survey loads on its own thread and posts the continuation when it is ready, or that it failed.
        if (pSurveys->SetReady(nTaskId, WM_MAIN_CONTINUE_LIST_TELEPHONY_STATE, reinterpret_cast<LPARAM>(pRequest.get())))
            pRequest.release();
        return;
    }
    LogSupervisorAction(nSourceId, static_cast<SHORT>(EObjectType::ContactList), nListId,
                        nState == CContactListSharedState::TELEPHONY_RUNNING ? ACTION_LIST_STARTED : ACTION_LIST_STOPPED,
                        CString());
    // The wParam of 1 says the survey is ready; 0 would make the handler drop the request.
    // release() only forgets the pointer, so it does not matter if the main thread has already
    // handled and freed the request by then.
    if (::PostThreadMessage(m_nThreadID, WM_MAIN_CONTINUE_LIST_TELEPHONY_STATE, 1, reinterpret_cast<LPARAM>(pRequest.get())))
        pRequest.release();
}

// Takes ownership before anything is checked, so the request is freed on every path, also when
// wParam is 0 because the survey failed. In that case the list keeps its state.
void CQelApp::OnContinueListTelephonyState(WPARAM wParam, LPARAM lParam)
{
    const std::unique_ptr<CListTelephonyStateRequest> pRequest(reinterpret_cast<CListTelephonyStateRequest*>(lParam));
    if (!pRequest || wParam == 0) return;
    ContinueListTelephonyState(static_cast<LONG>(pRequest->nListId), static_cast<LONG>(pRequest->nState));
}

void CQelApp::ContinueListTelephonyState(LONG nListId, LONG nState)
{
    // Looked up again by id, because the list may have gone while the survey was loading or the
    // message was waiting.
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId, false);
    if (!pList) return;
    LogDebug(3, u"Continue processing request to change list telephony state for list %s (ID %ld) to %s after survey is ready",
             pList->GetName(), nListId, StateName(nState));
    // Must succeed before the state changes, for a stop as well as for a start. On failure both
    // the list's state and the running lists' setting stay as they were.
    if (!pList->EnsureRequestThreadStarted(true, REQUEST_THREAD_START_SECONDS)) {
        LogError(u"Request to change list telephony state for list %s (ID %ld) to %s after survey failed because request "
                 u"thread could not be started.",
                 pList->GetName(), nListId, StateName(nState));
        return;
    }
    pList->SetTelephonyState(nState);
    pList->UpdateIdle();
    UpdatePredictiveDialling(0);
    // The new state is already set here, so the re-evaluation sees the list as running.
    if (nState == CContactListSharedState::TELEPHONY_RUNNING && pList->GetTargetType() == CContactListBase::TARGET_TASK)
        ReevaluateOutboundWork();

    CList<LONG, LONG> listRunning;
    CSettings::GetRunningLists(listRunning);
    POSITION posFound = listRunning.Find(nListId);
    // A list is kept only when it runs and a start by hand was requested. A list started by a
    // schedule alone is not added.
    const bool bKeep = nState == CContactListSharedState::TELEPHONY_RUNNING && pList->IsTelephonyStartRequested();
    if (bKeep && !posFound)
        listRunning.AddTail(nListId);
    else if (!bKeep && posFound)
        listRunning.RemoveAt(posFound);
    // Writes only on a real change. With 5 and 9 stored, stopping 9 stores just 5, while stopping
    // 7 writes nothing. posFound may point to a removed node by now, so it may only be compared
    // with null, not used for access.
    if (bKeep != (posFound != nullptr)) CSettings::SetRunningLists(listRunning);
    LogDebug(3, u"Completed request to change list telephony state for list %s (ID %ld) to %s after survey is ready",
             pList->GetName(), nListId, StateName(pList->GetTelephonyState()));
}

// Rebuilds the running lists' setting while restarting. If restarting is switched off, listIds
// stays empty and the setting is cleared.
void CQelApp::RestartRunningLists()
{
    CList<LONG, LONG> listIds;
    const bool bRestart = CSettings::IsRestartListsAtStartup();
    if (bRestart) {
        LogDebug(2, u"%s", CString(u"Startup: Restarting previously running lists ..."));
        CList<LONG, LONG> listStored;
        CSettings::GetRunningLists(listStored);
        for (POSITION pos = listStored.GetHeadPosition(); pos;) {
            const LONG nListId = listStored.GetNext(pos);
            const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId, false);
            // Ids of lists that no longer exist or are marked deleted are dropped here and so
            // vanish from the setting.
            if (!pList || pList->IsDeleted()) continue;
            listIds.AddTail(nListId);
            // Schedule id 0 makes this count as a start by hand, which sets the start flag and
            // lets the continuation keep the list in the setting. The id is kept as soon as the
            // start is requested, whether or not it later succeeds.
            ChangeListTelephonyState(GetServerActionSourceId(), nListId, CContactListSharedState::TELEPHONY_RUNNING, 0);
        }
    }
    CSettings::SetRunningLists(listIds);
}
