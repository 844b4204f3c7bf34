#include "model/alarms/alarmclock.h"

#include <cmath>

#include "model/blocks/alarmsettingsserializer.h"
#include "tevcmn/timetools.h"

COleDateTime GetAlarmTimeUtc()
{
    return CTimeTools::GetCurrentTimeUTC();
}

LONG AlarmWholeSeconds(const COleDateTimeSpan& span)
{
    return CAlarmSettingsSerializer::SpanToSeconds(span);
}

bool IsAlarmSpanLonger(const COleDateTimeSpan& spanMeasured, const COleDateTimeSpan& spanThreshold)
{
    return std::llround(spanMeasured.m_span * 86400000.0) > std::llround(spanThreshold.m_span * 86400000.0);
}
