// Plain object maps: an index from an id to a mutable heap object, for data changed in place (the live
// call records). Unlike the registries there are no versions: the map lock guards only the index, and a
// caller that uses a record takes the record's own lock (its CLockObject part) after the lookup. Where
// both are held, the map lock comes first. The map owns nothing: its destructor deletes no record,
// DeleteAll deletes them explicitly, and a record taken out with Remove belongs to the remover.
#pragma once

#include <atomic>
#include <typeinfo>

#include "infra/threads/readerwriterlock.h"
#include "platform/clist.h"
#include "platform/cmap.h"
#include "platform/cstring.h"
#include "platform/debug.h"
#include "platform/types.h"

// The record's own reader/writer lock and whether the record is in a plain object map. Copies get a
// lock of their own and are in no map.
class CLockObject {
public:
    CLockObject() = default;
    CLockObject(const CLockObject&) : CLockObject() {}
    CLockObject& operator=(const CLockObject&) { return *this; }
    virtual ~CLockObject() = default;

    virtual CReaderWriterLock& GetLock() const { return m_lock; }
    // Whether the calling thread holds the lock; bIsWriter tells whether as its writer.
    virtual bool IsLockedByCurrentThread(bool& bIsWriter) const;
    virtual bool IsReadLockedByCurrentThread() const;
    // Written by the object map only, under its writer lock.
    virtual void SetInObjectMap(bool bInMap) { m_bInMap.store(bInMap); }
    virtual bool IsInObjectMap() const { return m_bInMap.load(); }

private:
    mutable CReaderWriterLock m_lock;
    std::atomic<bool> m_bInMap{false};
};

namespace objectmap {
// "Trying to get a(n) %s with wrong ID (%ld) in map !!!" with a stack trace, as one error line.
void ReportWrongId(const std::type_info& type, LONG nId);
}  // namespace objectmap

// T offers GetId, IsDeleted, a constructor from an int, and the CLockObject operations.
template <class T, class U>
class CObjectMap {
public:
    CObjectMap() : m_map(10) {}
    CObjectMap(const CObjectMap&) = delete;
    CObjectMap& operator=(const CObjectMap&) = delete;
    virtual ~CObjectMap() = default;

    // Files the record under its id and marks it as in the map. A different record under the same id is
    // a fault: the new one takes the entry, and the earlier one is neither deleted nor unmarked.
    void SetAt(T* pObject)
    {
        CWriteLockGuard guard(m_lock);
        if (pObject == nullptr)
            return;
        T* pPresent = nullptr;
        if (m_map.Lookup(pObject->GetId(), pPresent) && pPresent != nullptr && pPresent != pObject)
            ASSERT(!"CObjectMap::SetAt: another record under this id");
        m_map.SetAt(pObject->GetId(), pObject);
        pObject->SetInObjectMap(true);
    }
    T* Lookup(LONG nId)
    {
        CReadLockGuard guard(m_lock);
        T* pObject = nullptr;
        return m_map.Lookup(nId, pObject) ? pObject : nullptr;
    }
    bool Contains(LONG nId) { return Lookup(nId) != nullptr; }
    // Never null: a wrong id is reported and answered with a new empty record that the caller owns.
    T* Get(LONG nId)
    {
        if (T* pObject = Lookup(nId))
            return pObject;
        ASSERT(!"CObjectMap::Get: wrong id");
        objectmap::ReportWrongId(typeid(T), nId);
        return new T(0);
    }
    // In hash order; without bIncludeDeleted each record is asked under its own reader lock.
    void GetIds(CList<LONG, LONG>& listIds, bool bIncludeDeleted)
    {
        CReadLockGuard guard(m_lock);
        listIds.RemoveAll();
        for (POSITION pos = m_map.GetStartPosition(); pos != nullptr;) {
            LONG nId = 0;
            T* pObject = nullptr;
            m_map.GetNextAssoc(pos, nId, pObject);
            if (pObject == nullptr)
                continue;
            if (!bIncludeDeleted) {
                CReadLockGuard recordGuard(pObject->GetLock());
                if (pObject->IsDeleted())
                    continue;
            }
            listIds.AddTail(nId);
        }
    }
    // Takes the record out without deleting it.
    BOOL Remove(LONG nId)
    {
        CWriteLockGuard guard(m_lock);
        T* pObject = nullptr;
        if (m_map.Lookup(nId, pObject) && pObject != nullptr)
            pObject->SetInObjectMap(false);
        return m_map.RemoveKey(nId);
    }
    void DeleteAll()
    {
        CWriteLockGuard guard(m_lock);
        for (POSITION pos = m_map.GetStartPosition(); pos != nullptr;) {
            LONG nId = 0;
            T* pObject = nullptr;
            m_map.GetNextAssoc(pos, nId, pObject);
            if (pObject == nullptr)
                continue;
            pObject->SetInObjectMap(false);
            delete pObject;
        }
        m_map.RemoveAll();
    }
    INT_PTR GetCount()
    {
        CReadLockGuard guard(m_lock);
        return m_map.GetCount();
    }

private:
    CReaderWriterLock m_lock;
    CMap<LONG, LONG, T*, T*&> m_map;
};

// Binding of a record class to its process-wide map.
template <class T, class U>
class CObjectMapClass {
public:
    CObjectMapClass() = default;
    CObjectMapClass(const CObjectMapClass&) {}
    CObjectMapClass& operator=(const CObjectMapClass&) { return *this; }
    virtual ~CObjectMapClass() = default;

    static CObjectMap<T, U>& GetMap()
    {
        static CObjectMap<T, U> s_map;
        return s_map;
    }
    static void Add(T* pObject) { GetMap().SetAt(pObject); }
    static void GetIds(CList<LONG, LONG>& listIds, bool bIncludeDeleted) { GetMap().GetIds(listIds, bIncludeDeleted); }
    static bool Exists(LONG nId) { return GetMap().Contains(nId); }
    static T* Get(LONG nId) { return GetMap().Get(nId); }
    static BOOL Remove(LONG nId) { return GetMap().Remove(nId); }
    // The record of the id; with bCreate an absent one is made empty, given the id and added.
    static T* GetOrCreate(LONG nId, bool bCreate)
    {
        if (T* pObject = GetMap().Lookup(nId))
            return pObject;
        if (!bCreate)
            return nullptr;
        T* pObject = new T(0);
        pObject->SetId(nId);
        GetMap().SetAt(pObject);
        return pObject;
    }
};
