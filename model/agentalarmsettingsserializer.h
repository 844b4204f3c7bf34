// The "AlarmSettings" block of an agent.
#pragma once

#include "model/alarmkindsettingsserializer.h"

class CAgentAlarmSettingsSerializer : public CAlarmKindSettingsSerializer {
public:
    CAgentAlarmSettingsSerializer();
};
