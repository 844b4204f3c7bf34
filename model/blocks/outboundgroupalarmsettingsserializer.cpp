/*
 * Hands the base serializer a table of two alarm kinds, 311 and 312, which both take a count as
 * threshold.
 */
#include "model/blocks/outboundgroupalarmsettingsserializer.h"

#include <iterator>


namespace {

const CAlarmKind s_arrOutboundGroupKinds[] = {
    {311, ALARM_THRESHOLD_COUNT}, {312, ALARM_THRESHOLD_COUNT},
};

}  // namespace

COutboundGroupAlarmSettingsSerializer::COutboundGroupAlarmSettingsSerializer() : CAlarmKindSettingsSerializer(s_arrOutboundGroupKinds, std::size(s_arrOutboundGroupKinds)) {}
