// Filtered views: a sub-kind kept in the registry of its base kind (survey tasks among the tasks,
// supervisors among the agents). A view stores no object, only the set of base-registry Ids that belong
// to the sub-kind; every object it hands out is read from the base registry at the time of the call.
// Ids and names are those of the base registry, one space for all sub-kinds of a base kind.
//
// Registry is the class-level access of the base registry (a CLFFilterBaseObjectMapClass tag, or the
// base kind's own CLFObjectMapClass binding); TObject is the type handed out (T, or the base kind when
// any object of the base registry may be a member).
//
// Order: a view lists its members (GetObjects, and so its Loop) highest Id first, unless its kind T
// declares `static constexpr bool kListsAscending = true`; then in ascending Id order, as a registry
// does. The views of the task registry's survey and VxScript kinds keep the first order, the views of
// jobs, job links, supervisors and VBScript tasks the second.
//
// Locks: the view's own reader/writer lock guards the Id set only. Whenever it is held over a call into
// the base registry it was taken first; the base registry never takes a view's lock. Changes of the
// view hold its writer side over their base calls, so a membership test and the change that follows
// are one step for the view's readers.
#pragma once

#include <memory>
#include <set>
#include <type_traits>
#include <typeinfo>

#include "infra/threads/readerwriterlock.h"
#include "model/registry/lfobjectmap.h"
#include "platform/clist.h"
#include "platform/cstring.h"
#include "platform/debug.h"
#include "platform/types.h"

template <class T, class Registry, class TObject = T>
class CLFFilteredObjectMap : public CLFObjectMapBase<TObject> {
public:
    using CObjectPtr = std::shared_ptr<const TObject>;

    CLFFilteredObjectMap()
    {
        // The base registry judges members by its own kind's rules (and indexes for them).
        using CBase = typename std::remove_reference_t<decltype(Registry::GetRegistry())>::CObject;
        static_assert(std::is_same_v<lfobjectmap::CValidateOwner<TObject>, lfobjectmap::CValidateOwner<CBase>>,
                      "a view's kind must keep its base kind's ValidateAgainst");
        static_assert(lfobjectmap::ShareRuleOf<TObject>() == lfobjectmap::ShareRuleOf<CBase>(),
                      "a view's kind must keep its base kind's SharesNothingWith");
    }
    virtual ~CLFFilteredObjectMap();

    INT_PTR GetCount() override
    {
        CReadLockGuard guard(this->m_lock);
        return static_cast<INT_PTR>(m_ids.size());
    }
    bool IsEmpty() override
    {
        CReadLockGuard guard(this->m_lock);
        return m_ids.empty();
    }
    CObjectPtr Lookup(LONG nId) override
    {
        if (!Contains(nId))
            return nullptr;
        return Cast(Registry::GetObject(nId, false));
    }
    // Membership under the view's reader lock, as every view read; the object from the base registry.
    const TObject* Borrow(LONG nId) override
    {
        ASSERT(lfobjectmap::CReadGuard::IsHeld());
        if (!Contains(nId))
            return nullptr;
        return dynamic_cast<const TObject*>(Registry::Borrow(nId));
    }
    CObjectPtr LookupByName(const CString& strName) override
    {
        CObjectPtr pFound = Cast(Registry::GetObjectByName(strName));
        if (!pFound || !Contains(lfobjectmap::IdOf(*pFound)))
            return nullptr;
        return pFound;
    }
    bool Contains(LONG nId) override
    {
        CReadLockGuard guard(this->m_lock);
        return m_ids.count(nId) != 0;
    }
    bool ContainsActive(LONG nId) override
    {
        CReadLockGuard guard(this->m_lock);
        return m_ids.count(nId) != 0 && Registry::ExistsNotDeleted(nId);
    }
    bool IsIdFree(LONG nId) override
    {
        CReadLockGuard guard(this->m_lock);
        return m_ids.count(nId) == 0 && Registry::IsIdFree(nId);
    }
    // Names any object of the base registry, member or not.
    CString GetNameOf(LONG nId, bool bExcludeDeleted) override
    {
        CReadLockGuard guard(this->m_lock);
        return Registry::GetName(nId, bExcludeDeleted);
    }
    // Names and validity are judged over every sub-kind of the base kind.
    bool ValidateObject(const TObject& candidate, int& nError) override
    {
        return Registry::ValidateObject(candidate, nError);
    }
    bool IsNameUsedByOther(const CString& strName, LONG nId) override
    {
        return Registry::IsNameUsedByOther(strName, nId);
    }
    bool IsNameUsed(const CString& strName) override { return Registry::IsNameUsed(strName); }
    CString MakeUniqueName(const CString& strName) override { return Registry::GetUniqueName(strName); }

    bool Add(std::shared_ptr<TObject> pObject, bool bCreateState) override;
    bool Replace(CObjectPtr pCurrent, std::shared_ptr<TObject> pNewVersion) override
    {
        if (!pNewVersion)
            return false;
        CReadLockGuard guard(this->m_lock);
        if (m_ids.count(lfobjectmap::IdOf(*pNewVersion)) == 0) {
            ASSERT(!"Replace of an object that is not in the view");
            return false;
        }
        return Registry::Replace(std::move(pCurrent), std::move(pNewVersion));
    }
    // Inserts the members at the head of the list, highest Id first; the list is not emptied and the
    // deleted flag is not consulted.
    void GetIds(CList<LONG, LONG>& listIds, bool /*bIncludeDeleted*/) override
    {
        CReadLockGuard guard(this->m_lock);
        for (LONG nId : m_ids)
            listIds.AddHead(nId);
    }
    // The members' current versions in the view's order (see the top of the file).
    void GetObjects(CList<CObjectPtr>& listObjects, bool bIncludeDeleted) override
    {
        constexpr bool bAscending = requires { requires T::kListsAscending; };
        listObjects.RemoveAll();
        CReadLockGuard guard(this->m_lock);
        for (LONG nId : m_ids) {
            CObjectPtr pObject = Cast(Registry::GetObject(nId, false));
            if (!pObject) {
                ASSERT(!"LFObjectMap: a view member is missing from its base registry or of another kind");
                continue;
            }
            if (!bIncludeDeleted && pObject->IsDeleted())
                continue;
            if constexpr (bAscending)
                listObjects.AddTail(std::move(pObject));
            else
                listObjects.AddHead(std::move(pObject));
        }
    }

    // The removals leave the base registry alone unless bAlsoFromBase is set.
    virtual BOOL Remove(LONG nId, bool bAlsoFromBase)
    {
        CWriteLockGuard guard(this->m_lock);
        if (m_ids.count(nId) == 0) {
            ASSERT(!"Remove of an object that is not in the view");
            return FALSE;
        }
        if (bAlsoFromBase && !Registry::Remove(nId))
            return FALSE;
        return m_ids.erase(nId) == 1 ? TRUE : FALSE;
    }
    virtual void RemoveAll(bool bAlsoFromBase)
    {
        CWriteLockGuard guard(this->m_lock);
        if (bAlsoFromBase) {
            for (LONG nId : m_ids)
                Registry::Remove(nId);
        }
        m_ids.clear();
    }
    virtual bool Erase(LONG nId, bool bAlsoFromBase)
    {
        CWriteLockGuard guard(this->m_lock);
        if (m_ids.count(nId) == 0) {
            ASSERT(!"Erase of an object that is not in the view");
            return false;
        }
        if (bAlsoFromBase && !Registry::Erase(nId))
            return false;
        return m_ids.erase(nId) == 1;
    }
    virtual void EraseAll(bool bAlsoFromBase)
    {
        CWriteLockGuard guard(this->m_lock);
        if (bAlsoFromBase) {
            for (LONG nId : m_ids)
                Registry::Erase(nId);
        }
        m_ids.clear();
    }
    // Records a stored Id as member without testing its object; the caller vouches for the kind (an
    // agent that logs on as a supervisor).
    virtual bool AddFilter(LONG nId)
    {
        CWriteLockGuard guard(this->m_lock);
        if (m_ids.count(nId) != 0) {
            ASSERT(!"AddFilter of an object already in the view");
            return false;
        }
        if (!Registry::Exists(nId))
            return false;
        m_ids.insert(nId);
        return true;
    }

private:
    // The member test: a run-time kind test, which keeps every pointer when TObject is the base kind.
    template <class U>
    static CObjectPtr Cast(const std::shared_ptr<const U>& pObject)
    {
        return std::dynamic_pointer_cast<const TObject>(pObject);
    }

    std::set<LONG> m_ids;
};

// Out of line, so that a view's explicit instantiation keeps them out of every other unit.
template <class T, class Registry, class TObject>
CLFFilteredObjectMap<T, Registry, TObject>::~CLFFilteredObjectMap() = default;

template <class T, class Registry, class TObject>
bool CLFFilteredObjectMap<T, Registry, TObject>::Add(std::shared_ptr<TObject> pObject, bool bCreateState)
{
    if (!pObject)
        return false;
    CWriteLockGuard guard(this->m_lock);
    const LONG nId = lfobjectmap::IdOf(*pObject);
    if (m_ids.count(nId) != 0) {
        ASSERT(!"Add of an object already in the view");
        return false;
    }
    if (Registry::Exists(nId)) {
        // Only the very object stored joins: another version or another kind under the Id is refused.
        if (Cast(Registry::GetObject(nId, false)).get() == pObject.get()) {
            m_ids.insert(nId);
            return true;
        }
        if (lfobjectmap::IsCheckBuild())
            lfobjectmap::Report(lfobjectmap::EFinding::OtherObjectInView, typeid(T), nId);
        ASSERT(!"Add of an object that is not the one stored under its Id");
        return false;
    }
    if (!Registry::Add(pObject, bCreateState))
        return false;
    m_ids.insert(nId);
    return true;
}

// Binding of a sub-kind to its global view: the second base of the sub-kind's class.
template <class T, class Registry, class TObject = T>
class CLFFilteredObjectMapClass : public CLFObjectMapClassBase<T, T> {
public:
    using CView = CLFFilteredObjectMap<T, Registry, TObject>;

    CLFFilteredObjectMapClass() = default;
    CLFFilteredObjectMapClass(const CLFFilteredObjectMapClass&) : CLFObjectMapClassBase<T, T>() {}
    CLFFilteredObjectMapClass& operator=(const CLFFilteredObjectMapClass&) { return *this; }
    ~CLFFilteredObjectMapClass() override;

    static CView& GetRegistry()
    {
        static CView s_view;
        return s_view;
    }

    // With bCreate an absent object is made (default constructor, the Id set) and added through the view
    // with state creation; the answer is whatever the view then holds.
    static std::shared_ptr<const TObject> GetObject(LONG nId, bool bCreate = false)
    {
        std::shared_ptr<const TObject> pObject = GetRegistry().Lookup(nId);
        if (pObject || !bCreate)
            return pObject;
        std::shared_ptr<TObject> pNew = std::make_shared<TObject>();
        lfobjectmap::SetIdOf(*pNew, nId);
        GetRegistry().Add(pNew, true);
        return GetRegistry().Lookup(nId);
    }
    // The current version, borrowed: only inside a lfobjectmap::CReadGuard of the calling thread.
    static const TObject* Borrow(LONG nId) { return GetRegistry().Borrow(nId); }
    static INT_PTR GetCount() { return GetRegistry().GetCount(); }
    static bool Exists(LONG nId) { return GetRegistry().Contains(nId); }
    static bool ExistsNotDeleted(LONG nId) { return GetRegistry().ContainsActive(nId); }
    static CString GetName(LONG nId, bool bExcludeDeleted = true) { return GetRegistry().GetNameOf(nId, bExcludeDeleted); }
    static bool Add(std::shared_ptr<TObject> pObject, bool bCreateState)
    {
        return GetRegistry().Add(std::move(pObject), bCreateState);
    }
    static bool AddFilter(LONG nId) { return GetRegistry().AddFilter(nId); }
    static bool Replace(std::shared_ptr<const TObject> pCurrent, std::shared_ptr<TObject> pNewVersion)
    {
        return GetRegistry().Replace(std::move(pCurrent), std::move(pNewVersion));
    }
    static bool ValidateObject(const TObject& candidate, int& nError)
    {
        return GetRegistry().ValidateObject(candidate, nError);
    }
    static BOOL Remove(LONG nId, bool bAlsoFromBase) { return GetRegistry().Remove(nId, bAlsoFromBase); }
    static void RemoveAll(bool bAlsoFromBase) { GetRegistry().RemoveAll(bAlsoFromBase); }
    static bool Erase(LONG nId, bool bAlsoFromBase) { return GetRegistry().Erase(nId, bAlsoFromBase); }
    static void EraseAll(bool bAlsoFromBase) { GetRegistry().EraseAll(bAlsoFromBase); }
    static void GetIds(CList<LONG, LONG>& listIds, bool bIncludeDeleted) { GetRegistry().GetIds(listIds, bIncludeDeleted); }

    // A snapshot loop over the view, in the view's order.
    class Loop : public CLFObjectLoop<TObject> {
    public:
        explicit Loop(bool bIncludeDeleted) : CLFObjectLoop<TObject>(GetRegistry(), bIncludeDeleted) {}
    };

    // The view's default object (the starting values of new objects of the derived kind), kept outside
    // the registry like a kind's own default object; empty until set.
    static std::shared_ptr<const TObject> GetDefaultObject()
    {
        lfobjectmap::CDefaultObjectGuard guard;
        return DefaultObjectSlot();
    }
    static void SetDefaultObject(std::shared_ptr<const TObject> pObject)
    {
        {
            lfobjectmap::CDefaultObjectGuard guard;
            DefaultObjectSlot().swap(pObject);
        }
    }

private:
    static std::shared_ptr<const TObject>& DefaultObjectSlot()
    {
        static std::shared_ptr<const TObject> s_pDefault;
        return s_pDefault;
    }
};

template <class T, class Registry, class TObject>
CLFFilteredObjectMapClass<T, Registry, TObject>::~CLFFilteredObjectMapClass() = default;
