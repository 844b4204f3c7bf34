// CStatTimer: an accumulating timer switched on and off at given UTC instants. Live call records, login
// sessions and alarms keep their phase durations in such timers; the instants are those the events
// report, so a timer measures event time, not the time at which the events were processed.
#pragma once

#include "platform/cstring.h"
#include "platform/oledatetime.h"

namespace propertyfields {
struct SField;
}

class CStatTimer {
public:
    // Start: now (UTC, whole seconds).
    CStatTimer();
    explicit CStatTimer(const COleDateTime& odtStart);
    CStatTimer(const CStatTimer& other) = default;
    CStatTimer& operator=(const CStatTimer& other) = default;
    virtual ~CStatTimer() = default;

    // Switches on or off at the instant; a second switch-on keeps the restart, a switch-off of a stopped
    // timer adds nothing.
    void SetRunning(bool bRunning, const COleDateTime& odtAt);
    bool IsRunning() const { return m_bRunning; }
    // The finished periods plus, while running, the time from the restart to the instant.
    COleDateTimeSpan GetDurationAt(const COleDateTime& odtAt) const;
    COleDateTimeSpan GetDuration() const;
    // While running, the time from the restart to the instant; otherwise zero.
    COleDateTimeSpan GetCurrentPeriodAt(const COleDateTime& odtAt) const;
    COleDateTimeSpan GetCurrentPeriod() const;
    const COleDateTime& GetStartTime() const { return m_odtStart; }
    const COleDateTime& GetRestartTime() const { return m_odtRestart; }

    CString ToPropertyListString() const;
    void FromPropertyListString(const CString& strText);

private:
    static const propertyfields::SField s_arrPropertyFields[];
    COleDateTime m_odtStart;
    COleDateTime m_odtRestart;
    COleDateTimeSpan m_spanDuration;
    bool m_bRunning = false;
};
