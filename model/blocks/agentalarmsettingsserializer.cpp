/*
 * Supplies the agent's alarm kinds to the shared serializer, all with time span thresholds.
 */
#include "model/blocks/agentalarmsettingsserializer.h"

#include <iterator>


namespace {

// Entries are written in table order, so 106 comes last, after 109.
const CAlarmKind s_arrAgentKinds[] = {
    {101, ALARM_THRESHOLD_SPAN}, {102, ALARM_THRESHOLD_SPAN}, {103, ALARM_THRESHOLD_SPAN}, {104, ALARM_THRESHOLD_SPAN},
    {105, ALARM_THRESHOLD_SPAN}, {107, ALARM_THRESHOLD_SPAN}, {109, ALARM_THRESHOLD_SPAN}, {106, ALARM_THRESHOLD_SPAN},
};

}  // namespace

CAgentAlarmSettingsSerializer::CAgentAlarmSettingsSerializer() : CAlarmKindSettingsSerializer(s_arrAgentKinds, std::size(s_arrAgentKinds)) {}
