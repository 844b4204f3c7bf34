/*
 * Remembers which alarm belongs to which report key, so that a key raises once and later rounds
 * can refresh its alarm. The lock is held during the calls into CAlarmOption.
 */
#include "server/alarms/unreademailalarms.h"

#include "server/alarms/alarmoption.h"

void CUnreadEmailAlarms::RaiseUnreadEmailAlarm(CAlarmOption* pOption, const CString& strKey, LONG nAgeSeconds,
                                               const CString& strText)
{
    if (pOption == nullptr)
        return;
    // Held across the raise, so that two reports of one key cannot both raise.
    CSingleLock lock(&m_csLock, TRUE);
    // A later report of a known key ends here, so its age and text do not change the alarm.
    if (m_mapAlarmIds.find(strKey) != m_mapAlarmIds.end())
        return;
    const LONG nAlarmId = pOption->UpdateUnreadEmailAlarm(50, true, -1, nAgeSeconds, strText);
    if (nAlarmId != -1)
        m_mapAlarmIds.emplace(strKey, nAlarmId);
}

void CUnreadEmailAlarms::RefreshAll(CAlarmOption& option)
{
    CSingleLock lock(&m_csLock, TRUE);
    // Age and text are unused in a refresh; the value comes from the alarm's own reference time.
    for (const auto& [strKey, nAlarmId] : m_mapAlarmIds)
        option.UpdateUnreadEmailAlarm(50, false, nAlarmId, 0, CString());
}

LONG CUnreadEmailAlarms::Lookup(const CString& strKey) const
{
    CSingleLock lock(&m_csLock, TRUE);
    auto it = m_mapAlarmIds.find(strKey);
    return it != m_mapAlarmIds.end() ? it->second : -1;
}
