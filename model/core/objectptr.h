// CObjectPtrBase: a pointer to a lockable record that holds the record's reader/writer lock, as reader
// or as writer, for as long as the pointer lives. A pointer without a record holds one process-wide
// lock instead. The lock records its holders by thread, so a pointer belongs to the thread that made it
// and is destroyed there; copies taken on that thread add reentrant holds of the same lock.
#pragma once

#include <memory>

#include "infra/threads/readerwriterlock.h"
#include "model/registry/objectmap.h"
#include "platform/types.h"

class CObjectPtrBase {
public:
    // pTarget must be set. With bLockNow the lock is taken at once; a lock that cannot be taken within
    // dwTimeout leaves the pointer without it.
    CObjectPtrBase(CLockObject* pTarget, bool bReader, bool bLockNow, DWORD dwTimeout = INFINITE);
    // No record: the pointer guards the shared lock, not yet taken.
    explicit CObjectPtrBase(bool bReader);
    // Same record and mode; when the other holds its lock, the copy takes its own hold, without limit.
    CObjectPtrBase(const CObjectPtrBase& other);
    // Drops this pointer's hold, then takes the other's record and mode, and a hold when the other has
    // one. Assigning a pointer to itself keeps its hold.
    CObjectPtrBase& operator=(const CObjectPtrBase& other);
    virtual ~CObjectPtrBase();

    // Taking the lock while already holding it is a programming error: asserted, answered false, and no
    // second hold is taken (the pointer releases only one).
    virtual bool Lock(bool bReader, DWORD dwTimeout = INFINITE);

    CLockObject* GetTarget() const { return m_pTarget; }
    bool IsLocked() const { return m_pGuard->IsLocked(); }
    bool IsReaderMode() const { return m_pGuard->IsReaderMode(); }

    // The lock of pointers without a record: one per process, with no parent lock.
    static CReaderWriterLock& GetSharedLock();

private:
    static CReaderWriterLock& LockOf(CLockObject* pTarget)
    {
        return pTarget ? pTarget->GetLock() : GetSharedLock();
    }

    std::unique_ptr<CReaderWriterLockGuard> m_pGuard;
    CLockObject* m_pTarget;
};
