// The run-time state that all versions of one inbound number share: the alarms open for the number and
// whether a call on it reached the maximum overflow. Nothing of it is stored; it leaves the process as
// the number's "ObjectState" element, which always counts as changed.
#pragma once

#include <atomic>

#include "model/core/qelobject.h"
#include "model/groups/lockedopenalarms.h"
#include "platform/types.h"

class CInboundNumberSharedState : public CQelObjectState {
public:
    explicit CInboundNumberSharedState(LONG nNumberId) : CQelObjectState(nNumberId) {}
    ~CInboundNumberSharedState() override = default;

    // States are never equal, so a difference always carries the state.
    bool IsEqual(const CXmlSerializable* pOther) const override;
    virtual bool Equals(const CInboundNumberSharedState& other) const { return IsEqual(&other); }
    // "AlarmOverflowReached", written only.
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"ObjectState"; }

    bool GetOpenAlarmId(LONG nAlarmType, LONG& nAlarmId) { return m_openAlarms.GetOpenAlarmId(nAlarmType, nAlarmId); }
    void SetOpenAlarmId(LONG nAlarmType, LONG nAlarmId) { m_openAlarms.SetOpenAlarmId(nAlarmType, nAlarmId); }
    void RemoveOpenAlarmId(LONG nAlarmType) { m_openAlarms.RemoveOpenAlarmId(nAlarmType); }
    // Set by the call that reached the maximum overflow; cleared only when alarm 413 is switched off.
    bool IsAlarmOverflowReached() const { return m_bAlarmOverflowReached.load(); }
    void SetAlarmOverflowReached(bool b) { m_bAlarmOverflowReached.store(b); }

private:
    CLockedOpenAlarms m_openAlarms;
    std::atomic<bool> m_bAlarmOverflowReached{false};
};
