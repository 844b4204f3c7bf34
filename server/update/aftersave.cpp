// The work that follows a stored update by kind: for agents their memberships, outbound group, console
// and clean-up; for job links, jobs and schedules the deletions that cascade between them, each through
// the update pipeline again with the triggering source; for connection configurations a notice to the
// contact-list thread. The administration window's views do not exist in this server: nothing to refresh.
#include <algorithm>
#include <map>
#include <memory>

#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/rights/restriction.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/core/saveerror.h"
#include "model/jobs/job.h"
#include "model/jobs/joblink.h"
#include "model/jobs/jobschedule.h"
#include "model/jobs/speechjob.h"
#include "model/registry/lfobjectedit.h"
#include "server/agents/agentruntime.h"
#include "server/app/qelapp.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/update/supervisorsessions.h"

namespace {

// Links of this type point to a CSpeechJob, which keeps a list of its links that has to follow
// them.
constexpr LONG JOBTYPE_SPEECH = 1;

// True for types 3, 4 and 5. DeleteRelatedJobLinks uses it to decide which jobs go together with
// their links.
bool IsListJobType(LONG nJobType)
{
    return nJobType >= 3 && nJobType <= 5;  // mailing, update-data, switch-contact-mode: owned by their link
}

// The contact-list thread is told about connection configurations of this type and no others.
constexpr LONG CONNECTION_TYPE_LIST_SOURCE = 3;
constexpr UINT WM_LIST_CONNECTION_CONFIGURATION_CHANGED = 1039;  // to the contact-list global thread

// The list's scheduled-job flag again, when the job link exists and works on a list that exists.
void UpdateListScheduleFlag(LONG nJobLinkId)
{
    std::shared_ptr<const CJobLink> pLink = CJobLinks::GetObject(nJobLinkId, false);
    // The target Id is a list's Id only when the target type says so; for another type the same
    // number would find an unrelated list.
    if (!pLink || pLink->GetTargetObjectType() != static_cast<LONG>(EObjectType::ContactList))
        return;
    if (std::shared_ptr<const CContactList> pList = CContactList::GetObject(pLink->GetTargetObjectId(), false))
        pList->UpdateHasSchedules();
}

// The groups of the kind (not deleted) that still hold a membership of the agent.
template <class TGroup>
void SendMembershipsOfDeletedAgent(CQelApp& app, LONG nAgentId, void (CQelApp::*pfnSend)(LONG, LONG))
{
    // One loop serves three group classes: the class supplies the registry loop, and the member
    // function pointer supplies the matching update.
    typename TGroup::Loop loop(false);
    while (loop.HasNext()) {
        std::shared_ptr<const TGroup> pGroup = loop.GetNext();
        if (pGroup && !pGroup->IsDeleted() && pGroup->IsMember(nAgentId))
            (app.*pfnSend)(pGroup->GetId(), 0);
    }
}

}  // namespace

// Sends the stored version to the handler of its object type. The casts give null if the object is
// not of the expected class, which the handlers test for. False means a null version, a type
// without follow-up work or a handler that refused, so a type that needs nothing done must have a
// case returning true.
bool CQelApp::UpdateObject_AfterSave(int nSourceId, bool bNew, std::shared_ptr<const CQelObject> pNew,
                                     std::shared_ptr<const CQelObject> pReplaced, CMembershipContext* pContext)
{
    if (!pNew)
        return false;
    switch (static_cast<EObjectType>(pNew->GetObjectType())) {
    case EObjectType::Agent:
        return UpdateObject_AfterSaveAgent(nSourceId, bNew, std::dynamic_pointer_cast<const CAgent>(pNew),
                                           std::dynamic_pointer_cast<const CAgent>(pReplaced), pContext);
    // Known but without any follow-up, hence true here instead of the default's false.
    case EObjectType::Module:
        return true;
    case EObjectType::DatabaseConnectionConfiguration:
        UpdateObject_AfterSaveDatabaseConnectionConfiguration(
            nSourceId, std::dynamic_pointer_cast<const CDatabaseConnectionConfiguration>(pNew));
        return true;
    // Both link types are CJobLink objects; the handler tells speech links apart by their job
    // type.
    case EObjectType::JobLink:
    case EObjectType::SpeechJobLink:
        return UpdateObject_AfterSaveJobLink(nSourceId, std::dynamic_pointer_cast<const CJobLink>(pNew),
                                             std::dynamic_pointer_cast<const CJobLink>(pReplaced));
    case EObjectType::JobSchedule:
        return UpdateObject_AfterSaveJobSchedule(nSourceId, std::dynamic_pointer_cast<const CJobSchedule>(pNew),
                                                 std::dynamic_pointer_cast<const CJobSchedule>(pReplaced));
    // All job types share the handler, as it needs only the CJob part.
    case EObjectType::Job:
    case EObjectType::SpeechJob:
    case EObjectType::ContactListJobEmail:
    case EObjectType::ContactListJobUpdateData:
    case EObjectType::ContactListJobSwitchContactMode:
        return UpdateObject_AfterSaveJob(nSourceId, std::dynamic_pointer_cast<const CJob>(pNew),
                                         std::dynamic_pointer_cast<const CJob>(pReplaced));
    default:
        return false;
    }
}

// Runs in a deliberate order: memberships from the context, the undo record, then either the first
// assignment of an outbound group or the effects of a change, and last the recounts that depend on
// all of it. The source must still exist, because the undo action is recorded for its agent.
bool CQelApp::UpdateObject_AfterSaveAgent(int nSourceId, bool bNew, std::shared_ptr<const CAgent> pNew,
                                          std::shared_ptr<const CAgent> pReplaced, CMembershipContext* pContext)
{
    std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!pSource) {
        LogDebug(2, u"UpdateObject_AfterSaveAgent: Source with ID <%ld> not found!", static_cast<LONG>(nSourceId));
        return false;
    }
    if (!pNew)
        return false;
    const LONG nAgentId = pNew->GetId();
    // Ids of 0 and below succeed here without memberships, undo record or recount.
    if (nAgentId <= 0)
        return true;  // the default agent
    // May be null, so each use below tests it first.
    IAgentRuntime* pAgents = m_pAgentRuntime;
    if (pContext) {
        // Each group type is paired with its part of the context. An optional without a value
        // means that the type is left alone, whereas an empty map is still handed on. The context
        // is emptied after the loop, so passing it again does not apply the same memberships
        // twice.
        const std::pair<SHORT, const std::optional<CMembershipMap>*> kinds[] = {
            {static_cast<SHORT>(EObjectType::InboundGroup), &pContext->mapInbound},
            {static_cast<SHORT>(EObjectType::CapiGroup), &pContext->mapCapi},
            {static_cast<SHORT>(EObjectType::CodingGroup), &pContext->mapCoding},
        };
        for (const auto& [nGroupType, pMap] : kinds) {
            if (pMap->has_value() && pAgents)
                pAgents->ApplyGroupMemberships(nSourceId, nAgentId, nGroupType, **pMap);
        }
        *pContext = CMembershipContext();
    }
    RecordAgentUndoAction(pSource->GetAgentId(), bNew, *pNew);
    // Without a replaced version there is nothing to compare with, so such an agent is treated as
    // new even if bNew is false.
    if (bNew || !pReplaced) {
        const LONG nGroupId = pNew->GetOutboundGroupId();
        // A group Id of -1 is passed on as it is, a positive one only if that group exists and is
        // not deleted, and 0 changes nothing.
        if (nGroupId == -1 || (nGroupId > 0 && COutboundGroup::ExistsNotDeleted(nGroupId)))
            ChangeAgentOutboundGroup(nSourceId, nAgentId, nGroupId);
    } else {
        ISupervisorSessions* pSessions = GetSupervisorSessions();
        const LONG nProfileId = pNew->GetRestrictionId();
        // Matters only to an agent whose console is connected now; others are not sent a profile.
        // Either a different profile or the agent's deletion triggers it.
        if (pSessions && pSessions->IsSupervisorConnected(nAgentId, false) &&
            (nProfileId != pReplaced->GetRestrictionId() || pNew->IsDeleted())) {
            // The handle provides a copy whose entries can be marked as changed for sending. No
            // Save follows, so the marks are not stored through it. If no profile is found, an Id
            // of -1 tells the console that it has none, and another Id sends nothing.
            if (CLFObjectEdit<CRestriction> profile(CRestriction::GetObject(nProfileId, false)); profile.HasObject()) {
                // The console takes every entry of a profile it newly holds.
                profile->GetManagement().SetAllChanged();
                pSessions->SendRightsProfileCopyToSupervisor(nAgentId, *profile);
            }
            else if (nProfileId == -1)
                pSessions->SendNoRightsProfile(nAgentId);
        }
        // The agent is logged off first, then the groups that still list it are sent out, the
        // members are counted again, and finally the job links aimed at the agent are deleted.
        if (pNew->IsDeleted()) {
            if (pAgents)
                pAgents->ForceLogoff(nAgentId, -1);
            SendMembershipsOfDeletedAgent<CInboundGroup>(*this, nAgentId, &CQelApp::SendInboundGroupMembershipUpdate);
            SendMembershipsOfDeletedAgent<CCapiGroup>(*this, nAgentId, &CQelApp::SendCapiGroupMembershipUpdate);
            SendMembershipsOfDeletedAgent<CCodingGroup>(*this, nAgentId, &CQelApp::SendCodingGroupMembershipUpdate);
            RecountGroupMembers();
            DeleteRelatedJobLinks(nSourceId, pNew);
        }
        // Compares the skill values with those of the replaced version, so an update that leaves
        // them alone does not touch the quota categories.
        if (pAgents && !pNew->GetSkillValues().IsEqualTo(pReplaced->GetSkillValues()))
            pAgents->UpdateOutboundQuotaCategories(nAgentId);
    }
    // Done for new, changed and deleted agents alike, after group assignments and memberships have
    // settled, so that the outbound work is judged on current counts.
    RecountGroupMembers();
    ReevaluateOutboundWork();
    return true;
}

bool CQelApp::UpdateObject_AfterSaveJobSchedule(int /*nSourceId*/, std::shared_ptr<const CJobSchedule> pNew,
                                               std::shared_ptr<const CJobSchedule> pReplaced)
{
    if (!pNew || pNew->GetId() <= 0)
        return false;
    UpdateListScheduleFlag(pNew->GetJobLinkId());
    // A deleted schedule may have hung on another link in its previous version, and that link's
    // list then needs its flag worked out again too. With link 4 before and link 9 now, both lists
    // are refreshed.
    if (pReplaced && pNew->IsDeleted())
        UpdateListScheduleFlag(pReplaced->GetJobLinkId());
    // Comes after the flags and runs for every stored schedule, deleted ones included.
    UpdateScheduledEventsForJobSchedule(pNew->GetId());
    return true;
}

// Reports success whatever the type; a null version or another connection type simply posts
// nothing. The message carries the Id alone, not the object.
bool CQelApp::UpdateObject_AfterSaveDatabaseConnectionConfiguration(
    int /*nSourceId*/, std::shared_ptr<const CDatabaseConnectionConfiguration> pNew)
{
    if (pNew && pNew->GetType() == CONNECTION_TYPE_LIST_SOURCE)
        PostToContactListGlobalThread(WM_LIST_CONNECTION_CONFIGURATION_CHANGED, static_cast<WPARAM>(pNew->GetId()), 0);
    return true;
}

// Keeps two relations in step with the link: the schedules that hang on it, which go when it goes,
// and a speech job's list of link Ids, which gains or loses this one.
bool CQelApp::UpdateObject_AfterSaveJobLink(int nSourceId, std::shared_ptr<const CJobLink> pNew,
                                            std::shared_ptr<const CJobLink> pReplaced)
{
    if (!pNew || pNew->GetId() <= 0)
        return false;
    const LONG nLinkId = pNew->GetId();
    // Counts as a deletion only if an earlier version was replaced.
    const bool bDeleted = pReplaced && pNew->IsDeleted();
    if (bDeleted) {
        CJobSchedule::Loop loop(false);
        while (loop.HasNext()) {
            std::shared_ptr<const CJobSchedule> pSchedule = loop.GetNext();
            if (!pSchedule || pSchedule->GetJobLinkId() != nLinkId)
                continue;
            // Registry objects are shared and const, so the deletion is made on a copy and stored
            // through UpdateObject like any other change.
            auto pCopy = std::make_shared<CJobSchedule>(*pSchedule);
            pCopy->SetDeleted(true);
            int nSaveError = SAVEERROR_NONE;
            UpdateObject<CJobSchedule>(nSourceId, pCopy, nSaveError, false);
            // A schedule that cannot be deleted is logged and the loop goes on, so one failure
            // does not keep the others alive.
            if (nSaveError != SAVEERROR_NONE)
                LogDebug(2, u"Deletion of schedule %ld failed in %s", pSchedule->GetId(),
                         u"CQelApp::UpdateObject_AfterSaveJobLink");
        }
        // Placed after the loop, so that the list's flag is worked out once the schedules have
        // been dealt with.
        UpdateListScheduleFlag(nLinkId);
    }
    if (pNew->GetJobType() != JOBTYPE_SPEECH)
        return true;
    std::shared_ptr<const CSpeechJob> pSpeechJob = CSpeechJob::GetObject(pNew->GetJobId(), false);
    if (!pSpeechJob)
        return true;
    const std::vector<LONG>& vecLinks = pSpeechJob->GetSpeechJobLinkIds();
    // A link that is already listed and not deleted needs no update, which saves storing the
    // speech job each time one of its links is saved.
    const bool bListed = std::find(vecLinks.begin(), vecLinks.end(), nLinkId) != vecLinks.end();
    // With a job listing links 3 and 5, deleting link 5 stores 3 alone, saving a new link 7 stores
    // 3, 5 and 7, and saving link 5 again stores nothing.
    if (bDeleted || !bListed) {
        auto pCopy = std::make_shared<CSpeechJob>(*pSpeechJob);
        std::vector<LONG>& vecCopy = pCopy->GetSpeechJobLinkIds();
        if (bDeleted)
            vecCopy.erase(std::remove(vecCopy.begin(), vecCopy.end(), nLinkId), vecCopy.end());
        else
            vecCopy.push_back(nLinkId);
        int nSaveError = SAVEERROR_NONE;
        // The speech job goes through the update pipeline with the same source, so the change is
        // attributed to whoever changed the link. A failure is logged and does not alter the
        // result.
        UpdateObject<CSpeechJob>(nSourceId, pCopy, nSaveError, false);
        if (nSaveError != SAVEERROR_NONE)
            LogDebug(2, bDeleted ? u"Removal of JobLinkIds in SpeechJob %ld failed in %s"
                                 : u"Update of JobLinkIds in SpeechJob %ld failed in %s",
                     pSpeechJob->GetId(), u"CQelApp::UpdateObject_AfterSaveJobLink");
    }
    return true;
}

bool CQelApp::UpdateObject_AfterSaveJob(int nSourceId, std::shared_ptr<const CJob> pNew,
                                        std::shared_ptr<const CJob> pReplaced)
{
    if (!pNew || pNew->GetId() <= 0)
        return false;
    // Only the deletion of an existing job has consequences here; new and changed jobs end with
    // success.
    if (!pReplaced || !pNew->IsDeleted())
        return true;
    CJobLinks::Loop loop(false);
    while (loop.HasNext()) {
        std::shared_ptr<const CJobLink> pLink = loop.GetNext();
        if (!pLink || pLink->GetJobId() != pNew->GetId())
            continue;
        // The copy is made through the traits instead of a plain CJobLink constructor, because the
        // registry also holds links of a derived kind, which must keep their class.
        std::shared_ptr<CJobLink> pCopy = CLFObjectEditTraits<CJobLink>::Copy(pLink);
        pCopy->SetDeleted(true);
        int nSaveError = SAVEERROR_NONE;
        UpdateJobLink(nSourceId, pCopy, nSaveError, false);
        if (nSaveError != SAVEERROR_NONE)
            LogDebug(2, u"Deletion of joblink %ld failed in %s", pLink->GetId(), u"CQelApp::UpdateObject_AfterSaveJob");
        break;  // a job has one link of its own
    }
    return true;
}

// Deletes every link aimed at the object, whatever its kind, and afterwards the list jobs that
// those links leave without use. Failures are logged and skipped; false is returned for a null
// object alone.
bool CQelApp::DeleteRelatedJobLinks(int nSourceId, std::shared_ptr<const CQelObject> pObject)
{
    if (!pObject)
        return false;
    // Job id -> seen by more than one of the deleted links (such a job stays).
    std::map<LONG, bool> mapJobs;
    CJobLinks::Loop loop(false);
    while (loop.HasNext()) {
        std::shared_ptr<const CJobLink> pLink = loop.GetNext();
        // Type and Id must both match, since objects of different types can carry the same Id.
        if (!pLink || pLink->GetTargetObjectType() != pObject->GetObjectType() ||
            pLink->GetTargetObjectId() != pObject->GetId())
            continue;
        std::shared_ptr<CJobLink> pCopy = CLFObjectEditTraits<CJobLink>::Copy(pLink);
        pCopy->SetDeleted(true);
        if (IsListJobType(pLink->GetJobType())) {
            // emplace leaves an existing entry alone and reports false, which marks the job as
            // shared. Links to jobs 8, 8 and 9 give 8 true and 9 false, so job 9 is deleted below
            // and job 8 stays.
            auto [it, bFirst] = mapJobs.emplace(pLink->GetJobId(), false);
            if (!bFirst) it->second = true;
        }
        int nSaveError = SAVEERROR_NONE;
        UpdateJobLink(nSourceId, pCopy, nSaveError, false);
        if (nSaveError != SAVEERROR_NONE)
            LogDebug(2, u"Deletion of joblink %ld failed in %s", pLink->GetId(), u"CQelApp::DeleteRelatedJobLinks");
    }
    // A second pass, because whether a job is shared is known only after all links have been seen.
    // The links have been handled by then, so they go before their jobs.
    for (const auto& [nJobId, bShared] : mapJobs) {
        if (bShared)
            continue;
        std::shared_ptr<const CJob> pJob = CJobs::GetObject(nJobId, false);
        // The job may be gone or already marked as deleted by the time its turn comes, and is then
        // left alone.
        if (!pJob || pJob->IsDeleted())
            continue;
        std::shared_ptr<CJob> pCopy = CLFObjectEditTraits<CJob>::Copy(pJob);
        pCopy->SetDeleted(true);
        int nSaveError = SAVEERROR_NONE;
        UpdateObject<CJob>(nSourceId, pCopy, nSaveError, false);
        if (nSaveError != SAVEERROR_NONE)
            LogDebug(2, u"Deletion of job %ld failed in %s", nJobId, u"CQelApp::DeleteRelatedJobLinks");
    }
    return true;
}

// The single way in which both deletion paths above store a link; the save error comes back
// through nSaveError, which they read instead of the return value.
bool CQelApp::UpdateJobLink(int nSourceId, std::shared_ptr<CJobLink> pLink, int& nSaveError, bool bDefault)
{
    return UpdateObject<CJobLink>(nSourceId, pLink, nSaveError, bDefault);
}
