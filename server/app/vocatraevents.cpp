// The application's side of the telephony server's events: the command socket has read and checked each
// line on the link's thread; here it reaches the agents, the call flow, the statistics writer and the
// outbound groups. Unknown agents and groups change nothing.
#include <memory>

#include "model/agents/agent.h"
#include "model/agents/agentsharedstate.h"
#include "model/groups/outboundgroup.h"
#include "model/groups/outboundgroupsharedstate.h"
#include "server/agents/agentmessages.h"
#include "server/agents/agentsessions.h"
#include "server/agents/agentstate.h"
#include "server/app/qelapp.h"
#include "server/groups/outboundgroupserver.h"

namespace {

// The action source id under which the server records what it does itself.
constexpr int c_nServerActionSource = 2147483647;
// Logon results that accept the logon; 9 carries the client's voice-over-IP text.
constexpr SHORT c_nLogonDone = 0;
constexpr SHORT c_nLogonVoiceIp = 9;

// Gives the agent's server state as a bare pointer and hands the agent itself back through pAgent.
// The caller must keep pAgent for as long as it uses the pointer, since that reference is what
// holds the agent. A null result has two meanings: with pAgent null the agent is unknown, with
// pAgent set the agent is known but has no server state. Callers that must tell the two apart test
// pAgent, not the result.
CAgentState* FindAgentState(LONG nAgentId, std::shared_ptr<const CAgent>& pAgent)
{
    pAgent = CAgent::GetObject(nAgentId);
    return pAgent ? pAgent->GetServerState().get() : nullptr;
}

}  // namespace

void CQelApp::SetAgentStatusDetail(LONG nAgentId, LONG nDetail)
{
    std::shared_ptr<const CAgent> pAgent;
    if (CAgentState* pState = FindAgentState(nAgentId, pAgent))
        pState->SetStatusDetail(nDetail);
}

void CQelApp::OnAgentStatus(LONG nAgentId, LONG nStatus)
{
    // The telephony server owns the agents' telephone status: its word is taken as the server's own.
    SetAgentStatus(nAgentId, nStatus);
}

// Sets the same flag that AnnounceStateToVocatra clears when it logs an agent on again after a
// reconnect, so a request that was pending on the old connection does not outlive it.
void CQelApp::SetAgentOutboundRequested(LONG nAgentId, bool bRequested)
{
    std::shared_ptr<const CAgent> pAgent;
    if (CAgentState* pState = FindAgentState(nAgentId, pAgent))
        pState->SetOutboundRequestPending(bRequested);
}

void CQelApp::SetAgentKeyInRequested(LONG nAgentId, bool bRequested)
{
    std::shared_ptr<const CAgent> pAgent;
    if (CAgentState* pState = FindAgentState(nAgentId, pAgent))
        pState->SetKeyInRequestPending(bRequested);
}

// Reads the shared state, not the server state the request flags live in. An unknown agent, or one
// without a shared state, counts as not available.
bool CQelApp::IsAgentAvailableForKeyIn(LONG nAgentId)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    const std::shared_ptr<CAgentSharedState> pShared = pAgent ? pAgent->GetAgentState() : nullptr;
    return pShared && pShared->IsAvailableForKeyIn();
}

bool CQelApp::IsAgentKeyInLeaveDeferred(LONG nAgentId)
{
    std::shared_ptr<const CAgent> pAgent;
    const CAgentState* pState = FindAgentState(nAgentId, pAgent);
    return pState && pState->IsKeyInLeaveDeferred();
}

// Completes the telephony server's logon answer with the extension, which the answer does not
// carry, and passes it on to OnAgentLogon. Refused logons go the same way, so the result code must
// reach that method unchanged.
void CQelApp::OnResultAgentLogon(LONG nAgentId, LONG nLocationId, LONG nUtcOffset, SHORT nResult,
                                 const CString& strText, LONG nSessionId)
{
    std::shared_ptr<const CAgent> pAgent;
    CAgentState* pState = FindAgentState(nAgentId, pAgent);
    // The test is on the agent, not on pState: a known agent without server state still gets its
    // logon answer handled, with extension 0.
    if (!pAgent)
        return;
    LONG nExtension = 0;
    if (pState) {
        // A refused logon leaves the stored offset alone. Results 0 and 9 store nUtcOffset; a
        // result of 5, for example, keeps the value from before.
        if (nResult == c_nLogonDone || nResult == c_nLogonVoiceIp)
            pState->SetUTCOffset(nUtcOffset);
        nExtension = pState->GetExtension();
    }
    OnAgentLogon(nAgentId, nLocationId, nExtension, nResult, strText, nSessionId);
}

// The return value tells whether the agent is known, not whether a connection was there to reset.
bool CQelApp::DisconnectAgent(LONG nAgentId)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    if (!pAgent)
        return false;
    serveragent::ResetConnections(*pAgent, c_nServerActionSource);
    return true;
}

void CQelApp::SetStopRequested(bool bStop)
{
    // A stop once requested is never taken back.
    if (bStop)
        RequestStop();
}

void CQelApp::OnCallAcknowledged(LONG nCallId, LONG nVocatraCallId, LONG nAgentId)
{
    OnTelephonyCallAck(nCallId, nVocatraCallId, nAgentId);
}

bool CQelApp::OnPredictiveContactRequest(LONG nGroupId, LONG nAgentId, LONG nCount)
{
    return RequestPredictiveContacts(nGroupId, nAgentId, nCount);
}

// The two call ids play no part in the answer: the agent alone selects the receiver, and nValue
// goes out as the result.
void CQelApp::OnTransferCall(LONG /*nVocatraCallId*/, LONG /*nSecondCallId*/, LONG nAgentId, LONG nValue)
{
    if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId))
        serveragent::SendTransferAnswer(*pAgent, static_cast<int>(nValue));
}

// Goes from the agent to its outbound group and reads the setting there. An unknown agent, or a
// group id that finds no group, gives false, so the caller cannot tell these from a group with the
// setting off.
bool CQelApp::IsManualDialTaskTrigger(LONG nAgentId)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    if (!pAgent)
        return false;
    const std::shared_ptr<const COutboundGroup> pGroup = COutboundGroup::GetObject(pAgent->GetOutboundGroupId());
    return pGroup && pGroup->IsMandiaTriggersTask();
}

// The pointer is loaded atomically and may be null. A caller should test and use the one value it
// got, because a second call may return another.
ICallStatHandler* CQelApp::GetCallStatHandler()
{
    return m_pCallStatHandler.load();
}

// False means that the message was not posted. Memory passed by pointer in wParam or lParam then
// still belongs to the caller, which has to free it.
bool CQelApp::PostToStatisticsWriter(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    return PostToStatDbThread(nMessage, wParam, lParam) != FALSE;
}

// An unknown supervisor gives false and leaves both output values untouched. A known one without
// server state gives true with session -1 and offset 0, so callers must be ready for a session id
// of -1.
bool CQelApp::GetSupervisorListenInInfo(LONG nSupervisorId, LONG& nSessionId, LONG& nUtcOffset)
{
    std::shared_ptr<const CAgent> pAgent;
    CAgentState* pState = FindAgentState(nSupervisorId, pAgent);
    if (!pAgent)
        return false;
    nSessionId = pState ? pState->GetSupervisorSessionId() : -1;
    nUtcOffset = pState ? pState->GetSupervisorUTCOffset() : 0;
    return true;
}

// Offset 0 with a true result can also mean a known agent without server state. With false,
// nUtcOffset keeps what the caller put in.
bool CQelApp::GetAgentUtcOffset(LONG nAgentId, LONG& nUtcOffset)
{
    std::shared_ptr<const CAgent> pAgent;
    const CAgentState* pState = FindAgentState(nAgentId, pAgent);
    if (!pAgent)
        return false;
    nUtcOffset = pState ? pState->GetUTCOffset() : 0;
    return true;
}

bool CQelApp::OutboundGroupExists(LONG nGroupId)
{
    return COutboundGroup::GetObject(nGroupId) != nullptr;
}

// The sample and the intensity go on by address, and dIntensity is this call's own copy, so that
// pointer is good just until the method returns. SetPredictiveCounters is the counterpart for
// reports that come without a sample.
void CQelApp::SetPredictiveStatistics(LONG nGroupId, const CPredictiveStat& sample, double dIntensity, SHORT nValue1,
                                      SHORT nValue2)
{
    if (const std::shared_ptr<const COutboundGroup> pGroup = COutboundGroup::GetObject(nGroupId))
        outboundgroup::SetPredictiveSample(*pGroup, &sample, &dIntensity, nValue1, nValue2);
}

void CQelApp::SetPredictiveCounters(LONG nGroupId, double dIntensity, SHORT nValue1, SHORT nValue2)
{
    if (const std::shared_ptr<const COutboundGroup> pGroup = COutboundGroup::GetObject(nGroupId))
        outboundgroup::SetPredictiveStatus(*pGroup, &dIntensity, nValue1, nValue2);
}
