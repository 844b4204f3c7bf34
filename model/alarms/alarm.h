// CAlarm: an alarm record as the alarm registry keeps it. Every version is immutable once published; a
// change is made on an edit handle's copy. Each version handed to PostUpdate goes to the statistics
// writer, which gives a new alarm its Id.
#pragma once

#include <memory>

#include "model/alarms/alarmbase.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CAlarm;

// The statistics writer as the alarm records reach it; the server installs it while it runs.
class IAlarmStatisticsWriter {
public:
    virtual ~IAlarmStatisticsWriter() = default;
    // Inserts the row of a new alarm and waits for it: nId becomes the new row's Id (0 or less when the
    // row could not be inserted). False when the writer cannot take the copy.
    virtual bool SendSaveAlarm(std::unique_ptr<CAlarm> pCopy, LONG& nId) = 0;
    // Updates the row of a stored alarm later. False when the writer cannot take the copy.
    virtual bool PostSaveAlarm(std::unique_ptr<CAlarm> pCopy) = 0;
};

class CAlarm : public CAlarmBase, public CLFObjectMapClass<CAlarm, CAlarm> {
public:
    using CAlarmBase::GetName;
    using CLFObjectMapClass<CAlarm, CAlarm>::GetName;

    CAlarm() = default;
    CAlarm(const CAlarm& other) = default;
    CAlarm& operator=(const CAlarm& other) = default;
    ~CAlarm() override = default;

    // Null while no writer is installed (no server running): nothing can be recorded then.
    static void SetStatisticsWriter(IAlarmStatisticsWriter* pWriter);
    static IAlarmStatisticsWriter* GetStatisticsWriter();

    // The moment from which an age-valued alarm counts its value.
    const COleDateTime& GetReferenceTime() const { return m_odtReferenceTime; }
    void SetReferenceTime(const COleDateTime& odtTime) { m_odtReferenceTime = odtTime; }

    // The value becomes the running time, which starts now.
    void StartRunning();
    void StopRunning();
    // Hands a copy to the statistics writer: a new alarm (Id 0 or less) synchronously, returning its new
    // Id; a stored one to be updated later, returning its Id. -1 without a writer. pbHandedOver tells
    // whether the writer took the copy.
    LONG PostUpdate(bool* pbHandedOver = nullptr) const;
    // PostUpdate, and the alarm takes the returned Id.
    LONG Store();

    // Ends a running alarm of the registry: stops its timer in a new version and writes that version.
    // Nothing when the registry does not hold the Id.
    static void StopRunningAlarm(LONG nAlarmId);

private:
    COleDateTime m_odtReferenceTime;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CAlarm>;
extern template class CLFObjectMapAccess<CAlarm>;
extern template class CLFObjectLoop<CAlarm>;
extern template class CLFObjectEdit<CAlarm>;
extern template class CLFObjectMapClassBase<CAlarm, CAlarm>;
extern template class CLFObjectMapClass<CAlarm, CAlarm>;
