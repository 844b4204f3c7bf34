/*
 * Looks up the open alarm Id of a code and posts a further update for each mapped alarm that can
 * still be fetched.
 */
#include "model/alarms/openalarmmap.h"

#include "model/alarms/alarm.h"

bool COpenAlarmMap::GetAlarmId(LONG nCode, LONG& nAlarmId)
{
    auto it = m_mapAlarms.find(nCode);
    if (it == m_mapAlarms.end())
        return false;
    nAlarmId = it->second;
    return true;
}

void COpenAlarmMap::WriteOpenAlarms() const
{
    for (const auto& [nCode, nAlarmId] : m_mapAlarms) {
        if (std::shared_ptr<const CAlarm> pAlarm = CAlarm::GetObject(nAlarmId, false))
            pAlarm->PostUpdate();
    }
}
