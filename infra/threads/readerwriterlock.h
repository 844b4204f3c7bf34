// Reentrant reader/writer lock with time-outs, writer preference and scoped guards.
//
// CBasicReaderWriterLock counts threads and parks them on events that exist only while somebody waits;
// CReaderWriterLock keeps per thread how often it holds the lock in each mode (low 16 bits reader, high
// 16 bits writer holds) and calls the basic layer only when a thread's first hold begins or its last
// hold ends. A thread holding the lock in either mode re-enters in either mode without waiting.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "platform/coll.h"
#include "platform/cstring.h"
#include "platform/synch.h"
#include "platform/types.h"

// Spin-then-block mutex standing in for a critical section with a spin count.
class CSpinCriticalSection {
public:
    void Lock()
    {
        for (int i = 0; i < kSpinCount; ++i) {
            if (m_mutex.try_lock())
                return;
        }
        m_mutex.lock();
    }
    void Unlock() { m_mutex.unlock(); }

private:
    static constexpr int kSpinCount = 400;
    std::mutex m_mutex;
};

class CBasicReaderWriterLock {
public:
    CBasicReaderWriterLock() = default;
    ~CBasicReaderWriterLock();
    CBasicReaderWriterLock(const CBasicReaderWriterLock&) = delete;
    CBasicReaderWriterLock& operator=(const CBasicReaderWriterLock&) = delete;

    BOOL AcquireReaderLock(DWORD dwTimeout = INFINITE);
    void ReleaseReaderLock();
    BOOL AcquireWriterLock(DWORD dwTimeout = INFINITE);
    void ReleaseWriterLock();
    void DowngradeFromWriterLock();
    BOOL UpgradeToWriterLock(DWORD dwTimeout = INFINITE);

private:
    friend class CReaderWriterLock;

    // Steps, entered with the critical section held.
    bool WaitAsReader(DWORD dwTimeout);      // returns with it held
    bool WaitAsWriter(DWORD dwTimeout);      // left on success, held on failure
    bool UpgradeAndLeave(DWORD dwTimeout);   // always left
    void ReleaseAsReader();
    void ReleaseAsWriter(bool bDowngrade);
    // A writer that took the lock without waiting: readers that wake from an earlier release must not
    // find the reader event still signalled and spin until this writer is done.
    void TakeWriterAtOnce();

    CSpinCriticalSection m_cs;
    CSyncHandle m_hWriterEvent;  // auto-reset; exists while the writer count is above 0 and one had to wait
    CSyncHandle m_hReaderEvent;  // manual-reset; exists while readers wait
    LONG m_nWriterCount = 0;     // the writer plus every thread waiting to become writer
    LONG m_nReaderCount = 0;     // threads holding a reader lock, each counted once
    LONG m_nWaitingReaderCount = 0;
};

class CReaderWriterLock {
public:
    explicit CReaderWriterLock(CReaderWriterLock* pParentLock = nullptr);
    ~CReaderWriterLock() = default;
    CReaderWriterLock(const CReaderWriterLock&) = delete;
    CReaderWriterLock& operator=(const CReaderWriterLock&) = delete;

    BOOL AcquireReaderLock(DWORD dwTimeout = INFINITE);
    void ReleaseReaderLock();
    BOOL AcquireWriterLock(DWORD dwTimeout = INFINITE);
    void ReleaseWriterLock();
    void ReleaseAllLocks();

    BOOL IsHeldByCurrentThread();
    BOOL IsReaderLockHeld();
    BOOL IsWriterLockHeld();
    void GetCurrentThreadStatus(DWORD* pdwReaderCount, DWORD* pdwWriterCount);
    BOOL GetLockOwners(DWORD& dwWriterThreadId, CArray<DWORD, DWORD>& arrReaderThreadIds);

    // The stacks of the current thread, the writer and the readers, for a report on a lock that waited
    // too long; each section begins with pszPrefix.
    CString GetStackTraces(LPCTSTR pszPrefix);
    template <class... Args>
    void LogLockFailure(LPCTSTR pszFormat, const Args&... args)
    {
        LogLockFailureV(pszFormat, MakeFormatArgs(args...));
    }
    void LogLockFailureV(LPCTSTR pszFormat, CFormatArgs args);

private:
    static constexpr DWORD kWriterHold = 0x10000;
    using CHolder = std::pair<DWORD, DWORD>;  // thread id, hold count

    // Holder table, sorted by thread id; the basic lock's critical section guards it.
    DWORD* FindHolder(DWORD dwThreadId);
    void AddHolder(DWORD dwThreadId, DWORD dwCount);
    void EraseHolder(DWORD dwThreadId);
    bool ChildChainHeldByCurrentThread();

    CReaderWriterLock* m_pParentLock;
    CReaderWriterLock* m_pChildLock = nullptr;
    CBasicReaderWriterLock m_lock;
    std::vector<CHolder> m_arrHolders;
};

// Scoped guards: each releases what it took when it goes out of scope. The reader and writer guards
// report a timed-out wait with the stacks of the threads involved to the debug log.
class CReadLockGuard {
public:
    explicit CReadLockGuard(CReaderWriterLock& lock, bool bTakeNow = true, DWORD dwTimeout = INFINITE);
    ~CReadLockGuard() { Unlock(); }
    CReadLockGuard(const CReadLockGuard&) = delete;
    CReadLockGuard& operator=(const CReadLockGuard&) = delete;

    bool Lock(DWORD dwTimeout = INFINITE);
    void Unlock();
    bool IsLocked() const { return m_bLocked; }

private:
    CReaderWriterLock* m_pLock;
    bool m_bLocked = false;
};

class CWriteLockGuard {
public:
    explicit CWriteLockGuard(CReaderWriterLock& lock, bool bTakeNow = true, DWORD dwTimeout = INFINITE);
    ~CWriteLockGuard() { Unlock(); }
    CWriteLockGuard(const CWriteLockGuard&) = delete;
    CWriteLockGuard& operator=(const CWriteLockGuard&) = delete;

    bool Lock(DWORD dwTimeout = INFINITE);
    void Unlock();
    bool IsLocked() const { return m_bLocked; }

private:
    CReaderWriterLock* m_pLock;
    bool m_bLocked = false;
};

class CReaderWriterLockGuard {
public:
    CReaderWriterLockGuard(CReaderWriterLock& lock, bool bReaderMode, bool bTakeNow = true,
                           DWORD dwTimeout = INFINITE);
    ~CReaderWriterLockGuard() { Unlock(); }
    CReaderWriterLockGuard(const CReaderWriterLockGuard&) = delete;
    CReaderWriterLockGuard& operator=(const CReaderWriterLockGuard&) = delete;

    bool Lock(bool bReaderMode, DWORD dwTimeout = INFINITE);
    void Unlock();
    bool IsLocked() const { return m_bLocked; }
    bool IsReaderMode() const { return m_bReaderMode; }
    CReaderWriterLock& GetLock() const { return *m_pLock; }

private:
    CReaderWriterLock* m_pLock;
    bool m_bLocked = false;
    bool m_bReaderMode;
};
