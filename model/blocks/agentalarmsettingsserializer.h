// The "AlarmSettings" block of an agent.
#pragma once

#include "model/blocks/alarmkindsettingsserializer.h"

class CAgentAlarmSettingsSerializer : public CAlarmKindSettingsSerializer {
public:
    CAgentAlarmSettingsSerializer();
};
