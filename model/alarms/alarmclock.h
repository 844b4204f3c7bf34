// The one place the alarm engine reads the current time (UTC, whole seconds): alarm times, the timers of
// alarms and of the server-wide checks, and the ages of unread e-mail alarms all come from here. It is the
// process's date and time, so a CTestClock drives it in tests.
#pragma once

#include "platform/oledatetime.h"
#include "platform/types.h"

COleDateTime GetAlarmTimeUtc();

// Whole seconds of a span, halves away from zero.
LONG AlarmWholeSeconds(const COleDateTimeSpan& span);
// Strictly longer, to the millisecond: day fractions of equal times need not be equal doubles.
bool IsAlarmSpanLonger(const COleDateTimeSpan& spanMeasured, const COleDateTimeSpan& spanThreshold);
