// What the commands and services ask of the kinds' own update handlers until those handlers exist: a
// delete or change is refused with the object's lock released, and a group's memberships are written
// and announced.
#include <memory>

#include "model/core/objecttype.h"
#include "model/core/saveerror.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/inboundgroup.h"
#include "server/app/qelapp.h"
#include "server/configdb/qeldb.h"
#include "server/supervisor/supervisoractionsource.h"

bool CQelApp::UpdateKindObject(int nSourceId, std::shared_ptr<CQelObject> pCopy, int& nSaveError, UINT /*nFlags*/)
{
    nSaveError = SAVEERROR_114;
    std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!pCopy || !pSource)
        return false;
    // The task kinds are locked under the code of tasks.
    SHORT nCode = pCopy->GetObjectType();
    if (nCode >= static_cast<SHORT>(EObjectType::SurveyTask) && nCode <= static_cast<SHORT>(EObjectType::VxScriptTask))
        nCode = static_cast<SHORT>(EObjectType::Task);
    UnlockObject(pSource->GetAgentId(), nCode, pCopy->GetId());
    return false;
}

bool CQelApp::SaveGroupMembership(int nSourceId, std::shared_ptr<const CQelObject> pGroup, bool /*bUndo*/,
                                  bool bDatabase)
{
    std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!pGroup || !pSource)
        return false;
    if (!bDatabase)
        return true;  // the working copy is already published
    std::shared_ptr<IQelDb> pDb = OpenConfigDb();
    if (!pDb)
        return false;
    const LONG nOriginatorId = pSource->GetAgentId();
    const LONG nGroupId = pGroup->GetId();
    switch (static_cast<EObjectType>(pGroup->GetObjectType())) {
    case EObjectType::InboundGroup: {
        CInboundGroup group(static_cast<const CInboundGroup&>(*pGroup));
        if (!pDb->SaveInboundGroupMembership(group)) return false;
        SendInboundGroupUpdateToSupervisors(nOriginatorId, nGroupId, true);
        return true;
    }
    case EObjectType::CapiGroup: {
        CCapiGroup group(static_cast<const CCapiGroup&>(*pGroup));
        if (!pDb->SaveCapiGroupMembership(group)) return false;
        SendCapiGroupUpdateToSupervisors(nOriginatorId, nGroupId);
        return true;
    }
    case EObjectType::CodingGroup: {
        CCodingGroup group(static_cast<const CCodingGroup&>(*pGroup));
        if (!pDb->SaveCodingGroupMembership(group)) return false;
        SendCodingGroupUpdateToSupervisors(nOriginatorId, nGroupId);
        return true;
    }
    default:
        return false;
    }
}
