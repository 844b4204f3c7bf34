// What the pause alarm block needs of an agent: its alarm setting per pause, and the pauses that exist
// (the agent reaches the pause registry).
#pragma once

#include "platform/clist.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CPauseAlarmSettingsOwner {
public:
    virtual ~CPauseAlarmSettingsOwner() = default;
    // False when the agent has no setting for the pause.
    virtual bool GetPauseAlarm(LONG nPauseId, bool& bEnabled, COleDateTimeSpan& spanThreshold) const = 0;
    virtual void SetPauseAlarm(LONG nPauseId, bool bEnabled, const COleDateTimeSpan& spanThreshold) = 0;
    // Pauses not deleted, in ascending Id order.
    virtual void GetPauseIds(CList<LONG, LONG>& listIds) const = 0;
    virtual bool PauseExists(LONG nPauseId) const = 0;
};
