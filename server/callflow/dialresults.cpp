// The telephony server's answers to the calls the server asked it to place: a dial for an agent
// ("AUTDIA", "NOTDIA", or the server's own answer without a telephony server), a predictive call
// ("PDLRES") and a broadcast call ("DIALBR", then "ENDBRC"). A connected call goes to its agent (or, for
// a broadcast, waits for its end); a failed one ends with the call result its dial result stands for.
#include <cstdlib>
#include <memory>

#include "model/agents/agent.h"
#include "model/contacts/call.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "model/settings/settings.h"
#include "model/tasks/project.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "server/agents/agentmessages.h"
#include "server/agents/agentsessions.h"
#include "server/agents/agentstate.h"
#include "server/app/qelapp.h"
#include "server/base/requesterlinks.h"
#include "server/callflow/callflow.h"
#include "server/callflow/telephonycalls.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/timetools.h"

namespace {

// The server itself, when it disconnects an agent.
constexpr int c_nServerActionSource = 2147483647;
constexpr SHORT c_nNoResult = -1;

// The call result of a failed dial for an agent; false for the results without one.
bool MapDialResult(SHORT nDialResult, SHORT& nCallResult)
{
    // Pairs of dial result and call result; for a dial result missing here, such as 6, the
    // function returns false and leaves nCallResult alone. Dial result 3 gives call result 2,
    // while 5 gives -1, which OnEndInterview takes as not called. No entry gives 0 or 9, so a
    // failed dial can't end as a completed interview or an appointment.
    static const struct {
        SHORT nDial;
        SHORT nCall;
    } s_map[] = {
        {2, 1}, {3, 2}, {4, 3}, {5, -1}, {7, 4}, {8, -1}, {9, -1}, {10, -1}, {11, -1}, {12, -1},
        {13, 8}, {15, -1}, {16, 16}, {19, 25}, {20, 26}, {21, 27}, {22, 28},
    };
    for (const auto& entry : s_map) {
        if (entry.nDial != nDialResult) continue;
        nCallResult = entry.nCall;
        return true;
    }
    return false;
}

// The same for a predictive call.
bool MapPredictiveResult(SHORT nDialResult, SHORT& nCallResult)
{
    // The dial result is the index: 3 gives call result 2, 7 gives 23 and 12, the last index,
    // gives 28. Slots 0 and 9 are fillers that keep the later entries in place; the test below
    // refuses both. A further dial result needs a longer table and a higher limit together.
    static const SHORT s_map[] = {0, 8, 16, 2, 5, 11, 22, 23, 3, 0, 26, 27, 28};
    if (nDialResult < 1 || nDialResult > 12 || nDialResult == 9) return false;
    nCallResult = s_map[nDialResult];
    return true;
}

// The same for a broadcast call; -1 releases the contact without a write-back.
bool MapBroadcastResult(SHORT nDialResult, SHORT& nCallResult)
{
    // Can't be merged with the table for an agent's dial: 17 and 18 have a call result here, while
    // 7 to 11, 15 and 19 have none.
    static const struct {
        SHORT nDial;
        SHORT nCall;
    } s_map[] = {
        {2, 1}, {3, 2}, {4, 3}, {5, -1}, {12, -1}, {13, 8}, {16, 16}, {17, 11}, {18, 5}, {20, 26}, {21, 27}, {22, 28},
    };
    for (const auto& entry : s_map) {
        if (entry.nDial != nDialResult) continue;
        nCallResult = entry.nCall;
        return true;
    }
    return false;
}

// The application's side of what the hand-over gives the call flow.
class CAppCallFlow : public ICallFlow {
public:
    // The agent id is ignored because ProcessDialResult takes the agent from the contact stored
    // under nCallId.
    void OnResultDial(LONG nCallId, LONG nVocatraCallId, LONG /*nAgentId*/, LONG nResult) override
    {
        if (CQelApp* pApp = GetQelApp()) pApp->ProcessDialResult(nCallId, nVocatraCallId, static_cast<SHORT>(nResult));
    }
    // The server's own statistics of a call without a telephony server come with the agents' simulation of
    // the telephony server's lines.
    void OnCallStat(const CCallStatRecord& /*record*/) override {}
    void ChangeAgentStatus(LONG nAgentId, LONG nStatus) override
    {
        if (CQelApp* pApp = GetQelApp()) pApp->SetAgentStatus(nAgentId, nStatus);
    }
    void ReleaseContactInList(CContact& contact) override
    {
        if (const std::shared_ptr<const CContactList> pList = CContactList::GetObject(contact.GetListId()))
            pList->ReleaseContact(contact, false, true);
    }
};

}  // namespace

ICallFlow& callflow::GetApplicationCallFlow()
{
    // Created at the first call and kept until the program ends. Callers share this one object,
    // which has no data of its own, and must not delete it.
    static CAppCallFlow s_callFlow;
    return s_callFlow;
}

// ---- What the call flow asks of lists and surveys ----

void CQelApp::SetContactInCall(const CSmartPtr<CContact>& pContact)
{
    if (pContact.IsEmpty()) return;
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(pContact->GetListId());
    if (!pList || !pList->GetListState()) return;
    if (!pContact->IsBrief()) pContact->SetMode(CContactBase::MODE_TELEPHONY);
    pList->AddContactInCall(pContact, true);
}

void CQelApp::PrepareSurveyContact(LONG nTaskId, CContact& contact)
{
    if (ISurveyRuntime* pSurveys = GetSurveyRuntime()) pSurveys->PrepareContact(nTaskId, contact);
}

CSmartPtr<CContact> CQelApp::GetContactInCall(LONG nVocatraCallId)
{
    // The map is keyed by the server's own call id, so finding the telephony server's id means
    // walking through it under the lock. A final dial result takes the entry out, after which the
    // call is no longer found here.
    std::lock_guard<std::mutex> lock(m_csCalls);
    for (const auto& [nCallId, pContact] : m_mapCalls)
        if (!pContact.IsEmpty() && pContact->GetVocatraCallId() == nVocatraCallId) return pContact;
    return {};
}

void CQelApp::EndDialledAttempt(const CSmartPtr<CContact>& pContact, LONG nAgentId, SHORT nResult, LONG nPosition)
{
    // OnEndInterview changes the contact it is given (flags, task, survey position), so it gets a
    // copy and the caller's contact stays as it is.
    auto pCopy = std::make_shared<CContact>(*pContact);
    // The agent id is passed twice, so OnEndInterview treats the attempt as the agent's own and
    // settles the agent's pause and status as well. The empty phone text makes it record the
    // contact's own number.
    OnEndInterview(nAgentId, nAgentId, nResult, 0, pContact->GetTaskId(), pCopy, false, nPosition, CString(),
                   NullDateTime(), pContact->GetAppointmentImportance(), false, pContact->IsAppointmentForAgentOnly(),
                   pContact->GetCallAcknowledgementMessage(), pContact->GetCurrentUTCOffset(), false, CString());
}

// ---- A dial for an agent ----

void CQelApp::ProcessDialResult(LONG nCallId, LONG nVocatraCallId, SHORT nResult)
{
    CSmartPtr<CContact> pContact = FindCall(nCallId);
    if (pContact.IsEmpty()) return;
    pContact->SetVocatraCallId(nVocatraCallId);
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(pContact->GetTaskId());
    const LONG nAgentId = pContact->GetAgentId();
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    // A call whose task or agent went away stays in the map.
    if (!pTask || !pAgent) return;
    // Not a final result: the entry stays in the map, so a later message with the same call id
    // still finds the contact.
    if (nResult == 1) return;
    {
        // The lock must end with this block. OnEndInterview, reached further down, locks m_csCalls
        // again in RemoveAutoDialCall, and a std::mutex can't be locked twice by the same thread.
        std::lock_guard<std::mutex> lock(m_csCalls);
        // Of two final results only the one that removes the entry acts.
        if (m_mapCalls.erase(nCallId) == 0) return;
    }
    if (!pContact->GetCallAcknowledgementMessage().IsEmpty())
        serveragent::SendCallAckResult(*pAgent, nVocatraCallId, nResult == 0 ? 0 : 1);

    if (nResult == 0) {
        // Both steps come before the copy for the agent is made, so that the copy carries what
        // they set. A brief contact goes to the agent without them.
        if (!pContact->IsBrief()) {
            SetContactInCall(pContact);
            if (pTask->IsSurveyTask()) PrepareSurveyContact(pTask->GetId(), *pContact);
        }
        serveragent::StartOutboundCall(*pAgent, pContact->GetTaskId(), std::make_shared<CContact>(*pContact));
        if (GetDebugLevel() >= 4) {
            CString strText;
            LogDebug(4, u"Call started for contact - Call ID: %ld, Agent ID: %ld, %s", nVocatraCallId, nAgentId,
                     pContact->FormatForLog(strText, 1).GetString());
        }
        // Without a telephony server nobody else reports the agent's new status.
        if (!m_pTelephonyLink) SetAgentStatus(nAgentId, pContact->IsBrief() ? 17 : 4);
        return;
    }
    SHORT nCallResult = c_nNoResult;
    if (!MapDialResult(nResult, nCallResult)) return;
    switch (nResult) {
    // These results put the automatic dialling of the whole task on hold, not just this contact. A
    // hold already running is not started again, so a burst of failures doesn't prolong it. All
    // five map to -1, which means no write-back.
    case 5: case 9: case 10: case 11: case 12:
        if (const std::shared_ptr<CTaskSharedState> pState = pTask->GetTaskState()) {
            if (!pState->IsSuspended())
                pState->Suspend(static_cast<UINT>(CSettings::GetHoldAutomaticDialDuration()));
        }
        EndDialledAttempt(pContact, nAgentId, nCallResult, -1);
        break;
    case 8: {
        CAgentState* pState = pAgent->GetServerState().get();
        if (pState) pState->SetOutboundCallRequestInProgress(true);
        EndDialledAttempt(pContact, nAgentId, nCallResult, -1);
        // Set a second time because OnEndInterview, reached through EndDialledAttempt, can clear
        // the flag in ClearOutboundRequest. Without this line it could be off while the agent is
        // being disconnected.
        if (pState) pState->SetOutboundCallRequestInProgress(true);
        LogWarning(u"Automatic dial failed with VCL_NOTAVAILABLE - Disconnecting agent %s (ID %ld) forcefully",
                   pAgent->GetName().GetString(), nAgentId);
        serveragent::ResetConnections(*pAgent, c_nServerActionSource);
        break;
    }
    default:
        // Dial result 3 arrives as call result 2 and is written back to the list, whereas 15
        // arrives as -1 and only releases the contact, with no hold for the task.
        EndDialledAttempt(pContact, nAgentId, nCallResult, -1);
        break;
    }
}

// ---- A predictive call ----

void CQelApp::OnPredictiveDialResult(LONG nCallId, LONG nVocatraCallId, SHORT nResult, LONG nAgentId)
{
    CSmartPtr<CContact> pContact;
    {
        std::lock_guard<std::mutex> lock(m_csCalls);
        // Finding and removing happen under one lock, so a second message for the same call finds
        // nothing. Unlike ProcessDialResult, this method takes the call out of the map at its
        // first answer, whatever that is.
        const auto it = m_mapCalls.find(nCallId);
        if (it == m_mapCalls.end()) return;
        pContact = it->second;
        m_mapCalls.erase(it);
    }
    if (pContact.IsEmpty()) return;
    pContact->SetVocatraCallId(nVocatraCallId);
    if (nResult != 9) pContact->SetMode(CContactBase::MODE_TELEPHONY);
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(pContact->GetTaskId());
    if (!pTask) return;
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(pContact->GetListId());

    if (nResult == 0) {
        if (!pAgent) return;
        // Must come before the copy below is made, or the contact given to StartOutboundCall would
        // carry the previous agent id.
        pContact->SetAgentId(nAgentId);
        if (pList) SetContactInCall(pContact);
        if (pTask->IsSurveyTask()) PrepareSurveyContact(pTask->GetId(), *pContact);
        serveragent::StartOutboundCall(*pAgent, pTask->GetId(), std::make_shared<CContact>(*pContact));
        if (GetDebugLevel() > 3) {
            CString strText;
            LogDebug(4, u"Call started for contact (predictive) - Call ID: %ld, Agent ID: %ld, %s", nVocatraCallId,
                     pContact->GetAgentId(), pContact->FormatForLog(strText, 1).GetString());
        }
        if (!pContact->GetCallAcknowledgementMessage().IsEmpty()) serveragent::SendCallAckResult(*pAgent, nVocatraCallId, 0);
        return;
    }
    if (nResult == 9) {
        // The contact goes straight back to its list. OnEndInterview is bypassed, so there is no
        // call result and no statistics record.
        if (pList) pList->ReleaseContact(*pContact, false, true);
        if (GetDebugLevel() > 3) {
            CString strText;
            LogDebug(4, u"Released unused contact (predictive) - Agent ID: %ld, %s", pContact->GetAgentId(),
                     pContact->FormatForLog(strText, 1).GetString());
        }
        return;
    }
    SHORT nCallResult = 0;
    if (!MapPredictiveResult(nResult, nCallResult)) return;
    // The interview starts afresh after this result; every other keeps its place.
    if (nResult == 7) pContact->SetSurveyPosition(0);
    auto pCopy = std::make_shared<CContact>(*pContact);
    // Agent ids of 0 mean that no agent took part, so OnEndInterview finds none and changes
    // nobody's status. Position 0, for dial result 7, is written to the contact; -1 leaves the
    // stored position alone.
    OnEndInterview(0, 0, nCallResult, 0, pContact->GetTaskId(), pCopy, false, nResult == 7 ? 0 : -1, CString(),
                   NullDateTime(), pContact->GetAppointmentImportance(), false, pContact->IsAppointmentForAgentOnly(),
                   pContact->GetCallAcknowledgementMessage(), pContact->GetCurrentUTCOffset(), false, CString());
    if (pAgent && !pContact->GetCallAcknowledgementMessage().IsEmpty())
        serveragent::SendCallAckResult(*pAgent, nVocatraCallId, 1);
}

// ---- A broadcast call ----

void CQelApp::OnResultDialBroadcast(LONG nCallId, LONG nVocatraCallId, SHORT nResult)
{
    CSmartPtr<CContact> pContact;
    {
        std::lock_guard<std::mutex> lock(m_csBroadcastCalls);
        const auto it = m_mapBroadcastCalls.find(nCallId);
        if (it != m_mapBroadcastCalls.end()) pContact = it->second;
        // An unknown id and an empty entry end alike, with a logged error. Past this test the
        // iterator is valid, which the erase below relies on.
        if (pContact.IsEmpty()) {
            LogError(u"%s Contact QelCallId %ld not found", u"CQelApp::OnResultDialBroadcast", nCallId);
            return;
        }
        pContact->SetVocatraCallId(nVocatraCallId);
        if (nResult != 1) m_mapBroadcastCalls.erase(it);
    }
    if (nResult == 1) return;
    if (nResult == 0) {
        pContact->SetConnectTime(CTimeTools::GetCurrentTimeUTC());
        // From here on the call is known by the telephony server's id, the one OnEndBroadcast is
        // given to take it out again.
        GetTelephonyCalls().activeBroadcasts.Add(nVocatraCallId, pContact);
        SetContactInCall(pContact);
        const std::shared_ptr<const CProject> pProject = CProject::GetObject(pContact->GetProjectId());
        // The task comes from the project, because the contact's task id is set from it only in
        // EndBroadcastCall, when the call ends.
        const std::shared_ptr<const CTask> pTask = pProject ? CTasks::GetObject(pProject->GetTaskId()) : nullptr;
        if (pTask && pTask->IsSurveyTask()) PrepareSurveyContact(pTask->GetId(), *pContact);
        return;
    }
    SHORT nCallResult = 0;
    if (!MapBroadcastResult(nResult, nCallResult)) {
        LogError(u"%s Result %ld not found", u"CQelApp::OnResultDialBroadcast", static_cast<LONG>(nResult));
        return;
    }
    // Both map to -1. They block the whole project for the same configured time that holds a task,
    // and a block in force is not started anew.
    if (nResult == 5 || nResult == 12) {
        const std::shared_ptr<const CProject> pProject = CProject::GetObject(pContact->GetProjectId());
        if (pProject && !pProject->IsTemporarilyBlocked())
            pProject->BlockTemporarily(static_cast<DWORD>(CSettings::GetHoldAutomaticDialDuration()));
    }
    EndBroadcastCall(pContact, nCallResult, nullptr);
}

void CQelApp::OnEndBroadcast(LONG nVocatraCallId, SHORT nResult, const CPropertyList& properties)
{
    // Taking the contact also removes it, so a second end of the same call is logged and ignored.
    // nResult is already a call result and needs no mapping.
    const CSmartPtr<CContact> pContact = GetTelephonyCalls().activeBroadcasts.Take(nVocatraCallId);
    if (pContact.IsEmpty()) {
        LogError(u"%s Contact VocatraCallId %ld not found", u"CQelApp::OnEndBroadcast", nVocatraCallId);
        return;
    }
    EndBroadcastCall(pContact, nResult, &properties);
}

void CQelApp::EndBroadcastCall(const CSmartPtr<CContact>& pContact, SHORT nResult, const CPropertyList* pProperties)
{
    // Ensures that the call is no longer listed as active, whichever way it got here. After
    // OnEndBroadcast it has already been taken, so the return value is ignored.
    GetTelephonyCalls().activeBroadcasts.Take(pContact->GetVocatraCallId());
    const std::shared_ptr<const CProject> pProject = CProject::GetObject(pContact->GetProjectId());
    if (!pProject) {
        LogError(u"%s Contact Project %ld not found", u"CQelApp::OnEndBroadcast", pContact->GetProjectId());
        return;
    }
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(pContact->GetListId());
    if (!pList) {
        LogError(u"%s Contact List %ld not found", u"CQelApp::OnEndBroadcast", pContact->GetListId());
        return;
    }
    if (nResult == c_nNoResult) {
        pList->RemoveBroadcastContact(pContact, true);
        return;
    }
    pContact->SetCallNow(false);
    pContact->SetAppointmentManual(false);
    // The old state for the list. It is copied after the two flags are cleared but before the
    // properties and the task id are applied, so only those later changes set it apart from the
    // new state.
    const CContact before(*pContact, false);

    CCall call;
    call.SetCallId(pContact->GetVocatraCallId());
    call.SetTelephone(pContact->GetPhoneNumberWithPrefix());
    call.SetResult(nResult);
    call.SetSubResult(0);
    call.SetTime(CTimeTools::GetCurrentTimeUTC());
    call.SetRespondentUTCOffset(pContact->GetCurrentUTCOffset());
    call.SetAgentId(0);
    call.SetDerivation(pContact->GetDerivation());
    call.SetRecoverTime(pContact->GetRecoverTime());
    call.SetShift(0);

    // Must come before WriteBroadcastInterview, which gets its data through the contact.
    if (pProperties) pContact->UpdateFromProperties(*pProperties);

    const LONG nTaskId = pProject->GetTaskId();
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nTaskId);
    ISurveyRuntime* pSurveys = GetSurveyRuntime();
    if (pSurvey && pSurveys && pSurveys->IsLoaded(nTaskId)) {
        pContact->SetTaskId(nTaskId);
        // Result 0 is stored whatever the settings. Other results, failed dials included, are
        // stored only when the survey keeps incomplete interviews.
        if (nResult == 0 || pSurvey->IsKeepIncompletes()) pSurveys->WriteBroadcastInterview(nTaskId, *pContact);
    }
    // The broadcast's interview is stored (or not) by now: the list need not wait for it.
    pList->WriteCallResult(CSmartPtr<CContact>(new CContact(before)), pContact, call, false);
}
