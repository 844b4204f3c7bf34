// An agent's memberships brought to what an update of the agent asked for: each group of the kind whose
// membership differs is locked for the acting supervisor, changed through the application's membership
// operations and released again. A group whose lock is refused keeps its membership.
#include <map>
#include <memory>
#include <type_traits>
#include <utility>

#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "model/core/qxsharedapp.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/inboundgroup.h"
#include "model/registry/lfobjectedit.h"
#include "platform/debug.h"
#include "server/agents/agentmembershiphost.h"
#include "server/agents/agentsockets.h"
#include "server/agents/roundrobinidlist.h"
#include "server/agents/serveragent.h"
#include "server/base/serverservices.h"
#include "server/supervisor/supervisoractionsource.h"

namespace {

constexpr int LOCK_MODE_EDIT = 2;

// What differs between the kinds.
template <class TGroup>
struct CGroupKind;

// Each specialisation gives SetGroupMemberships the same set of names, bound at compile time to
// one kind's type code, getter and host operations. A new kind needs all of them.
template <>
struct CGroupKind<CInboundGroup> {
    static constexpr EObjectType kType = EObjectType::InboundGroup;
    static constexpr auto pfnCurrent = &CAgent::GetInboundGroupMemberships;
    static constexpr auto pfnAdd = &IAgentMembershipHost::AddAgentToInboundGroup;
    static constexpr auto pfnApply = &IAgentMembershipHost::ApplyInboundGroupMemberships;
    // Wraps the two messages because their signatures differ between kinds: the inbound one takes
    // a reload flag, passed as false here. Runs after an add or a change of the active flag, not
    // after a removal.
    static void Announce(IAgentMembershipHost& host, LONG nOriginatorId, LONG nGroupId, LONG nAgentId)
    {
        host.SendInboundGroupUpdateToSupervisors(nOriginatorId, nGroupId, false);
        host.SendInboundGroupMembershipUpdate(nGroupId, nAgentId);
    }
};

template <>
struct CGroupKind<CCapiGroup> {
    static constexpr EObjectType kType = EObjectType::CapiGroup;
    static constexpr auto pfnCurrent = &CAgent::GetCapiGroupMemberships;
    static constexpr auto pfnAdd = &IAgentMembershipHost::AddAgentToCapiGroup;
    static constexpr auto pfnApply = &IAgentMembershipHost::ApplyCapiGroupMemberships;
    static void Announce(IAgentMembershipHost& host, LONG nOriginatorId, LONG nGroupId, LONG nAgentId)
    {
        host.SendCapiGroupUpdateToSupervisors(nOriginatorId, nGroupId);
        host.SendCapiGroupMembershipUpdate(nGroupId, nAgentId);
    }
};

template <>
struct CGroupKind<CCodingGroup> {
    static constexpr EObjectType kType = EObjectType::CodingGroup;
    static constexpr auto pfnCurrent = &CAgent::GetCodingGroupMemberships;
    static constexpr auto pfnAdd = &IAgentMembershipHost::AddAgentToCodingGroup;
    static constexpr auto pfnApply = &IAgentMembershipHost::ApplyCodingGroupMemberships;
    static void Announce(IAgentMembershipHost& host, LONG nOriginatorId, LONG nGroupId, LONG nAgentId)
    {
        host.SendCodingGroupUpdateToSupervisors(nOriginatorId, nGroupId);
        host.SendCodingGroupMembershipUpdate(nGroupId, nAgentId);
    }
};

// Compares the agent's current memberships with the requested ones and applies the difference
// group by group. The request is the complete wanted set: a current group it leaves out is
// removed, so an empty request removes them all, while a null one is refused.
template <class TGroup>
bool SetGroupMemberships(const CAgent& agent, int nSourceId, const CAgentGroupMemberships* pRequested)
{
    using TKind = CGroupKind<TGroup>;
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    IAgentMembershipHost* pHost = ServerServices().pAgentMemberships.load();
    if (!pSource || !pRequested || !pHost) {
        ASSERT(!"membership update without a source or a request");
        return false;
    }
    IAgentMembershipHost& host = *pHost;
    // The locks are held in the name of the source's agent, while the add and record operations
    // take the source id itself.
    const LONG nSupervisorId = pSource->GetAgentId();
    const LONG nAgentId = agent.GetId();
    const SHORT nType = static_cast<SHORT>(TKind::kType);

    // Group id -> (changed, active): unchanged entries left at the end are memberships to remove.
    CAgentGroupMemberships mapCurrent;
    (agent.*TKind::pfnCurrent)(mapCurrent);
    // With 3 and 5 active and 8 inactive now, and 5, 8 and 9 requested active, 5 drops out as
    // equal, 8 and 9 are marked changed, and 3 stays unmarked and is removed.
    std::map<LONG, std::pair<bool, bool>> mapChanges;
    for (const auto& [nGroupId, bActive] : mapCurrent)
        mapChanges[nGroupId] = {false, bActive};
    for (const auto& [nGroupId, bActive] : *pRequested) {
        const auto it = mapChanges.find(nGroupId);
        // The test of the changed mark keeps an entry already marked by the request from being
        // taken for a current membership and erased.
        if (it != mapChanges.end() && !it->second.first && it->second.second == bActive)
            mapChanges.erase(it);
        else
            mapChanges[nGroupId] = {true, bActive};
    }

    // From here on only a refused lock turns this false; a missing or deleted group is passed over
    // without counting as a failure.
    bool bResult = true;
    // Runs in ascending group id and holds at most one of these locks at a time, since each is
    // released before the next group.
    for (const auto& [nGroupId, change] : mapChanges) {
        const auto& [bChanged, bActive] = change;
        CLFObjectEdit<TGroup> edit(TGroup::GetObject(nGroupId, false));
        // Tested before locking, so skipping the group leaves no lock behind.
        if (!edit.HasObject() || edit->IsDeleted())
            continue;
        int nLockResult = 0;
        CString strHolder;
        // On refusal nLockResult and strHolder supply the details for the error report, which is
        // made only for the built-in user. No lock is held then, so the loop moves on without
        // unlocking.
        if (!host.LockObject(nSupervisorId, nType, nGroupId, nLockResult, strHolder, LOCK_MODE_EDIT)) {
            if (CQxSharedApp* pShared = GetSharedApp(); pShared && nSupervisorId == CAgent::BUILTIN_USER_ID)
                pShared->ReportSaveError(nLockResult, edit->GetName(), strHolder);
            bResult = false;
            continue;
        }
        if (bChanged) {
            // One operation serves both a new membership and a changed active flag; bActive
            // carries the wanted state.
            const bool bDone = (host.*TKind::pfnAdd)(nSourceId, nAgentId, nGroupId, bActive);
            ASSERT(bDone);
            (void)bDone;
            TKind::Announce(host, nSupervisorId, nGroupId, nAgentId);
        } else {
            // The member is taken out of the edited group first, because the apply operation below
            // receives that working object.
            edit->RemoveMember(nAgentId);
            // Only inbound groups are in the ring the waiting-calls broadcast turns through, so a
            // connected agent must lose the group there too.
            if constexpr (std::is_same_v<TGroup, CInboundGroup>) {
                if (agent.GetSockets() && agent.GetSockets()->HasCatiSocket(false) && agent.GetMembershipsState())
                    agent.GetMembershipsState()->Remove(nGroupId);
            }
            (host.*TKind::pfnApply)(edit.GetWorking(), nSupervisorId == CAgent::BUILTIN_USER_ID, true);
            host.SendAgentMembershipToApi(nAgentId);
            host.RecordGroupMembershipRemoved(nSourceId, nType, nGroupId, nAgentId);
        }
        // Runs after additions and removals alike, while the group is still locked.
        if constexpr (std::is_same_v<TGroup, CCapiGroup>)
            host.UpdateCapiGroupSurveyQuota(nGroupId);
        // No guard object releases the lock, so any new exit from the loop body after locking must
        // also unlock, with the same three values.
        host.UnlockObject(nSupervisorId, nType, nGroupId);
    }
    return bResult;
}

}  // namespace

namespace serveragent {

// Not all or nothing: false may mean that some groups kept their membership while others were
// already changed.
bool SetInboundGroupMemberships(const CAgent& agent, int nSourceId, const CAgentGroupMemberships* pRequested)
{
    return SetGroupMemberships<CInboundGroup>(agent, nSourceId, pRequested);
}

bool SetCapiGroupMemberships(const CAgent& agent, int nSourceId, const CAgentGroupMemberships* pRequested)
{
    return SetGroupMemberships<CCapiGroup>(agent, nSourceId, pRequested);
}

bool SetCodingGroupMemberships(const CAgent& agent, int nSourceId, const CAgentGroupMemberships* pRequested)
{
    return SetGroupMemberships<CCodingGroup>(agent, nSourceId, pRequested);
}

}  // namespace serveragent
