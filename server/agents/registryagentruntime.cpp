// The agents' run-time, answered from the agent registry.
#include "server/agents/registryagentruntime.h"

#include <memory>

#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "server/agents/agentmessages.h"
#include "server/agents/agentsessions.h"
#include "server/agents/agentsockets.h"
#include "server/agents/agentstate.h"
#include "server/agents/serveragent.h"
#include "server/stats/session.h"

namespace {

// Answers questions and passes orders about an agent given only its id. Each method looks the
// agent up anew and, where needed, goes on to its server state or socket hub, so no pointer is
// kept between calls. An unknown agent is not an error: setters and senders do nothing, and
// getters return a fixed 0, -1 or false. The shared pointer keeps the agent alive for the length
// of the call.
std::shared_ptr<const CAgent> FindAgent(LONG nAgentId)
{
    return CAgent::GetObject(nAgentId, false);
}

// Null both for an unknown agent and for one without server state, so callers need a single check.
std::shared_ptr<CAgentState> FindState(LONG nAgentId)
{
    const std::shared_ptr<const CAgent> pAgent = FindAgent(nAgentId);
    return pAgent ? pAgent->GetServerState() : nullptr;
}

}  // namespace

LONG CRegistryAgentRuntime::GetStatusId(LONG nAgentId) const
{
    const std::shared_ptr<const CAgent> pAgent = FindAgent(nAgentId);
    // An unknown agent reads as status 0, the same code as a logged-off one.
    return pAgent ? pAgent->GetStatusId() : 0;
}

void CRegistryAgentRuntime::SetDialInProgress(LONG nAgentId, bool bSet)
{
    if (const auto pState = FindState(nAgentId))
        pState->SetOutboundCallRequestInProgress(bSet);
}

void CRegistryAgentRuntime::SetAwaitingContactChoice(LONG nAgentId, bool bSet)
{
    if (const auto pState = FindState(nAgentId))
        pState->SetSelectingNumber(bSet);
}

void CRegistryAgentRuntime::SetNumberSelectionByDaemon(LONG nAgentId, bool bSet)
{
    if (const auto pState = FindState(nAgentId))
        pState->SetNumberSelectionByDaemon(bSet);
}

LONG CRegistryAgentRuntime::GetSessionId(LONG nAgentId) const
{
    const auto pState = FindState(nAgentId);
    return pState ? pState->GetSessionId() : -1;
}

LONG CRegistryAgentRuntime::GetLocationId(LONG nAgentId) const
{
    const std::shared_ptr<const CAgent> pAgent = FindAgent(nAgentId);
    return pAgent ? pAgent->GetLocationId() : 0;
}

// Gives -1 when there is no agent, state or session, whereas GetLocationId gives 0 for an unknown
// agent.
LONG CRegistryAgentRuntime::GetLoggedOnLocationId(LONG nAgentId) const
{
    const auto pState = FindState(nAgentId);
    COleDateTime odtUnused;
    // Only an object for GetSession to fill; its starting values are never used, because the
    // location is read only after GetSession has succeeded.
    CSession session(0, 0, odtUnused);
    return pState && pState->GetSession(session) ? session.GetLocationId() : -1;
}

void CRegistryAgentRuntime::SendContactForChoice(LONG nAgentId, LONG nTaskId, const CSmartPtr<CContact>& pContact,
                                                 bool bFirst, bool bConfirm)
{
    // The first contact of a batch carries the task's options and the confirmation request.
    const std::shared_ptr<const CAgent> pAgent = FindAgent(nAgentId);
    // Without an agent or a hub the contact is dropped and the caller is not told. When bFirst is
    // false, bConfirm has no effect.
    if (pAgent && pAgent->GetSockets())
        pAgent->GetSockets()->SendCatiContactInfo(nTaskId, pContact, true, bFirst, false, bFirst && bConfirm);
}

bool CRegistryAgentRuntime::HasCatiSocket(LONG nAgentId) const
{
    const std::shared_ptr<const CAgent> pAgent = FindAgent(nAgentId);
    return pAgent && pAgent->GetSockets() && pAgent->GetSockets()->HasCatiSocket(false);
}

void CRegistryAgentRuntime::SendCallAcknowledgement(LONG nAgentId, LONG nVocatraCallId, const CString& strMessage)
{
    if (const std::shared_ptr<const CAgent> pAgent = FindAgent(nAgentId))
        serveragent::SendCallAcknowledgement(*pAgent, nVocatraCallId, strMessage);
}

void CRegistryAgentRuntime::SendCatiPermissions(LONG nAgentId)
{
    const std::shared_ptr<const CAgent> pAgent = FindAgent(nAgentId);
    if (pAgent && pAgent->GetSockets())
        pAgent->GetSockets()->SendCatiPermissions(pAgent->GetRestrictionId());
}

void CRegistryAgentRuntime::ForceLogoff(LONG nAgentId, LONG nSupervisorId)
{
    if (const std::shared_ptr<const CAgent> pAgent = FindAgent(nAgentId))
        serveragent::ResetConnections(*pAgent, static_cast<int>(nSupervisorId));
}

// Asks for the refill, so the skill categories are rebuilt and the quota categories cleared. Off
// the main thread the work is only posted and may not be done on return.
void CRegistryAgentRuntime::UpdateOutboundQuotaCategories(LONG nAgentId)
{
    if (const std::shared_ptr<const CAgent> pAgent = FindAgent(nAgentId))
        serveragent::UpdateOutboundQuotaCategories(*pAgent, true);
}

void CRegistryAgentRuntime::ApplyGroupMemberships(int nSourceId, LONG nAgentId, SHORT nGroupType,
                                                  const CMembershipMap& mapMemberships)
{
    const std::shared_ptr<const CAgent> pAgent = FindAgent(nAgentId);
    if (!pAgent)
        return;
    CAgentGroupMemberships mapRequested;
    // A null membership counts as active: group 7 with a null entry becomes 7 = true, and only an
    // entry whose IsActive is false becomes false.
    for (const auto& [nGroupId, pMembership] : mapMemberships)
        mapRequested[nGroupId] = !pMembership || pMembership->IsActive();
    switch (static_cast<EObjectType>(nGroupType)) {
    case EObjectType::InboundGroup: serveragent::SetInboundGroupMemberships(*pAgent, nSourceId, &mapRequested); break;
    case EObjectType::CapiGroup: serveragent::SetCapiGroupMemberships(*pAgent, nSourceId, &mapRequested); break;
    case EObjectType::CodingGroup: serveragent::SetCodingGroupMemberships(*pAgent, nSourceId, &mapRequested); break;
    // Any other group type changes nothing.
    default: break;
    }
}
