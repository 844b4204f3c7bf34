// The "AlarmSettings" block of an inbound number.
#pragma once

#include "model/blocks/alarmkindsettingsserializer.h"

class CInboundNumberAlarmSettingsSerializer : public CAlarmKindSettingsSerializer {
public:
    CInboundNumberAlarmSettingsSerializer();

protected:
    // A switched-off overflow alarm (413) clears a reached overflow.
    void AfterLoad(CAlarmSettingsOwner& owner) override;
};
