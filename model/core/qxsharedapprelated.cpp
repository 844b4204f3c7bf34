// The relations between objects that rights are judged through: a job schedule, job link or contact-list
// job stands for the object it works on, and in outbound-group mode an object stands for its outbound
// group.
#include <atomic>

#include "model/core/objecttype.h"
#include "model/core/qxsharedapp.h"
#include "platform/debug.h"

namespace {

// Null until SetRelatedObjects is called. The pointer is only stored and read here, never deleted,
// so the object behind it must outlive its use. Each look-up loads it once and works with that one
// source to the end, even if another is set meanwhile.
std::atomic<CQxSharedApp::IRelatedObjects*> g_pRelatedObjects{nullptr};

// The kinds that belong to no outbound group.
bool HasNoOutboundGroup(SHORT nObjectType)
{
    switch (static_cast<EObjectType>(nObjectType)) {
    case EObjectType::InboundGroup:
    case EObjectType::Restriction:
    case EObjectType::Project:
    case EObjectType::Route:
    case EObjectType::EmailBox:
    case EObjectType::Web:
    case EObjectType::Skill:
    case EObjectType::InboundNumber:
    case EObjectType::Pause:
    case EObjectType::Module:
    case EObjectType::SLA:
    case EObjectType::CapiGroup:
    case EObjectType::Report:
    case EObjectType::CodingGroup:
    case EObjectType::DatabaseConnectionConfiguration:
        return true;
    default:
        return false;
    }
}

// Writes nGroupId only on success. An id of 0 or below, or a group that is no longer live, counts
// as no group at all.
bool AgentOutboundGroup(CQxSharedApp::IRelatedObjects& source, LONG nAgentId, LONG& nGroupId)
{
    LONG nGroup = -1;
    if (!source.GetAgentOutboundGroupId(nAgentId, nGroup) || nGroup <= 0 || !source.IsOutboundGroupLive(nGroup))
        return false;
    nGroupId = nGroup;
    return true;
}

bool OutboundGroupOf(CQxSharedApp::IRelatedObjects* pSource, SHORT nObjectType, LONG nId, LONG& nGroupId)
{
    LONG nFound = -1;
    switch (static_cast<EObjectType>(nObjectType)) {
    case EObjectType::OutboundGroup:
        nGroupId = nId;
        return true;
    case EObjectType::Agent:
        return pSource && AgentOutboundGroup(*pSource, nId, nGroupId);
    case EObjectType::Location:
        // A location has no group of its own: it takes the group of the agent currently at it, so
        // the live check for agents applies here too.
        return pSource && pSource->GetLocationCurrentAgentId(nId, nFound) &&
               AgentOutboundGroup(*pSource, nFound, nGroupId);
    case EObjectType::Task:
    case EObjectType::SurveyTask:
    case EObjectType::VBScriptTask:
    case EObjectType::VxScriptTask:
        // The first group of the task is taken as the source gives it, without the live check that
        // agents go through.
        if (!pSource || !pSource->GetFirstOutboundGroupOfTask(nId, nFound))
            return false;
        nGroupId = nFound;
        return true;
    case EObjectType::ContactList: {
        LONG nTaskId = -1;
        // Two steps: from the contact list to its task, then from the task to that task's first
        // group.
        if (!pSource || !pSource->GetContactListTaskId(nId, nTaskId) ||
            !pSource->GetFirstOutboundGroupOfTask(nTaskId, nFound))
            return false;
        nGroupId = nFound;
        return true;
    }
    default:
        // A new kind has to go either into the switch above or into HasNoOutboundGroup; otherwise
        // it trips this assertion.
        if (!HasNoOutboundGroup(nObjectType))
            ASSERT(!"FindRelatedObjectId: kind without an outbound-group relation");
        return false;
    }
}

bool IsJobLinkKind(SHORT nObjectType)
{
    return nObjectType == static_cast<SHORT>(EObjectType::JobLink) ||
           nObjectType == static_cast<SHORT>(EObjectType::SpeechJobLink);
}

}  // namespace

void CQxSharedApp::SetRelatedObjects(IRelatedObjects* pSource)
{
    g_pRelatedObjects.store(pSource);
}

CQxSharedApp::IRelatedObjects* CQxSharedApp::GetRelatedObjects()
{
    return g_pRelatedObjects.load();
}

// Writes nRelatedId only when it returns true.
bool CQxSharedApp::FindRelatedObjectId(SHORT nObjectType, LONG nId, SHORT nRelatedType, LONG& nRelatedId)
{
    IRelatedObjects* pSource = g_pRelatedObjects.load();
    // Comes before the null test because an outbound group is its own answer and needs no source.
    if (nRelatedType == static_cast<SHORT>(EObjectType::OutboundGroup))
        return OutboundGroupOf(pSource, nObjectType, nId, nRelatedId);
    if (!pSource)
        return false;
    LONG nFound = -1;
    if (nObjectType == static_cast<SHORT>(EObjectType::JobSchedule)) {
        if (nRelatedType != static_cast<SHORT>(EObjectType::JobLink) || !pSource->GetScheduleJobLinkId(nId, nFound))
            return false;
        nRelatedId = nFound;
        return true;
    }
    if (IsJobLinkKind(nObjectType)) {
        LONG nJobId = -1, nTargetId = -1;
        SHORT nTargetType = -1;
        if (!pSource->GetJobLinkTarget(nId, nJobId, nTargetType, nTargetId))
            return false;
        // One call has fetched all three values, and nRelatedType picks one. For a link to job 5
        // whose target has type 7 and id 40, asking for Job gives 5, asking for -1 gives the type
        // 7, asking for type 7 gives 40, and another type fails.
        if (nRelatedType == static_cast<SHORT>(EObjectType::Job))
            nRelatedId = nJobId;
        else if (nRelatedType == -1)
            nRelatedId = nTargetType;
        else if (nRelatedType == nTargetType)
            nRelatedId = nTargetId;
        else
            return false;
        return true;
    }
    // The way back from a job to its link. Both link kinds get the same answer, the first link of
    // the job, since the kind asked for is not passed on.
    if (nObjectType == static_cast<SHORT>(EObjectType::Job) && IsJobLinkKind(nRelatedType)) {
        if (!pSource->GetFirstJobLinkOfJob(nId, nFound))
            return false;
        nRelatedId = nFound;
        return true;
    }
    return false;
}
