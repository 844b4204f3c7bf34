// CQelObject: root of every persistent configuration object. All versions (copies) of one object share
// one edit-lock token (CQelLocker) and one run-time state object (CQelObjectState): the registries tell
// from them whether an edited copy is a version of the stored object, and the state survives
// copy-on-write replacement because every version points at it.
#pragma once

#include <atomic>
#include <memory>

#include "model/xml/xmlserializable.h"
#include "platform/carray.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/synch.h"
#include "platform/types.h"

// Base of every run-time state object, shared by all versions of one object. The parent id is the Id
// of the owning object; a new object's state starts with a negative one and takes the Id on storing.
class CQelObjectState : public CXmlSerializable {
public:
    explicit CQelObjectState(LONG nParentId = -1) : m_nParentId(nParentId) {}
    ~CQelObjectState() override = default;

    LONG GetParentId() const { return m_nParentId.load(); }
    // Calls OnNotify(old, new) after a change; nothing when the id stays.
    void SetParentId(LONG nParentId);
    virtual void OnNotify(LONG nOldId, LONG nNewId);

    CString GetXmlClassName() const override { return u"ObjectState"; }

    // Raised by the state's owner on every change, so that the periodic pushes to supervisors and API
    // clients can tell a state they sent from a changed one. One atomic step: no lock on hot paths.
    LONG GetRevision() const { return m_nRevision.load(std::memory_order_relaxed); }
    LONG RaiseRevision() { return m_nRevision.fetch_add(1, std::memory_order_relaxed) + 1; }
    // Stores the value and raises the revision when it differs from the one held.
    template <class T, class U>
    bool StoreRaising(std::atomic<T>& value, U newValue)
    {
        if (value.exchange(static_cast<T>(newValue)) == static_cast<T>(newValue)) return false;
        RaiseRevision();
        return true;
    }

private:
    // Versions read it while a newer version re-parents the shared state.
    std::atomic<LONG> m_nParentId;
    std::atomic<LONG> m_nRevision{0};
};

// The edit-lock token that the copies of one object share. Besides telling versions of one object from
// independent objects, it records who holds the object's edit lock, so a holder recorded through one
// version is seen through every other version, the registry's immutable one included.
class CQelLocker {
public:
    static constexpr LONG kNobody = -1;
    static constexpr LONG kAdministrator = -3;

    // Which agents exist, whether their supervisor connection is up and what their rights profiles allow
    // is known to the server only; it installs this. Asked under the token's critical section.
    class IDirectory {
    public:
        virtual ~IDirectory() = default;
        // True, with the holder's display name, when the agent exists and its supervisor connection is
        // present and logged on.
        virtual bool GetConnectedHolderName(LONG nAgentId, CString& strName) = 0;
        virtual bool IsKnownAgent(LONG nAgentId) = 0;
        virtual bool IsObjectEditAllowed(LONG nAgentId, SHORT nObjectType, LONG nObjectId) = 0;
        virtual bool IsDefaultEditAllowed(LONG nAgentId, SHORT nObjectType) = 0;
    };
    static void SetDirectory(IDirectory* pDirectory);
    static IDirectory* GetDirectory();

    CQelLocker() = default;
    // The copy has its own critical section and the source's holder.
    CQelLocker(const CQelLocker& other) : m_nOwner(other.m_nOwner.load()) {}
    CQelLocker& operator=(const CQelLocker& other);
    virtual ~CQelLocker() = default;

    LONG GetOwner() const;
    void SetOwner(LONG nUserId);
    // Records the new holder only while the holder is still nExpected; the edit locks test and record in
    // two steps and must not overwrite a holder recorded in between.
    bool SetOwnerIf(LONG nExpected, LONG nUserId);
    // A lock held by a supervisor whose connection is gone counts as free. bEntitled is written only for
    // a requester the directory knows: whether he may edit the object (for an Id below 0, the kind's
    // default object).
    bool IsLockedByOther(SHORT nObjectType, LONG nObjectId, LONG nRequesterId, CString& strHolderName,
                         bool& bEntitled);
    // The same decision without the rights; the built-in user's name is not written.
    bool IsLockedByOther(LONG nRequesterId, CString& strHolderName);
    bool ReleaseIfOwner(LONG nUserId);

private:
    bool IsHeldByOtherLocked(LONG nRequesterId, CString& strHolderName, bool bNameAdministrator);

    mutable CCriticalSection m_cs;
    std::atomic<LONG> m_nOwner{kNobody};
};

class CQelLockerObject {
public:
    CQelLockerObject() = default;
    CQelLockerObject(const CQelLockerObject& other) = default;  // shares the token
    CQelLockerObject& operator=(const CQelLockerObject& other) = default;
    virtual ~CQelLockerObject() = default;

    virtual void Unlock() { m_pLocker.reset(); }
    virtual void Lock() { m_pLocker = std::make_shared<CQelLocker>(); }
    virtual bool IsLocked() const { return m_pLocker != nullptr; }
    virtual bool HasOtherToken(const CQelLockerObject& other) const { return m_pLocker != other.m_pLocker; }
    virtual bool HasSameToken(const CQelLockerObject& other) const { return m_pLocker == other.m_pLocker; }
    // The token's identity (null without one): the registries index versions by it.
    const CQelLocker* GetToken() const { return m_pLocker.get(); }

    // The edit-lock holder, through the token; without a token each answers its neutral value (-1 or
    // false). The holder is state of the shared token, so a const version may change it.
    LONG GetLockOwner() const;
    bool SetLockOwner(LONG nUserId) const;
    bool SetLockOwnerIf(LONG nExpected, LONG nUserId) const;
    bool IsLockedByOther(SHORT nObjectType, LONG nObjectId, LONG nRequesterId, CString& strHolderName,
                         bool& bEntitled) const;
    bool ReleaseLockIfOwner(LONG nUserId) const;

protected:
    std::shared_ptr<CQelLocker> m_pLocker;
};

class CQelObject : public CXmlSerializable, public CQelLockerObject {
    DECLARE_DYNCREATE(CQelObject)

public:
    CQelObject();
    explicit CQelObject(SHORT nObjectType);
    CQelObject(const CQelObject& other);
    CQelObject& operator=(const CQelObject& other);
    ~CQelObject() override;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override;
    void GetXmlElementName(CStringArray& arrNames) const override;

    virtual CQelObject& CopyFrom(const CQelObject& other);
    virtual bool Equals(const CQelObject& other) const;
    virtual void FromPropertyList(const CString& strText);
    virtual CString ToPropertyList() const;
    virtual CQelObject* Clone() const;
    virtual void AssignFrom(const CQelObject& other);
    // Run by the registry for every stored object against a candidate: a clash sets nError (601 for a
    // name in use) and returns true.
    virtual bool ValidateAgainst(const CQelObject& candidate, int& nError) const;
    virtual LONG GetLockKeepId() const { return 0; }
    virtual bool SharesNothingWith(const CQelObject& other) const;
    virtual bool IsVersionOf(const CQelObject& other) const;
    virtual bool OwnsState() const;

    void Unlock() override;
    void Lock() override;
    bool IsLocked() const override;

    bool IsEqualTo(const CQelObject& other) const;
    void CopyValues(const CQelObject& other);
    void SetObjectState(std::shared_ptr<CQelObjectState> pState, bool bExplicitNull = false);

    LONG GetId() const { return m_nId; }
    void SetId(LONG nId) { m_nId = nId; }
    const CString& GetName() const { return m_strName; }
    void SetName(const CString& strName) { m_strName = strName; }
    SHORT GetObjectType() const { return m_nObjectType; }
    bool IsDeleted() const { return m_bDeleted; }
    void SetDeleted(bool bDeleted) { m_bDeleted = bDeleted; }
    const CString& GetDescription() const { return m_strDescription; }
    void SetDescription(const CString& strDescription) { m_strDescription = strDescription; }
    const COleDateTime& GetDateCreated() const { return m_odtDateCreated; }
    const COleDateTime& GetDateModified() const { return m_odtDateModified; }
    void SetDateCreated(const COleDateTime& odt) { m_odtDateCreated = odt; }
    void SetDateModified(const COleDateTime& odt) { m_odtDateModified = odt; }
    bool UsesSharedState() const { return m_bUseSharedState; }
    std::shared_ptr<CQelObjectState> GetState() const { return m_pState; }

    // Deletes every object from the last to the first, skipping nulls, and empties the array.
    static void DeleteObjectArray(CObArray& arrObjects);

protected:
    SHORT m_nObjectType = -1;
    LONG m_nId = -1;
    bool m_bDeleted = false;
    CString m_strName;
    CString m_strDescription;
    COleDateTime m_odtDateCreated;
    COleDateTime m_odtDateModified;
    bool m_bUseSharedState = true;
    std::shared_ptr<CQelObjectState> m_pState;

private:
    void AssertStateForStoredId() const;
};

bool operator==(const CQelObject& a, const CQelObject& b);
