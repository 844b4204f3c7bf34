// One agent's place in the groups, changed without sending a whole group through the update frame: a
// membership of an inbound, CAPI or coding group added or switched, the agent moved to another outbound
// group. The database row changes first; only then is the new version published, so a refused write
// leaves the registry, the undo list and everybody else as they were.
#include <memory>

#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/outboundgroup.h"
#include "model/registry/lfobjectedit.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "platform/debug.h"
#include "server/agents/roundrobinidlist.h"
#include "server/agents/agentsessions.h"
#include "server/agents/agentsockets.h"
#include "server/base/requesterlinks.h"
#include "server/app/qelapp.h"
#include "server/configdb/qeldb.h"
#include "server/groups/outboundgroupserver.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/update/qelaction.h"

namespace {

// The contact-list global thread's message: the agent (wParam) works for another outbound task (lParam).
constexpr UINT WM_LISTGLOBAL_AGENT_SET_OUTBOUND_TASK = 1027;

enum EMembershipEvent : SHORT {
    EVENT_ADDED = 1,
    EVENT_REMOVED = 2,
    EVENT_ACTIVATED = 3,
    EVENT_DEACTIVATED = 4,
};

// What differs between the three kinds that keep memberships.
template <class TGroup>
struct CMembershipKind;

template <>
struct CMembershipKind<CInboundGroup> {
    static constexpr EObjectType kType = EObjectType::InboundGroup;
    static constexpr SHORT kUndoKind = ACTIONTYPE_INBOUNDGROUP_MEMBERS;
    static bool Save(IQelDb& db, CInboundMembership& membership, const CInboundGroup& group)
    {
        return db.SaveInboundGroupMembership(membership, group);
    }
};

template <>
struct CMembershipKind<CCapiGroup> {
    static constexpr EObjectType kType = EObjectType::CapiGroup;
    static constexpr SHORT kUndoKind = ACTIONTYPE_CAPIGROUP_MEMBERS;
    static bool Save(IQelDb& db, CCapiMembership& membership, const CCapiGroup& group)
    {
        return db.SaveCapiGroupMembership(membership, group);
    }
};

template <>
struct CMembershipKind<CCodingGroup> {
    static constexpr EObjectType kType = EObjectType::CodingGroup;
    static constexpr SHORT kUndoKind = ACTIONTYPE_CODINGGROUP_MEMBERS;
    static bool Save(IQelDb& db, CCodingMembership& membership, const CCodingGroup& group)
    {
        return db.SaveCodingGroupMembership(membership, group);
    }
};

// Puts the agent's membership as wanted into the group: the first entry of the agent (deleted or not)
// takes the values, or a new entry is appended when bAdd allows. Null when the agent has no entry and
// none may be added.
template <class TGroup>
std::shared_ptr<typename TGroup::Membership> PutMembership(TGroup& group, const typename TGroup::Membership& wanted,
                                                          bool bAdd)
{
    using TMembership = typename TGroup::Membership;
    INT_PTR nIndex = 0;
    if (group.FindMembership(wanted.GetAgentId(), nIndex)) {
        std::shared_ptr<TMembership> pMembership = group.GetEditableMembership(nIndex);
        if (wanted.GetId() != -1)
            pMembership->SetId(wanted.GetId());
        pMembership->SetActive(wanted.IsActive());
        pMembership->SetDeleted(wanted.IsDeleted());
        return pMembership;
    }
    if (!bAdd)
        return nullptr;
    auto pMembership = std::make_shared<TMembership>(wanted);
    group.AddMembership(pMembership);
    return pMembership;
}

// The steps shared by the add and the activation operations, up to the publication. An activation keeps
// the entry's deleted flag; an add revives the entry.
template <class TGroup>
bool ChangeMembership(CQelApp& app, int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive, bool bAdd)
{
    using TKind = CMembershipKind<TGroup>;
    using TMembership = typename TGroup::Membership;
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!pSource) {
        ASSERT(!"membership change without a source");
        return false;
    }
    CLFObjectEdit<TGroup> edit(TGroup::GetObject(nGroupId, false));
    if (!edit.HasObject() || !CAgent::GetObject(nAgentId, false))
        return false;
    TMembership wanted;
    wanted.SetAgentId(nAgentId);
    wanted.SetActive(bActive);
    if (!bAdd) {
        INT_PTR nIndex = 0;
        if (!edit->FindMembership(nAgentId, nIndex))
            return false;
        wanted.SetDeleted(edit->GetMembership(nIndex)->IsDeleted());
    }
    const std::shared_ptr<TMembership> pMembership = PutMembership(*edit, wanted, true);
    const std::shared_ptr<IQelDb> pDb = app.OpenConfigDb();
    if (!pDb || !TKind::Save(*pDb, *pMembership, *edit))
        return false;
    if (pSource->GetSessionType() == CSupervisorActionSource::SOURCE_LOCAL_USER) {
        app.AddAction(std::make_shared<CQelAction>(TKind::kUndoKind, CLFObjectEditTraits<TGroup>::Copy(edit.GetBase()),
                                                   static_cast<ULONGLONG>(static_cast<LONGLONG>(nGroupId))));
    }
    // A version published meanwhile gets the change too instead of losing its own: the saved entry (with
    // its row id) goes onto the fresh copy. The handle gives up after its failure limit.
    const TMembership saved(*pMembership);
    while (!edit.Save(true))
        PutMembership(*edit, saved, true);
    return true;
}

bool HasCatiConnection(const CAgent& agent)
{
    return agent.GetSockets() && agent.GetSockets()->HasCatiSocket(false);
}

void AddWaitingCountGroup(const CAgent& agent, LONG nGroupId)
{
    ASSERT(agent.GetMembershipsState());
    if (agent.GetMembershipsState())
        agent.GetMembershipsState()->Add(nGroupId);
}

// The add operations whose follow-ups are the caller's: announcing the group and, for CAPI groups,
// refreshing the survey quota, once for all the agents it adds.
template <class TGroup>
bool AddMember(CQelApp& app, int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive)
{
    if (!ChangeMembership<TGroup>(app, nSourceId, nAgentId, nGroupId, bActive, true))
        return false;
    app.RecordGroupMembershipChange(nSourceId, EVENT_ADDED, static_cast<SHORT>(CMembershipKind<TGroup>::kType),
                                    nGroupId, nAgentId);
    return true;
}

// The group marked deleted goes to its kind's update handler, which takes and releases the lock.
template <class TGroup>
bool DeleteGroup(CQelApp& app, int nSourceId, LONG nGroupId)
{
    CLFObjectEdit<TGroup> edit(TGroup::GetObject(nGroupId, false));
    if (!edit.HasObject())
        return false;
    edit->SetDeleted(true);
    int nSaveError = 0;
    return app.UpdateKindObject(nSourceId, edit.GetWorking(), nSaveError, CQelApp::KINDUPDATE_TAKE_LOCK);
}

}  // namespace

bool CQelApp::AddAgentToInboundGroup(int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive)
{
    if (!ChangeMembership<CInboundGroup>(*this, nSourceId, nAgentId, nGroupId, bActive, true))
        return false;
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId, false);
    if (const std::shared_ptr<const CInboundGroup> pGroup = CInboundGroup::GetObject(nGroupId, false)) {
        if (pAgent && pAgent->GetStatusId() != 0) {
            pGroup->SetLoggedOnMemberCount(pGroup->GetLoggedOnMemberCount() + 1);
            if (CAgentSockets* pSockets = pAgent->GetSockets().get())
                pSockets->SendCatiGroupScript(*pAgent, u"addInboundGroup", pGroup);
        }
        // Raised also for a membership that existed: the next recount puts the true figures back.
        pGroup->SetMemberCount(pGroup->GetMemberCount() + 1);
        pGroup->RecalculateMaxQueueLength();
    }
    if (pAgent && HasCatiConnection(*pAgent))
        AddWaitingCountGroup(*pAgent, nGroupId);
    RecordGroupMembershipChange(nSourceId, EVENT_ADDED, static_cast<SHORT>(CMembershipKind<CInboundGroup>::kType),
                                nGroupId, nAgentId);
    return true;
}

bool CQelApp::AddAgentToCapiGroup(int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive)
{
    return AddMember<CCapiGroup>(*this, nSourceId, nAgentId, nGroupId, bActive);
}

bool CQelApp::AddAgentToCodingGroup(int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive)
{
    return AddMember<CCodingGroup>(*this, nSourceId, nAgentId, nGroupId, bActive);
}

bool CQelApp::SetInboundMembershipActive(int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive)
{
    if (!ChangeMembership<CInboundGroup>(*this, nSourceId, nAgentId, nGroupId, bActive, false))
        return false;
    SendInboundGroupUpdateToSupervisors(CAgent::BUILTIN_USER_ID, nGroupId, false);
    SendInboundGroupMembershipUpdate(nGroupId, nAgentId);
    if (const std::shared_ptr<const CInboundGroup> pGroup = CInboundGroup::GetObject(nGroupId, false))
        pGroup->RecalculateMaxQueueLength();
    // With the setting on, the agent keeps hearing of the groups it is inactive in.
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId, false);
    if (pAgent && HasCatiConnection(*pAgent) && !CSettings::GetBool(GS_CATI_QUEUE_UPDATE_DEACTIVE_GROUPS)) {
        if (bActive)
            AddWaitingCountGroup(*pAgent, nGroupId);
        else if (pAgent->GetMembershipsState())
            pAgent->GetMembershipsState()->Remove(nGroupId);
    }
    RecordGroupMembershipChange(nSourceId, bActive ? EVENT_ACTIVATED : EVENT_DEACTIVATED,
                                static_cast<SHORT>(CMembershipKind<CInboundGroup>::kType), nGroupId, nAgentId);
    return true;
}

bool CQelApp::SetCapiMembershipActive(int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive)
{
    if (!ChangeMembership<CCapiGroup>(*this, nSourceId, nAgentId, nGroupId, bActive, false))
        return false;
    SendCapiGroupUpdateToSupervisors(CAgent::BUILTIN_USER_ID, nGroupId);
    SendCapiGroupMembershipUpdate(nGroupId, nAgentId);
    UpdateCapiGroupSurveyQuota(nGroupId);
    RecordGroupMembershipChange(nSourceId, bActive ? EVENT_ACTIVATED : EVENT_DEACTIVATED,
                                static_cast<SHORT>(EObjectType::CapiGroup), nGroupId, nAgentId);
    return true;
}

bool CQelApp::SetCodingMembershipActive(int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive)
{
    if (!ChangeMembership<CCodingGroup>(*this, nSourceId, nAgentId, nGroupId, bActive, false))
        return false;
    SendCodingGroupUpdateToSupervisors(CAgent::BUILTIN_USER_ID, nGroupId);
    SendCodingGroupMembershipUpdate(nGroupId, nAgentId);
    RecordGroupMembershipChange(nSourceId, bActive ? EVENT_ACTIVATED : EVENT_DEACTIVATED,
                                static_cast<SHORT>(EObjectType::CodingGroup), nGroupId, nAgentId);
    return true;
}

bool CQelApp::SetInboundMembershipActive(LONG nAgentId, LONG nGroupId, bool bActive)
{
    return SetInboundMembershipActive(GetLocalSupervisorSessionId(), nAgentId, nGroupId, bActive);
}

bool CQelApp::SetCapiMembershipActive(LONG nAgentId, LONG nGroupId, bool bActive)
{
    return SetCapiMembershipActive(GetLocalSupervisorSessionId(), nAgentId, nGroupId, bActive);
}

bool CQelApp::SetCodingMembershipActive(LONG nAgentId, LONG nGroupId, bool bActive)
{
    return SetCodingMembershipActive(GetLocalSupervisorSessionId(), nAgentId, nGroupId, bActive);
}

bool CQelApp::ChangeAgentOutboundGroup(int nSourceId, LONG nAgentId, LONG nGroupId)
{
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!pSource) {
        ASSERT(!"outbound group change without a source");
        return false;
    }
    CLFObjectEdit<CAgent> edit(CAgent::GetObject(nAgentId, false));
    if (!edit.HasObject())
        return false;
    const LONG nOldGroupId = edit->GetOutboundGroupId();
    if (nOldGroupId == nGroupId)
        return true;
    edit->SetOutboundGroupId(nGroupId);
    const std::shared_ptr<IQelDb> pDb = OpenConfigDb();
    if (!pDb || !pDb->SaveAgent(*edit, false))
        return false;
    do {
        edit->SetOutboundGroupId(nGroupId);
    } while (!edit.Save(true));
    if (pSource->GetSessionType() == CSupervisorActionSource::SOURCE_LOCAL_USER) {
        if (const std::shared_ptr<const CAgent> pPrevious = edit.GetPrevious())
            AddAction(std::make_shared<CQelAction>(ACTIONTYPE_AGENT, std::make_shared<CAgent>(*pPrevious),
                                                   static_cast<ULONGLONG>(static_cast<LONGLONG>(nAgentId))));
    }
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId, false);
    if (!pAgent)
        return true;  // removed from the registry meanwhile: nothing runs for it any more
    const bool bLoggedOn = pAgent->GetStatusId() != 0;
    if (pAgent->IsAvailableForOutbound())
        PostToContactListGlobalThread(WM_LISTGLOBAL_AGENT_SET_OUTBOUND_TASK, static_cast<WPARAM>(nAgentId),
                                      static_cast<LPARAM>(pAgent->GetOutboundTaskId()));
    // The same flag again: what it brings along (the outbound categories) now follows the new group's task.
    serveragent::SetAvailableForOutbound(*pAgent, pAgent->IsAvailableForOutbound());
    if (const std::shared_ptr<const COutboundGroup> pOld = COutboundGroup::GetObject(nOldGroupId, false)) {
        if (bLoggedOn)
            outboundgroup::RemoveLoggedOnAgent(*pOld, nAgentId);
        // The old group's lists forget the times they kept for the agent's contacts and categories.
        if (IContactListRuntime* pLists = GetContactListRuntime()) {
            std::vector<LONG> arrListIds;
            pOld->GetContactListIds(arrListIds, true);
            pLists->ReleaseAgentContacts(nAgentId, arrListIds);
        }
    }
    if (const std::shared_ptr<const COutboundGroup> pNew = COutboundGroup::GetObject(nGroupId, false)) {
        if (bLoggedOn)
            outboundgroup::AddLoggedOnAgent(*pNew, nAgentId);
        if (bLoggedOn)
            if (CAgentSockets* pSockets = pAgent->GetSockets().get())
                pSockets->SendCatiGroupScript(*pAgent, u"changeOutboundGroup", pNew);
    }
    RecountGroupMembers();
    ReevaluateOutboundWork();
    const SHORT nOutbound = static_cast<SHORT>(EObjectType::OutboundGroup);
    if (nOldGroupId > 0)
        RecordGroupMembershipChange(nSourceId, EVENT_REMOVED, nOutbound, nOldGroupId, nAgentId);
    RecordGroupMembershipChange(nSourceId, EVENT_ADDED, nOutbound, nGroupId, nAgentId);
    NotifyObjectChanged(CAgent::BUILTIN_USER_ID, static_cast<SHORT>(EObjectType::Agent), nAgentId, CString(), true, true, false);
    SendAgentMembershipToApi(nAgentId);
    return true;
}

bool CQelApp::DeleteCapiGroup(int nSourceId, LONG nGroupId, CString& /*strError*/)
{
    return DeleteGroup<CCapiGroup>(*this, nSourceId, nGroupId);
}

bool CQelApp::DeleteCodingGroup(int nSourceId, LONG nGroupId, CString& /*strError*/)
{
    return DeleteGroup<CCodingGroup>(*this, nSourceId, nGroupId);
}

void CQelApp::UpdateCapiGroupSurveyQuota(LONG nGroupId)
{
    if (const std::shared_ptr<const CCapiGroup> pGroup = CCapiGroup::GetObject(nGroupId, false))
        RecomputeSurveyQuota(pGroup->GetSurveyId(), false);
}
