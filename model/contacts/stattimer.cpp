/*
 * Adds up the periods between switch-on and switch-off. SetRunning notes the restart when a period
 * opens and adds its length to the stored total when it closes; the queries add the open period on
 * top without changing the timer. One field table serves both directions of the property list
 * text.
 */
#include "model/contacts/stattimer.h"

#include "model/core/propertyfields.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/timetools.h"

CStatTimer::CStatTimer() : CStatTimer(CTimeTools::GetCurrentTimeUTC()) {}

// A new timer is stopped: the start is recorded but does not count towards the duration.
CStatTimer::CStatTimer(const COleDateTime& odtStart) : m_odtStart(odtStart) {}

void CStatTimer::SetRunning(bool bRunning, const COleDateTime& odtAt)
{
    if (bRunning && !m_bRunning) {
        m_odtRestart = odtAt;
        m_bRunning = true;
    } else if (!bRunning && m_bRunning) {
        m_spanDuration += odtAt - m_odtRestart;
        m_bRunning = false;
    }
}

COleDateTimeSpan CStatTimer::GetDurationAt(const COleDateTime& odtAt) const
{
    // On at 10:00:00, off at 10:00:30, on again at 10:01:00: asked at 10:01:10, this gives 30 + 10
    // = 40 seconds.
    return m_bRunning ? m_spanDuration + (odtAt - m_odtRestart) : m_spanDuration;
}

COleDateTimeSpan CStatTimer::GetDuration() const
{
    return GetDurationAt(CTimeTools::GetCurrentTimeUTC());
}

COleDateTimeSpan CStatTimer::GetCurrentPeriodAt(const COleDateTime& odtAt) const
{
    return m_bRunning ? odtAt - m_odtRestart : COleDateTimeSpan();
}

COleDateTimeSpan CStatTimer::GetCurrentPeriod() const
{
    return GetCurrentPeriodAt(CTimeTools::GetCurrentTimeUTC());
}

using propertyfields::Custom;
using propertyfields::Field;
using propertyfields::Self;

// Restart and Running are kept beside Duration, so a timer saved while running goes on counting
// its open period after loading.
const propertyfields::SField CStatTimer::s_arrPropertyFields[] = {
    Field<CStatTimer, &CStatTimer::m_odtStart>(u"Start"),
    Field<CStatTimer, &CStatTimer::m_odtRestart>(u"Restart"),
    // Whole seconds; an absent property reads as none.
    Custom(
        u"Duration",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            list.SetProperty(pszKey, Self<CStatTimer>(p).m_spanDuration.GetTotalSeconds());
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            const int nSeconds = static_cast<int>(list.GetPropertyLong(pszKey, 0));
            Self<CStatTimer>(p).m_spanDuration = COleDateTimeSpan(0, 0, 0, nSeconds);
        }),
    Field<CStatTimer, &CStatTimer::m_bRunning>(u"Running"),
};

CString CStatTimer::ToPropertyListString() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

void CStatTimer::FromPropertyListString(const CString& strText)
{
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}
