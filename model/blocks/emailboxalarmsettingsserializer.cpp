/*
 * Hands the base serializer a table of three alarm kinds: 501 and 502 take a span threshold, 503 a
 * switch.
 */
#include "model/blocks/emailboxalarmsettingsserializer.h"

#include <iterator>


namespace {

const CAlarmKind s_arrEmailBoxKinds[] = {
    {501, ALARM_THRESHOLD_SPAN}, {502, ALARM_THRESHOLD_SPAN}, {503, ALARM_THRESHOLD_SWITCH},
};

}  // namespace

CEmailBoxAlarmSettingsSerializer::CEmailBoxAlarmSettingsSerializer() : CAlarmKindSettingsSerializer(s_arrEmailBoxKinds, std::size(s_arrEmailBoxKinds)) {}
