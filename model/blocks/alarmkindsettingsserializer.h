// The alarm blocks of the owners, each with its alarm kinds in the order written and how the owner keeps
// each kind's threshold. The owner is reached through CAlarmSettingsOwner; another owner leaves the
// block empty when writing and is left alone when loading.
#pragma once

#include <cstddef>

#include "model/blocks/alarmsettingsserializer.h"

class CAlarmSettingsOwner;

// Threshold forms of a kind.
enum EAlarmThreshold : int {
    ALARM_THRESHOLD_SPAN,    // seconds of a time span
    ALARM_THRESHOLD_COUNT,   // a count
    ALARM_THRESHOLD_NONE,    // switch only
    ALARM_THRESHOLD_SWITCH,  // written as 1 or 0 after the switch, never applied
};

struct CAlarmKind {
    LONG nKind;
    EAlarmThreshold nThreshold;
};

// Writes and applies the kinds of a table; the subclasses only name their table.
class CAlarmKindSettingsSerializer : public CAlarmSettingsSerializer {
public:
    void PrepareWrite(CXmlSerializable* pOwner) override;
    void FinishLoad(CXmlSerializable* pOwner) override;

protected:
    CAlarmKindSettingsSerializer(const CAlarmKind* pKinds, size_t nKinds) : m_pKinds(pKinds), m_nKinds(nKinds) {}
    virtual void AfterLoad(CAlarmSettingsOwner& owner) { (void)owner; }

private:
    const CAlarmKind* m_pKinds;
    size_t m_nKinds;
};
