#include "model/contacts/stattimer.h"

#include "tevcmn/propertylist.h"
#include "tevcmn/timetools.h"

CStatTimer::CStatTimer() : CStatTimer(CTimeTools::GetCurrentTimeUTC()) {}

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

CString CStatTimer::ToPropertyListString() const
{
    CPropertyList list;
    list.SetProperty(u"Start", m_odtStart, false);
    list.SetProperty(u"Restart", m_odtRestart, false);
    list.SetProperty(u"Duration", m_spanDuration.GetTotalSeconds());
    list.SetProperty(u"Running", m_bRunning);
    return list.GetString();
}

void CStatTimer::FromPropertyListString(const CString& strText)
{
    CPropertyList list(strText);
    list.GetProperty(u"Start", m_odtStart, false);
    list.GetProperty(u"Restart", m_odtRestart, false);
    m_spanDuration = COleDateTimeSpan(0, 0, 0, static_cast<int>(list.GetPropertyLong(u"Duration", 0)));
    list.GetProperty(u"Running", m_bRunning);
}
