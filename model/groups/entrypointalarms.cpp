/*
 * Keeps a fixed list of alarms and turns it into the compact alarm text and back. The constructor
 * alone adds entries, and their order becomes the order of the text. Access by code goes through
 * Find, so an unknown code reads as off with 0 seconds and is ignored on writing.
 */
#include "model/groups/entrypointalarms.h"

#include <algorithm>

#include "model/blocks/alarmtext.h"

CEntryPointAlarms::CEntryPointAlarms(std::initializer_list<LONG> codes, std::initializer_list<LONG> flagCodes)
{
    for (LONG nCode : codes) {
        Alarm alarm;
        alarm.nCode = nCode;
        alarm.bFlag = std::find(flagCodes.begin(), flagCodes.end(), nCode) != flagCodes.end();
        m_vecAlarms.push_back(alarm);
    }
}

bool CEntryPointAlarms::operator==(const CEntryPointAlarms& other) const
{
    // Order and number of alarms count too. The seconds of a flag alarm are left out because the
    // text writes them as 0 whatever the field holds.
    return std::equal(m_vecAlarms.begin(), m_vecAlarms.end(), other.m_vecAlarms.begin(), other.m_vecAlarms.end(),
                      [](const Alarm& a, const Alarm& b) {
                          return a.nCode == b.nCode && a.bOn == b.bOn && (a.bFlag || a.nSeconds == b.nSeconds);
                      });
}

CEntryPointAlarms::Alarm* CEntryPointAlarms::Find(LONG nCode)
{
    for (Alarm& alarm : m_vecAlarms)
        if (alarm.nCode == nCode) return &alarm;
    return nullptr;
}

const CEntryPointAlarms::Alarm* CEntryPointAlarms::Find(LONG nCode) const
{
    // The search itself changes nothing, so the cast only lets both overloads share one loop.
    return const_cast<CEntryPointAlarms*>(this)->Find(nCode);
}

bool CEntryPointAlarms::IsOn(LONG nCode) const
{
    const Alarm* pAlarm = Find(nCode);
    return pAlarm && pAlarm->bOn;
}

LONG CEntryPointAlarms::GetSeconds(LONG nCode) const
{
    const Alarm* pAlarm = Find(nCode);
    return pAlarm ? pAlarm->nSeconds : 0;
}

void CEntryPointAlarms::Set(LONG nCode, bool bOn, LONG nSeconds)
{
    if (Alarm* pAlarm = Find(nCode)) {
        pAlarm->bOn = bOn;
        pAlarm->nSeconds = nSeconds;
    }
}

CString CEntryPointAlarms::GetAlarmsString() const
{
    CString strText;
    for (const Alarm& alarm : m_vecAlarms)
        if (alarm.bOn) alarmtext::AppendPair(strText, alarm.nCode, alarm.bFlag ? 0 : alarm.nSeconds);
    return strText;
}

void CEntryPointAlarms::SetAlarmsFromString(const CString& strText)
{
    // Only the switches are reset. If 502 was on with 20 seconds, reading "501:30;" turns it off
    // but leaves its 20 in place.
    for (Alarm& alarm : m_vecAlarms) alarm.bOn = false;
    alarmtext::ForEachEntry(strText, 2, [this](const LONG* pValues) {
        Alarm* pAlarm = Find(pValues[0]);
        if (!pAlarm) return;
        pAlarm->bOn = true;
        if (!pAlarm->bFlag) pAlarm->nSeconds = pValues[1];
    });
}
