// What the alarm blocks need of their owners (agents, e-mail boxes, inbound groups and numbers,
// outbound groups): per alarm kind an enabled switch and a threshold kept as a time span or a count.
// Owners implement the accessors of the kinds they have.
#pragma once

#include "platform/oledatetime.h"
#include "platform/types.h"

class CAlarmSettingsOwner {
public:
    virtual ~CAlarmSettingsOwner() = default;
    virtual bool GetAlarmEnabled(LONG nKind) const = 0;
    virtual void SetAlarmEnabled(LONG nKind, bool bEnabled) = 0;
    virtual COleDateTimeSpan GetAlarmSpan(LONG nKind) const { (void)nKind; return COleDateTimeSpan(); }
    virtual void SetAlarmSpan(LONG nKind, const COleDateTimeSpan& span) { (void)nKind; (void)span; }
    virtual LONG GetAlarmCount(LONG nKind) const { (void)nKind; return 0; }
    virtual void SetAlarmCount(LONG nKind, LONG nCount) { (void)nKind; (void)nCount; }
    // Inbound numbers: the overflow-reached flag of the run-time state.
    virtual bool IsAlarmOverflowReached() const { return false; }
    virtual void ClearAlarmOverflowReached() {}
};
