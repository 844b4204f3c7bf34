#include "platform/synch.h"

#include <chrono>
#include <condition_variable>
#include <vector>

#include "platform/lasterror.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"

// A named namespace: CWaitableObject has external linkage and holds these types.
namespace synch_impl {
enum class EKind { Event, Mutex, Thread };
struct CWaiter;
}  // namespace synch_impl
using synch_impl::CWaiter;
using synch_impl::EKind;

struct CWaitableObject {
    EKind eKind = EKind::Event;
    bool bManualReset = true;
    bool bSignalled = false;
    DWORD dwOwner = 0;       // mutex: owning thread, 0 = free
    UINT nRecursion = 0;     // mutex: waits of the owner not yet released
    DWORD dwExitCode = STILL_ACTIVE;
    std::vector<CWaiter*> arrWaiters;  // in arrival order
};

struct synch_impl::CWaiter {
    std::condition_variable cv;
    CWaitableObject* const* ppObjects;
    DWORD nCount;
    bool bWaitAll;
    DWORD dwThreadId;
    int nResult = -1;  // index handed to this waiter by a signal
};

namespace {

// One lock for all waitable state: waits over several objects then see a consistent picture, and the
// critical sections are short (a few flags and a waiter list).
std::mutex& StateMutex()
{
    static auto* pMutex = new std::mutex;
    return *pMutex;
}

// Timed waits blocked on a test clock, under StateMutex: each advance wakes them to look at the time.
std::vector<CWaiter*>& ClockWaiters()
{
    static auto* pWaiters = new std::vector<CWaiter*>;
    return *pWaiters;
}

void WakeClockWaiters()
{
    std::lock_guard lock(StateMutex());
    for (CWaiter* pWaiter : ClockWaiters()) {
        clockwait::ClearWaiting(pWaiter->dwThreadId, pWaiter);  // until it has looked at the new time
        pWaiter->cv.notify_one();
    }
}

bool CanTake(const CWaitableObject& obj, DWORD dwThreadId)
{
    if (obj.eKind == EKind::Mutex)
        return obj.dwOwner == 0 || obj.dwOwner == dwThreadId;
    return obj.bSignalled;
}

void Take(CWaitableObject& obj, DWORD dwThreadId)
{
    if (obj.eKind == EKind::Mutex) {
        obj.dwOwner = dwThreadId;
        ++obj.nRecursion;
        return;
    }
    if (obj.eKind == EKind::Event && !obj.bManualReset)
        obj.bSignalled = false;
}

// Takes what the waiter waits for when it can have it now; returns the index or -1.
int TrySatisfy(const CWaiter& w)
{
    if (w.bWaitAll) {
        for (DWORD i = 0; i < w.nCount; ++i) {
            if (!CanTake(*w.ppObjects[i], w.dwThreadId))
                return -1;
        }
        for (DWORD i = 0; i < w.nCount; ++i)
            Take(*w.ppObjects[i], w.dwThreadId);
        return 0;
    }
    for (DWORD i = 0; i < w.nCount; ++i) {
        if (CanTake(*w.ppObjects[i], w.dwThreadId)) {
            Take(*w.ppObjects[i], w.dwThreadId);
            return static_cast<int>(i);
        }
    }
    return -1;
}

void Unregister(CWaiter& w)
{
    for (DWORD i = 0; i < w.nCount; ++i) {
        auto& arr = w.ppObjects[i]->arrWaiters;
        std::erase(arr, &w);
    }
}

// Called after obj became signalled: hands it to waiters, oldest first, while it stays available.
void WakeWaiters(CWaitableObject& obj)
{
    size_t i = 0;
    while (i < obj.arrWaiters.size()) {
        CWaiter& w = *obj.arrWaiters[i];
        int nResult = TrySatisfy(w);
        if (nResult < 0) {
            ++i;
            continue;
        }
        w.nResult = nResult;
        Unregister(w);  // removes w from obj.arrWaiters too, so i now names the next waiter
        clockwait::ClearWaiting(w.dwThreadId, &w);  // a test sees it released at once
        w.cv.notify_one();
    }
}

std::shared_ptr<CWaitableObject> NewObject(EKind eKind)
{
    auto pObject = std::make_shared<CWaitableObject>();
    pObject->eKind = eKind;
    return pObject;
}

CWaitableObject* CheckHandle(const CSyncHandle& h, EKind eKind)
{
    CWaitableObject* pObject = h.GetObject();
    if (!pObject || pObject->eKind != eKind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return pObject;
}

DWORD WaitImpl(CWaitableObject* const* ppObjects, DWORD nCount, bool bWaitAll, DWORD dwMilliseconds)
{
    CWaiter w;
    w.ppObjects = ppObjects;
    w.nCount = nCount;
    w.bWaitAll = bWaitAll;
    w.dwThreadId = GetCurrentThreadId();

    std::unique_lock lock(StateMutex());
    int nResult = TrySatisfy(w);
    if (nResult >= 0)
        return WAIT_OBJECT_0 + static_cast<DWORD>(nResult);
    if (dwMilliseconds == 0)
        return WAIT_TIMEOUT;

    for (DWORD i = 0; i < nCount; ++i)
        ppObjects[i]->arrWaiters.push_back(&w);
    if (dwMilliseconds == INFINITE) {
        clockwait::MarkWaiting(w.dwThreadId, &w, clockwait::NO_DEADLINE);
        w.cv.wait(lock, [&] { return w.nResult >= 0; });
        return WAIT_OBJECT_0 + static_cast<DWORD>(w.nResult);
    }
    // The deadline is on the process clock; the system clock's is what steady_clock reads.
    const int64_t nDeadline = GetClockNs() + static_cast<int64_t>(dwMilliseconds) * 1000000;
    for (;;) {
        if (w.nResult >= 0)
            return WAIT_OBJECT_0 + static_cast<DWORD>(w.nResult);
        if (GetClockNs() >= nDeadline) {
            Unregister(w);
            clockwait::ClearWaiting(w.dwThreadId, &w);
            return WAIT_TIMEOUT;
        }
        if (!clockwait::IsTestClockActive()) {
            w.cv.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nDeadline)));
            continue;
        }
        static std::once_flag s_onceHook;
        std::call_once(s_onceHook, [] { clockwait::AddAdvanceHook(&WakeClockWaiters); });
        ClockWaiters().push_back(&w);
        clockwait::MarkWaiting(w.dwThreadId, &w, nDeadline);
        w.cv.wait(lock);
        std::erase(ClockWaiters(), &w);
    }
}
}  // namespace

CSyncHandle CreateEvent(BOOL bManualReset, BOOL bInitialState)
{
    auto pObject = NewObject(EKind::Event);
    pObject->bManualReset = bManualReset != FALSE;
    pObject->bSignalled = bInitialState != FALSE;
    return CSyncHandle(std::move(pObject));
}

BOOL SetEvent(const CSyncHandle& hEvent)
{
    CWaitableObject* pObject = CheckHandle(hEvent, EKind::Event);
    if (!pObject)
        return FALSE;
    std::lock_guard lock(StateMutex());
    pObject->bSignalled = true;
    WakeWaiters(*pObject);
    return TRUE;
}

BOOL ResetEvent(const CSyncHandle& hEvent)
{
    CWaitableObject* pObject = CheckHandle(hEvent, EKind::Event);
    if (!pObject)
        return FALSE;
    std::lock_guard lock(StateMutex());
    pObject->bSignalled = false;
    return TRUE;
}

BOOL PulseEvent(const CSyncHandle& hEvent)
{
    CWaitableObject* pObject = CheckHandle(hEvent, EKind::Event);
    if (!pObject)
        return FALSE;
    std::lock_guard lock(StateMutex());
    pObject->bSignalled = true;
    WakeWaiters(*pObject);
    pObject->bSignalled = false;
    return TRUE;
}

CSyncHandle CreateMutex(BOOL bInitialOwner)
{
    auto pObject = NewObject(EKind::Mutex);
    if (bInitialOwner) {
        pObject->dwOwner = GetCurrentThreadId();
        pObject->nRecursion = 1;
    }
    return CSyncHandle(std::move(pObject));
}

BOOL ReleaseMutex(const CSyncHandle& hMutex)
{
    CWaitableObject* pObject = CheckHandle(hMutex, EKind::Mutex);
    if (!pObject)
        return FALSE;
    std::lock_guard lock(StateMutex());
    if (pObject->dwOwner != GetCurrentThreadId()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    if (--pObject->nRecursion == 0) {
        pObject->dwOwner = 0;
        WakeWaiters(*pObject);
    }
    return TRUE;
}

CSyncHandle CreateThreadHandle() { return CSyncHandle(NewObject(EKind::Thread)); }

void SetThreadEnded(const CSyncHandle& hThread, DWORD dwExitCode)
{
    CWaitableObject* pObject = CheckHandle(hThread, EKind::Thread);
    if (!pObject)
        return;
    std::lock_guard lock(StateMutex());
    pObject->dwExitCode = dwExitCode;
    pObject->bSignalled = true;
    WakeWaiters(*pObject);
}

BOOL GetExitCodeThread(const CSyncHandle& hThread, DWORD* pdwExitCode)
{
    CWaitableObject* pObject = CheckHandle(hThread, EKind::Thread);
    if (!pObject || !pdwExitCode)
        return FALSE;
    std::lock_guard lock(StateMutex());
    *pdwExitCode = pObject->dwExitCode;
    return TRUE;
}

CSyncHandle DuplicateHandle(const CSyncHandle& hSource) { return hSource; }

BOOL CloseHandle(CSyncHandle& hObject)
{
    if (hObject.IsNull()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    hObject.Close();
    return TRUE;
}

DWORD WaitForSingleObject(const CSyncHandle& hObject, DWORD dwMilliseconds)
{
    CWaitableObject* pObject = hObject.GetObject();
    if (!pObject) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return WaitImpl(&pObject, 1, false, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const CSyncHandle* phHandles, BOOL bWaitAll, DWORD dwMilliseconds)
{
    if (nCount == 0 || !phHandles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<CWaitableObject*> arrObjects(nCount);
    for (DWORD i = 0; i < nCount; ++i) {
        arrObjects[i] = phHandles[i].GetObject();
        if (!arrObjects[i]) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    return WaitImpl(arrObjects.data(), nCount, bWaitAll != FALSE, dwMilliseconds);
}

BOOL CSyncObject::Lock(DWORD dwTimeout) { return WaitForSingleObject(m_hObject, dwTimeout) == WAIT_OBJECT_0; }

BOOL CCriticalSection::Lock(DWORD dwTimeout)
{
    if (dwTimeout == INFINITE) {
        m_mutex.lock();
        return TRUE;
    }
    return m_mutex.try_lock_for(std::chrono::milliseconds(dwTimeout));
}

BOOL CCriticalSection::Unlock()
{
    m_mutex.unlock();
    return TRUE;
}

CEvent::CEvent(BOOL bInitiallyOwn, BOOL bManualReset) { m_hObject = CreateEvent(bManualReset, bInitiallyOwn); }
BOOL CEvent::SetEvent() { return ::SetEvent(m_hObject); }
BOOL CEvent::ResetEvent() { return ::ResetEvent(m_hObject); }
BOOL CEvent::PulseEvent() { return ::PulseEvent(m_hObject); }

CMutex::CMutex(BOOL bInitiallyOwn) { m_hObject = CreateMutex(bInitiallyOwn); }
BOOL CMutex::Unlock() { return ReleaseMutex(m_hObject); }

CSingleLock::CSingleLock(CSyncObject* pObject, BOOL bInitialLock) : m_pObject(pObject)
{
    if (bInitialLock)
        Lock();
}

BOOL CSingleLock::Lock(DWORD dwTimeout)
{
    if (m_bAcquired)
        return TRUE;
    m_bAcquired = m_pObject->Lock(dwTimeout);
    return m_bAcquired;
}

BOOL CSingleLock::Unlock()
{
    if (m_bAcquired)
        m_bAcquired = !m_pObject->Unlock();
    return !m_bAcquired;
}
