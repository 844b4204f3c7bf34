/*
 * Gives all timing kinds their common starting values, limits the repeat settings and turns a
 * timing type into an object of the matching class.
 */
#include "model/jobs/jobscheduletiming.h"

#include "tevcmn/timetools.h"

CJobScheduleTiming::CJobScheduleTiming(int nTimingType) : m_nTimingType(nTimingType), m_nTimezoneId(CTimeTools::GetCurrentTz())
{
    // The four dates and times start as null, meaning not set, until a setter assigns them.
    m_odtStartDate.SetStatus(COleDateTime::null);
    m_odtEndDate.SetStatus(COleDateTime::null);
    m_odtStartTime.SetStatus(COleDateTime::null);
    m_odtEndTime.SetStatus(COleDateTime::null);
}

void CJobScheduleTiming::SetRepeatInterval(int nMinutes)
{
    // Both ends are allowed: 0 and 1439 are stored, while 1440 is dropped without any report to
    // the caller.
    if (nMinutes >= 0 && nMinutes <= kMaxRepeatMinutes) m_nRepeatInterval = nMinutes;
}

void CJobScheduleTiming::SetRepeatTime(int nMinutes)
{
    if (nMinutes >= 0 && nMinutes <= kMaxRepeatMinutes) m_nRepeatTime = nMinutes;
}

std::shared_ptr<CJobScheduleTiming> CreateJobScheduleTiming(int nTimingType)
{
    switch (nTimingType) {
    case CJobScheduleTiming::TIMING_ONCE: return std::make_shared<CJobScheduleOnce>();
    case CJobScheduleTiming::TIMING_DAILY: return std::make_shared<CJobScheduleDaily>();
    case CJobScheduleTiming::TIMING_WEEKLY: return std::make_shared<CJobScheduleWeekly>();
    case CJobScheduleTiming::TIMING_MONTHLY: return std::make_shared<CJobScheduleMonthly>();
    // The empty result leaves the fallback to the caller; CJobSchedule replaces it with a one-time
    // timing.
    default: return nullptr;
    }
}
