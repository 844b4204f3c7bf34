// The one place the alarm engine reads the current time (UTC, whole seconds): alarm times, the timers of
// alarms and of the server-wide checks, and the ages of unread e-mail alarms all come from here, so that
// tests drive the engine's time instead of sleeping.
#pragma once

#include "platform/oledatetime.h"
#include "platform/types.h"

COleDateTime GetAlarmTimeUtc();

// Whole seconds of a span, halves away from zero.
LONG AlarmWholeSeconds(const COleDateTimeSpan& span);
// Strictly longer, to the millisecond: day fractions of equal times need not be equal doubles.
bool IsAlarmSpanLonger(const COleDateTimeSpan& spanMeasured, const COleDateTimeSpan& spanThreshold);

// Tests only: replaces the clock (nullptr restores the system clock).
using PFN_ALARM_CLOCK = COleDateTime (*)();
void SetAlarmClockForTest(PFN_ALARM_CLOCK pfnClock);
