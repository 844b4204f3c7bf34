/*
 * Counts readers and writers under one short critical section and parks threads that must wait on
 * events, which the last leaving holder signals. A waiting writer is already in the writer count,
 * so readers arriving later queue behind it, and the count stays above zero while the lock passes
 * from writer to writer. The thread-aware layer works inside the same critical section, so its
 * holder table changes together with these counts, except where a wait as writer has left the
 * section. The guards on top remember whether their acquisition succeeded and in which mode it
 * must be undone.
 */
#include "infra/threads/readerwriterlock.h"

#include <algorithm>

#include "infra/log/applog.h"
#include "infra/threads/stackwalker.h"
#include "infra/threads/threadname.h"
#include "platform/debug.h"
#include "platform/lasterror.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"

// ---- CBasicReaderWriterLock --------------------------------------------------------------------

CBasicReaderWriterLock::~CBasicReaderWriterLock()
{
    ASSERT(m_hWriterEvent.IsNull() && m_hReaderEvent.IsNull());  // nobody may wait on a lock that goes
}

// Precondition: no reader is counted. The reader event is signalled only while the writer count is
// 0, so only the step from 0 to 1 has to reset it; at higher counts it is already unsignalled.
void CBasicReaderWriterLock::TakeWriterAtOnce()
{
    ++m_nWriterCount;
    if (m_nWriterCount == 1 && m_hReaderEvent)
        ResetEvent(m_hReaderEvent);
}

// Waits until the writer count is 0 and then counts the caller as a reader, all under the critical
// section. A wake-up is only a hint: a writer may get in between the signal and the relock, so the
// count is checked again after each wait.
bool CBasicReaderWriterLock::WaitAsReader(DWORD dwTimeout)
{
    ++m_nWaitingReaderCount;
    while (m_hReaderEvent.IsNull())
        m_hReaderEvent = CreateEvent(TRUE, FALSE);

    bool bResult;
    if (dwTimeout == INFINITE) {
        do {
            // The member may be closed and replaced once this thread no longer counts as waiting; the
            // copy keeps the event this thread waits on.
            CSyncHandle hEvent = m_hReaderEvent;
            m_cs.Unlock();
            WaitForSingleObject(hEvent, INFINITE);
            m_cs.Lock();
        } while (m_nWriterCount != 0);
        ++m_nReaderCount;
        bResult = true;
    } else {
        CSyncHandle hEvent = m_hReaderEvent;
        m_cs.Unlock();
        ULONGLONG nStart = GetTickCount64();
        DWORD dwElapsed = 0;
        for (;;) {
            bool bSignalled = WaitForSingleObject(hEvent, dwTimeout - dwElapsed) == WAIT_OBJECT_0;
            m_cs.Lock();
            // Checked before the wait result, so a wait that ran out still succeeds if the writers
            // have gone by now.
            if (m_nWriterCount == 0) {
                ++m_nReaderCount;
                bResult = true;
                break;
            }
            if (!bSignalled) {
                bResult = false;
                break;
            }
            // The event may have been closed and replaced since the last wait, so the next wait
            // needs the current one.
            hEvent = m_hReaderEvent;
            m_cs.Unlock();
            dwElapsed = static_cast<DWORD>(GetTickCount64() - nStart);
            // With a time-out of 100 ms, a wake-up after 40 ms leaves a next wait of 60, and one
            // after exactly 100 a last poll of 0. Beyond that the unsigned subtraction above would
            // wrap to a huge wait, so the loop has to end here.
            if (dwElapsed > dwTimeout) {
                m_cs.Lock();
                bResult = false;
                break;
            }
        }
    }

    // The last waiting reader drops the event together with its signalled state; the next reader
    // that has to wait creates a fresh, unsignalled one.
    if (--m_nWaitingReaderCount == 0)
        m_hReaderEvent.Close();
    return bResult;
}

// Queues the caller as a writer. The thread that signals the event changes no count on the
// waiter's behalf: the increment made here before the wait becomes the ownership once the wait
// succeeds, and must be taken back when it fails.
bool CBasicReaderWriterLock::WaitAsWriter(DWORD dwTimeout)
{
    ASSERT(dwTimeout != 0);
    ++m_nWriterCount;
    if (m_nWriterCount == 1 && m_hReaderEvent)
        ResetEvent(m_hReaderEvent);
    // Auto-reset, so one signal lets exactly one of the waiting writers through; the others stay
    // parked until that writer releases.
    while (m_hWriterEvent.IsNull())
        m_hWriterEvent = CreateEvent(FALSE, FALSE);

    CSyncHandle hEvent = m_hWriterEvent;
    m_cs.Unlock();
    if (WaitForSingleObject(hEvent, dwTimeout) == WAIT_OBJECT_0)
        return true;

    m_cs.Lock();
    // Other writers still hold or wait. They keep the event, including a signal that arrived after
    // this wait ran out, so it must not be closed here.
    if (--m_nWriterCount > 0)
        return false;
    m_hWriterEvent.Close();
    if (m_nReaderCount == 0) {
        // The lock came free while the wait ran out: take it.
        ++m_nWriterCount;
        m_cs.Unlock();
        return true;
    }
    if (m_hReaderEvent)
        SetEvent(m_hReaderEvent);  // readers that queued behind this writer may go on
    return false;
}

// Trades the caller's reader hold for the writer lock. The hold is given up before waiting,
// because two upgrading readers that kept theirs would wait for each other for ever. Another
// writer may therefore run first, so data read before the upgrade must be read again even on
// success. On failure the caller is a reader again.
bool CBasicReaderWriterLock::UpgradeAndLeave(DWORD dwTimeout)
{
    ASSERT(m_nReaderCount >= 1);
    // Refused before the reader hold is touched, even when the caller is the only reader.
    if (dwTimeout == 0) {
        m_cs.Unlock();
        return false;
    }
    ReleaseAsReader();  // the last reader leaving wakes a waiting writer
    if (m_nReaderCount == 0 && m_nWriterCount == 0) {
        // Nobody else holds or waits: waiting for a writer event would never end.
        TakeWriterAtOnce();
        m_cs.Unlock();
        return true;
    }
    if (WaitAsWriter(dwTimeout))
        return true;
    // The failed wait has left the critical section held. With no writer left, other readers must
    // still be in, or the wait would have taken the lock itself, so the caller can simply rejoin
    // them.
    if (m_nWriterCount == 0) {
        ASSERT(m_nReaderCount >= 1);
        ++m_nReaderCount;
        m_cs.Unlock();
        return false;
    }
    // Other writers hold or wait: take the reader lock back once they are all gone.
    WaitAsReader(INFINITE);
    // Taking the reader lock back has no time limit, so the call can last longer than dwTimeout.
    // If the caller then turns out to be the only reader, it becomes the writer after all.
    bool bResult = false;
    if (m_nReaderCount == 1) {
        ASSERT(m_nWriterCount == 0);
        m_nReaderCount = 0;
        TakeWriterAtOnce();
        bResult = true;
    }
    m_cs.Unlock();
    return bResult;
}

void CBasicReaderWriterLock::ReleaseAsReader()
{
    ASSERT(m_nReaderCount > 0);
    if (m_nReaderCount <= 0)
        return;
    if (--m_nReaderCount == 0 && m_hWriterEvent)
        SetEvent(m_hWriterEvent);
}

// A downgrading thread is counted as a reader before its writer count goes, all in one critical
// section, so no other writer can slip in between.
void CBasicReaderWriterLock::ReleaseAsWriter(bool bDowngrade)
{
    ASSERT(m_nReaderCount == 0);
    if (bDowngrade)
        ++m_nReaderCount;
    --m_nWriterCount;
    if (m_nWriterCount == 0) {
        m_hWriterEvent.Close();
        if (m_hReaderEvent)
            SetEvent(m_hReaderEvent);
        return;
    }
    ASSERT(m_nWriterCount > 0 && m_hWriterEvent);
    // After a downgrade the caller still reads, so a waiting writer is not woken yet; the last
    // reader to leave signals it.
    if (!bDowngrade && m_hWriterEvent)
        SetEvent(m_hWriterEvent);
}

BOOL CBasicReaderWriterLock::AcquireReaderLock(DWORD dwTimeout)
{
    m_cs.Lock();
    bool bResult;
    // Waiting writers count here too, so a new reader queues even while other readers hold the
    // lock.
    if (m_nWriterCount == 0) {
        ++m_nReaderCount;
        bResult = true;
    } else if (dwTimeout == 0) {
        bResult = false;
    } else {
        bResult = WaitAsReader(dwTimeout);
    }
    m_cs.Unlock();
    return bResult;
}

void CBasicReaderWriterLock::ReleaseReaderLock()
{
    m_cs.Lock();
    ReleaseAsReader();
    m_cs.Unlock();
}

BOOL CBasicReaderWriterLock::AcquireWriterLock(DWORD dwTimeout)
{
    m_cs.Lock();
    if (m_nWriterCount == 0 && m_nReaderCount == 0) {
        TakeWriterAtOnce();
        m_cs.Unlock();
        return TRUE;
    }
    if (dwTimeout == 0) {
        m_cs.Unlock();
        return FALSE;
    }
    // On success the critical section has already been left, on failure it is still held; hence
    // the unlock on the failure path only.
    if (WaitAsWriter(dwTimeout))
        return TRUE;
    m_cs.Unlock();
    return FALSE;
}

void CBasicReaderWriterLock::ReleaseWriterLock()
{
    m_cs.Lock();
    ReleaseAsWriter(false);
    m_cs.Unlock();
}

void CBasicReaderWriterLock::DowngradeFromWriterLock()
{
    m_cs.Lock();
    ReleaseAsWriter(true);
    m_cs.Unlock();
}

BOOL CBasicReaderWriterLock::UpgradeToWriterLock(DWORD dwTimeout)
{
    m_cs.Lock();
    return UpgradeAndLeave(dwTimeout);
}

// ---- CReaderWriterLock ---------------------------------------------------------------------------

CReaderWriterLock::CReaderWriterLock(CReaderWriterLock* pParentLock) : m_pParentLock(pParentLock)
{
    ASSERT(pParentLock != this);
    // A parent points to one child, the one constructed last, so the locks form a single chain
    // that is walked downwards.
    if (m_pParentLock && m_pParentLock != this)
        m_pParentLock->m_pChildLock = this;
}

// Binary search in the sorted table. The returned pointer goes stale with any insertion or
// removal, so use it only while the critical section stays held and before AddHolder or
// EraseHolder.
DWORD* CReaderWriterLock::FindHolder(DWORD dwThreadId)
{
    auto it = std::lower_bound(m_arrHolders.begin(), m_arrHolders.end(), dwThreadId,
                               [](const CHolder& h, DWORD id) { return h.first < id; });
    if (it == m_arrHolders.end() || it->first != dwThreadId)
        return nullptr;
    ASSERT(it->second != 0);
    return &it->second;
}

// The thread must not have an entry yet; inserting at the lower bound keeps the table sorted for
// the searches.
void CReaderWriterLock::AddHolder(DWORD dwThreadId, DWORD dwCount)
{
    auto it = std::lower_bound(m_arrHolders.begin(), m_arrHolders.end(), dwThreadId,
                               [](const CHolder& h, DWORD id) { return h.first < id; });
    m_arrHolders.insert(it, CHolder(dwThreadId, dwCount));
}

void CReaderWriterLock::EraseHolder(DWORD dwThreadId)
{
    auto it = std::lower_bound(m_arrHolders.begin(), m_arrHolders.end(), dwThreadId,
                               [](const CHolder& h, DWORD id) { return h.first < id; });
    if (it != m_arrHolders.end() && it->first == dwThreadId)
        m_arrHolders.erase(it);
}

bool CReaderWriterLock::ChildChainHeldByCurrentThread()
{
    for (CReaderWriterLock* pChild = m_pChildLock; pChild; pChild = pChild->m_pChildLock) {
        if (pChild->IsHeldByCurrentThread())
            return true;
    }
    return false;
}

BOOL CReaderWriterLock::AcquireReaderLock(DWORD dwTimeout)
{
    DWORD dwThreadId = GetCurrentThreadId();
    m_lock.m_cs.Lock();
    // A thread that already holds the lock must not queue behind waiting writers: they wait for
    // its hold to end, and it would wait for them. The low half has room for 65535 nested reader
    // holds.
    if (DWORD* pCount = FindHolder(dwThreadId)) {
        ++*pCount;
        m_lock.m_cs.Unlock();
        return TRUE;
    }
    bool bResult;
    if (m_lock.m_nWriterCount == 0) {
        ++m_lock.m_nReaderCount;
        AddHolder(dwThreadId, 1);
        bResult = true;
    } else if (dwTimeout == 0) {
        bResult = false;
    } else {
        bResult = m_lock.WaitAsReader(dwTimeout);
        if (bResult)
            AddHolder(dwThreadId, 1);
    }
    m_lock.m_cs.Unlock();
    return bResult;
}

// A first hold goes through the basic lock, a nested writer hold only raises the count, and a
// reader hold is upgraded. A failed upgrade leaves the reader holds and their table entry as they
// were.
BOOL CReaderWriterLock::AcquireWriterLock(DWORD dwTimeout)
{
#ifndef NDEBUG
    // A parent's writer lock must not be taken after one of its children's.
    if (!IsHeldByCurrentThread())
        ASSERT(!ChildChainHeldByCurrentThread());
#endif
    DWORD dwThreadId = GetCurrentThreadId();
    m_lock.m_cs.Lock();
    if (DWORD* pCount = FindHolder(dwThreadId)) {
        // Already the writer: with one writer and two reader holds the count goes from 0x10002 to
        // 0x20002, and the basic lock is not involved.
        if (*pCount >= kWriterHold) {
            *pCount += kWriterHold;
            m_lock.m_cs.Unlock();
            return TRUE;
        }
        ASSERT(m_lock.m_nReaderCount >= 1);
        // The count is of threads, not holds, so 1 means the caller alone, however deeply it has
        // nested its reader holds. This path does not wait and so works with a time-out of 0 as
        // well.
        if (m_lock.m_nReaderCount == 1) {
            // The only reader becomes the writer at once, even ahead of waiting writers.
            m_lock.m_nReaderCount = 0;
            m_lock.TakeWriterAtOnce();
            *pCount += kWriterHold;
            m_lock.m_cs.Unlock();
            return TRUE;
        }
        bool bResult = m_lock.UpgradeAndLeave(dwTimeout);  // leaves the critical section
        if (bResult) {
            m_lock.m_cs.Lock();
            // Looked up again because other threads may have added or removed entries during the
            // wait, which moves the elements pCount pointed to.
            if (DWORD* pCountNow = FindHolder(dwThreadId))
                *pCountNow += kWriterHold;
            m_lock.m_cs.Unlock();
        }
        return bResult;
    }
    if (m_lock.m_nWriterCount == 0 && m_lock.m_nReaderCount == 0) {
        m_lock.TakeWriterAtOnce();
        AddHolder(dwThreadId, kWriterHold);
        m_lock.m_cs.Unlock();
        return TRUE;
    }
    if (dwTimeout == 0) {
        m_lock.m_cs.Unlock();
        return FALSE;
    }
    if (!m_lock.WaitAsWriter(dwTimeout)) {
        m_lock.m_cs.Unlock();
        return FALSE;
    }
    // The writer count already keeps others out here; only the table entry is still missing, so
    // GetLockOwners may briefly not show this writer.
    m_lock.m_cs.Lock();
    AddHolder(dwThreadId, kWriterHold);
    m_lock.m_cs.Unlock();
    return TRUE;
}

void CReaderWriterLock::ReleaseReaderLock()
{
    DWORD dwThreadId = GetCurrentThreadId();
    m_lock.m_cs.Lock();
    DWORD* pCount = FindHolder(dwThreadId);
    ASSERT(pCount && (*pCount & 0xFFFF) != 0);
    if (pCount && (*pCount & 0xFFFF) != 0) {
        // Zero means that no hold of either mode is left. Going from 0x10001 to 0x10000 ends the
        // last reader hold, but the thread is still the writer and the basic lock stays untouched.
        if (--*pCount == 0) {
            EraseHolder(dwThreadId);
            m_lock.ReleaseAsReader();
        }
    }
    m_lock.m_cs.Unlock();
}

// Three outcomes: 0x10000 falls to 0 and frees the lock, 0x10002 falls to 2 and downgrades to
// reader, 0x20000 falls to 0x10000 and changes nothing in the basic lock.
void CReaderWriterLock::ReleaseWriterLock()
{
    DWORD dwThreadId = GetCurrentThreadId();
    m_lock.m_cs.Lock();
    DWORD* pCount = FindHolder(dwThreadId);
    ASSERT(pCount && *pCount >= kWriterHold);
    if (pCount && *pCount >= kWriterHold) {
        *pCount -= kWriterHold;
        if (*pCount == 0) {
            EraseHolder(dwThreadId);
            m_lock.ReleaseAsWriter(false);
        } else if (*pCount < kWriterHold) {
            m_lock.ReleaseAsWriter(true);  // reader holds remain: the thread stays a reader
        }
    }
    m_lock.m_cs.Unlock();
}

void CReaderWriterLock::ReleaseAllLocks()
{
    DWORD dwThreadId = GetCurrentThreadId();
    m_lock.m_cs.Lock();
    if (DWORD* pCount = FindHolder(dwThreadId)) {
        // Copied first, since erasing the entry invalidates pCount.
        DWORD dwCount = *pCount;
        EraseHolder(dwThreadId);
        // A thread with writer holds is counted as the writer only, whatever reader holds it has
        // besides, so a single release in one mode undoes everything.
        if (dwCount < kWriterHold)
            m_lock.ReleaseAsReader();
        else
            m_lock.ReleaseAsWriter(false);
    }
    m_lock.m_cs.Unlock();
}

BOOL CReaderWriterLock::IsHeldByCurrentThread()
{
    DWORD dwReaders = 0;
    DWORD dwWriters = 0;
    GetCurrentThreadStatus(&dwReaders, &dwWriters);
    return dwReaders != 0 || dwWriters != 0;
}

BOOL CReaderWriterLock::IsReaderLockHeld()
{
    DWORD dwReaders = 0;
    GetCurrentThreadStatus(&dwReaders, nullptr);
    return dwReaders != 0;
}

BOOL CReaderWriterLock::IsWriterLockHeld()
{
    DWORD dwWriters = 0;
    GetCurrentThreadStatus(nullptr, &dwWriters);
    return dwWriters != 0;
}

// Either pointer may be null. A count of 0x20003 gives 3 reader and 2 writer holds. The critical
// section is not recursive, so this and the queries built on it must not be called with it held.
void CReaderWriterLock::GetCurrentThreadStatus(DWORD* pdwReaderCount, DWORD* pdwWriterCount)
{
    m_lock.m_cs.Lock();
    DWORD* pCount = FindHolder(GetCurrentThreadId());
    DWORD dwCount = pCount ? *pCount : 0;
    m_lock.m_cs.Unlock();
    if (pdwReaderCount)
        *pdwReaderCount = dwCount & 0xFFFF;
    if (pdwWriterCount)
        *pdwWriterCount = dwCount >> 16;
}

// A snapshot that may be outdated on return. A thread with both kinds of holds is listed as the
// writer only; FALSE means that the table was empty.
BOOL CReaderWriterLock::GetLockOwners(DWORD& dwWriterThreadId, CArray<DWORD, DWORD>& arrReaderThreadIds)
{
    dwWriterThreadId = 0;
    arrReaderThreadIds.RemoveAll();
    m_lock.m_cs.Lock();
    for (const CHolder& holder : m_arrHolders) {
        if (holder.second < kWriterHold)
            arrReaderThreadIds.Add(holder.first);
        else
            dwWriterThreadId = holder.first;
    }
    m_lock.m_cs.Unlock();
    return !arrReaderThreadIds.IsEmpty() || dwWriterThreadId != 0;
}

CString CReaderWriterLock::GetStackTraces(LPCTSTR pszPrefix)
{
    DWORD dwWriterThreadId;
    CArray<DWORD, DWORD> arrReaders;
    // The critical section is free again before the walks start, as walking another thread can
    // wait a second or more. An owner may have released the lock by then, and one that cannot be
    // reached gets a heading without frames.
    GetLockOwners(dwWriterThreadId, arrReaders);

    constexpr int kMaxFrames = 15;
    StackWalker walker(StackWalker::OptionsAll, nullptr, 0, nullptr);
    CString strFramePrefix = CString(pszPrefix) + u"\t";
    DWORD dwCurrent = GetCurrentThreadId();
    CString strText;
    strText.Format(u"%sStack Trace (current thread - %s):\n%s\n", pszPrefix,
                   GetThreadDisplayName(dwCurrent).GetString(),
                   walker.GetStackTrace(strFramePrefix, kMaxFrames, dwCurrent).GetString());
    if (dwWriterThreadId != 0) {
        strText.AppendFormat(u"%sStack Trace (writer thread - %s):\n%s\n", pszPrefix,
                             GetThreadDisplayName(dwWriterThreadId).GetString(),
                             walker.GetStackTrace(strFramePrefix, kMaxFrames, dwWriterThreadId).GetString());
    }
    // The calling thread shows up a second time here if it is itself a reader, as after a failed
    // upgrade.
    for (INT_PTR i = 0; i < arrReaders.GetSize(); ++i) {
        DWORD dwReader = arrReaders[i];
        strText.AppendFormat(u"%sStack Trace (reader thread - %s):\n%s\n", pszPrefix,
                             GetThreadDisplayName(dwReader).GetString(),
                             walker.GetStackTrace(strFramePrefix, kMaxFrames, dwReader).GetString());
    }
    return strText;
}

void CReaderWriterLock::LogLockFailureV(LPCTSTR pszFormat, CFormatArgs args)
{
    CString strMessage;
    strMessage.FormatV(pszFormat, args);
    CString strTraces = GetStackTraces(u"\t");  // walked even when the debug level drops the line
    if (CAppLog* pApp = GetAppLog())
        pApp->LogDebug(1, u"%s\n%s", strMessage.GetString(), strTraces.GetString());
}

// ---- Guards ----------------------------------------------------------------------------------------

CReadLockGuard::CReadLockGuard(CReaderWriterLock& lock, bool bTakeNow, DWORD dwTimeout) : m_pLock(&lock)
{
    if (bTakeNow)
        Lock(dwTimeout);
}

// Must not be called while the guard already holds the lock: it remembers one acquisition, so
// Unlock would release only one. After a finite time-out the caller has to check the result or
// IsLocked.
bool CReadLockGuard::Lock(DWORD dwTimeout)
{
    ASSERT(!m_bLocked);
    m_bLocked = m_pLock->AcquireReaderLock(dwTimeout) != FALSE;
    if (!m_bLocked)
        m_pLock->LogLockFailure(u"Failed to get reader lock (timeout %u ms)", dwTimeout);
    return m_bLocked;
}

void CReadLockGuard::Unlock()
{
    // Makes a second call harmless, so an early Unlock can be followed by the destructor's.
    if (!m_bLocked)
        return;
    m_pLock->ReleaseReaderLock();
    m_bLocked = false;
}

CWriteLockGuard::CWriteLockGuard(CReaderWriterLock& lock, bool bTakeNow, DWORD dwTimeout) : m_pLock(&lock)
{
    if (bTakeNow)
        Lock(dwTimeout);
}

bool CWriteLockGuard::Lock(DWORD dwTimeout)
{
    ASSERT(!m_bLocked);
    m_bLocked = m_pLock->AcquireWriterLock(dwTimeout) != FALSE;
    if (!m_bLocked)
        m_pLock->LogLockFailure(u"Failed to get writer lock (timeout %u ms)", dwTimeout);
    return m_bLocked;
}

void CWriteLockGuard::Unlock()
{
    if (!m_bLocked)
        return;
    m_pLock->ReleaseWriterLock();
    m_bLocked = false;
}

CReaderWriterLockGuard::CReaderWriterLockGuard(CReaderWriterLock& lock, bool bReaderMode, bool bTakeNow,
                                               DWORD dwTimeout)
    : m_pLock(&lock), m_bReaderMode(bReaderMode)
{
    if (bTakeNow)
        Lock(bReaderMode, dwTimeout);
}

bool CReaderWriterLockGuard::Lock(bool bReaderMode, DWORD dwTimeout)
{
    ASSERT(!m_bLocked);
    // Stored so that Unlock releases the mode that was really taken, which may differ from the one
    // given to the constructor.
    m_bReaderMode = bReaderMode;
    m_bLocked = (bReaderMode ? m_pLock->AcquireReaderLock(dwTimeout) : m_pLock->AcquireWriterLock(dwTimeout)) != FALSE;
    // Unlike the two guards above, this one expects success and writes no stack report when the
    // wait runs out.
    ASSERT(m_bLocked);
    return m_bLocked;
}

void CReaderWriterLockGuard::Unlock()
{
    if (!m_bLocked)
        return;
    if (m_bReaderMode)
        m_pLock->ReleaseReaderLock();
    else
        m_pLock->ReleaseWriterLock();
    m_bLocked = false;
}
