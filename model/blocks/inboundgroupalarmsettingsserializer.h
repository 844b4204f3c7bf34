// The "AlarmSettings" block of an inbound group.
#pragma once

#include "model/blocks/alarmkindsettingsserializer.h"

class CInboundGroupAlarmSettingsSerializer : public CAlarmKindSettingsSerializer {
public:
    CInboundGroupAlarmSettingsSerializer();
};
