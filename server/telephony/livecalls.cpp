/*
 * Finds, locks, detaches and deletes live call records that several threads share. A look-up and
 * the attempt to lock its result happen inside one critical section, since a bare record pointer
 * is good only while nobody can remove the record. Deletion runs the other way round: the record
 * leaves the map first, then its lock is awaited, and only then is it freed. The thread id stored
 * with each lock serves the log message of a failed attempt.
 */
#include "server/telephony/livecalls.h"

#include "platform/msgloop.h"
#include "platform/synch.h"
#include "platform/timeutil.h"
#include "infra/log/applog.h"
#include "server/telephony/kvcall.h"

CLockedCallPtr::~CLockedCallPtr()
{
    Unlock();
    m_pCall = nullptr;
}

bool CLockedCallPtr::Lock(DWORD dwTimeout)
{
    if (!m_pCall) return false;
    // A repeated call does not touch the mutex, so a single Unlock is enough.
    if (m_bLocked) return true;
    CKvCallBase& base = *m_pCall;
    if (!base.m_mtxCall.Lock(dwTimeout)) return false;
    m_bLocked = 1;
    base.m_dwLockOwnerThreadId.store(GetCurrentThreadId());
    return true;
}

bool CLockedCallPtr::Unlock()
{
    if (!m_pCall || !m_bLocked) return true;
    CKvCallBase& base = *m_pCall;
    if (!base.m_mtxCall.Unlock()) return false;
    m_bLocked = 0;
    base.m_dwLockOwnerThreadId.store(0);
    return true;
}

CCriticalSection& GetLiveCallSection()
{
    static CCriticalSection s_section;
    return s_section;
}

CKvCall* LookupLiveCall(LONG nCallId, bool bCreate)
{
    return CKvCall::GetOrCreate(nCallId, bCreate);
}

bool RemoveLiveCall(LONG nCallId)
{
    return CKvCall::Remove(nCallId) != FALSE;
}

bool GetLockedCall(LONG nCallId, CLockedCallPtr& pCall)
{
    // Each attempt waits up to 100 ms and then sleeps 400 ms outside the section: 120 times 500 ms
    // is 60 seconds.
    constexpr int kAttempts = 120;
    DWORD dwLastOwner = 0;
    for (int i = 0; i < kAttempts; ++i) {
        CCriticalSection& section = GetLiveCallSection();
        section.Lock();
        CKvCall* pRecord = LookupLiveCall(nCallId, false);
        if (!pRecord) {
            section.Unlock();
            return false;
        }
        pCall.Set(pRecord);
        if (pCall.Lock(100)) {
            section.Unlock();
            return true;
        }
        dwLastOwner = pRecord->GetLockOwnerThreadId();
        section.Unlock();
        Sleep(400);
    }
    if (CAppLog* pLog = GetAppLog())
        pLog->LogError(u"Failed to get call lock for call ID %ld - lock currently held by thread %lu", nCallId, dwLastOwner);
    return false;
}

bool DetachAndLockLiveCall(LONG nCallId, CLockedCallPtr& pCall)
{
    CCriticalSection& section = GetLiveCallSection();
    section.Lock();
    CKvCall* pRecord = LookupLiveCall(nCallId, false);
    if (!pRecord || !RemoveLiveCall(nCallId)) {
        section.Unlock();
        return false;
    }
    section.Unlock();
    pCall.Set(pRecord);
    pCall.Lock(INFINITE);
    return true;
}

bool DeleteLiveCall(LONG nCallId)
{
    CLockedCallPtr pCall;
    if (!DetachAndLockLiveCall(nCallId, pCall)) return false;
    // Released first: the mutex goes with the record.
    CKvCall* pRecord = pCall.Get();
    pCall.Unlock();
    // The destructor of pCall runs after the delete; with a null pointer it does not reach into
    // the freed record.
    pCall.Set(nullptr);
    delete pRecord;
    return true;
}

void DeleteAllLiveCalls()
{
    CSingleLock lock(&GetLiveCallSection(), TRUE);
    // The ids are copied first because each deletion changes the map.
    CList<LONG, LONG> listIds;
    CKvCall::GetIds(listIds, true);
    for (POSITION pos = listIds.GetHeadPosition(); pos;) DeleteLiveCall(listIds.GetNext(pos));
}

void GetLiveCallIds(CList<LONG, LONG>& listIds)
{
    CSingleLock lock(&GetLiveCallSection(), TRUE);
    CKvCall::GetIds(listIds, true);
}
