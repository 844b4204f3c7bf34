/*
 * Copies alarm settings between an owner and the block's entries, driven by the subclass's table
 * of kinds. When writing, the table decides order and threshold form; when loading, it decides
 * which Ids are accepted and which setter takes the threshold.
 */
#include "model/blocks/alarmkindsettingsserializer.h"

#include "model/blocks/alarmsettingsowner.h"

void CAlarmKindSettingsSerializer::PrepareWrite(CXmlSerializable* pOwner)
{
    auto pAlarms = dynamic_cast<const CAlarmSettingsOwner*>(pOwner);
    if (!pAlarms) return;
    for (size_t i = 0; i < m_nKinds; ++i) {
        const CAlarmKind& kind = m_pKinds[i];
        const bool bEnabled = pAlarms->GetAlarmEnabled(kind.nKind);
        switch (kind.nThreshold) {
        case ALARM_THRESHOLD_SPAN:
            AddAlarm(kind.nKind, bEnabled, pAlarms->GetAlarmSpan(kind.nKind));
            break;
        case ALARM_THRESHOLD_COUNT:
            AddAlarm(kind.nKind, bEnabled, pAlarms->GetAlarmCount(kind.nKind));
            break;
        case ALARM_THRESHOLD_SWITCH:
            AddAlarm(kind.nKind, bEnabled, LONG(bEnabled ? 1 : 0));
            break;
        case ALARM_THRESHOLD_NONE:
            AddAlarm(kind.nKind, bEnabled);
            break;
        }
    }
}

void CAlarmKindSettingsSerializer::FinishLoad(CXmlSerializable* pOwner)
{
    auto pAlarms = dynamic_cast<CAlarmSettingsOwner*>(pOwner);
    if (!pAlarms) return;
    ApplyAlarms([&](LONG nKind, const CAlarmSerializer& entry) {
        const CAlarmKind* pKind = nullptr;
        for (size_t i = 0; i < m_nKinds && !pKind; ++i)
            if (m_pKinds[i].nKind == nKind) pKind = &m_pKinds[i];
        if (!pKind) return false;
        bool bEnabled = false;
        // An entry without Enabled leaves the owner's switch as it is, and likewise one without
        // Threshold leaves its threshold.
        if (entry.GetEnabled(bEnabled)) pAlarms->SetAlarmEnabled(nKind, bEnabled);
        LONG nThreshold = 0;
        // A threshold sent for a switch-only or written-as-switch kind matches neither test and is
        // ignored.
        if (entry.GetThreshold(nThreshold)) {
            if (pKind->nThreshold == ALARM_THRESHOLD_SPAN) pAlarms->SetAlarmSpan(nKind, SecondsToSpan(nThreshold));
            if (pKind->nThreshold == ALARM_THRESHOLD_COUNT) pAlarms->SetAlarmCount(nKind, nThreshold);
        }
        return true;
    });
    // Runs once after the last entry, even when the block held none.
    AfterLoad(*pAlarms);
}
