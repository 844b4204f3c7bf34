#include "model/blocks/emailboxalarmsettingsserializer.h"

#include <iterator>


namespace {

const CAlarmKind s_arrKinds[] = {
    {501, ALARM_THRESHOLD_SPAN}, {502, ALARM_THRESHOLD_SPAN}, {503, ALARM_THRESHOLD_SWITCH},
};

}  // namespace

CEmailBoxAlarmSettingsSerializer::CEmailBoxAlarmSettingsSerializer() : CAlarmKindSettingsSerializer(s_arrKinds, std::size(s_arrKinds)) {}
