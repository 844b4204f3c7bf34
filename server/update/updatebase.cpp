// The generic update entry: a new version of an object whose kind is known only at run time (a plain
// object from a socket, or XML from an API client) is checked, locked, saved in the configuration database,
// put into its registry, followed up, recorded and announced.
//
// An existing object is written to the database before its registry is touched, as the typed pipeline
// does: a registry that said saved while the database did not would report a failure as success.
#include <memory>

#include "infra/xml/xmlnode.h"
#include "infra/xml/xmloptions.h"
#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "model/core/saveerror.h"
#include "model/jobs/contactlistjobemail.h"
#include "model/jobs/contactlistjobswitchcontactmode.h"
#include "model/jobs/contactlistjobupdatedata.h"
#include "model/jobs/job.h"
#include "model/jobs/joblink.h"
#include "model/jobs/jobschedule.h"
#include "model/jobs/speechjoblink.h"
#include "model/registry/lfobjectedit.h"
#include "model/rights/module.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "server/app/qelapp.h"
#include "server/base/supervisoractionlog.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/update/membershipcontext.h"
#include "tevcmn/statictools.h"

namespace {

// Fills the leading %s of the log formats in UpdateObject_Base.
constexpr LPCTSTR FN = u"CQelApp::UpdateObject_Base";
// The loop counts from 10 down to 0 inclusive, so a store is tried at most 11 times.
constexpr int REGISTRY_RETRIES = 10;  // passes after the first

// Ties an XML root element name to the numeric object type that the switches below cast to
// EObjectType.
struct SElementType {
    LPCTSTR pszName;
    SHORT nObjectType;
};

// clang-format off
const SElementType s_elementTypes[] = {
    {u"Agent", 2}, {u"Report", 30}, {u"OutboundGroup", 0}, {u"InboundGroup", 1}, {u"EmailBox", 8},
    {u"Route", 6}, {u"Web", 9}, {u"LocationId", 3}, {u"InboundNumber", 14}, {u"Restriction", 4},
    {u"Skill", 11}, {u"IVRProject", 5}, {u"Task", 7}, {u"SurveyTask", 71}, {u"VxScriptTask", 73},
    {u"VBScriptTask", 72}, {u"List", 10}, {u"Sla", 26}, {u"CapiGroup", 29}, {u"CodingGroup", 33},
    {u"TimezoneMatchingSet", 36}, {u"Pause", 17}, {u"Module", 18}, {u"DatabaseConnectionConfiguration", 44},
    {u"GeneralSetting", 24}, {u"JobLink", 40}, {u"SpeechJobLink", 41}, {u"SpeechKeywordGroup", 38},
    {u"Job", 100}, {u"JobListEmail", 110}, {u"JobListUpdateData", 111}, {u"ListJobSwitchContactMode", 112},
    {u"SpeechJob", 101}, {u"JobSchedule", 43}, {u"WebConnection", 42},
};
// clang-format on

// The root elements the XML entry takes; any other goes to the API's general import.
const LPCTSTR s_xmlEntryElements[] = {
    u"SpeechJobLink", u"Module", u"DatabaseConnectionConfiguration", u"Agent", u"JobSchedule",
    u"JobListEmail", u"JobListUpdateData", u"ListJobSwitchContactMode", u"JobLink",
};

// The empty membership context of callers that bring none; never written.
CMembershipContext& EmptyMembershipContext()
{
    static CMembershipContext s_context;
    return s_context;
}

// Puts the object into the registry of kind T: a new one is added, an existing one takes the place
// of pCurrent. It returns false when either object is not a T or the replacement is refused, which
// sends UpdateObject_Base into another pass.
template <class T>
bool StoreAs(const std::shared_ptr<CQelObject>& pObject, const std::shared_ptr<const CQelObject>& pCurrent, bool bNew)
{
    using CAccess = typename CLFObjectEditTraits<T>::Access;
    std::shared_ptr<T> pNew = std::dynamic_pointer_cast<T>(pObject);
    if (!pNew)
        return false;
    if (bNew) {
        CAccess::Add(pNew, true);  // a refusal is logged by the registry
        return true;
    }
    // Replace is given the version read at the start of the pass as well as the new one, so the
    // caller has to fetch pCurrent again before each attempt.
    std::shared_ptr<const T> pStored = std::dynamic_pointer_cast<const T>(pCurrent);
    return pStored && CAccess::Replace(pStored, pNew);
}

// The working copy the XML fills: of the stored object, of the default object, or a new one.
template <class T>
std::shared_ptr<CQelObject> WorkingCopyAs(LONG nId)
{
    using CAccess = typename CLFObjectEditTraits<T>::Access;
    std::shared_ptr<T> pCopy;
    // A stored object that is not a T counts as not found and goes on to the branch below.
    if (std::shared_ptr<const T> pStored = std::dynamic_pointer_cast<const T>(CAccess::GetObject(nId, false))) {
        // The stored object is const and shared, so the XML is loaded into a copy; the registry
        // sees the change only when StoreObjectInRegistry runs.
        pCopy = CLFObjectEditTraits<T>::Copy(pStored);
    } else {
        pCopy = std::make_shared<T>();
        // Only kinds that offer GetDefaultObject compile this branch. For the others, and when no
        // default object is set, the default Id starts from a freshly constructed object.
        if constexpr (requires { T::GetDefaultObject(); }) {
            if (nId == pCopy->GetLockKeepId())
                if (std::shared_ptr<const T> pDefault = T::GetDefaultObject())
                    pCopy = std::make_shared<T>(*pDefault);
        }
        if (nId > pCopy->GetLockKeepId())
            return nullptr;  // an Id the registry does not hold
        // The Id is normalised around the lock-keep Id. With a lock-keep Id of 0, an Id of -5
        // becomes -1 and means new, 0 stays 0 and means the default object, and an unstored 7 has
        // already returned null above.
        pCopy->SetId(nId < pCopy->GetLockKeepId() ? -1 : nId);
    }
    return pCopy;
}

// Turns the run-time type into the template argument for WorkingCopyAs. The cases have to keep
// pace with s_xmlEntryElements: an element listed there without a case here would get a null copy
// and be reported as deleted.
std::shared_ptr<CQelObject> WorkingCopyOfType(SHORT nType, LONG nId)
{
    switch (static_cast<EObjectType>(nType)) {
    case EObjectType::Agent: return WorkingCopyAs<CAgent>(nId);
    case EObjectType::Module: return WorkingCopyAs<CModule>(nId);
    case EObjectType::JobLink: return WorkingCopyAs<CJobLink>(nId);
    case EObjectType::SpeechJobLink: return WorkingCopyAs<CSpeechJobLink>(nId);
    case EObjectType::JobSchedule: return WorkingCopyAs<CJobSchedule>(nId);
    case EObjectType::DatabaseConnectionConfiguration: return WorkingCopyAs<CDatabaseConnectionConfiguration>(nId);
    case EObjectType::ContactListJobEmail: return WorkingCopyAs<CContactListJobEmail>(nId);
    case EObjectType::ContactListJobUpdateData: return WorkingCopyAs<CContactListJobUpdateData>(nId);
    case EObjectType::ContactListJobSwitchContactMode: return WorkingCopyAs<CContactListJobSwitchContactMode>(nId);
    default: return nullptr;
    }
}

// Reads the version currently held for the Id, which serves as the base for the replacement, the
// rename test and the delta XML. Both link kinds are looked up through CJobLinks and the three
// contact list job kinds through CJobs. A kind without a case gives null, and an update of it is
// then refused by StoreObjectInRegistry.
std::shared_ptr<const CQelObject> StoredObjectOfType(SHORT nType, LONG nId)
{
    switch (static_cast<EObjectType>(nType)) {
    case EObjectType::Agent:
        // The default agent is not kept in the registry, so Id 0 has to be answered separately.
        if (nId == 0)
            return CAgent::GetDefaultObject();
        return CAgent::GetObject(nId, false);
    case EObjectType::Module: return CModule::GetObject(nId, false);
    case EObjectType::JobLink:
    case EObjectType::SpeechJobLink: return CJobLinks::GetObject(nId, false);
    case EObjectType::JobSchedule: return CJobSchedule::GetObject(nId, false);
    case EObjectType::DatabaseConnectionConfiguration: return CDatabaseConnectionConfiguration::GetObject(nId, false);
    case EObjectType::ContactListJobEmail:
    case EObjectType::ContactListJobUpdateData:
    case EObjectType::ContactListJobSwitchContactMode: return CJobs::GetObject(nId, false);
    default: return nullptr;
    }
}

}  // namespace

// Compares names without regard to case, so "agent" and "Agent" both give 2. The type is set to -1
// first, and callers see that value when the root is null or its name is unknown.
bool CQelApp::GetObjectTypeOfXmlElement(const _tagXMLNode* pRoot, SHORT& nObjectType)
{
    nObjectType = -1;
    if (!pRoot)
        return false;
    const CString strName = pRoot->m_strName.ToString();
    for (const SElementType& entry : s_elementTypes) {
        if (strName.CompareNoCase(entry.pszName) == 0) {
            nObjectType = entry.nObjectType;
            return true;
        }
    }
    return false;
}

// Reads type and Id before any object exists, so that the right working copy can be chosen. An
// element without an Id attribute gets -1, the Id of a new object; an unknown element name fails
// with SAVEERROR_DELETED.
bool CQelApp::ReadObjectXmlHeader(const _tagXMLNode* pRoot, LONG& nId, SHORT& nObjectType, int& nSaveError,
                                  CString& /*strText*/)
{
    if (!GetObjectTypeOfXmlElement(pRoot, nObjectType)) {
        nSaveError = SAVEERROR_DELETED;
        return false;
    }
    LPCTSTR pszId = pRoot->GetAttributeValue(u"Id");
    nId = pszId ? CStaticTools::ToLong(CString(pszId)) : -1;
    return true;
}

// Picks the registry by the object's own type. An update needs pCurrent, the version it replaces,
// while a new object needs none. The caller passes bNew from the Id at entry, because the database
// save has given the object its real Id by now.
bool CQelApp::StoreObjectInRegistry(std::shared_ptr<CQelObject> pObject, std::shared_ptr<const CQelObject> pCurrent,
                                    bool bNew)
{
    if (!pObject || (!bNew && !pCurrent))
        return false;
    switch (static_cast<EObjectType>(pObject->GetObjectType())) {
    case EObjectType::Agent:
        // The default agent is swapped as a whole through SetDefaultObject; there is no compare
        // with pCurrent, so this path needs no retry.
        if (!bNew && pObject->GetId() == pObject->GetLockKeepId()) {
            // The default agent lives beside the registry; it keeps its token when it has one.
            if (!pObject->IsLocked())
                pObject->Lock();
            if (auto pAgent = std::dynamic_pointer_cast<CAgent>(pObject))
                CAgent::SetDefaultObject(pAgent);
            return true;
        }
        return StoreAs<CAgent>(pObject, pCurrent, bNew);
    case EObjectType::Module: return StoreAs<CModule>(pObject, pCurrent, bNew);
    case EObjectType::JobLink:
    case EObjectType::SpeechJobLink: return StoreAs<CJobLink>(pObject, pCurrent, bNew);
    case EObjectType::JobSchedule: return StoreAs<CJobSchedule>(pObject, pCurrent, bNew);
    case EObjectType::DatabaseConnectionConfiguration:
        return StoreAs<CDatabaseConnectionConfiguration>(pObject, pCurrent, bNew);
    case EObjectType::ContactListJobEmail:
    case EObjectType::ContactListJobUpdateData:
    case EObjectType::ContactListJobSwitchContactMode: return StoreAs<CJob>(pObject, pCurrent, bNew);
    default: return bNew;
    }
}

// Runs in a fixed order: rights, edit lock, link check, then passes of preparation, uniqueness,
// database and registry, and last the follow-up, the action log, the notice and the unlock. It
// returns true once the object is in both database and registry. On success a new object carries
// the Id the database gave it.
bool CQelApp::UpdateObject_Base(int nSourceId, std::shared_ptr<CQelObject> pObject, int& nSaveError, CString& strError,
                                bool bDefault, CMembershipContext* pContext)
{
    if (!pObject)
        return false;
    const LONG nDefaultId = pObject->GetLockKeepId();
    // An object with the default Id is treated as the default object whatever the caller passed,
    // so the default rights apply to it.
    if (pObject->GetId() == nDefaultId)
        bDefault = true;
    std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!pSource) {
        LogDebug(2, u"%s: Source with ID <%ld> not found!", FN, static_cast<LONG>(nSourceId));
        return false;
    }
    const LONG nSupervisorId = pSource->GetAgentId();
    // Kept because saving a new object changes its Id. The tests for new, default and existing
    // further down rely on the Id the object arrived with.
    const LONG nEntryId = pObject->GetId();
    const SHORT nType = pObject->GetObjectType();
    // With a default Id of 0, an entry Id of -1 is new, 0 is the default object and 7 is an
    // existing one. The flag keeps its value after the save, when the object's own Id is already
    // positive.
    const bool bNew = nEntryId < nDefaultId;
    const bool bNewForRights = nEntryId <= 0 && !bDefault;
    if (!UpdateObject_CheckRights(pSource, pObject, bNewForRights, bDefault, nSaveError))
        return false;
    nSaveError = SAVEERROR_NONE;
    // Rights are tested before the lock, so a refused source never takes one. When locking fails
    // there is nothing to release; each return after this point goes through UnlockObject first.
    if (!LockObject(nSupervisorId, nType, nEntryId, nSaveError, strError, 2)) {
        LogDebug(2, u"%s: Unable to lock object for EDIT (ID: <%ld>, ObjectType: <%d>) for supervisor (ID: <%ld>)!", FN,
                 nEntryId, static_cast<int>(nType), nSupervisorId);
        return false;
    }
    // Takes the Id as a parameter because the object's Id can differ from the entry Id once it is
    // saved.
    const auto unlockAt = [&](LONG nId) { UnlockObject(nSupervisorId, nType, nId); };
    // Logs and returns false, so a failing step can log and leave in one statement. Every format
    // passed in must take the function name, a long Id, an int type and a long supervisor Id, in
    // that order.
    const auto refuse = [&](LPCTSTR pszFormat, LONG nId) {
        LogDebug(2, pszFormat, FN, nId, static_cast<int>(nType), nSupervisorId);
        return false;
    };

    // Outside the built-in user, a job link may only be made for a target the supervisor may create.
    const bool bLinkToCheck = (nType == static_cast<SHORT>(EObjectType::JobLink) && nEntryId < 0) ||
                              nType == static_cast<SHORT>(EObjectType::SpeechJobLink);
    if (nSupervisorId != CAgent::BUILTIN_USER_ID && bLinkToCheck) {
        std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nSupervisorId, false);
        auto pLink = std::dynamic_pointer_cast<const CJobLink>(pObject);
        if (!pAgent || !pLink || !pAgent->IsNewAllowed(pLink->GetObjectType())) {
            nSaveError = SAVEERROR_111;
            unlockAt(nEntryId);
            return false;
        }
    }
    // The steps before and after the save get a valid context whether or not the caller brought
    // one.
    if (!pContext)
        pContext = &EmptyMembershipContext();

    std::shared_ptr<const CQelObject> pCurrent;
    bool bWritten = false;
    bool bStored = false;
    // Only a refused registry store leads to another pass; a failure in any other step returns at
    // once.
    for (int nRetries = REGISTRY_RETRIES; nRetries >= 0 && !bStored; --nRetries) {
        // Read again in each pass, so that the replacement is tried against the version the
        // registry holds now. For a new object it stays null.
        pCurrent = (nEntryId > 0 || bDefault) ? StoredObjectOfType(nType, pObject->GetId()) : nullptr;
        // UpdateObject_CheckRights lets the server and the local user through before it looks at
        // the deleted mark, so this test stops them from deleting a default object. It comes
        // before the database write.
        if (bDefault && pObject->IsDeleted()) {
            nSaveError = SAVEERROR_112;
            refuse(u"%s: Unable to lock object for DELETE (ID: <%ld>, ObjectType: <%d>) for supervisor (ID: <%ld>)!",
                   nEntryId);
            unlockAt(nEntryId);
            return false;
        }
        if (!UpdateObject_BeforeSave(nSourceId, pObject, pContext, nSaveError)) {
            unlockAt(pObject->GetId());
            return refuse(u"%s: UpdateObject_BeforeSave failed for object (ID: <%ld>, ObjectType: <%d>) for "
                          u"supervisor (ID: <%ld>)!",
                          nEntryId);
        }
        // A deleted object no longer competes with the others, and the default object is not one
        // of the ordinary entries, so neither is compared.
        if (!bDefault && !pObject->IsDeleted() && !UpdateObject_ValidateUniqueness(pObject, nType, nSaveError)) {
            unlockAt(pObject->GetId());
            return refuse(u"%s: UpdateObject_ValidateUniqueness failed for object (ID: <%ld>, ObjectType: <%d>) for "
                          u"supervisor (ID: <%ld>)!",
                          nEntryId);
        }
        // Every object is in the database before its registry: a new one takes its Id from there, an
        // existing one is written once, whatever the passes.
        if (!bWritten) {
            const bool bStillNew = pObject->GetId() < nDefaultId;
            // A save that reports success but leaves a new object without an Id counts as failed.
            // With a default Id of 0, an object that goes from -1 to 58 passes, and one still at
            // -1 ends with SAVEERROR_106.
            if (!UpdateObject_SaveInDb(nSupervisorId, pObject) || (bStillNew && pObject->GetId() < nDefaultId)) {
                unlockAt(bStillNew ? nEntryId : pObject->GetId());
                nSaveError = SAVEERROR_106;
                return refuse(u"%s: Save object (ID: <%ld>, ObjectType: <%d>) for supervisor (ID: <%ld>) in db failed!",
                              nEntryId);
            }
            // Later passes repeat only the registry side; without this flag each retry would write
            // the object again.
            bWritten = true;
        }
        bStored = StoreObjectInRegistry(pObject, pCurrent, bNew);
    }
    if (!bStored) {
        unlockAt(nEntryId);
        nSaveError = SAVEERROR_106;
        return refuse(u"%s: Save object (ID: <%ld>, ObjectType: <%d>) for supervisor (ID: <%ld>) in global maps failed "
                      u"after multiple retries!",
                      nEntryId);
    }

    // For a new object this is the Id from the database while nEntryId is still negative, so
    // everything that follows names the object by nId.
    const LONG nId = pObject->GetId();
    // At most one of these follow-ups runs. A changed name sends the object lists of that kind out
    // again; a change that leaves the name alone sends none.
    if (bNew)
        AdjustRestrictionForNewObject(nSupervisorId, nType, nId);
    else if (nEntryId > 0 && pObject->IsDeleted())
        RefreshSupervisorsAfterDelete(nSupervisorId, nType, nId);
    else if (pCurrent && pCurrent->GetName() != pObject->GetName())
        SendObjectListToSupervisors(nType);
    // The object is already in the database and the registry, so a failure here is only logged and
    // the update still counts as done.
    if (!UpdateObject_AfterSave(nSourceId, bNew, pObject, pCurrent, pContext))
        refuse(u"%s: Save object (ID: <%ld>, ObjectType: <%d>) for supervisor (ID: <%ld>) done. But "
               u"UpdateObject_AfterSave failed!",
               nEntryId);
    // A new object is recorded in full, a changed one as its difference from pCurrent, the version
    // read before the replacement. pCurrent cannot be null in the second case, because
    // StoreObjectInRegistry refuses an update without it.
    const CString strChange = bNew ? CXmlSerializable::ObjectToXml(pObject.get())
                                   : CXmlSerializable::WriteDeltaXml(pObject.get(), pCurrent.get());
    // A change to the default object with Id 0 meets neither condition, so it is announced below
    // but gets no entry in the action log.
    if (bNew)
        LogSupervisorAction(nSourceId, nType, nId, ISupervisorActionLog::ACTION_CREATED, strChange);
    else if (nEntryId > 0)
        LogSupervisorAction(nSourceId, nType, nId, pObject->IsDeleted() ? ISupervisorActionLog::ACTION_DELETED : ISupervisorActionLog::ACTION_CHANGED, strChange);
    // The notice goes out while the edit lock is still held; the lock is released as the last
    // step.
    NotifyObjectChanged(nSupervisorId, nType, nId, strChange, true, true, true);
    UnlockObject(nSupervisorId, nType, nId);
    return true;
}

// Parses the text, picks a working copy by element name and Id, loads the XML into it and hands it
// to UpdateObject_Base, which does the checking, locking and saving. nId is written only on
// success.
bool CQelApp::UpdateObjectFromXml(int nSourceId, const CString& strXml, int& nSaveError, CString& strError, LONG& nId)
{
    if (!FindSupervisorActionSource(nSourceId))
        return false;
    // Paths keep their backslashes: the section sign escapes instead.
    XmlParseOptions options;
    options.m_chEscape = u'\u00A7';
    _tagXMLNode root;
    root.Parse(strXml, &options);
    if (options.m_bError) {
        LogDebug(2, u"%s", options.m_strError);
        nSaveError = SAVEERROR_107;
        return false;
    }
    const CString strName = root.m_strName.ToString();
    bool bHandled = false;
    for (LPCTSTR pszName : s_xmlEntryElements)
        bHandled = bHandled || strName.CompareNoCase(pszName) == 0;
    // nSaveError is left as the caller set it, since the text is valid XML but its element does
    // not belong to this entry.
    if (!bHandled)
        return false;
    nSaveError = SAVEERROR_NONE;
    LONG nObjectId = -1;
    SHORT nType = -1;
    if (!ReadObjectXmlHeader(&root, nObjectId, nType, nSaveError, strError) || nSaveError != SAVEERROR_NONE) {
        strError.Empty();
        return false;
    }
    std::shared_ptr<CQelObject> pCopy = WorkingCopyOfType(nType, nObjectId);
    // Covers an Id the registry does not hold as well as an object already marked deleted. The
    // error text carries the Id, for example "id: 7".
    if (!pCopy || pCopy->IsDeleted()) {
        nSaveError = SAVEERROR_DELETED;
        strError.Format(u"id: %ld", nObjectId);
        std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
        // No lock has been taken in this call; this gives up one the same supervisor may hold on
        // the object, as no save will follow to release it.
        if (pSource)
            UnlockObject(pSource->GetAgentId(), nType, nObjectId);
        return false;
    }
    CMembershipContext context;
    CXmlSerializable::LoadObjectFromXml(pCopy, &root);
    // Tested after the load, on the Id the copy has by then.
    const bool bDefault = pCopy->GetId() == pCopy->GetLockKeepId();
    if (!UpdateObject_Base(nSourceId, pCopy, nSaveError, strError, bDefault, &context))
        return false;
    // For a new object this is the Id the database gave it, not the -1 from the XML header.
    nId = pCopy->GetId();
    return true;
}

