// Intrusive reference counting: a CSmartObject carries its own count and the last CSmartPtr to let go
// deletes it. Counts change atomically, so pointers to one object may live on several threads; one
// pointer variable must not be assigned on one thread while another reads it.
#pragma once

#include <atomic>
#include <type_traits>

#include "platform/debug.h"

class CSmartObject {
public:
    CSmartObject() = default;
    // A copy starts without references of its own.
    CSmartObject(const CSmartObject&) {}
    CSmartObject& operator=(const CSmartObject&) { return *this; }
    virtual ~CSmartObject() { ASSERT(m_nRefCount.load() == 0); }

    void AddRef() const { m_nRefCount.fetch_add(1); }
    // True when this released the last reference.
    bool ReleaseRef() const { return m_nRefCount.fetch_sub(1) == 1; }
    int32_t GetRefCount() const { return m_nRefCount.load(); }

private:
    mutable std::atomic<int32_t> m_nRefCount{0};
};

template <class T>
class CSmartPtr {
public:
    CSmartPtr(T* pObject = nullptr) : m_pObject(ToBase(pObject)) { AddRef(); }
    CSmartPtr(const CSmartPtr& other) : m_pObject(other.m_pObject) { AddRef(); }
    ~CSmartPtr() { Release(); }

    // The new reference is taken before the old one goes, so assigning the same object is harmless.
    CSmartPtr& operator=(const CSmartPtr& other) { return Assign(other.m_pObject); }
    CSmartPtr& operator=(T* pObject) { return Assign(ToBase(pObject)); }

    void Release()
    {
        CSmartObject* pObject = m_pObject;
        m_pObject = nullptr;
        if (pObject && pObject->ReleaseRef()) delete pObject;
    }

    // Every access asserts on an empty pointer; Get and IsEmpty are the ways to test for one.
    T* operator->() const { return Checked(); }
    operator T*() const { return Checked(); }
    T& operator*() const { return *Checked(); }
    operator T&() const { return *Checked(); }
    T* Get() const { return ToDerived(m_pObject); }
    bool IsEmpty() const { return m_pObject == nullptr; }

private:
    static CSmartObject* ToBase(T* p) { return p ? static_cast<CSmartObject*>(p) : nullptr; }
    static T* ToDerived(CSmartObject* p) { return p ? static_cast<T*>(p) : nullptr; }
    T* Checked() const
    {
        ASSERT(m_pObject);
        return ToDerived(m_pObject);
    }
    void AddRef()
    {
        if (m_pObject) m_pObject->AddRef();
    }
    CSmartPtr& Assign(CSmartObject* pNew)
    {
        if (pNew) pNew->AddRef();
        Release();
        m_pObject = pNew;
        return *this;
    }

    CSmartObject* m_pObject;  // the object's CSmartObject part, which need not be at its start
};
