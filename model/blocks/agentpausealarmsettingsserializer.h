// The "PauseAlarmSettings" block of an agent: one entry per existing pause for which the agent has a
// pause alarm setting, Id = the pause's Id.
#pragma once

#include "model/blocks/alarmsettingsserializer.h"

class CAgentPauseAlarmSettingsSerializer : public CAlarmSettingsSerializer {
public:
    CAgentPauseAlarmSettingsSerializer();

    void PrepareWrite(CXmlSerializable* pOwner) override;
    // Entries of unknown pauses are skipped; a pause without a setting starts disabled at zero.
    void FinishLoad(CXmlSerializable* pOwner) override;
};
