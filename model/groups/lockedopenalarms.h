// The open alarms of a group or number under the reader/writer lock of the run-time state that holds
// them: the alarm engine raises and clears on its own thread while object updates and the shut-down
// read through other versions of the same object.
#pragma once

#include "infra/threads/readerwriterlock.h"
#include "model/alarms/openalarmmap.h"
#include "platform/types.h"

class CLockedOpenAlarms {
public:
    CLockedOpenAlarms() = default;
    CLockedOpenAlarms(const CLockedOpenAlarms&) = delete;
    CLockedOpenAlarms& operator=(const CLockedOpenAlarms&) = delete;

    // False, nAlarmId untouched, when no alarm of the type is open.
    bool GetOpenAlarmId(LONG nAlarmType, LONG& nAlarmId);
    // Records or overwrites.
    void SetOpenAlarmId(LONG nAlarmType, LONG nAlarmId);
    void RemoveOpenAlarmId(LONG nAlarmType);
    // Each open alarm the alarm registry still holds goes to the statistics writer once more.
    void SaveOpenAlarms();

private:
    CReaderWriterLock m_lock;
    COpenAlarmMap m_mapOpenAlarms;
};
