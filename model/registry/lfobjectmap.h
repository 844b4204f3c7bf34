// The registry family: one process-wide registry per object kind, mapping an Id to the current,
// immutable version of the object. A change publishes a new version by a compare-and-exchange of the
// entry (Replace), so an editor that started from a stale version fails and reloads.
//
// Reads take no lock and write no shared line. A reader by Id opens a read guard (readguard.h), finds
// the entry through an Id index that answers in constant time, and loads the entry's version pointer;
// the version stays valid until the guard closes, because a writer retires replaced versions and
// removed entries instead of freeing them. Borrow hands out that borrowed pointer; Lookup and GetObject
// add the explicit step of taking a counted reference, for callers that keep the version.
//
// Walks (lists, loops, searches by name) pass the walk gate, which every change closes for the change
// itself after the walkers inside have left, so a walk sees one moment of the registry and a walker
// never waits longer than one change.
//
// Writers take the registry's reader/writer lock as writers, one at a time. Add and Replace decide
// under it, with the same answers a walk over every stored object would give, but they ask only the
// stored objects that can matter: indexes of names, clash keys, addresses, lock tokens and states,
// kept by the writers, find them (clashrule.h says what a kind declares for this).
//
// A kind T derives from CQelObject (or offers GetId or GetTemplateId, GetName, IsDeleted, IsLocked,
// OwnsState, Lock, SharesNothingWith, IsVersionOf, ValidateAgainst and IsEqualTo) and carries
// CLFObjectMapClass<T,T> as its second base. Both bases declare GetName; a kind brings both into scope
// with using-declarations. The kind's equality (IsEqualTo) never holds between objects of different Ids
// unless they are one instance. Each kind instantiates its registry, class side, loop and edit handle
// once, in its own source file, and declares them extern in its header, so other units only call them.
#pragma once

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "infra/threads/readerwriterlock.h"
#include "model/core/naturalorder.h"
#include "model/registry/clashrule.h"
#include "model/registry/readguard.h"
#include "platform/clist.h"
#include "platform/cstring.h"
#include "platform/debug.h"
#include "platform/types.h"

class CQelObject;
class CDummyStateManager;

// Shared, type-independent parts of the family.
namespace lfobjectmap {
// The kind's class name without its leading C: CAgent gives Agent.
CString KindName(const std::type_info& type);
// Whether the consistency checks run (debug or pre-release build of a running application).
bool IsCheckBuild();

enum class EFinding {
    AlreadyInMap,            // Id, kind
    StateCreationExisting,   // kind, Id
    NoStateCreationMissing,  // kind, Id
    EqualWithDifferentId,    // kind, Id
    SharesState,             // kind, Id, other Id
    ReplaceStateChange,      // kind, Id
    OtherObjectInView,       // Id, kind of the view
};
// Writes the finding's message as one error line.
void Report(EFinding nFinding, const std::type_info& type, LONG nId, LONG nOtherId = 0);

// Name rules: uniqueness is exact (case-sensitive); lookup ignores case.
inline bool IsSameName(const CString& a, const CString& b)
{
    return a == b;
}
bool IsSameNameNoCase(const CString& a, const CString& b);
// A hash under which names that IsSameNameNoCase finds equal fall together.
uint64_t NoCaseHash(const CString& str);
// Completes a failure message of an edit handle of kind type (class, the working copy's text or
// NOTHING, the call stack) and writes it as one error line. pWorkingText is null without a working copy.
void ReportEditFailure(CString& strMessage, const std::type_info& type, const CString* pWorkingText);
// "%s (%ld)" of a name and a counter.
CString NumberedName(const CString& strName, LONG nCounter);
// Holds the one process-wide mutex under which every kind's default object is set and read.
class CDefaultObjectGuard {
public:
    CDefaultObjectGuard();
    ~CDefaultObjectGuard();
    CDefaultObjectGuard(const CDefaultObjectGuard&) = delete;
    CDefaultObjectGuard& operator=(const CDefaultObjectGuard&) = delete;
};

// The key of a stored object: a call-result template keys by its TemplateId, every other kind by its Id.
template <class T>
LONG IdOf(const T& object)
{
    if constexpr (requires { object.GetTemplateId(); })
        return object.GetTemplateId();
    else
        return object.GetId();
}
template <class T>
void SetIdOf(T& object, LONG nId)
{
    if constexpr (requires { object.SetTemplateId(nId); })
        object.SetTemplateId(nId);
    else
        object.SetId(nId);
}
// The kind's own equality, as the most specific IsEqualTo of T declares it.
template <class T>
bool IsEqual(const T& stored, const T& object)
{
    return stored.IsEqualTo(object);
}

// The class that declares a member function (as a pointer type, so no object of it is implied).
template <class C, class R, class... A>
C* OwnerOf(R (C::*)(A...) const);

// The class whose ValidateAgainst a registry of T calls (void when it cannot be told).
template <class T>
auto ValidateOwner()
{
    if constexpr (requires { OwnerOf(static_cast<bool (T::*)(const T&, int&) const>(&T::ValidateAgainst)); })
        return OwnerOf(static_cast<bool (T::*)(const T&, int&) const>(&T::ValidateAgainst));
    else if constexpr (requires { OwnerOf(&T::ValidateAgainst); })
        return OwnerOf(&T::ValidateAgainst);
    else
        return static_cast<void*>(nullptr);
}
template <class T>
using CValidateOwner = std::remove_pointer_t<decltype(ValidateOwner<T>())>;

template <class T>
constexpr EClash ClashRuleOf()
{
    using Owner = CValidateOwner<T>;
    if constexpr (std::is_same_v<Owner, CQelObject>)
        return EClash::NameOnly;
    else if constexpr (requires { Owner::kClash; })
        return std::is_same_v<std::remove_cv_t<decltype(Owner::kClash)>, CClashRule<Owner>> ? Owner::kClash.nRule
                                                                                            : EClash::Unknown;
    else
        return EClash::Unknown;
}

// Whose SharesNothingWith a registry of T calls: CQelObject's compares tokens and states, which the
// registry indexes; a CDummyStateManager never shares; anything else is asked of every stored object.
enum class EShare { Unknown, TokenAndState, Never };
template <class T>
constexpr EShare ShareRuleOf()
{
    if constexpr (requires { OwnerOf(&T::SharesNothingWith); }) {
        using Owner = std::remove_pointer_t<decltype(OwnerOf(&T::SharesNothingWith))>;
        if constexpr (std::is_same_v<Owner, CQelObject>)
            return EShare::TokenAndState;
        else if constexpr (std::is_same_v<Owner, CDummyStateManager>)
            return EShare::Never;
        else
            return EShare::Unknown;
    } else {
        return EShare::Unknown;
    }
}

// Lets any number of readers through at once, without a lock, and shuts them out for a writer's short
// change. Writers must be serialised by the caller.
class CReadGate {
public:
    CReadGate() = default;
    CReadGate(const CReadGate&) = delete;
    CReadGate& operator=(const CReadGate&) = delete;

    int EnterRead()
    {
        int nSlot = ThreadSlot();
        m_slots[nSlot].m_nReaders.fetch_add(1, std::memory_order_seq_cst);
        if (m_bChanging.load(std::memory_order_seq_cst))
            WaitForChange(nSlot);
        return nSlot;
    }
    void LeaveRead(int nSlot) { m_slots[nSlot].m_nReaders.fetch_sub(1, std::memory_order_release); }
    // Closes the gate and waits until the readers inside have left.
    void BeginChange();
    void EndChange() { m_bChanging.store(false, std::memory_order_release); }

private:
    static constexpr int kSlots = 32;
    static int ThreadSlot();
    void WaitForChange(int nSlot);

    struct alignas(64) CSlot {
        std::atomic<int> m_nReaders{0};
    };
    CSlot m_slots[kSlots];
    alignas(64) std::atomic<bool> m_bChanging{false};
};

class CReadSection {
public:
    explicit CReadSection(CReadGate& gate) : m_gate(gate), m_nSlot(gate.EnterRead()) {}
    ~CReadSection() { m_gate.LeaveRead(m_nSlot); }
    CReadSection(const CReadSection&) = delete;
    CReadSection& operator=(const CReadSection&) = delete;

private:
    CReadGate& m_gate;
    int m_nSlot;
};

class CChangeSection {
public:
    explicit CChangeSection(CReadGate& gate) : m_gate(gate) { m_gate.BeginChange(); }
    ~CChangeSection() { m_gate.EndChange(); }
    CChangeSection(const CChangeSection&) = delete;
    CChangeSection& operator=(const CChangeSection&) = delete;

private:
    CReadGate& m_gate;
};

// One stored version: the registry's reference to it, and its address for borrowed reads.
class CVersionBase {
public:
    virtual ~CVersionBase() = default;
    CVersionBase(const CVersionBase&) = delete;
    CVersionBase& operator=(const CVersionBase&) = delete;
    const void* GetObject() const { return m_pObject; }

protected:
    explicit CVersionBase(const void* pObject) : m_pObject(pObject) {}

private:
    const void* m_pObject;
};

template <class T>
class CVersion final : public CVersionBase {
public:
    explicit CVersion(std::shared_ptr<const T> pObject) : CVersionBase(pObject.get()), m_pObject(std::move(pObject)) {}
    const std::shared_ptr<const T>& GetShared() const { return m_pObject; }

private:
    std::shared_ptr<const T> m_pObject;
};

// The entry of one Id. Its version pointer is swapped atomically; an entry may hold no version (left by
// a Replace of an Id that was not stored). The entry owns its current version, and keeps the version's
// object address beside it, so that a borrowed read takes one step less.
class CEntry {
public:
    explicit CEntry(LONG nKey) : m_nKey(nKey) {}
    ~CEntry() { delete m_pVersion.load(std::memory_order_relaxed); }
    CEntry(const CEntry&) = delete;
    CEntry& operator=(const CEntry&) = delete;

    LONG GetKey() const { return m_nKey; }
    // Sequentially consistent, as readguard.h requires of reads of published pointers. The two may
    // briefly belong to different versions, each of them whole.
    const CVersionBase* Load() const { return m_pVersion.load(std::memory_order_seq_cst); }
    const void* LoadObject() const { return m_pObject.load(std::memory_order_seq_cst); }

private:
    friend class CStore;
    const LONG m_nKey;
    std::atomic<CVersionBase*> m_pVersion{nullptr};
    std::atomic<const void*> m_pObject{nullptr};
};

// What the writers index of each stored version, so that Add and Replace need no walk. The values are
// hashes or addresses: a search answers candidates, which the caller tests with the real comparison.
enum class EKey : uint8_t {
    Name,      // NoCaseHash of the name
    ClashKey,  // NoCaseHash of a NameOrKey kind's non-empty clash key
    Address,   // the version's address
    Token,     // the lock token's address
    State,     // the run-time state's address, for a version that uses a shared state
    OwnId,     // the version's own Id, when it differs from the key of its entry
};
struct CKeys {
    static constexpr int kMax = 6;
    std::pair<EKey, uint64_t> m_arr[kMax];
    int m_nCount = 0;
    void Add(EKey nKey, uint64_t nValue) { m_arr[m_nCount++] = {nKey, nValue}; }
};

// The entries in ascending key order, an Id index for readers, the writers' indexes and the walk gate:
// the part of a registry that does not depend on the kind.
class CStore {
public:
    CStore();
    // Frees everything at once: nobody reads a registry that is being destroyed.
    ~CStore();
    CStore(const CStore&) = delete;
    CStore& operator=(const CStore&) = delete;

    // Inside a read guard, or by a writer.
    const CEntry* Find(LONG nKey) const;
    INT_PTR GetCount() const { return m_nCount.load(std::memory_order_acquire); }

    // Inside a walk section, or by a writer.
    CReadGate& GetWalkGate() { return m_walkGate; }
    const std::map<LONG, CEntry*>& GetEntries() const { return m_mapEntries; }
    // Appends the entry keys indexed under the value, ascending.
    void FindKey(EKey nKey, uint64_t nValue, std::vector<LONG>& vecEntryKeys) const;

    // Writers, one at a time (the registry's writer lock). Each closes the walk gate for its change and
    // retires what it unlinks.
    void Insert(LONG nKey, std::unique_ptr<CVersionBase> pVersion, const CKeys& keys);
    // Puts pVersion (may be empty) in place of the entry's version, and newKeys in place of oldKeys.
    void Swap(LONG nKey, std::unique_ptr<CVersionBase> pVersion, const CKeys& oldKeys, const CKeys& newKeys);
    bool Remove(LONG nKey, const CKeys& keys);
    void RemoveAll();

private:
    class CIdIndex;

    void AddKeys(LONG nEntryKey, const CKeys& keys);
    void RemoveKeys(LONG nEntryKey, const CKeys& keys);
    void RetireReplacedArrays();

    std::unique_ptr<CIdIndex> m_pIds;
    // What writers change stays off the line that every reader reads.
    alignas(64) std::map<LONG, CEntry*> m_mapEntries;
    std::set<std::pair<uint64_t, LONG>> m_setKeys;
    std::atomic<INT_PTR> m_nCount{0};
    CReadGate m_walkGate;
};
}  // namespace lfobjectmap

template <class T>
class CLFObjectLoop;

// The registry interface, owner of the registry's lock. Destroyed only as its concrete class.
template <class T>
class CLFObjectMapBase {
public:
    CLFObjectMapBase() = default;
    CLFObjectMapBase(const CLFObjectMapBase&) = delete;
    CLFObjectMapBase& operator=(const CLFObjectMapBase&) = delete;

    virtual INT_PTR GetCount() = 0;
    virtual bool IsEmpty() = 0;
    virtual std::shared_ptr<const T> Lookup(LONG nId) = 0;
    virtual std::shared_ptr<const T> LookupByName(const CString& strName) = 0;
    virtual bool Contains(LONG nId) = 0;
    virtual bool ContainsActive(LONG nId) = 0;
    virtual bool IsIdFree(LONG nId) = 0;
    virtual CString GetNameOf(LONG nId, bool bExcludeDeleted) = 0;
    virtual bool ValidateObject(const T& candidate, int& nError) = 0;
    virtual bool IsNameUsedByOther(const CString& strName, LONG nId) = 0;
    virtual bool IsNameUsed(const CString& strName) = 0;
    virtual CString MakeUniqueName(const CString& strName) = 0;
    virtual bool Add(std::shared_ptr<T> pObject, bool bCreateState) = 0;
    virtual bool Replace(std::shared_ptr<const T> pCurrent, std::shared_ptr<T> pNewVersion) = 0;
    virtual void GetIds(CList<LONG, LONG>& listIds, bool bIncludeDeleted) = 0;
    virtual void GetObjects(CList<std::shared_ptr<const T>>& listObjects, bool bIncludeDeleted) = 0;
    // The current version without a reference: valid while the calling thread holds a
    // lfobjectmap::CReadGuard, which it must hold already.
    virtual const T* Borrow(LONG nId) = 0;

protected:
    ~CLFObjectMapBase() = default;

    // Off the line of the virtual-table pointer, which every read through this interface loads: each
    // change takes the lock.
    alignas(64) CReaderWriterLock m_lock;
};

// Snapshot iterator: copies the source's versions once, under its reader lock, and is then walked
// without any lock; the versions it lists stay alive and unchanged until it is destroyed.
template <class T>
class CLFObjectLoop {
public:
    CLFObjectLoop(CLFObjectMapBase<T>& source, bool bIncludeDeleted) : m_list(10)
    {
        source.GetObjects(m_list, bIncludeDeleted);
        Reset();
    }
    CLFObjectLoop(const CLFObjectLoop&) = delete;
    CLFObjectLoop& operator=(const CLFObjectLoop&) = delete;
    virtual ~CLFObjectLoop();

    void Reset() { m_pos = m_list.GetHeadPosition(); }
    bool HasNext() const { return m_pos != nullptr; }
    std::shared_ptr<const T> GetNext() { return m_list.GetNext(m_pos); }
    LONG GetNextId()
    {
        const std::shared_ptr<const T>& pObject = m_list.GetNext(m_pos);
        return pObject ? lfobjectmap::IdOf(*pObject) : -1;
    }
    INT_PTR GetCount() const { return m_list.GetCount(); }

    // Reorders the snapshot with the kind's comparison, keeping equal objects in their order, and rewinds.
    template <class Less>
    void Sort(Less less);
    // The snapshot by ascending id, rewound.
    void SortById()
    {
        Sort([](const std::shared_ptr<const T>& pA, const std::shared_ptr<const T>& pB) {
            return lfobjectmap::IdOf(*pA) < lfobjectmap::IdOf(*pB);
        });
    }

protected:
    CList<std::shared_ptr<const T>> m_list;
    POSITION m_pos = nullptr;
};

template <class T>
class CLFObjectMap : public CLFObjectMapBase<T> {
public:
    using CObject = T;

    // Out of line, so that a kind's explicit instantiation keeps them out of every other unit.
    CLFObjectMap();
    virtual ~CLFObjectMap();

    INT_PTR GetCount() override { return m_store.GetCount(); }
    bool IsEmpty() override { return m_store.GetCount() == 0; }
    std::shared_ptr<const T> Lookup(LONG nId) override;
    std::shared_ptr<const T> LookupByName(const CString& strName) override;
    bool Contains(LONG nId) override;
    bool ContainsActive(LONG nId) override;
    bool IsIdFree(LONG nId) override;
    CString GetNameOf(LONG nId, bool bExcludeDeleted) override;
    bool ValidateObject(const T& candidate, int& nError) override;
    bool IsNameUsedByOther(const CString& strName, LONG nId) override;
    bool IsNameUsed(const CString& strName) override;
    CString MakeUniqueName(const CString& strName) override;
    bool Add(std::shared_ptr<T> pObject, bool bCreateState) override;
    bool Replace(std::shared_ptr<const T> pCurrent, std::shared_ptr<T> pNewVersion) override;
    void GetIds(CList<LONG, LONG>& listIds, bool bIncludeDeleted) override;
    void GetObjects(CList<std::shared_ptr<const T>>& listObjects, bool bIncludeDeleted) override;
    const T* Borrow(LONG nId) override;

    virtual BOOL Remove(LONG nId);
    virtual void RemoveAll();
    virtual bool Erase(LONG nId);
    virtual void EraseAll();

private:
    static const T* ObjectOf(const lfobjectmap::CEntry* pEntry);
    static const std::shared_ptr<const T>* SharedOf(const lfobjectmap::CEntry* pEntry);
    static lfobjectmap::CKeys KeysOf(const T* pObject, LONG nEntryKey);
    // Writers only: whether a stored, not deleted object rejects the candidate.
    bool IsRejected(const T& candidate);
    // Runs with the writer side held; reports only.
    void CheckNewObject(const T& object, bool bCreateState);
    // Entry keys (ascending) of the stored objects whose names equal strName ignoring case.
    void FindByName(const CString& strName, std::vector<LONG>& vecKeys) const;

    lfobjectmap::CStore m_store;
};

// ---- Class bindings -------------------------------------------------------------------------------------

// Class-level access to one global registry of stored class U. Tag tells registries of one stored class
// apart (the base kinds of views name their registry by a tag class).
template <class U, class Tag = U>
class CLFObjectMapAccess {
public:
    static CLFObjectMap<U>& GetRegistry()
    {
        static CLFObjectMap<U> s_registry;
        return s_registry;
    }

    // With bCreate an absent object is made (default constructor, the Id set) and added with state
    // creation; the answer is whatever the registry then holds.
    static std::shared_ptr<const U> GetObject(LONG nId, bool bCreate = false)
    {
        std::shared_ptr<const U> pObject = GetRegistry().Lookup(nId);
        if (pObject || !bCreate)
            return pObject;
        std::shared_ptr<U> pNew = std::make_shared<U>();
        lfobjectmap::SetIdOf(*pNew, nId);
        GetRegistry().Add(pNew, true);
        return GetRegistry().Lookup(nId);
    }
    // The current version, borrowed: only inside a lfobjectmap::CReadGuard of the calling thread.
    static const U* Borrow(LONG nId) { return GetRegistry().Borrow(nId); }
    static bool Exists(LONG nId) { return GetRegistry().Contains(nId); }
    static bool ExistsNotDeleted(LONG nId) { return GetRegistry().ContainsActive(nId); }
    static bool IsIdFree(LONG nId) { return GetRegistry().IsIdFree(nId); }
    static CString GetName(LONG nId, bool bExcludeDeleted = true) { return GetRegistry().GetNameOf(nId, bExcludeDeleted); }
    static void GetIds(CList<LONG, LONG>& listIds, bool bIncludeDeleted) { GetRegistry().GetIds(listIds, bIncludeDeleted); }
    static void GetObjects(CList<std::shared_ptr<const U>>& listObjects, bool bIncludeDeleted)
    {
        GetRegistry().GetObjects(listObjects, bIncludeDeleted);
    }
    static std::shared_ptr<const U> GetObjectByName(const CString& strName)
    {
        return GetRegistry().LookupByName(strName);
    }
    static bool ValidateObject(const U& candidate, int& nError) { return GetRegistry().ValidateObject(candidate, nError); }
    static bool IsNameUsedByOther(const CString& strName, LONG nId)
    {
        return GetRegistry().IsNameUsedByOther(strName, nId);
    }
    static bool IsNameUsed(const CString& strName) { return GetRegistry().IsNameUsed(strName); }
    static CString GetUniqueName(const CString& strName) { return GetRegistry().MakeUniqueName(strName); }
    static bool Add(std::shared_ptr<U> pObject, bool bCreateState)
    {
        return GetRegistry().Add(std::move(pObject), bCreateState);
    }
    static bool Replace(std::shared_ptr<const U> pCurrent, std::shared_ptr<U> pNewVersion)
    {
        return GetRegistry().Replace(std::move(pCurrent), std::move(pNewVersion));
    }
    static BOOL Remove(LONG nId) { return GetRegistry().Remove(nId); }
    static bool Erase(LONG nId) { return GetRegistry().Erase(nId); }
    static void EraseAll() { GetRegistry().EraseAll(); }

    // A snapshot loop over the whole registry.
    class Loop : public CLFObjectLoop<U> {
    public:
        explicit Loop(bool bIncludeDeleted) : CLFObjectLoop<U>(GetRegistry(), bIncludeDeleted) {}
        // The snapshot in natural order of the objects' names, ignoring case; rewound.
        void SortByName()
        {
            this->Sort([](const std::shared_ptr<const U>& pA, const std::shared_ptr<const U>& pB) {
                return CompareObjectNames(pA, pB) < 0;
            });
        }
    };

    // The kind's default object: the starting values of new objects (the kind's stored Id-0 row), kept
    // outside the registry; empty until set. The setter takes an object that already holds a fresh
    // edit-lock token.
    static std::shared_ptr<const U> GetDefaultObject()
    {
        lfobjectmap::CDefaultObjectGuard guard;
        return DefaultObjectSlot();
    }
    static void SetDefaultObject(std::shared_ptr<const U> pObject)
    {
        {
            lfobjectmap::CDefaultObjectGuard guard;
            DefaultObjectSlot().swap(pObject);
        }
        // The previous default object is released outside the mutex.
    }

private:
    static std::shared_ptr<const U>& DefaultObjectSlot()
    {
        static std::shared_ptr<const U> s_pDefault;
        return s_pDefault;
    }
};

// Empty second base of every registry-kept class: one virtual-table pointer, nothing copied.
template <class T, class U>
class CLFObjectMapClassBase {
public:
    CLFObjectMapClassBase() = default;
    CLFObjectMapClassBase(const CLFObjectMapClassBase&) {}
    CLFObjectMapClassBase& operator=(const CLFObjectMapClassBase&) { return *this; }
    virtual ~CLFObjectMapClassBase();
};

// Binding of a kind with a registry of its own.
template <class T, class U>
class CLFObjectMapClass : public CLFObjectMapClassBase<T, U>, public CLFObjectMapAccess<U> {
public:
    CLFObjectMapClass() = default;
    CLFObjectMapClass(const CLFObjectMapClass&) : CLFObjectMapClassBase<T, U>() {}
    CLFObjectMapClass& operator=(const CLFObjectMapClass&) { return *this; }
    ~CLFObjectMapClass() override;
};

// Class-level access of a base kind whose registry also holds the objects of filtered views (tasks,
// jobs, job links): a separate class, not a base of the kind.
template <class T, class Registry>
class CLFFilterBaseObjectMapClass : public CLFObjectMapAccess<T, Registry> {};

// ---- Out-of-line members --------------------------------------------------------------------------------

template <class T, class U>
CLFObjectMapClassBase<T, U>::~CLFObjectMapClassBase() = default;

template <class T, class U>
CLFObjectMapClass<T, U>::~CLFObjectMapClass() = default;

template <class T>
CLFObjectLoop<T>::~CLFObjectLoop() = default;

template <class T>
CLFObjectMap<T>::CLFObjectMap() = default;

template <class T>
CLFObjectMap<T>::~CLFObjectMap() = default;

template <class T>
template <class Less>
void CLFObjectLoop<T>::Sort(Less less)
{
    if (m_list.IsEmpty())
        return;
    std::vector<std::shared_ptr<const T>> vecSorted;
    vecSorted.reserve(static_cast<size_t>(m_list.GetCount()));
    for (POSITION pos = m_list.GetHeadPosition(); pos != nullptr;)
        vecSorted.push_back(m_list.GetNext(pos));
    // Stable merge sort: it stays within the list also when a comparison is not a strict weak order.
    std::stable_sort(vecSorted.begin(), vecSorted.end(), less);
    m_list.RemoveAll();
    for (const auto& pObject : vecSorted)
        m_list.AddTail(pObject);
    Reset();
}

template <class T>
const T* CLFObjectMap<T>::ObjectOf(const lfobjectmap::CEntry* pEntry)
{
    return pEntry != nullptr ? static_cast<const T*>(pEntry->LoadObject()) : nullptr;
}

template <class T>
const std::shared_ptr<const T>* CLFObjectMap<T>::SharedOf(const lfobjectmap::CEntry* pEntry)
{
    const lfobjectmap::CVersionBase* pVersion = pEntry != nullptr ? pEntry->Load() : nullptr;
    return pVersion != nullptr ? &static_cast<const lfobjectmap::CVersion<T>*>(pVersion)->GetShared() : nullptr;
}

template <class T>
lfobjectmap::CKeys CLFObjectMap<T>::KeysOf(const T* pObject, LONG nEntryKey)
{
    using namespace lfobjectmap;
    CKeys keys;
    if (pObject == nullptr)
        return keys;
    keys.Add(EKey::Name, NoCaseHash(pObject->GetName()));
    if constexpr (ClashRuleOf<T>() == EClash::NameOrKey) {
        const CString strKey = pObject->GetClashKey();
        if (!strKey.IsEmpty())
            keys.Add(EKey::ClashKey, NoCaseHash(strKey));
    }
    // One instance has one token: the address is needed only where tokens are not compared.
    if constexpr (ShareRuleOf<T>() != EShare::TokenAndState)
        keys.Add(EKey::Address, reinterpret_cast<uintptr_t>(pObject));
    if constexpr (ShareRuleOf<T>() == EShare::TokenAndState) {
        keys.Add(EKey::Token, reinterpret_cast<uintptr_t>(pObject->GetToken()));
        if (pObject->UsesSharedState())
            keys.Add(EKey::State, reinterpret_cast<uintptr_t>(pObject->GetState().get()));
    }
    if (IdOf(*pObject) != nEntryKey)
        keys.Add(EKey::OwnId, static_cast<uint32_t>(IdOf(*pObject)));
    return keys;
}

template <class T>
void CLFObjectMap<T>::FindByName(const CString& strName, std::vector<LONG>& vecKeys) const
{
    m_store.FindKey(lfobjectmap::EKey::Name, lfobjectmap::NoCaseHash(strName), vecKeys);
}

template <class T>
const T* CLFObjectMap<T>::Borrow(LONG nId)
{
    ASSERT(lfobjectmap::CReadGuard::IsHeld());
    return ObjectOf(m_store.Find(nId));
}

template <class T>
std::shared_ptr<const T> CLFObjectMap<T>::Lookup(LONG nId)
{
    lfobjectmap::CReadGuard guard;
    const std::shared_ptr<const T>* pShared = SharedOf(m_store.Find(nId));
    return pShared != nullptr ? *pShared : nullptr;
}

template <class T>
bool CLFObjectMap<T>::Contains(LONG nId)
{
    lfobjectmap::CReadGuard guard;
    return ObjectOf(m_store.Find(nId)) != nullptr;
}

template <class T>
bool CLFObjectMap<T>::ContainsActive(LONG nId)
{
    lfobjectmap::CReadGuard guard;
    const T* pObject = ObjectOf(m_store.Find(nId));
    return pObject != nullptr && !pObject->IsDeleted();
}

template <class T>
bool CLFObjectMap<T>::IsIdFree(LONG nId)
{
    lfobjectmap::CReadGuard guard;
    return m_store.Find(nId) == nullptr;
}

template <class T>
CString CLFObjectMap<T>::GetNameOf(LONG nId, bool bExcludeDeleted)
{
    lfobjectmap::CReadGuard guard;
    const T* pObject = ObjectOf(m_store.Find(nId));
    if (pObject == nullptr || (bExcludeDeleted && pObject->IsDeleted()))
        return CString();
    return pObject->GetName();
}

template <class T>
bool CLFObjectMap<T>::ValidateObject(const T& candidate, int& nError)
{
    CLFObjectLoop<T> loop(*this, false);
    while (loop.HasNext()) {
        if (loop.GetNext()->ValidateAgainst(candidate, nError))
            return true;
    }
    return false;
}

template <class T>
bool CLFObjectMap<T>::IsNameUsedByOther(const CString& strName, LONG nId)
{
    lfobjectmap::CReadSection section(m_store.GetWalkGate());
    std::vector<LONG> vecKeys;
    FindByName(strName, vecKeys);
    for (LONG nKey : vecKeys) {
        const T* pObject = ObjectOf(m_store.Find(nKey));
        if (pObject != nullptr && !pObject->IsDeleted() && lfobjectmap::IsSameName(pObject->GetName(), strName) &&
            lfobjectmap::IdOf(*pObject) != nId)
            return true;
    }
    return false;
}

template <class T>
bool CLFObjectMap<T>::IsNameUsed(const CString& strName)
{
    lfobjectmap::CReadSection section(m_store.GetWalkGate());
    std::vector<LONG> vecKeys;
    FindByName(strName, vecKeys);
    for (LONG nKey : vecKeys) {
        const T* pObject = ObjectOf(m_store.Find(nKey));
        if (pObject != nullptr && lfobjectmap::IsSameName(pObject->GetName(), strName))
            return true;
    }
    return false;
}

template <class T>
CString CLFObjectMap<T>::MakeUniqueName(const CString& strName)
{
    CString strCandidate = strName;
    for (LONG nCounter = 2; IsNameUsed(strCandidate); ++nCounter)
        strCandidate = lfobjectmap::NumberedName(strName, nCounter);
    return strCandidate;
}

template <class T>
std::shared_ptr<const T> CLFObjectMap<T>::LookupByName(const CString& strName)
{
    if (strName.IsEmpty())
        return nullptr;
    lfobjectmap::CReadSection section(m_store.GetWalkGate());
    std::vector<LONG> vecKeys;
    FindByName(strName, vecKeys);
    // The first match not deleted wins (lowest Id); failing that the last deleted one.
    const lfobjectmap::CEntry* pResult = nullptr;
    for (LONG nKey : vecKeys) {
        const lfobjectmap::CEntry* pEntry = m_store.Find(nKey);
        const T* pObject = ObjectOf(pEntry);
        if (pObject == nullptr || !lfobjectmap::IsSameNameNoCase(pObject->GetName(), strName))
            continue;
        pResult = pEntry;
        if (!pObject->IsDeleted())
            break;
    }
    return pResult != nullptr ? *SharedOf(pResult) : nullptr;
}

template <class T>
bool CLFObjectMap<T>::IsRejected(const T& candidate)
{
    using namespace lfobjectmap;
    constexpr EClash nRule = ClashRuleOf<T>();
    if constexpr (nRule == EClash::Unknown) {
        int nError = 0;
        return ValidateObject(candidate, nError);
    } else if constexpr (nRule == EClash::Never) {
        return false;
    } else {
        std::vector<LONG> vecKeys;
        FindByName(candidate.GetName(), vecKeys);
        if constexpr (nRule == EClash::NameOrKey) {
            const CString strKey = candidate.GetClashKey();
            if (!strKey.IsEmpty())
                m_store.FindKey(EKey::ClashKey, NoCaseHash(strKey), vecKeys);
        }
        for (LONG nKey : vecKeys) {
            const T* pStored = ObjectOf(m_store.Find(nKey));
            int nError = 0;
            if (pStored != nullptr && !pStored->IsDeleted() && pStored->ValidateAgainst(candidate, nError))
                return true;
        }
        return false;
    }
}

template <class T>
void CLFObjectMap<T>::CheckNewObject(const T& object, bool bCreateState)
{
    using namespace lfobjectmap;
    const LONG nId = IdOf(object);
    if (bCreateState && object.IsLocked() && object.OwnsState()) {
        Report(EFinding::StateCreationExisting, typeid(T), nId);
        ASSERT(!"Add: state creation requested while a state exists");
    } else if (!bCreateState && !object.IsLocked()) {
        Report(EFinding::NoStateCreationMissing, typeid(T), nId);
        ASSERT(!"Add: no state creation requested while no state exists");
    }
    // The stored objects that can be equal to the object (itself, or another of its Id: equality
    // includes the Id) or share its token or state, in ascending key order as a walk meets them.
    std::vector<LONG> vecKeys;
    if constexpr (ShareRuleOf<T>() == EShare::Unknown) {
        for (const auto& [nKey, pEntry] : m_store.GetEntries())
            vecKeys.push_back(nKey);
    } else {
        m_store.FindKey(EKey::OwnId, static_cast<uint32_t>(nId), vecKeys);
        if constexpr (ShareRuleOf<T>() != EShare::TokenAndState)
            m_store.FindKey(EKey::Address, reinterpret_cast<uintptr_t>(&object), vecKeys);
        if constexpr (ShareRuleOf<T>() == EShare::TokenAndState) {
            m_store.FindKey(EKey::Token, reinterpret_cast<uintptr_t>(object.GetToken()), vecKeys);
            m_store.FindKey(EKey::State, reinterpret_cast<uintptr_t>(object.GetState().get()), vecKeys);
        }
        std::sort(vecKeys.begin(), vecKeys.end());
        vecKeys.erase(std::unique(vecKeys.begin(), vecKeys.end()), vecKeys.end());
    }
    for (LONG nKey : vecKeys) {
        const T* pStored = ObjectOf(m_store.Find(nKey));
        if (pStored == nullptr)
            continue;
        if (IsEqual(*pStored, object)) {
            Report(EFinding::EqualWithDifferentId, typeid(T), nId);
            ASSERT(!"Add: an equal object is stored");
        } else if (!pStored->SharesNothingWith(object)) {
            Report(EFinding::SharesState, typeid(T), nId, IdOf(*pStored));
            ASSERT(!"Add: a stored object shares token or state");
        }
    }
}

template <class T>
bool CLFObjectMap<T>::Add(std::shared_ptr<T> pObject, bool bCreateState)
{
    if (!pObject)
        return false;
    CWriteLockGuard guard(this->m_lock);
    const LONG nId = lfobjectmap::IdOf(*pObject);
    const lfobjectmap::CEntry* pPresent = m_store.Find(nId);
    if (lfobjectmap::IsCheckBuild()) {
        if (pPresent != nullptr) {
            lfobjectmap::Report(lfobjectmap::EFinding::AlreadyInMap, typeid(T), nId);
            ASSERT(!"Add: Id already in map");
            return false;
        }
        CheckNewObject(*pObject, bCreateState);
    }
    if (bCreateState)
        pObject->Lock();
    if (IsRejected(*pObject))
        return false;
    const lfobjectmap::CKeys keys = KeysOf(pObject.get(), nId);
    auto pVersion = std::make_unique<lfobjectmap::CVersion<T>>(std::move(pObject));
    if (pPresent == nullptr)
        m_store.Insert(nId, std::move(pVersion), keys);
    else  // unchecked builds overwrite a stored Id
        m_store.Swap(nId, std::move(pVersion), KeysOf(ObjectOf(pPresent), nId), keys);
    return true;
}

template <class T>
bool CLFObjectMap<T>::Replace(std::shared_ptr<const T> pCurrent, std::shared_ptr<T> pNewVersion)
{
    if (!pNewVersion) {
        ASSERT(!"Replace: no new version");
        return false;
    }
    if (!pCurrent)
        return false;
    // Validation and swap are one step under the writer side: two renames to one name cannot both pass.
    CWriteLockGuard guard(this->m_lock);
    if (!pNewVersion->GetName().IsEmpty() && !lfobjectmap::IsSameName(pNewVersion->GetName(), pCurrent->GetName()) &&
        IsRejected(*pNewVersion))
        return false;
    if (lfobjectmap::IsCheckBuild() && !pCurrent->IsVersionOf(*pNewVersion))
        lfobjectmap::Report(lfobjectmap::EFinding::ReplaceStateChange, typeid(T), lfobjectmap::IdOf(*pCurrent));
    const LONG nId = lfobjectmap::IdOf(*pCurrent);
    const lfobjectmap::CEntry* pPresent = m_store.Find(nId);
    if (pPresent == nullptr) {
        // Leaves an entry without object: the expected version cannot be in it.
        m_store.Insert(nId, nullptr, lfobjectmap::CKeys());
        return false;
    }
    const T* pStored = ObjectOf(pPresent);
    if (pStored != pCurrent.get())
        return false;
    const lfobjectmap::CKeys keys = KeysOf(pNewVersion.get(), nId);
    m_store.Swap(nId, std::make_unique<lfobjectmap::CVersion<T>>(std::move(pNewVersion)), KeysOf(pStored, nId), keys);
    return true;
}

template <class T>
BOOL CLFObjectMap<T>::Remove(LONG nId)
{
    CWriteLockGuard guard(this->m_lock);
    const lfobjectmap::CEntry* pPresent = m_store.Find(nId);
    if (pPresent == nullptr)
        return FALSE;
    return m_store.Remove(nId, KeysOf(ObjectOf(pPresent), nId)) ? TRUE : FALSE;
}

template <class T>
void CLFObjectMap<T>::RemoveAll()
{
    CWriteLockGuard guard(this->m_lock);
    m_store.RemoveAll();
}

template <class T>
bool CLFObjectMap<T>::Erase(LONG nId)
{
    Remove(nId);
    return true;
}

template <class T>
void CLFObjectMap<T>::EraseAll()
{
    RemoveAll();
}

template <class T>
void CLFObjectMap<T>::GetIds(CList<LONG, LONG>& listIds, bool bIncludeDeleted)
{
    listIds.RemoveAll();
    lfobjectmap::CReadSection section(m_store.GetWalkGate());
    for (const auto& [nKey, pEntry] : m_store.GetEntries()) {
        if (!bIncludeDeleted) {
            const T* pObject = ObjectOf(pEntry);
            if (pObject == nullptr || pObject->IsDeleted())
                continue;
        }
        listIds.AddTail(nKey);
    }
}

template <class T>
void CLFObjectMap<T>::GetObjects(CList<std::shared_ptr<const T>>& listObjects, bool bIncludeDeleted)
{
    // Emptied outside the section: releasing versions runs their destructors.
    listObjects.RemoveAll();
    lfobjectmap::CReadSection section(m_store.GetWalkGate());
    for (const auto& [nKey, pEntry] : m_store.GetEntries()) {
        const std::shared_ptr<const T>* pShared = SharedOf(pEntry);
        if (pShared != nullptr && (bIncludeDeleted || !(*pShared)->IsDeleted()))
            listObjects.AddTail(*pShared);
    }
}
