/*
 * Hands the base serializer six alarm kinds, five with a span threshold and 413 with none, and
 * adjusts the owner after a load.
 */
#include "model/blocks/inboundnumberalarmsettingsserializer.h"

#include <iterator>

#include "model/blocks/alarmsettingsowner.h"

namespace {

const CAlarmKind s_arrInboundNumberKinds[] = {
    {401, ALARM_THRESHOLD_SPAN}, {402, ALARM_THRESHOLD_SPAN}, {403, ALARM_THRESHOLD_SPAN},
    {404, ALARM_THRESHOLD_SPAN}, {410, ALARM_THRESHOLD_SPAN}, {413, ALARM_THRESHOLD_NONE},
};

}  // namespace

CInboundNumberAlarmSettingsSerializer::CInboundNumberAlarmSettingsSerializer() : CAlarmKindSettingsSerializer(s_arrInboundNumberKinds, std::size(s_arrInboundNumberKinds)) {}

void CInboundNumberAlarmSettingsSerializer::AfterLoad(CAlarmSettingsOwner& owner)
{
    // Both conditions must hold, so an owner without a reached overflow is not changed by the
    // load.
    if (!owner.GetAlarmEnabled(413) && owner.IsAlarmOverflowReached()) owner.ClearAlarmOverflowReached();
}
