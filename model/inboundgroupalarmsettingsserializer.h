// The "AlarmSettings" block of an inbound group.
#pragma once

#include "model/alarmkindsettingsserializer.h"

class CInboundGroupAlarmSettingsSerializer : public CAlarmKindSettingsSerializer {
public:
    CInboundGroupAlarmSettingsSerializer();
};
