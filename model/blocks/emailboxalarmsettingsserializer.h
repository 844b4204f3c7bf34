// The "AlarmSettings" block of an e-mail box.
#pragma once

#include "model/blocks/alarmkindsettingsserializer.h"

class CEmailBoxAlarmSettingsSerializer : public CAlarmKindSettingsSerializer {
public:
    CEmailBoxAlarmSettingsSerializer();
};
