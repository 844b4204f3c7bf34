/*
 * Keeps the copies of a configuration object together through two shared pointers, a lock token
 * and a run-time state. Comparing these pointers decides whether two objects are versions of each
 * other, and a holder or parent id set through one copy shows in the others. A lock query runs
 * from the object to its token and from there to the process-wide directory, which says whether
 * the recorded holder is still connected. Until that directory is installed, the administrator is
 * the only holder that blocks anyone.
 */
#include "model/core/qelobject.h"

#include "model/core/qxsharedapp.h"
#include "model/core/stringtable.h"
#include "platform/debug.h"
#include "tevcmn/timetools.h"

namespace {
constexpr int kRootSaveErrorNameInUse = 601;
// Not owned here: the pointer is stored and handed out but not deleted, so the directory must
// outlive its use. Null until SetDirectory runs.
std::atomic<CQelLocker::IDirectory*> g_pLockerDirectory{nullptr};

// The application when it runs the consistency checks, else null.
CQxSharedApp* CheckingApp()
{
    CQxSharedApp* pApp = GetSharedApp();
    return pApp != nullptr && pApp->IsCheckBuild() ? pApp : nullptr;
}
}  // namespace

// ---- CQelObjectState ------------------------------------------------------------------------------------

void CQelObjectState::SetParentId(LONG nParentId)
{
    // The exchange yields the former id in the same atomic step. If two threads both set 7 over
    // -1, one gets -1 and calls OnNotify(-1, 7), the other gets 7 and stays quiet.
    LONG nOld = m_nParentId.exchange(nParentId);
    if (nOld != nParentId)
        OnNotify(nOld, nParentId);
}

// Does nothing by default. An override runs on the thread that called SetParentId, after the new
// id has been stored.
void CQelObjectState::OnNotify(LONG nOldId, LONG nNewId)
{
    (void)nOldId;
    (void)nNewId;
}

// ---- CQelLocker -----------------------------------------------------------------------------------------

void CQelLocker::SetDirectory(IDirectory* pDirectory)
{
    g_pLockerDirectory.store(pDirectory);
}

CQelLocker::IDirectory* CQelLocker::GetDirectory()
{
    return g_pLockerDirectory.load();
}

CQelLocker& CQelLocker::operator=(const CQelLocker& other)
{
    // Takes over the holder and nothing else; the critical section stays with each token.
    if (this != &other)
        m_nOwner.store(other.m_nOwner.load());
    return *this;
}

LONG CQelLocker::GetOwner() const
{
    CSingleLock lock(&m_cs, TRUE);
    return m_nOwner.load();
}

void CQelLocker::SetOwner(LONG nUserId)
{
    CSingleLock lock(&m_cs, TRUE);
    m_nOwner.store(nUserId);
}

// Test and store share the critical section that SetOwner and ReleaseIfOwner also enter. With
// nExpected -1 and user 5, a holder 8 recorded in the meantime makes this return false, and 8
// stays.
bool CQelLocker::SetOwnerIf(LONG nExpected, LONG nUserId)
{
    CSingleLock lock(&m_cs, TRUE);
    if (m_nOwner.load() != nExpected)
        return false;
    m_nOwner.store(nUserId);
    return true;
}

// The caller must already hold m_cs. On false strHolderName is left as it was.
bool CQelLocker::IsHeldByOtherLocked(LONG nRequesterId, CString& strHolderName, bool bNameAdministrator)
{
    const LONG nHolder = m_nOwner.load();
    // Negative ids other than kAdministrator count as no holder, and nobody is blocked by his own
    // lock. For requester 5, holders -1 and 5 end here with false, while 0, 8 and -3 go on.
    if ((nHolder < 0 && nHolder != kAdministrator) || nHolder == nRequesterId)
        return false;
    if (nHolder == kAdministrator) {
        // The administrator blocks without any question to the directory, so this also works
        // before one is installed. The flag is what separates the two public overloads.
        if (bNameAdministrator)
            strHolderName = LoadStringText(IDS_BUILTIN_USER_NAME);
        return true;
    }
    // A holder without a live supervisor connection no longer blocks; the next lock overwrites him.
    IDirectory* pDirectory = GetDirectory();
    // A local string keeps the caller's name untouched should the directory write to it and still
    // answer false.
    CString strName;
    if (pDirectory == nullptr || !pDirectory->GetConnectedHolderName(nHolder, strName))
        return false;
    strHolderName = strName;
    return true;
}

bool CQelLocker::IsLockedByOther(SHORT nObjectType, LONG nObjectId, LONG nRequesterId, CString& strHolderName,
                                 bool& bEntitled)
{
    CSingleLock lock(&m_cs, TRUE);
    if (!IsHeldByOtherLocked(nRequesterId, strHolderName, true))
        return false;
    IDirectory* pDirectory = GetDirectory();
    // Without a directory, or for a requester it does not know, bEntitled keeps the caller's
    // value, so the caller must initialise it.
    if (pDirectory != nullptr && pDirectory->IsKnownAgent(nRequesterId)) {
        // Evaluated from left to right until one test grants the right. For requester 5 and Id -1
        // the object's own right is asked first, then the default for the kind; for Id 12 the
        // default is not asked.
        bEntitled = nRequesterId == kAdministrator ||
                    pDirectory->IsObjectEditAllowed(nRequesterId, nObjectType, nObjectId) ||
                    (nObjectId < 0 && pDirectory->IsDefaultEditAllowed(nRequesterId, nObjectType));
    }
    return true;
}

bool CQelLocker::IsLockedByOther(LONG nRequesterId, CString& strHolderName)
{
    CSingleLock lock(&m_cs, TRUE);
    return IsHeldByOtherLocked(nRequesterId, strHolderName, false);
}

bool CQelLocker::ReleaseIfOwner(LONG nUserId)
{
    CSingleLock lock(&m_cs, TRUE);
    // A late release must not clear a successor's lock: if user 5 releases while 8 is recorded,
    // the result is false and 8 remains.
    if (m_nOwner.load() != nUserId)
        return false;
    m_nOwner.store(kNobody);
    return true;
}

// ---- CQelLockerObject -----------------------------------------------------------------------------------

LONG CQelLockerObject::GetLockOwner() const
{
    return m_pLocker ? m_pLocker->GetOwner() : CQelLocker::kNobody;
}

bool CQelLockerObject::SetLockOwner(LONG nUserId) const
{
    if (!m_pLocker)
        return false;
    m_pLocker->SetOwner(nUserId);
    return true;
}

bool CQelLockerObject::SetLockOwnerIf(LONG nExpected, LONG nUserId) const
{
    return m_pLocker && m_pLocker->SetOwnerIf(nExpected, nUserId);
}

bool CQelLockerObject::IsLockedByOther(SHORT nObjectType, LONG nObjectId, LONG nRequesterId,
                                       CString& strHolderName, bool& bEntitled) const
{
    // Without a token the answer is false, and strHolderName and bEntitled keep what the caller
    // put there.
    return m_pLocker && m_pLocker->IsLockedByOther(nObjectType, nObjectId, nRequesterId, strHolderName, bEntitled);
}

bool CQelLockerObject::ReleaseLockIfOwner(LONG nUserId) const
{
    return m_pLocker && m_pLocker->ReleaseIfOwner(nUserId);
}

// ---- CQelObject -----------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CQelObject, CXmlSerializable)

CQelObject::CQelObject()
{
    // The null status marks both dates as not set, since objects created dynamically by class have
    // no dates yet.
    m_odtDateCreated.SetStatus(COleDateTime::null);
    m_odtDateModified.SetStatus(COleDateTime::null);
}

CQelObject::CQelObject(SHORT nObjectType)
    : m_nObjectType(nObjectType),
      m_odtDateCreated(CTimeTools::GetCurrentTimeUTC()),
      m_odtDateModified(CTimeTools::GetCurrentTimeUTC())
{
}

// The type and the shared-state flag are initialised here because CopyValues does not copy them;
// it asserts that the types already agree.
CQelObject::CQelObject(const CQelObject& other)
    : CXmlSerializable(other),
      CQelLockerObject(other),
      m_nObjectType(other.m_nObjectType),
      m_bUseSharedState(other.m_bUseSharedState)
{
    CopyValues(other);
}

// The target keeps its own type and shared-state flag, but becomes a version of the source because
// CopyValues shares token and state.
CQelObject& CQelObject::operator=(const CQelObject& other)
{
    if (this != &other)
        CopyValues(other);
    return *this;
}

CQelObject::~CQelObject()
{
    m_pState.reset();
    m_pLocker.reset();
}

bool CQelObject::IsEqual(const CXmlSerializable* pOther) const
{
    const CQelObject* pObject = dynamic_cast<const CQelObject*>(pOther);
    return pObject != nullptr && IsEqualTo(*pObject);
}

void CQelObject::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"Id", m_nId, XML_KEY);
    DeclareXmlBool(pAttributes, u"Deleted", m_bDeleted);
    DeclareXmlString(pAttributes, u"Name", m_strName);
    DeclareXmlString(pAttributes, u"Description", m_strDescription);
    DeclareXmlDateTime(pAttributes, u"DateCreated", m_odtDateCreated, XML_WRITE_ONLY);
    DeclareXmlDateTime(pAttributes, u"DateModified", m_odtDateModified, XML_WRITE_ONLY);
}

CString CQelObject::GetXmlClassName() const
{
    return u"UnknownObject";
}

// GetXmlClassName is virtual, so a derived class that overrides it is listed under the generic
// name and under its own.
void CQelObject::GetXmlElementName(CStringArray& arrNames) const
{
    arrNames.Add(CString(u"UnknownObject"));
    arrNames.Add(GetXmlClassName());
}

CQelObject& CQelObject::CopyFrom(const CQelObject& other)
{
    // This binds to the assignment of CQelObject, so a derived class must override CopyFrom to
    // have its own fields copied.
    return *this = other;
}

bool CQelObject::Equals(const CQelObject& other) const
{
    return IsEqual(&other);
}

void CQelObject::FromPropertyList(const CString& strText)
{
    (void)strText;
    ASSERT(!"FromPropertyList not overridden");
}

CString CQelObject::ToPropertyList() const
{
    ASSERT(!"ToPropertyList not overridden");
    return CString();
}

// Dynamic creation needs a class that can be instantiated, so this is an asserting default and not
// a pure virtual. A derived class has to override it.
CQelObject* CQelObject::Clone() const
{
    ASSERT(!"Clone not overridden");
    return nullptr;
}

void CQelObject::AssignFrom(const CQelObject& other)
{
    (void)other;
    ASSERT(!"AssignFrom not overridden");
}

// An equal name clashes only under a different Id. Against a stored object 4 named Sales, a
// candidate -1 named Sales gives true, while candidate 4 is the object itself. The deleted flag
// plays no part. nError is reset to 0 without a clash, so a loop over objects must stop at the
// first true.
bool CQelObject::ValidateAgainst(const CQelObject& candidate, int& nError) const
{
    if (candidate.m_strName == m_strName && candidate.m_nId != m_nId) {
        nError = kRootSaveErrorNameInUse;
        return true;
    }
    nError = 0;
    return false;
}

void CQelObject::AssertStateForStoredId() const
{
    // An object with a positive Id that uses shared state must have one, since the comparisons
    // below would take two null states for the same state.
    ASSERT(!(m_bUseSharedState && m_nId > 0 && !m_pState));
}

// Not the opposite of IsVersionOf: with different tokens but one common state, both return false.
bool CQelObject::SharesNothingWith(const CQelObject& other) const
{
    AssertStateForStoredId();
    if (!HasOtherToken(other))
        return false;
    return !m_bUseSharedState || m_pState != other.m_pState;
}

bool CQelObject::IsVersionOf(const CQelObject& other) const
{
    AssertStateForStoredId();
    if (!HasSameToken(other))
        return false;
    return !m_bUseSharedState || m_pState == other.m_pState;
}

bool CQelObject::OwnsState() const
{
    return m_pState && m_pState->GetParentId() == m_nId;
}

// Drops this version's references only; other versions keep the token and the state alive.
void CQelObject::Unlock()
{
    m_pState.reset();
    CQelLockerObject::Unlock();
}

void CQelObject::Lock()
{
    // Only an object whose Id equals the keep id (0 by default) retains its token. Any other gets
    // a new one without a holder, so an object with Id 5 stops being a version of its earlier
    // copies.
    if (m_nId == GetLockKeepId() && m_pLocker)
        return;
    CQelLockerObject::Lock();
}

bool CQelObject::IsLocked() const
{
    // A token is enough up to Id 0; from Id 1 on the state must be attached as well.
    return m_pLocker && (m_nId <= 0 || m_pState);
}

bool CQelObject::IsEqualTo(const CQelObject& other) const
{
    if (this == &other)
        return true;
    // Dates, token and state are left out, so two versions that differ only in their modification
    // date are equal.
    return m_nId == other.m_nId && m_bDeleted == other.m_bDeleted && m_nObjectType == other.m_nObjectType &&
           m_strDescription == other.m_strDescription && m_strName == other.m_strName;
}

bool operator==(const CQelObject& a, const CQelObject& b)
{
    return a.IsEqualTo(b);
}

void CQelObject::CopyValues(const CQelObject& other)
{
    m_pLocker = other.m_pLocker;
    ASSERT(m_nObjectType == other.m_nObjectType);
    m_nId = other.m_nId;
    m_bDeleted = other.m_bDeleted;
    m_strName = other.m_strName;
    m_strDescription = other.m_strDescription;
    m_odtDateCreated = other.m_odtDateCreated;
    m_odtDateModified = other.m_odtDateModified;
    m_pState = other.m_pState;
}

// Attaches a state to an object that has none. Once one is attached, a further call can change its
// parent id but does not replace it; only an explicit null removes it.
void CQelObject::SetObjectState(std::shared_ptr<CQelObjectState> pState, bool bExplicitNull)
{
    CQxSharedApp* pApp = CheckingApp();
    if (!pState) {
        if (bExplicitNull) {
            m_pState.reset();
            return;
        }
        ASSERT(!"SetObjectState: null state without explicit request");
        if (pApp != nullptr) {
            pApp->LogSharedError(u"SetObjectState: Object (ID: %ld, ObjectType: %d) set state to NULL request, "
                                 u"without explicit request!",
                                 m_nId, m_nObjectType);
        }
        return;
    }
    if (m_pState) {
        LONG nCurrentParent = m_pState->GetParentId();
        LONG nOfferedParent = pState->GetParentId();
        // The object has received its final Id while its state still carries the old one. With
        // m_nId 7, a held parent -1 and an offered parent 7, the held state stays and is
        // re-parented to 7, which all versions sharing it see; the offered state is dropped.
        if (nOfferedParent != nCurrentParent && nOfferedParent == m_nId) {
            if (nCurrentParent >= 0 && m_nId >= 0 && pApp != nullptr) {
                ASSERT(!"SetObjectState: re-parenting a state that has a valid parent");
                pApp->LogSharedError(u"SetObjectState: Object (ID: %ld, ObjectType: %d) request for change state "
                                     u"Parent ID => This is only valid for a negative object state! Current state "
                                     u"Parent ID: %ld, Requested state Parent ID: %ld",
                                     m_nId, m_nObjectType, nCurrentParent, nOfferedParent);
            }
            m_pState->SetParentId(m_nId);
            return;
        }
        // Offering the state already held also ends here, because the parent ids are then equal.
        ASSERT(!"SetObjectState: object already has a state");
        if (pApp != nullptr) {
            pApp->LogSharedError(u"SetObjectState: Object (ID: %ld, ObjectType: %d) tried to reset a state while we "
                                 u"already have a valid state. Extra info requested Parent ID (%ld), current Parent "
                                 u"ID (%ld)",
                                 m_nId, m_nObjectType, nOfferedParent, nCurrentParent);
        }
        return;
    }
    // A foreign parent id is reported but does not stop the attachment below.
    if (pState->GetParentId() != m_nId) {
        ASSERT(!"SetObjectState: state of another object");
        if (pApp != nullptr) {
            pApp->LogSharedError(
                u"SetObjectState: Object (ID: %ld, ObjectType: %d) state has a non matching Parent ID (ID: %ld)", m_nId,
                m_nObjectType, pState->GetParentId());
        }
    }
    m_pState = std::move(pState);
}

void CQelObject::DeleteObjectArray(CObArray& arrObjects)
{
    // The array must own its objects, as pointers to them held elsewhere dangle after this.
    for (INT_PTR i = arrObjects.GetSize() - 1; i >= 0; --i)
        delete arrObjects[i];
    arrObjects.RemoveAll();
}
