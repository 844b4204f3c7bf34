// The "AlarmSettings" block of an outbound group.
#pragma once

#include "model/blocks/alarmkindsettingsserializer.h"

class COutboundGroupAlarmSettingsSerializer : public CAlarmKindSettingsSerializer {
public:
    COutboundGroupAlarmSettingsSerializer();
};
