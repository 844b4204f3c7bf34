#include "model/core/timedblock.h"

#include "platform/timeutil.h"

bool CTimedBlock::IsBlocked()
{
    if (!m_bBlocked.load())
        return false;
    if (GetTickCount64() < m_nBlockedUntilTick.load())
        return true;
    m_bBlocked.store(false);
    return false;
}

void CTimedBlock::Block(DWORD dwMilliseconds)
{
    // The end is in place before the flag shows the hold.
    bool bExpected = false;
    const ULONGLONG nUntil = GetTickCount64() + dwMilliseconds;
    if (m_bBlocked.load())
        return;
    m_nBlockedUntilTick.store(nUntil);
    m_bBlocked.compare_exchange_strong(bExpected, true);
}
