/*
 * Brackets each call on the alarm map with the lock: looking up and saving share it, recording and
 * removing hold it exclusively. Because SaveOpenAlarms holds only the reader lock, WriteOpenAlarms
 * must not alter the map.
 */
#include "model/groups/lockedopenalarms.h"

bool CLockedOpenAlarms::GetOpenAlarmId(LONG nAlarmType, LONG& nAlarmId)
{
    m_lock.AcquireReaderLock();
    const bool bFound = m_mapOpenAlarms.GetAlarmId(nAlarmType, nAlarmId);
    m_lock.ReleaseReaderLock();
    return bFound;
}

void CLockedOpenAlarms::SetOpenAlarmId(LONG nAlarmType, LONG nAlarmId)
{
    m_lock.AcquireWriterLock();
    m_mapOpenAlarms.SetAlarmId(nAlarmType, nAlarmId);
    m_lock.ReleaseWriterLock();
}

void CLockedOpenAlarms::RemoveOpenAlarmId(LONG nAlarmType)
{
    m_lock.AcquireWriterLock();
    m_mapOpenAlarms.RemoveAlarmId(nAlarmType);
    m_lock.ReleaseWriterLock();
}

void CLockedOpenAlarms::SaveOpenAlarms()
{
    m_lock.AcquireReaderLock();
    m_mapOpenAlarms.WriteOpenAlarms();
    m_lock.ReleaseReaderLock();
}
