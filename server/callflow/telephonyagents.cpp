// What the telephony server agrees with the server about agents and supervisors: whether an agent takes
// outbound calls, inbound calls or key-in work, and the outcome of a supervisor console's logon.
#include <memory>

#include "model/agents/agent.h"
#include "model/agents/location.h"
#include "model/groups/outboundgroup.h"
#include "server/agents/agentmessages.h"
#include "server/agents/agentsessions.h"
#include "server/agents/agentsockets.h"
#include "server/agents/agentstate.h"
#include "server/agents/consolesenders.h"
#include "server/app/qelapp.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/telephony/telephonylink.h"

namespace {

// The contact-list global thread's message: the agent (wParam) works for another outbound task (lParam).
constexpr UINT WM_LISTGLOBAL_AGENT_SET_OUTBOUND_TASK = 1027;
constexpr LONG c_nStatusWaitingForKeyIn = 14;
// These two results let OnResultSupervisorLogon go on; other values refuse the logon.
constexpr SHORT c_nLogonDone = 0;
constexpr SHORT c_nLogonVoiceIp = 9;
constexpr int c_nSourceSupervisorConsole = 2;
constexpr LONG c_nActionLogon = 1;

// Callers have to tell two cases apart: a null return means there is no such agent, while an agent
// with a null pState merely has no server state, and the request or answer goes on without the
// pending marks.
std::shared_ptr<const CAgent> FindAgentWithState(LONG nAgentId, CAgentState*& pState)
{
    std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    pState = pAgent ? pAgent->GetServerState().get() : nullptr;
    return pAgent;
}

// Every answer settles the outbound and inbound requests; a key-in answer also the key-in ones.
void ClearRequests(CAgentState* pState, bool bKeyIn)
{
    if (!pState) return;
    pState->SetOutboundRequestPending(false);
    pState->SetInboundRequestPending(false);
    // An outbound or inbound answer leaves the key-in marks alone, so a key-in request that is
    // still under way stays pending until its own answer.
    if (!bKeyIn) return;
    pState->SetKeyInRequestPending(false);
    pState->SetKeyInLeaveDeferred(false);
}

void PostOutboundTask(CQelApp& app, LONG nAgentId, LONG nTaskId)
{
    app.PostToContactListGlobalThread(WM_LISTGLOBAL_AGENT_SET_OUTBOUND_TASK, static_cast<WPARAM>(nAgentId),
                                      static_cast<LPARAM>(nTaskId));
}

// The location the person leaves, when it still names them.
void ReleaseSupervisorLocation(CQelApp& app, const CAgent& supervisor)
{
    // Read before the next line clears it, as the location is still to be looked up by it.
    const LONG nLocationId = supervisor.GetSupervisorLocationId();
    supervisor.SetSupervisorLocationId(-1);
    const std::shared_ptr<const CLocation> pLocation = CLocation::GetObject(nLocationId);
    // Another supervisor may have taken the location since, and that entry must not be wiped.
    if (!pLocation || pLocation->GetCurrentSupervisorId() != supervisor.GetId()) return;
    pLocation->SetCurrentSupervisorId(-1);
    app.SendLocationUpdate(nLocationId, 0);
}

}  // namespace

// ---- Availability requests ----

void CQelApp::RequestOutboundAvailability(LONG nAgentId)
{
    CAgentState* pState = nullptr;
    if (!FindAgentWithState(nAgentId, pState)) return;
    // Marked before the request goes out: without a link the answer runs inside this method and
    // clears the mark, and setting it afterwards would leave the request pending.
    if (pState) pState->SetOutboundRequestPending(true);
    if (m_pTelephonyLink)
        m_pTelephonyLink->SendOutboundRequest(nAgentId);
    else
        OnAgentAssignedOutbound(nAgentId);
}

void CQelApp::RequestInboundAvailability(LONG nAgentId)
{
    CAgentState* pState = nullptr;
    if (!FindAgentWithState(nAgentId, pState)) return;
    if (pState) pState->SetInboundRequestPending(true);
    // The telephony server has no line for it: the request stays pending until another answer clears it.
    if (!m_pTelephonyLink) OnAgentAssignedInbound(nAgentId);
}

// Asks for key-in work to begin or end. The wish to leave can take two calls: the first, made in
// the waiting status, sets the deferred mark and returns; the next finds the mark and really sends
// the request. The key-in answer then clears the mark.
void CQelApp::RequestAgentKeyIn(LONG nAgentId, bool bKeyIn)
{
    CAgentState* pState = nullptr;
    const std::shared_ptr<const CAgent> pAgent = FindAgentWithState(nAgentId, pState);
    if (!pAgent) return;
    const bool bDeferred = pState && pState->IsKeyInLeaveDeferred();
    // Entering key-in is not put off, whatever the agent's status.
    if (!bKeyIn && !bDeferred && pAgent->GetStatusId() == c_nStatusWaitingForKeyIn) {
        // Leaving key-in while the agent waits for it goes with the agent's next pause request.
        if (pState) pState->SetKeyInLeaveDeferred(true);
        return;
    }
    if (pState) pState->SetKeyInRequestPending(true);
    // Without a link the request is granted on the spot, through the same handler as a real
    // answer.
    if (m_pTelephonyLink)
        m_pTelephonyLink->SendKeyInRequest(nAgentId, bKeyIn);
    else
        OnAgentAssignedKeyIn(nAgentId, bKeyIn);
}

// ---- The telephony server's answers ----

void CQelApp::OnAgentAssignedOutbound(LONG nAgentId)
{
    CAgentState* pState = nullptr;
    const std::shared_ptr<const CAgent> pAgent = FindAgentWithState(nAgentId, pState);
    if (!pAgent) return;
    ClearRequests(pState, false);
    serveragent::SetAvailableForOutbound(*pAgent, true);
    const std::shared_ptr<const COutboundGroup> pGroup = COutboundGroup::GetObject(pAgent->GetOutboundGroupId());
    // An agent whose group does key-in work for a task needs a second agreement after the outbound
    // one. Without a telephony link that request is answered at once, so OnAgentAssignedKeyIn has
    // finished before the outbound task is posted below.
    if (pGroup && !pGroup->IsDeleted() && pGroup->GetTaskId() > 0 && pGroup->IsKeyIn()) RequestAgentKeyIn(nAgentId, true);
    PostOutboundTask(*this, nAgentId, pAgent->GetOutboundTaskId());
}

void CQelApp::OnAgentAssignedInbound(LONG nAgentId)
{
    CAgentState* pState = nullptr;
    const std::shared_ptr<const CAgent> pAgent = FindAgentWithState(nAgentId, pState);
    if (!pAgent) return;
    ClearRequests(pState, false);
    serveragent::SetAvailableForOutbound(*pAgent, false);
    // Posting -1 in place of a task id tells the contact-list thread that the agent has no
    // outbound task while taking inbound calls.
    PostOutboundTask(*this, nAgentId, -1);
}

void CQelApp::OnAgentAssignedKeyIn(LONG nAgentId, bool bKeyIn)
{
    CAgentState* pState = nullptr;
    const std::shared_ptr<const CAgent> pAgent = FindAgentWithState(nAgentId, pState);
    if (!pAgent) return;
    // Clears the outbound and inbound marks too, so it has to come before the inbound request at
    // the end, which sets its mark anew.
    ClearRequests(pState, true);
    pAgent->SetAvailableForKeyIn(bKeyIn);
    serveragent::NotifyStateChanged(*pAgent);
    serveragent::SendKeyInAvailability(*pAgent, bKeyIn);
    // Key-in work counts as outbound, so entering it makes the agent available for outbound. An
    // agent who leaves key-in and has no outbound group (-1) is offered for inbound calls; one who
    // still has a group keeps the availability it had.
    if (bKeyIn)
        serveragent::SetAvailableForOutbound(*pAgent, true);
    else if (pAgent->GetOutboundGroupId() == -1)
        RequestInboundAvailability(nAgentId);
}

// ---- A supervisor console's logon ----

void CQelApp::OnResultSupervisorLogon(LONG nAgentId, LONG nLocationId, LONG nUtcOffset, SHORT nResult,
                                      const CString& strText, LONG nSessionId)
{
    CAgentState* pState = nullptr;
    const std::shared_ptr<const CAgent> pAgent = FindAgentWithState(nAgentId, pState);
    if (!pAgent) return;
    // A refused console is closed once it has heard why.
    const auto sendOutcome = [&] { serveragent::SendLogonResult(*pAgent, nResult, nLocationId, strText); };
    // Both accepted results go on, and nResult is passed to the console unchanged, so it can tell
    // 0 from 9.
    if (nResult != c_nLogonDone && nResult != c_nLogonVoiceIp) {
        sendOutcome();
        // What is released is the location the supervisor held until now, which need not be the
        // nLocationId of this answer.
        ReleaseSupervisorLocation(*this, *pAgent);
        return;
    }
    const std::shared_ptr<const CLocation> pLocation = CLocation::GetObject(nLocationId);
    // A free location has no positive supervisor id; releasing one writes -1. If supervisor 7
    // holds the location, a new logon of 7 goes on, while one of 8 stops here.
    if (!pLocation || (pLocation->GetCurrentSupervisorId() > 0 && pLocation->GetCurrentSupervisorId() != nAgentId)) {
        // The logged pointer tells the two causes apart: 0 for an unknown location, another value
        // for one held by someone else.
        LogDebug(3, u"OnResultSupervisorLogon invalid location - location: 0x%08X, agent: %ld",
                 static_cast<UINT>(reinterpret_cast<uintptr_t>(pLocation.get())), nAgentId);
        return;
    }
    if (pState) pState->SetSupervisorUTCOffset(nUtcOffset);
    // Added once, so a repeated logon keeps the filter that exists.
    if (!CSupervisors::Exists(nAgentId)) CSupervisors::AddFilter(nAgentId);
    pAgent->SetSupervisorLocationId(nLocationId);
    if (nLocationId >= 0) {
        pLocation->SetCurrentSupervisorId(nAgentId);
        SendLocationUpdate(nLocationId, 0);
    }
    if (!serveragent::ActivateSupervisorSession(*pAgent, nSessionId)) {
        LogDebug(3, u"SupervisorReAssociateSocket failed SessionSupervisorId: %ld", nSessionId);
        return;
    }
    // Success is reported only after the session has been activated; the failure branch above
    // returns without reaching this.
    sendOutcome();
    // The id ties the console's actions to this agent and session. It is needed twice below: the
    // sockets keep it, and the logon is logged under it as the first action.
    const int nSourceId = RegisterSupervisorActionSource(c_nSourceSupervisorConsole, -1, 4, nAgentId, nSessionId);
    if (const std::shared_ptr<CAgentSockets>& pSockets = pAgent->GetSockets()) pSockets->SetSupervisorActionSourceId(nSourceId);
    LogSupervisorAction(nSourceId, -1, -1, c_nActionLogon, CString());
}
