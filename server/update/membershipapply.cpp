// Publishing a new version of a group whose memberships the caller changed (the agent's own membership
// update, the supervisors' removals, the undoable edits of the administration window). No rights, lock or
// validation here: the callers see to what they need of those. Only the memberships are written.
#include <memory>

#include "model/agents/agent.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/inboundgroup.h"
#include "model/registry/lfobjectedit.h"
#include "server/app/qelapp.h"
#include "server/configdb/qeldb.h"
#include "server/update/qelaction.h"

namespace {


template <class TGroup>
void AddUndoStep(CQelApp& app, SHORT nKind, const std::shared_ptr<const TGroup>& pCurrent)
{
    app.AddAction(std::make_shared<CQelAction>(nKind, CLFObjectEditTraits<TGroup>::Copy(pCurrent),
                                               static_cast<ULONGLONG>(static_cast<LONGLONG>(pCurrent->GetId()))));
}

// The CAPI and coding groups: only a group the registry holds is written and replaced.
template <class TGroup>
bool ApplyToStoredGroup(CQelApp& app, const std::shared_ptr<TGroup>& pGroup, bool bUndo, bool bSave, SHORT nUndoKind,
                        bool (IQelDb::*pfnSave)(TGroup&))
{
    if (!pGroup)
        return false;
    CLFObjectEdit<TGroup> edit(TGroup::GetObject(pGroup->GetId(), false));
    if (!edit.HasObject())
        return false;
    if (bSave) {
        const std::shared_ptr<IQelDb> pDb = app.OpenConfigDb();
        if (!pDb || !((*pDb).*pfnSave)(*pGroup))
            return false;
    }
    if (bUndo)
        AddUndoStep<TGroup>(app, nUndoKind, edit.GetBase());
    do {
        *edit.GetWorking() = *pGroup;
    } while (!edit.Save(true));
    return true;
}

}  // namespace

bool CQelApp::ApplyInboundGroupMemberships(std::shared_ptr<CInboundGroup> pGroup, bool bUndo, bool bSave)
{
    if (!pGroup)
        return false;
    const LONG nGroupId = pGroup->GetId();
    if (bSave) {
        const std::shared_ptr<IQelDb> pDb = OpenConfigDb();
        if (!pDb || !pDb->SaveInboundGroupMembership(*pGroup))
            return false;
    }
    if (bUndo) {
        if (const std::shared_ptr<const CInboundGroup> pCurrent = CInboundGroup::GetObject(nGroupId, false))
            AddUndoStep<CInboundGroup>(*this, ACTIONTYPE_INBOUNDGROUP_MEMBERS, pCurrent);
    }
    // A group the registry does not hold (yet) is added. The handle's own failure limit ends the retries.
    CLFObjectEdit<CInboundGroup> edit;
    if (std::shared_ptr<const CInboundGroup> pCurrent = CInboundGroup::GetObject(nGroupId, false))
        edit.SetCurrent(std::move(pCurrent));
    else
        edit.SetWorkingCopy(std::make_shared<CInboundGroup>(*pGroup));
    for (;;) {
        *edit.GetWorking() = *pGroup;
        if (edit.Save(true))
            break;
        // Added by another writer meanwhile: that version is the one to replace.
        if (!edit.GetBase())
            edit.RefreshBase();
    }
    if (!bSave)
        return true;  // the caller announces what it saves itself
    RecountInboundGroupMembers();
    SendInboundGroupUpdateToSupervisors(CAgent::BUILTIN_USER_ID, nGroupId, false);
    SendInboundGroupMembershipUpdate(nGroupId, 0);
    return true;
}

bool CQelApp::ApplyCapiGroupMemberships(std::shared_ptr<CCapiGroup> pGroup, bool bUndo, bool bSave)
{
    if (!ApplyToStoredGroup<CCapiGroup>(*this, pGroup, bUndo, bSave, ACTIONTYPE_CAPIGROUP_MEMBERS,
                                        &IQelDb::SaveCapiGroupMembership))
        return false;
    if (bSave) {
        const LONG nGroupId = pGroup->GetId();
        SendCapiGroupUpdateToSupervisors(CAgent::BUILTIN_USER_ID, nGroupId);
        SendCapiGroupMembershipUpdate(nGroupId, 0);
        UpdateCapiGroupSurveyQuota(nGroupId);
    }
    return true;
}

bool CQelApp::ApplyCodingGroupMemberships(std::shared_ptr<CCodingGroup> pGroup, bool bUndo, bool bSave)
{
    if (!ApplyToStoredGroup<CCodingGroup>(*this, pGroup, bUndo, bSave, ACTIONTYPE_CODINGGROUP_MEMBERS,
                                          &IQelDb::SaveCodingGroupMembership))
        return false;
    if (bSave) {
        const LONG nGroupId = pGroup->GetId();
        SendCodingGroupUpdateToSupervisors(CAgent::BUILTIN_USER_ID, nGroupId);
        SendCodingGroupMembershipUpdate(nGroupId, 0);
    }
    return true;
}

void CQelApp::RecountInboundGroupMembers()
{
    CInboundGroup::Loop loop(false);
    while (loop.HasNext()) {
        const std::shared_ptr<const CInboundGroup> pGroup = loop.GetNext();
        if (!pGroup)
            continue;
        LONG nMembers = 0;
        LONG nLoggedOn = 0;
        for (INT_PTR i = 0; i < pGroup->GetMembershipCount(); ++i) {
            const std::shared_ptr<const CInboundMembership> pMembership = pGroup->GetMembership(i);
            if (!pMembership || pMembership->IsDeleted())
                continue;
            const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(pMembership->GetAgentId(), false);
            if (!pAgent || pAgent->IsDeleted())
                continue;
            ++nMembers;
            if (pAgent->GetStatusId() != 0)
                ++nLoggedOn;
        }
        pGroup->SetMemberCount(nMembers);
        pGroup->SetLoggedOnMemberCount(nLoggedOn);
        pGroup->RecalculateMaxQueueLength();
    }
}
