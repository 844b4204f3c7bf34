// Rights profiles and the supervisors' view of the configuration follow the objects that updates create,
// delete and rename: a supervisor's new object becomes an exception of his own profile where the profile
// grants objects he creates other rights than the rest.
#include <memory>
#include <vector>

#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "model/core/saveerror.h"
#include "model/registry/lfobjectedit.h"
#include "model/rights/restriction.h"
#include "server/app/qelapp.h"
#include "server/configdb/qeldb.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/update/editlocktable.h"
#include "server/update/supervisorsessions.h"

namespace {

// The task kinds count as tasks here.
SHORT AsListedKind(SHORT nObjectType)
{
    switch (static_cast<EObjectType>(nObjectType)) {
    case EObjectType::SurveyTask:
    case EObjectType::VBScriptTask:
    case EObjectType::VxScriptTask:
        return static_cast<SHORT>(EObjectType::Task);
    // Other kinds pass through unchanged, Task included, so applying the mapping twice does no
    // harm. SendObjectListToSupervisors does apply it again to values its callers have already
    // mapped.
    default:
        return nObjectType;
    }
}

// Kinds listed here make SendObjectListToSupervisors return without sending. A kind that is not
// listed counts as having a list, so a new kind without one must be added.
bool HasObjectList(SHORT nObjectType)
{
    switch (static_cast<EObjectType>(nObjectType)) {
    case EObjectType::JobLink:
    case EObjectType::JobSchedule:
    case EObjectType::Job:
    case EObjectType::ContactListJobEmail:
    case EObjectType::ContactListJobUpdateData:
    case EObjectType::ContactListJobSwitchContactMode:
        return false;
    default:
        return true;
    }
}

}  // namespace

// Adjusts the profile of the supervisor who created the object, then sends the list of that kind
// to the supervisors. The list goes out even if the supervisor is not found, the profile needs no
// change or its save fails; a failed save is only logged.
void CQelApp::AdjustRestrictionForNewObject(LONG nSupervisorId, SHORT nObjectType, LONG nObjectId)
{
    const SHORT nType = AsListedKind(nObjectType);
    if (std::shared_ptr<const CAgent> pSupervisor = CAgent::GetObject(nSupervisorId)) {
        const CString strSupervisor = pSupervisor->GetName();
        CLFObjectEdit<CRestriction> edit(CRestriction::GetObject(pSupervisor->GetRestrictionId()));
        // The adjustment is made on the working copy, and the profile is saved only if the call
        // reports true.
        if (edit.HasObject() && edit->GetManagement().AdjustForNewObject(nType, nObjectId)) {
            int nSaveError = SAVEERROR_101;
            // Saved under the local supervisor session, so the rights check and the edit lock in
            // UpdateRestriction apply to that source and not to the supervisor who created the
            // object.
            if (!UpdateRestriction(GetLocalSupervisorSessionId(), edit.GetWorking(), nSaveError, false)) {
                LogError(u"Could not adjust restriction %s from supervisor %s for new  object of type %ld with id "
                         u"%ld result %ld",
                         edit->GetName(), strSupervisor, static_cast<LONG>(nType), nObjectId,
                         static_cast<LONG>(nSaveError));
            }
        }
    }
    // Comes last so that the profile has already been adjusted, where that succeeded, when the
    // lists go out.
    SendObjectListToSupervisors(nType);
}

// Sends the object list of the kind first, then the rights profiles. The id of the deleted object
// does not narrow this down: each profile goes to each connected supervisor who is allowed to see
// it.
void CQelApp::RefreshSupervisorsAfterDelete(LONG /*nSupervisorId*/, SHORT nObjectType, LONG /*nObjectId*/)
{
    const SHORT nType = AsListedKind(nObjectType);
    SendObjectListToSupervisors(nType);
    ISupervisorSessions* pSessions = GetSupervisorSessions();
    if (pSessions == nullptr)
        return;
    CList<LONG, LONG> listProfiles;
    CRestriction::GetIds(listProfiles, false);
    // Collected once, because the loop below goes through the supervisors again for each profile:
    // three profiles and four supervisors make twelve checks.
    std::vector<std::shared_ptr<const CAgent>> vecSupervisors;
    CSupervisors::Loop loop(false);
    while (loop.HasNext()) {
        if (std::shared_ptr<const CAgent> pSupervisor = loop.GetNext())
            vecSupervisors.push_back(std::move(pSupervisor));
    }
    // GetNext returns the current id and moves pos on, so pos becomes null after the last entry.
    // An empty list starts with null and skips the loop.
    for (POSITION pos = listProfiles.GetHeadPosition(); pos != nullptr;) {
        const LONG nProfileId = listProfiles.GetNext(pos);
        for (const auto& pSupervisor : vecSupervisors) {
            const LONG nAgentId = pSupervisor->GetId();
            if (pSessions->IsSupervisorConnected(nAgentId, false) &&
                pSupervisor->IsObjectAllowed(static_cast<SHORT>(EObjectType::Restriction), nProfileId))
                pSessions->SendRestrictionToSupervisor(nAgentId, CAgent::BUILTIN_USER_ID, nProfileId);
        }
    }
}

// Does nothing for kinds without a list or while there are no supervisor sessions. The connection
// is not tested here, unlike for the profiles in RefreshSupervisorsAfterDelete.
void CQelApp::SendObjectListToSupervisors(SHORT nObjectType)
{
    const SHORT nType = AsListedKind(nObjectType);
    ISupervisorSessions* pSessions = GetSupervisorSessions();
    if (!HasObjectList(nType) || pSessions == nullptr)
        return;
    CSupervisors::Loop loop(false);
    while (loop.HasNext()) {
        if (std::shared_ptr<const CAgent> pSupervisor = loop.GetNext())
            pSessions->SendObjectListToSupervisor(pSupervisor->GetId(), nType);
    }
}

// Runs in a fixed order: rights check, edit lock, database, registry, notification, unlock. On
// failure nSaveError tells the stage: 111 for a missing source or profile, the code of the rights
// check or of the lock, and 106 when storing failed.
bool CQelApp::UpdateRestriction(int nSourceId, std::shared_ptr<CRestriction> pProfile, int& nSaveError, bool bDefault)
{
    std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!pSource || !pProfile) {
        nSaveError = SAVEERROR_111;
        return false;
    }
    const LONG nId = pProfile->GetId();
    std::shared_ptr<const CRestriction> pStored = bDefault ? CRestriction::GetDefaultObject() : CRestriction::GetObject(nId);
    // The default profile is kept apart from the others and never counts as new. Otherwise a
    // profile is new when the registry does not know its id.
    const bool bNew = !bDefault && !pStored;
    if (!UpdateObject_CheckRights(pSource, pProfile, bNew, bDefault, nSaveError))
        return false;
    const LONG nSupervisorId = pSource->GetAgentId();
    // The flag marks the lock as one for a new object. The same combined code is passed to the
    // unlock, so the two calls have to stay in step.
    const SHORT nLockCode = static_cast<SHORT>(EObjectType::Restriction) | (bNew ? editlock::NEW_OBJECT : 0);
    CString strHolder;
    int nLockResult = SAVEERROR_101;
    if (!LockObject(nSupervisorId, nLockCode, nId, nLockResult, strHolder, 2)) {
        nSaveError = nLockResult;
        return false;
    }
    // Without a database bStored is false, and the code still runs on to the unlock instead of
    // returning.
    std::shared_ptr<IQelDb> pDb = CreateConfigDb(false, true);
    bool bStored = pDb && pDb->SaveRestriction(*pProfile, bDefault);
    // The database is written first; a registry that refuses the version leaves the row as written.
    if (bStored) {
        if (bDefault)
            CRestriction::SetDefaultObject(pProfile);
        else if (bNew)
            bStored = CRestriction::Add(pProfile, true);
        else {
            // A concurrent replacement fails the save; this update's values then go onto the newer version.
            CLFObjectEdit<CRestriction> edit(pStored);
            do {
                *edit.GetWorking() = *pProfile;
            } while (!edit.Save(true));
        }
    }
    // The default profile is replaced without this message. The id is read from the profile again
    // because nId was taken before the save.
    if (bStored && !bDefault)
        SendRestrictionUpdateToSupervisors(nSupervisorId, pProfile->GetId());
    // The only release of the lock, for success and failure alike, so nothing between the lock and
    // this line may return early.
    UnlockObject(nSupervisorId, nLockCode, bNew ? -1 : nId);
    nSaveError = bStored ? SAVEERROR_NONE : SAVEERROR_106;
    return bStored;
}
