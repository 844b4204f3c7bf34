// The typed update pipeline: one object version carried from the checks through the configuration
// database, the registry, the supervisor-action record and the change notification, and its hand-off from
// worker threads to the main thread.
#include <memory>
#include <type_traits>

#include "model/agents/agent.h"
#include "model/groups/inboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/core/objecttype.h"
#include "model/core/saveerror.h"
#include "model/jobs/contactlistjobemail.h"
#include "model/jobs/contactlistjobswitchcontactmode.h"
#include "model/jobs/contactlistjobupdatedata.h"
#include "model/jobs/job.h"
#include "model/jobs/joblink.h"
#include "model/jobs/jobschedule.h"
#include "model/jobs/speechjob.h"
#include "model/registry/lfobjectedit.h"
#include "model/rights/module.h"
#include "model/rights/restriction.h"
#include "model/rights/route.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "platform/synch.h"
#include "server/app/qelapp.h"
#include "server/base/supervisoractionlog.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/update/editlocktable.h"
#include "server/update/membershipcontext.h"
#include "server/update/postobjectupdate.h"

namespace {


// The kinds whose default object has a holder beside their registry.
template <class T>
concept HasDefaultObject = requires(std::shared_ptr<const T> p) {
    { T::GetDefaultObject() };
    T::SetDefaultObject(p);
};

}  // namespace

// Carries one object version through rights check, edit lock, pre-save hook and uniqueness check,
// and only then writes it. Every refusal before the database write leaves database, registry and
// action log as they were. True means the write went through and the change was logged and
// announced; on false, nSaveError holds the reason where the failing step sets one.
template <class T>
bool CQelApp::UpdateObject(int nSourceId, std::shared_ptr<T> pObject, int& nSaveError, bool bDefault)
{
    using CAccess = typename CLFObjectEditTraits<T>::Access;
    std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    // This refusal leaves nSaveError untouched, which is why OnMainUpdateObject has a fallback
    // code for it.
    if (!pSource || !pObject)
        return false;
    const LONG nSupervisorId = pSource->GetAgentId();
    const SHORT nType = pObject->GetObjectType();
    // Not const: a new object arrives without its final number, and nId is read again once the
    // database has assigned one.
    LONG nId = pObject->GetId();
    // The default object is never in the registry, so it counts as new.
    const bool bNew = bDefault || !CAccess::Exists(nId);
    // Rights come before the lock, so a refusal here has nothing to release.
    if (!UpdateObject_CheckRights(pSource, pObject, bNew, bDefault, nSaveError))
        return false;
    // Decided at compile time per kind, but refused at run time, before any lock is taken or row
    // written.
    if constexpr (!HasDefaultObject<T>) {
        if (bDefault) {  // nothing holds a default object of this kind
            nSaveError = SAVEERROR_114;
            return false;
        }
    }
    // Only a positive Id names an existing object that somebody else could be editing. A new
    // object, such as one posted with Id -1, goes on without a lock.
    if (nId > 0) {
        CString strHolder;
        if (!LockObject(nSupervisorId, nType, nId, nSaveError, strHolder, 2))
            return false;
    }
    // The same context goes to the hook before the write and to the hook after it, so it has to
    // outlive the database step.
    CMembershipContext context;
    if (!UpdateObject_BeforeSave(nSourceId, pObject, &context, nSaveError)) {
        UnlockObject(nSupervisorId, nType, nId);
        return false;
    }
    // A deleted version no longer competes for unique values and a default object stands outside
    // the registry, so neither is compared with the others.
    if (!bDefault && !pObject->IsDeleted() && !UpdateObject_ValidateUniqueness(pObject, nType, nSaveError)) {
        UnlockObject(nSupervisorId, nType, nId);
        return false;
    }
    if (pObject->IsDeleted())
        RefreshSupervisorsAfterDelete(nSupervisorId, nType, nId);
    // The database first: nothing after this point undoes the write.
    if (!UpdateObject_SaveInDb(nSupervisorId, pObject)) {
        // UpdateObject_SaveInDb reports only success or failure, so the error code is chosen here.
        nSaveError = SAVEERROR_106;
        UnlockObject(nSupervisorId, nType, nId);
        return false;
    }

    // Filled once per path and used for both the action record and the notification, so the two
    // describe the same change: a delta for a changed object, the whole object for a new one.
    CString strChange;
    if (bDefault) {
        // Kinds without a default holder have no GetDefaultObject or SetDefaultObject, so this
        // block must be discarded for them to compile. At run time they have already been refused
        // above.
        if constexpr (HasDefaultObject<T>) {
            // The old default must be fetched before SetDefaultObject replaces it, or the delta
            // would compare the new object with itself.
            std::shared_ptr<const T> pOld = T::GetDefaultObject();
            strChange = CXmlSerializable::WriteDeltaXml(pObject.get(), pOld.get());
            T::SetDefaultObject(pObject);
            // The log records a default object under Id 0, while the notification carries the Id
            // of the default it replaces, or the new object's own Id if there was none.
            LogSupervisorAction(nSourceId, nType, 0, ISupervisorActionLog::ACTION_CHANGED, strChange);
            NotifyObjectChanged(nSupervisorId, nType, pOld ? pOld->GetId() : pObject->GetId(), strChange, true, true,
                                true);
        }
        return true;
    }
    if (bNew) {
        // Log, restriction and notification below all need this number; the value read at the
        // start may still be -1.
        nId = pObject->GetId();  // numbered by the database
        CAccess::Add(pObject, true);  // a refusal is logged by the registry
        // No version was replaced, hence the null previous object.
        UpdateObject_AfterSave(nSourceId, true, pObject, nullptr, &context);
        strChange = CXmlSerializable::ObjectToXml(pObject.get());
        LogSupervisorAction(nSourceId, nType, nId, ISupervisorActionLog::ACTION_CREATED, strChange);
        AdjustRestrictionForNewObject(nSupervisorId, nType, nId);
    } else {
        CLFObjectEdit<T> edit(CAccess::GetObject(nId, false));
        if (!edit.HasObject()) {  // gone from the registry meanwhile; the database holds the values
            UnlockObject(nSupervisorId, nType, nId);
            return false;
        }
        // A concurrent replacement fails the save; it then edits a fresh copy and this update's values
        // are applied again. The edit handle gives up (reporting success) after its failure limit.
        do {
            *edit.GetWorking() = *pObject;
        } while (!edit.Save(true));
        // Read after the successful save, so hook and delta refer to the version really replaced,
        // even if another thread changed the object since this update began.
        std::shared_ptr<const T> pReplaced = edit.GetPrevious();
        std::shared_ptr<const T> pNow = edit.GetWorking();
        UpdateObject_AfterSave(nSourceId, false, pNow, pReplaced, &context);
        strChange = CXmlSerializable::WriteDeltaXml(pNow.get(), pReplaced.get());
        // A deletion comes through this same branch as a version marked deleted; only the mark
        // separates the two actions in the log.
        LogSupervisorAction(nSourceId, nType, nId, pNow->IsDeleted() ? ISupervisorActionLog::ACTION_DELETED : ISupervisorActionLog::ACTION_CHANGED, strChange);
        // The object list is sent again only when the name differs; a change to any other field
        // goes out through the notification alone.
        if (pNow->IsDeleted())
            RefreshSupervisorsAfterDelete(nSupervisorId, nType, nId);
        else if (pReplaced && pReplaced->GetName() != pNow->GetName())
            SendObjectListToSupervisors(nType);
    }
    NotifyObjectChanged(nSupervisorId, nType, nId, strChange, true, true, true);
    UnlockObject(nSupervisorId, nType, nId);
    return true;
}

// The template's body lives in this source file, so callers in other files can link only to the
// kinds instantiated here. A new kind needs a line here and a case in UpdateObjectOfKind.
template bool CQelApp::UpdateObject<CAgent>(int, std::shared_ptr<CAgent>, int&, bool);
template bool CQelApp::UpdateObject<CModule>(int, std::shared_ptr<CModule>, int&, bool);
template bool CQelApp::UpdateObject<CJob>(int, std::shared_ptr<CJob>, int&, bool);
template bool CQelApp::UpdateObject<CJobLink>(int, std::shared_ptr<CJobLink>, int&, bool);
template bool CQelApp::UpdateObject<CJobSchedule>(int, std::shared_ptr<CJobSchedule>, int&, bool);
template bool CQelApp::UpdateObject<CSpeechJob>(int, std::shared_ptr<CSpeechJob>, int&, bool);
template bool CQelApp::UpdateObject<CContactListJobEmail>(int, std::shared_ptr<CContactListJobEmail>, int&, bool);
template bool CQelApp::UpdateObject<CContactListJobUpdateData>(int, std::shared_ptr<CContactListJobUpdateData>,
                                                               int&, bool);
template bool CQelApp::UpdateObject<CContactListJobSwitchContactMode>(
    int, std::shared_ptr<CContactListJobSwitchContactMode>, int&, bool);
template bool CQelApp::UpdateObject<CDatabaseConnectionConfiguration>(
    int, std::shared_ptr<CDatabaseConnectionConfiguration>, int&, bool);
template bool CQelApp::UpdateObject<CRoute>(int, std::shared_ptr<CRoute>, int&, bool);
template bool CQelApp::UpdateObject<CInboundGroup>(int, std::shared_ptr<CInboundGroup>, int&, bool);
template bool CQelApp::UpdateObject<CContactList>(int, std::shared_ptr<CContactList>, int&, bool);

namespace {

template <class T>
bool UpdateAs(CQelApp& app, int nSourceId, const std::shared_ptr<CQelObject>& pObject, int& nSaveError, bool bDefault)
{
    // The type code chose T, but the object's real class has to agree; a mismatch ends as a save
    // error instead of a bad cast.
    std::shared_ptr<T> pTyped = std::dynamic_pointer_cast<T>(pObject);
    if (!pTyped) {
        nSaveError = SAVEERROR_114;
        return false;
    }
    return app.UpdateObject<T>(nSourceId, pTyped, nSaveError, bDefault);
}

}  // namespace

// Turns the run-time type code into the matching typed UpdateObject call, for callers that hold
// only a base pointer.
bool CQelApp::UpdateObjectOfKind(int nSourceId, std::shared_ptr<CQelObject> pObject, int& nSaveError, bool bDefault)
{
    if (!pObject) {
        nSaveError = SAVEERROR_114;
        return false;
    }
    switch (static_cast<EObjectType>(pObject->GetObjectType())) {
    case EObjectType::Agent:
        return UpdateAs<CAgent>(*this, nSourceId, pObject, nSaveError, bDefault);
    case EObjectType::Module:
        return UpdateAs<CModule>(*this, nSourceId, pObject, nSaveError, bDefault);
    // Two type codes share one class. UpdateObject asks the object for its code again, so locks
    // and log entries keep them apart.
    case EObjectType::JobLink:
    case EObjectType::SpeechJobLink:
        return UpdateAs<CJobLink>(*this, nSourceId, pObject, nSaveError, bDefault);
    case EObjectType::JobSchedule:
        return UpdateAs<CJobSchedule>(*this, nSourceId, pObject, nSaveError, bDefault);
    case EObjectType::DatabaseConnectionConfiguration:
        return UpdateAs<CDatabaseConnectionConfiguration>(*this, nSourceId, pObject, nSaveError, bDefault);
    case EObjectType::SpeechJob:
        return UpdateAs<CSpeechJob>(*this, nSourceId, pObject, nSaveError, bDefault);
    case EObjectType::ContactListJobEmail:
        return UpdateAs<CContactListJobEmail>(*this, nSourceId, pObject, nSaveError, bDefault);
    case EObjectType::ContactListJobUpdateData:
        return UpdateAs<CContactListJobUpdateData>(*this, nSourceId, pObject, nSaveError, bDefault);
    case EObjectType::ContactListJobSwitchContactMode:
        return UpdateAs<CContactListJobSwitchContactMode>(*this, nSourceId, pObject, nSaveError, bDefault);
    case EObjectType::Job:
        return UpdateAs<CJob>(*this, nSourceId, pObject, nSaveError, bDefault);
    case EObjectType::Route:
        return UpdateAs<CRoute>(*this, nSourceId, pObject, nSaveError, bDefault);
    case EObjectType::InboundGroup:
        return UpdateAs<CInboundGroup>(*this, nSourceId, pObject, nSaveError, bDefault);
    case EObjectType::ContactList:
        return UpdateAs<CContactList>(*this, nSourceId, pObject, nSaveError, bDefault);
    default:
        nSaveError = SAVEERROR_114;
        return false;
    }
}

// ---- Hand-off from worker threads ----

void CQelApp::OnMainUpdateObject(WPARAM wParam, LPARAM lParam)
{
    auto* pRequest = reinterpret_cast<CObjectUpdateRequest*>(wParam);
    auto* pEvent = reinterpret_cast<CEvent*>(lParam);
    if (!pRequest) return;
    int nSaveError = SAVEERROR_NONE;
    const bool bDone = UpdateObjectOfKind(static_cast<int>(pRequest->nSupervisorId), pRequest->pObject, nSaveError,
                                          false);
    // An unregistered source leaves the save error untouched; the poster still learns of the refusal.
    pRequest->nResult = bDone ? SAVEERROR_NONE : (nSaveError != SAVEERROR_NONE ? nSaveError : SAVEERROR_111);
    // The result must be stored before the event is set, because the waiting thread may delete the
    // request as soon as it wakes.
    if (pEvent)
        pEvent->SetEvent();  // the poster owns the request and frees it
    else
        delete pRequest;
}

// Without bWait, true means only that the request was queued; with it, that the update succeeded.
bool PostObjectUpdate(LONGLONG nSupervisorId, std::shared_ptr<CQelObject> pObject, bool bNew, ULONGLONG nFlags, bool bWait)
{
    if (!pObject) return false;
    if (bNew) pObject->SetId(-1);
    auto* pRequest = new CObjectUpdateRequest{nSupervisorId, std::move(pObject), nFlags};
    std::unique_ptr<CEvent> pEvent;
    // Manual reset and initially unsignalled: if the main thread finishes before Lock is reached,
    // the event stays set and the wait returns at once.
    if (bWait) pEvent = std::make_unique<CEvent>(FALSE, TRUE);
    // If posting fails, no handler will see the request, so it is freed here.
    if (!PostToMainThread(CQelApp::WM_MAIN_UPDATE_OBJECT, reinterpret_cast<WPARAM>(pRequest),
                          reinterpret_cast<LPARAM>(pEvent.get()))) {
        delete pRequest;
        return false;
    }
    if (!pEvent) return true;  // the main thread frees the request
    const BOOL bSignalled = pEvent->Lock(INFINITE);
    if (!bSignalled) return false;  // the request stays with the main thread's handler
    // Copied out first, since the request is deleted before the return.
    const int nResult = pRequest->nResult;
    delete pRequest;
    return nResult == SAVEERROR_NONE;
}

bool CreateObjectAndWait(LONGLONG nSupervisorId, std::shared_ptr<CQelObject> pObject, ULONGLONG nFlags)
{
    return PostObjectUpdate(nSupervisorId, std::move(pObject), true, nFlags, true);
}
