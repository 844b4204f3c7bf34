#include "model/alarms/alarmclock.h"

#include <atomic>
#include <cmath>

#include "model/blocks/alarmsettingsserializer.h"
#include "tevcmn/timetools.h"

namespace {
std::atomic<PFN_ALARM_CLOCK> g_pfnClock{nullptr};
}  // namespace

COleDateTime GetAlarmTimeUtc()
{
    PFN_ALARM_CLOCK pfnClock = g_pfnClock.load(std::memory_order_acquire);
    return pfnClock != nullptr ? pfnClock() : CTimeTools::GetCurrentTimeUTC();
}

void SetAlarmClockForTest(PFN_ALARM_CLOCK pfnClock)
{
    g_pfnClock.store(pfnClock, std::memory_order_release);
}

LONG AlarmWholeSeconds(const COleDateTimeSpan& span)
{
    return CAlarmSettingsSerializer::SpanToSeconds(span);
}

bool IsAlarmSpanLonger(const COleDateTimeSpan& spanMeasured, const COleDateTimeSpan& spanThreshold)
{
    return std::llround(spanMeasured.m_span * 86400000.0) > std::llround(spanThreshold.m_span * 86400000.0);
}
