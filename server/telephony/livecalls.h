// The process-wide map of live call records and the pointer that holds a record's call lock.
//
// Lock order: the live-call critical section, then the map's own reader/writer lock (inside the map
// operations), then a record's call lock. A thread waits for a call lock while it holds the critical
// section for 100 ms at a time only, so a record cannot be detached or deleted between its look-up and
// its lock, and a lock that stays taken does not block the map.
#pragma once

#include "platform/clist.h"
#include "platform/types.h"

class CCriticalSection;
class CKvCall;

// Holds the call lock of the record it points to from a successful Lock to Unlock or its end; it never
// owns the record. A pointer takes the lock at most once, however often Lock is called.
class CLockedCallPtr {
public:
    CLockedCallPtr() = default;
    CLockedCallPtr(const CLockedCallPtr&) = delete;
    CLockedCallPtr& operator=(const CLockedCallPtr&) = delete;
    virtual ~CLockedCallPtr();

    // Neither releases nor takes a lock: release before pointing a holding pointer elsewhere.
    void Set(CKvCall* pCall) { m_pCall = pCall; }
    CKvCall* Get() const { return m_pCall; }
    CKvCall* GetCall() const { return m_pCall; }
    CKvCall* operator->() const { return m_pCall; }

    // Whether the lock is held afterwards; false for an empty pointer.
    bool Lock(DWORD dwTimeout);
    // Whether the lock is no longer held; a failed release keeps it held.
    bool Unlock();
    bool IsLocked() const { return m_bLocked != 0; }

private:
    CKvCall* m_pCall = nullptr;
    LONG m_bLocked = 0;
};

// Guards sequences of live call map operations; reentrant.
CCriticalSection& GetLiveCallSection();

// The record of the id, or null; with bCreate an absent one is made for an outbound call, given the id
// and added. The caller holds the live-call critical section.
CKvCall* LookupLiveCall(LONG nCallId, bool bCreate);
// Takes the record out of the map without deleting it; true when an entry was removed.
bool RemoveLiveCall(LONG nCallId);
// Finds the record and locks it for the caller, trying for about a minute; false when there is none or
// its lock stayed taken (logged).
bool GetLockedCall(LONG nCallId, CLockedCallPtr& pCall);
// Takes the record out of the map and locks it without limit; afterwards no other thread finds it.
bool DetachAndLockLiveCall(LONG nCallId, CLockedCallPtr& pCall);
bool DeleteLiveCall(LONG nCallId);
// At shut-down.
void DeleteAllLiveCalls();
void GetLiveCallIds(CList<LONG, LONG>& listIds);
