/*
 * Hands the base serializer a table of five alarm kinds: 210 to 212 take a count as threshold, 208
 * and 209 a span.
 */
#include "model/blocks/inboundgroupalarmsettingsserializer.h"

#include <iterator>


namespace {

const CAlarmKind s_arrInboundGroupKinds[] = {
    {212, ALARM_THRESHOLD_COUNT}, {211, ALARM_THRESHOLD_COUNT}, {210, ALARM_THRESHOLD_COUNT},
    {209, ALARM_THRESHOLD_SPAN}, {208, ALARM_THRESHOLD_SPAN},
};

}  // namespace

CInboundGroupAlarmSettingsSerializer::CInboundGroupAlarmSettingsSerializer() : CAlarmKindSettingsSerializer(s_arrInboundGroupKinds, std::size(s_arrInboundGroupKinds)) {}
