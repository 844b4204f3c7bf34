// The per-second decision, for every logged-on agent, whether it should work outbound, in key-in mode or
// not at all; each change is asked of the telephony server (or applied at once without one), never twice
// while an answer is pending.
#include <memory>

#include "model/agents/agent.h"
#include "model/groups/outboundgroup.h"
#include "model/tasks/task.h"
#include "server/agents/agentstate.h"
#include "server/agents/roundrobinidlist.h"
#include "server/app/qelapp.h"

// Works out for each agent what its outbound group calls for, then compares that with the agent's
// present state and makes at most one request per pass. A change that takes several steps is
// completed over several passes.
void CQelApp::CheckOutboundAgents()
{
    CLFObjectLoop<CAgent> loop(CAgent::GetRegistry(), false);
    while (loop.HasNext()) {
        const std::shared_ptr<const CAgent> pAgent = loop.GetNext();
        if (!pAgent || pAgent->GetStatusId() == 0) continue;
        const LONG nAgentId = pAgent->GetId();
        bool bEligible = false;
        bool bKeyIn = false;
        if (const std::shared_ptr<const COutboundGroup> pGroup = COutboundGroup::GetObject(pAgent->GetOutboundGroupId(), false)) {
            const std::shared_ptr<const CTask> pTask = CTasks::GetObject(pGroup->GetTaskId(), false);
            // A group without a task object leaves the agent as it is. An agent without an
            // outbound group is different: it goes on as not eligible and can be taken out of
            // outbound work below.
            if (!pTask) continue;
            bKeyIn = pGroup->IsKeyIn();
            if (!pTask->IsDeleted() && !pTask->IsCompleted()) {
                CRoundRobinIdList* pInbound = pAgent->GetMembershipsState().get();
                // Without a running list, an agent with two inbound entries is not eligible, while
                // one with none stays eligible because no inbound work is waiting for it.
                bEligible = bKeyIn || pGroup->HasRunningList() || !pInbound || pInbound->GetCount() <= 0;
            }
        }
        CAgentState* pState = pAgent->GetServerState().get();
        const bool bInKeyIn = pAgent->IsAvailableForKeyIn();
        // An agent without a state object counts as having no request pending.
        const bool bKeyInPending = pState && pState->IsKeyInRequestPending();
        const bool bLeavePending = pState && pState->IsKeyInLeaveDeferred();
        if (bEligible && pAgent->IsAvailableForOutbound()) {
            if (bKeyIn && !bInKeyIn && !bKeyInPending)
                RequestAgentKeyIn(nAgentId, true);
            else if (!bKeyIn && bInKeyIn && !bLeavePending)
                RequestAgentKeyIn(nAgentId, false);
        } else if (bEligible) {
            // Key-in is not asked for here, even if the group wants it; that follows in a later
            // pass, once the agent is available for outbound.
            if (!pState || !pState->IsOutboundRequestPending()) RequestOutboundAvailability(nAgentId);
        } else if (bInKeyIn && !bLeavePending) {
            // Leaving key-in comes first. The return to inbound is considered once the agent is
            // out of key-in or its leave is pending.
            RequestAgentKeyIn(nAgentId, false);
        } else if (pAgent->IsAvailableForOutbound() && (!pState || !pState->IsInboundRequestPending())) {
            RequestInboundAvailability(nAgentId);
        }
    }
}
