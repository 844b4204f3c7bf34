/*
 * Ties a hold on a record's lock to the life of a pointer object. Each constructor first builds a
 * guard that holds nothing, and the hold is then taken in a separate step through Lock; destroying
 * the guard gives it up. Copies build their own guard on the same lock, so each pointer releases
 * only what it took itself.
 */
#include "model/core/objectptr.h"

#include "platform/debug.h"

CObjectPtrBase::CObjectPtrBase(CLockObject* pTarget, bool bReader, bool bLockNow, DWORD dwTimeout)
    : m_pGuard(std::make_unique<CReaderWriterLockGuard>(LockOf(pTarget), bReader, false)), m_pTarget(pTarget)
{
    // LockOf has already fallen back to the shared lock for a null target, so the initializers do
    // not dereference it before this check.
    ASSERT(pTarget != nullptr);
    // Within a constructor this virtual call runs this class's Lock, even when a derived class
    // overrides it.
    if (bLockNow && !Lock(bReader, dwTimeout))
        ASSERT(!"CObjectPtrBase: lock not taken");
}

CObjectPtrBase::CObjectPtrBase(bool bReader)
    : m_pGuard(std::make_unique<CReaderWriterLockGuard>(GetSharedLock(), bReader, false)), m_pTarget(nullptr)
{
}

CObjectPtrBase::CObjectPtrBase(const CObjectPtrBase& other)
    : m_pGuard(std::make_unique<CReaderWriterLockGuard>(LockOf(other.m_pTarget), other.IsReaderMode(), false)),
      m_pTarget(other.m_pTarget)
{
    if (other.IsLocked() && !Lock(other.IsReaderMode(), INFINITE))
        ASSERT(!"CObjectPtrBase: copy could not take the lock");
}

CObjectPtrBase& CObjectPtrBase::operator=(const CObjectPtrBase& other)
{
    // Rebuilding the guard would drop the hold and then see its own fresh, unheld guard.
    if (this == &other)
        return *this;
    const bool bReader = other.IsReaderMode();
    // The old hold goes before the new one is requested, so this pointer never keeps one record
    // locked while waiting for another.
    m_pGuard.reset();
    m_pGuard = std::make_unique<CReaderWriterLockGuard>(LockOf(other.m_pTarget), bReader, false);
    m_pTarget = other.m_pTarget;
    if (other.IsLocked()) {
        [[maybe_unused]] bool bWriter = false;
        // A copied writer hold is expected to be reentrant, so this thread must already be a
        // holder; the shared lock is exempt from the check.
        if (!bReader)
            ASSERT(m_pTarget == nullptr || m_pTarget->IsLockedByCurrentThread(bWriter));
        Lock(bReader, INFINITE);
    }
    return *this;
}

CObjectPtrBase::~CObjectPtrBase() = default;

bool CObjectPtrBase::Lock(bool bReader, DWORD dwTimeout)
{
    if (m_pGuard->IsLocked()) {
        ASSERT(!"CObjectPtrBase::Lock: already held");
        return false;
    }
    return m_pGuard->Lock(bReader, dwTimeout);
}

CReaderWriterLock& CObjectPtrBase::GetSharedLock()
{
    static CReaderWriterLock s_lock(nullptr);
    return s_lock;
}
