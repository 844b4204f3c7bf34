/*
 * Moves pause alarm settings between an agent and the block's entries: PrepareWrite adds one entry
 * per readable setting, and FinishLoad applies the entries to the agent. Both find the agent by
 * dynamic_cast.
 */
#include "model/blocks/agentpausealarmsettingsserializer.h"

#include "model/blocks/pausealarmsettingsowner.h"

CAgentPauseAlarmSettingsSerializer::CAgentPauseAlarmSettingsSerializer()
{
    SetXmlName(u"PauseAlarmSettings");
}

void CAgentPauseAlarmSettingsSerializer::PrepareWrite(CXmlSerializable* pOwner)
{
    auto pAgent = dynamic_cast<const CPauseAlarmSettingsOwner*>(pOwner);
    if (!pAgent) return;
    CList<LONG, LONG> listIds;
    pAgent->GetPauseIds(listIds);
    for (POSITION pos = listIds.GetHeadPosition(); pos;) {
        const LONG nPauseId = listIds.GetNext(pos);
        bool bEnabled = false;
        COleDateTimeSpan spanThreshold;
        if (pAgent->GetPauseAlarm(nPauseId, bEnabled, spanThreshold)) AddAlarm(nPauseId, bEnabled, spanThreshold);
    }
}

void CAgentPauseAlarmSettingsSerializer::FinishLoad(CXmlSerializable* pOwner)
{
    auto pAgent = dynamic_cast<CPauseAlarmSettingsOwner*>(pOwner);
    if (!pAgent) return;
    ApplyAlarms([&](LONG nPauseId, const CAlarmSerializer& entry) {
        if (!pAgent->PauseExists(nPauseId)) return false;
        bool bEnabled = false;
        COleDateTimeSpan spanThreshold;
        // The current setting is read first so that an entry with only Enabled or only Threshold
        // keeps the other value. When there is none, both are reset, whatever the failed call left
        // in them.
        if (!pAgent->GetPauseAlarm(nPauseId, bEnabled, spanThreshold)) {
            bEnabled = false;
            spanThreshold = COleDateTimeSpan();
        }
        entry.GetEnabled(bEnabled);
        LONG nSeconds = 0;
        if (entry.GetThreshold(nSeconds)) spanThreshold = SecondsToSpan(nSeconds);
        pAgent->SetPauseAlarm(nPauseId, bEnabled, spanThreshold);
        return true;
    });
}
