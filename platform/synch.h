// Kernel-object style synchronisation: events, mutexes and thread handles behind shared handles, the
// Wait functions over them, and the MFC lock classes.
//
// A handle is a reference to a shared object: copying it (DuplicateHandle) adds a reference, Close
// (CloseHandle) drops one, and the object lives while any handle refers to it. All waitable state sits
// under one process-wide mutex; each waiting thread has its own condition variable and is woken only by
// the objects it waits on, and a signal hands the object to a waiter directly (an auto-reset event set
// while several threads wait releases exactly one of them).
#pragma once

#include <memory>
#include <mutex>

#include "platform/types.h"

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD STILL_ACTIVE = 259;  // exit code of a thread that still runs
constexpr DWORD ERROR_NOT_OWNER = 288;  // ReleaseMutex by a thread that does not own the mutex
// WAIT_TIMEOUT (258) is in platform/lasterror.h with the error codes.

struct CWaitableObject;

class CSyncHandle {
public:
    CSyncHandle() = default;
    bool IsNull() const { return !m_pObject; }
    explicit operator bool() const { return static_cast<bool>(m_pObject); }
    void Close() { m_pObject.reset(); }
    bool operator==(const CSyncHandle& other) const { return m_pObject == other.m_pObject; }

    // Internal: the shared object behind the handle.
    explicit CSyncHandle(std::shared_ptr<CWaitableObject> pObject) : m_pObject(std::move(pObject)) {}
    CWaitableObject* GetObject() const { return m_pObject.get(); }

private:
    std::shared_ptr<CWaitableObject> m_pObject;
};

CSyncHandle CreateEvent(BOOL bManualReset, BOOL bInitialState);
BOOL SetEvent(const CSyncHandle& hEvent);
BOOL ResetEvent(const CSyncHandle& hEvent);
// Releases the threads waiting now (manual reset: all, auto reset: one) and leaves the event reset.
BOOL PulseEvent(const CSyncHandle& hEvent);

// A mutex is recursive for its owner; each successful wait by the owner needs one ReleaseMutex.
CSyncHandle CreateMutex(BOOL bInitialOwner);
BOOL ReleaseMutex(const CSyncHandle& hMutex);

// A thread handle is signalled when the thread has ended and then carries its exit code.
CSyncHandle CreateThreadHandle();
void SetThreadEnded(const CSyncHandle& hThread, DWORD dwExitCode);
BOOL GetExitCodeThread(const CSyncHandle& hThread, DWORD* pdwExitCode);

CSyncHandle DuplicateHandle(const CSyncHandle& hSource);
BOOL CloseHandle(CSyncHandle& hObject);

// WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED with the last error set (null handle, no handles).
DWORD WaitForSingleObject(const CSyncHandle& hObject, DWORD dwMilliseconds);
// Any: WAIT_OBJECT_0 + index of the first signalled handle. All: WAIT_OBJECT_0 once every handle is
// signalled at the same moment; the auto-reset events and mutexes among them are then taken together.
DWORD WaitForMultipleObjects(DWORD nCount, const CSyncHandle* phHandles, BOOL bWaitAll, DWORD dwMilliseconds);

class CSyncObject {
public:
    virtual ~CSyncObject() = default;
    virtual BOOL Lock(DWORD dwTimeout = INFINITE);
    virtual BOOL Unlock() = 0;
    operator const CSyncHandle&() const { return m_hObject; }

    CSyncHandle m_hObject;  // null for a critical section
};

// Recursive for its owner. A finite time-out works too (MFC's asserts INFINITE).
class CCriticalSection : public CSyncObject {
public:
    BOOL Lock(DWORD dwTimeout = INFINITE) override;
    BOOL Unlock() override;
    BOOL TryLock() { return m_mutex.try_lock(); }

private:
    std::recursive_timed_mutex m_mutex;
};

class CEvent : public CSyncObject {
public:
    explicit CEvent(BOOL bInitiallyOwn = FALSE, BOOL bManualReset = FALSE);
    BOOL SetEvent();
    BOOL ResetEvent();
    BOOL PulseEvent();
    BOOL Unlock() override { return TRUE; }
};

class CMutex : public CSyncObject {
public:
    explicit CMutex(BOOL bInitiallyOwn = FALSE);
    BOOL Unlock() override;
};

// Releases what it holds when it goes out of scope.
class CSingleLock {
public:
    explicit CSingleLock(CSyncObject* pObject, BOOL bInitialLock = FALSE);
    ~CSingleLock() { Unlock(); }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    BOOL Lock(DWORD dwTimeout = INFINITE);
    BOOL Unlock();
    BOOL IsLocked() const { return m_bAcquired; }

private:
    CSyncObject* m_pObject;
    BOOL m_bAcquired = FALSE;
};
