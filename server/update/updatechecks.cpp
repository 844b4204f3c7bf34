// The checks every object update runs before it stores: the rights of the acting source, the uniqueness
// of the new version among its kind's stored objects, and the write to the configuration database.
#include <memory>

#include "model/agents/agent.h"
#include "model/groups/inboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/core/objecttype.h"
#include "model/core/saveerror.h"
#include "model/jobs/job.h"
#include "model/jobs/joblink.h"
#include "model/jobs/jobschedule.h"
#include "model/rights/module.h"
#include "model/rights/restriction.h"
#include "model/rights/route.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "server/app/qelapp.h"
#include "server/configdb/qeldb.h"
#include "server/supervisor/supervisoractionsource.h"

namespace {

// The registry's stored objects judge the candidate; true when none clashes.
template <class Binding, class T>
bool IsUniqueIn(const CQelObject& object, int& nSaveError)
{
    // T is the type the object must have, and Binding is the class that holds the stored objects
    // to compare with. They differ for links (CJobLinks and CJobLink) and for jobs (CJobs and
    // CJob).
    const T* pObject = dynamic_cast<const T*>(&object);
    if (pObject == nullptr)
        return false;
    // ValidateObject answers true when it finds a clash, so its result is turned round here.
    return !Binding::ValidateObject(*pObject, nSaveError);
}

}  // namespace

// Decides by source first, then by the kind of update: default object, new object, existing
// object. The first rule that fails sets nSaveError. SAVEERROR_111 stands for no source, no
// profile or an object outside the profile, and SAVEERROR_112 for an operation the profile does
// not grant.
bool CQelApp::UpdateObject_CheckRights(std::shared_ptr<CSupervisorActionSource> pSource,
                                       std::shared_ptr<const CQelObject> pObject, bool bNew, bool bDefault,
                                       int& nSaveError)
{
    if (!pSource) {
        nSaveError = SAVEERROR_111;
        return false;
    }
    const int nKind = pSource->GetSessionType();
    // The server itself and the local user act without a rights profile, so they have to pass
    // before the profile is required.
    if (nKind == CSupervisorActionSource::SOURCE_SERVER || nKind == CSupervisorActionSource::SOURCE_LOCAL_USER)
        return true;
    std::shared_ptr<const CRestriction> pProfile = pSource->GetRestriction();
    if (!pProfile || !pObject) {
        nSaveError = SAVEERROR_111;
        return false;
    }
    const CRestrictionManagement& rights = pProfile->GetManagement();
    const SHORT nType = pObject->GetObjectType();
    const LONG nId = pObject->GetId();
    // The default flag is tested first: a default object is judged by the default rights alone.
    if (bDefault) {
        // Editing a default object takes both rights; the right to edit without the right to view
        // is refused.
        if (!rights.GetAllowViewDefault(nType) || !rights.GetAllowEditDefault(nType)) {
            nSaveError = SAVEERROR_112;
            return false;
        }
        if (pObject->IsDeleted()) {
            nSaveError = SAVEERROR_115;
            return false;
        }
        return true;
    }
    // A new object has no stored Id to look up in the profile, so the right to create its kind
    // decides alone. One that arrives already marked deleted is refused with SAVEERROR_114.
    if (bNew) {
        if (!rights.GetAllowNew(nType)) {
            nSaveError = SAVEERROR_112;
            return false;
        }
        if (pObject->IsDeleted()) {
            nSaveError = SAVEERROR_114;
            return false;
        }
        return true;
    }
    // Access is tested before editing so that the two cases give different codes: an object
    // outside the profile gives 111, one that is allowed but not editable gives 112.
    if (!rights.IsObjectAllowed(nType, nId)) {
        nSaveError = SAVEERROR_111;
        return false;
    }
    // A deletion needs the kind's delete right on top of the right to edit the object. An editable
    // object marked deleted, in a profile without that delete right, ends with 112.
    if (!rights.IsObjectEditable(nType, nId) || (pObject->IsDeleted() && !rights.GetAllowDelete(nType))) {
        nSaveError = SAVEERROR_112;
        return false;
    }
    return true;
}

// Chooses the class to ask by nObjectType, which UpdateObject_Base takes from the object itself.
// If the type and the object's class do not match, the cast in IsUniqueIn fails and the object
// counts as not unique.
bool CQelApp::UpdateObject_ValidateUniqueness(std::shared_ptr<const CQelObject> pObject, SHORT nObjectType,
                                              int& nSaveError)
{
    if (!pObject) {
        nSaveError = SAVEERROR_114;
        return false;
    }
    switch (static_cast<EObjectType>(nObjectType)) {
    case EObjectType::Agent:
        return IsUniqueIn<CAgent, CAgent>(*pObject, nSaveError);
    case EObjectType::Module:
        return IsUniqueIn<CModule, CModule>(*pObject, nSaveError);
    case EObjectType::JobLink:
    case EObjectType::SpeechJobLink:
        return IsUniqueIn<CJobLinks, CJobLink>(*pObject, nSaveError);
    case EObjectType::JobSchedule:
        return IsUniqueIn<CJobSchedule, CJobSchedule>(*pObject, nSaveError);
    case EObjectType::DatabaseConnectionConfiguration:
        return IsUniqueIn<CDatabaseConnectionConfiguration, CDatabaseConnectionConfiguration>(*pObject, nSaveError);
    case EObjectType::SpeechJob:
    case EObjectType::ContactListJobEmail:
    case EObjectType::ContactListJobUpdateData:
    case EObjectType::ContactListJobSwitchContactMode:
        // Jobs of every kind share one name space.
        return IsUniqueIn<CJobs, CJob>(*pObject, nSaveError);
    case EObjectType::Route:
        return IsUniqueIn<CRoute, CRoute>(*pObject, nSaveError);
    case EObjectType::InboundGroup:
        return IsUniqueIn<CInboundGroup, CInboundGroup>(*pObject, nSaveError);
    case EObjectType::ContactList:
        return IsUniqueIn<CContactList, CContactList>(*pObject, nSaveError);
    default:
        // A kind without a case is refused rather than let through unchecked, so a new kind needs
        // its case here before it can be saved.
        nSaveError = SAVEERROR_114;
        return false;
    }
}

// Opens the configuration database for this one call and picks the save by the object's type. A
// deletion takes the same path, as the object is passed on with its deleted mark.
// UpdateObject_Base reports a false result as SAVEERROR_106.
bool CQelApp::UpdateObject_SaveInDb(LONG /*nSupervisorId*/, std::shared_ptr<CQelObject> pObject)
{
    if (!pObject)
        return false;
    std::shared_ptr<IQelDb> pDb = CreateConfigDb(false, true);
    if (!pDb)
        return false;
    // Only the agent save is told that it has the default object.
    const bool bDefault = pObject->GetId() == pObject->GetLockKeepId();
    // The saves get the caller's own object and not a copy, which is how UpdateObject_Base can
    // read the Id of a new object afterwards.
    CQelObject& object = *pObject;
    switch (static_cast<EObjectType>(object.GetObjectType())) {
    case EObjectType::Agent:
        // The type number alone does not prove the class. If the cast fails, nothing is written
        // and the save counts as failed; the other cases work the same way.
        if (auto* pAgent = dynamic_cast<CAgent*>(&object))
            return pDb->SaveAgent(*pAgent, bDefault);
        return false;
    case EObjectType::Module:
        if (auto* pModule = dynamic_cast<CModule*>(&object))
            return pDb->SaveModule(*pModule);
        return false;
    case EObjectType::JobSchedule:
        if (auto* pSchedule = dynamic_cast<CJobSchedule*>(&object))
            return pDb->SaveJobSchedule(*pSchedule);
        return false;
    case EObjectType::JobLink:
    case EObjectType::SpeechJobLink:
        if (auto* pLink = dynamic_cast<CJobLink*>(&object))
            return pDb->SaveJobLink(*pLink);
        return false;
    // All job kinds go through one save as CJob, the base type they are cast to here.
    case EObjectType::Job:
    case EObjectType::SpeechJob:
    case EObjectType::ContactListJobEmail:
    case EObjectType::ContactListJobUpdateData:
    case EObjectType::ContactListJobSwitchContactMode:
        if (auto* pJob = dynamic_cast<CJob*>(&object))
            return pDb->SaveJob(*pJob, false);
        return false;
    case EObjectType::DatabaseConnectionConfiguration:
        if (auto* pConfiguration = dynamic_cast<CDatabaseConnectionConfiguration*>(&object))
            return pDb->SaveDatabaseConnectionConfiguration(*pConfiguration);
        return false;
    case EObjectType::Route:
        if (auto* pRoute = dynamic_cast<CRoute*>(&object))
            return pDb->SaveRoute(*pRoute);
        return false;
    case EObjectType::InboundGroup:
        if (auto* pGroup = dynamic_cast<CInboundGroup*>(&object))
            return pDb->SaveInboundGroup(*pGroup);
        return false;
    case EObjectType::ContactList:
        if (auto* pList = dynamic_cast<CContactList*>(&object))
            return pDb->SaveContactList(*pList);
        return false;
    // A kind without a save is reported as a failure, so the caller does not go on to put it into
    // a registry.
    default:
        return false;
    }
}
