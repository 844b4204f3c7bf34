// The work that follows a stored update by kind: for job links, jobs and schedules the deletions that
// cascade between them, each through the update pipeline again with the triggering source.
#include <algorithm>
#include <map>
#include <memory>

#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "model/core/saveerror.h"
#include "model/jobs/job.h"
#include "model/jobs/joblink.h"
#include "model/jobs/jobschedule.h"
#include "model/jobs/speechjob.h"
#include "model/registry/lfobjectedit.h"
#include "server/app/qelapp.h"
#include "server/supervisor/supervisoractionsource.h"

namespace {

constexpr LONG JOBTYPE_SPEECH = 1;

bool IsListJobType(LONG nJobType)
{
    return nJobType >= 3 && nJobType <= 5;  // mailing, update-data, switch-contact-mode: owned by their link
}

}  // namespace

bool CQelApp::UpdateObject_AfterSave(int nSourceId, bool bNew, std::shared_ptr<const CQelObject> pNew,
                                     std::shared_ptr<const CQelObject> pReplaced, CMembershipContext* pContext)
{
    if (!pNew)
        return false;
    switch (static_cast<EObjectType>(pNew->GetObjectType())) {
    case EObjectType::Agent: {
        std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
        if (!pSource) {
            LogDebug(2, u"UpdateObject_AfterSaveAgent: Source with ID <%ld> not found!", static_cast<LONG>(nSourceId));
            return false;
        }
        RecordAgentUndoAction(pSource->GetAgentId(), bNew, *pNew);
        // The memberships are applied by the groups' run-time parts; the context is emptied either way.
        if (pContext) *pContext = CMembershipContext();
        if (pNew->GetId() > 0 && pReplaced && pNew->IsDeleted())
            DeleteRelatedJobLinks(nSourceId, pNew);
        return true;
    }
    case EObjectType::Module:
    case EObjectType::DatabaseConnectionConfiguration:
        return true;
    case EObjectType::JobLink:
    case EObjectType::SpeechJobLink:
        return UpdateObject_AfterSaveJobLink(nSourceId, std::dynamic_pointer_cast<const CJobLink>(pNew),
                                             std::dynamic_pointer_cast<const CJobLink>(pReplaced));
    case EObjectType::JobSchedule:
        return pNew->GetId() > 0;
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

bool CQelApp::UpdateObject_AfterSaveJobLink(int nSourceId, std::shared_ptr<const CJobLink> pNew,
                                            std::shared_ptr<const CJobLink> pReplaced)
{
    if (!pNew || pNew->GetId() <= 0)
        return false;
    const LONG nLinkId = pNew->GetId();
    const bool bDeleted = pReplaced && pNew->IsDeleted();
    if (bDeleted) {
        CJobSchedule::Loop loop(false);
        while (loop.HasNext()) {
            std::shared_ptr<const CJobSchedule> pSchedule = loop.GetNext();
            if (!pSchedule || pSchedule->GetJobLinkId() != nLinkId)
                continue;
            auto pCopy = std::make_shared<CJobSchedule>(*pSchedule);
            pCopy->SetDeleted(true);
            int nSaveError = SAVEERROR_NONE;
            UpdateObject<CJobSchedule>(nSourceId, pCopy, nSaveError, false);
            if (nSaveError != SAVEERROR_NONE)
                LogDebug(2, u"Deletion of schedule %ld failed in %s", pSchedule->GetId(),
                         u"CQelApp::UpdateObject_AfterSaveJobLink");
        }
    }
    if (pNew->GetJobType() != JOBTYPE_SPEECH)
        return true;
    std::shared_ptr<const CSpeechJob> pSpeechJob = CSpeechJob::GetObject(pNew->GetJobId(), false);
    if (!pSpeechJob)
        return true;
    const std::vector<LONG>& vecLinks = pSpeechJob->GetSpeechJobLinkIds();
    const bool bListed = std::find(vecLinks.begin(), vecLinks.end(), nLinkId) != vecLinks.end();
    if (bDeleted || !bListed) {
        auto pCopy = std::make_shared<CSpeechJob>(*pSpeechJob);
        std::vector<LONG>& vecCopy = pCopy->GetSpeechJobLinkIds();
        if (bDeleted)
            vecCopy.erase(std::remove(vecCopy.begin(), vecCopy.end(), nLinkId), vecCopy.end());
        else
            vecCopy.push_back(nLinkId);
        int nSaveError = SAVEERROR_NONE;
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
    if (!pReplaced || !pNew->IsDeleted())
        return true;
    CJobLinks::Loop loop(false);
    while (loop.HasNext()) {
        std::shared_ptr<const CJobLink> pLink = loop.GetNext();
        if (!pLink || pLink->GetJobId() != pNew->GetId())
            continue;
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

bool CQelApp::DeleteRelatedJobLinks(int nSourceId, std::shared_ptr<const CQelObject> pObject)
{
    if (!pObject)
        return false;
    // Job id -> seen by more than one of the deleted links (such a job stays).
    std::map<LONG, bool> mapJobs;
    CJobLinks::Loop loop(false);
    while (loop.HasNext()) {
        std::shared_ptr<const CJobLink> pLink = loop.GetNext();
        if (!pLink || pLink->GetTargetObjectType() != pObject->GetObjectType() ||
            pLink->GetTargetObjectId() != pObject->GetId())
            continue;
        std::shared_ptr<CJobLink> pCopy = CLFObjectEditTraits<CJobLink>::Copy(pLink);
        pCopy->SetDeleted(true);
        if (IsListJobType(pLink->GetJobType())) {
            auto [it, bFirst] = mapJobs.emplace(pLink->GetJobId(), false);
            if (!bFirst) it->second = true;
        }
        int nSaveError = SAVEERROR_NONE;
        UpdateJobLink(nSourceId, pCopy, nSaveError, false);
        if (nSaveError != SAVEERROR_NONE)
            LogDebug(2, u"Deletion of joblink %ld failed in %s", pLink->GetId(), u"CQelApp::DeleteRelatedJobLinks");
    }
    for (const auto& [nJobId, bShared] : mapJobs) {
        if (bShared)
            continue;
        std::shared_ptr<const CJob> pJob = CJobs::GetObject(nJobId, false);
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

bool CQelApp::UpdateJobLink(int nSourceId, std::shared_ptr<CJobLink> pLink, int& nSaveError, bool bDefault)
{
    return UpdateObject<CJobLink>(nSourceId, pLink, nSaveError, bDefault);
}
