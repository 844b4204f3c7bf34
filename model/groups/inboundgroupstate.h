// The run-time state that all versions of one inbound group share. The shared part holds what clients and
// supervisors see of the group's live situation (agent distribution and queue statistics, each an
// immutable value swapped whole); the server part adds the member and queue counters and the alarms open
// for the group. Nothing of it is stored; it leaves the process as the group's "ObjectState" element.
#pragma once

#include <atomic>
#include <memory>

#include "model/core/qelobject.h"
#include "model/groups/inboundqueuestats.h"
#include "model/groups/lockedopenalarms.h"
#include "model/registry/atomicsharedptr.h"
#include "platform/types.h"

class CInboundGroupSharedState : public CQelObjectState {
public:
    explicit CInboundGroupSharedState(LONG nGroupId) : CQelObjectState(nGroupId) {}
    ~CInboundGroupSharedState() override = default;

    // States are never compared: always false, a diagnostic in development builds.
    bool IsEqual(const CXmlSerializable* pOther) const override;
    virtual bool Equals(const CInboundGroupSharedState& other) const { return IsEqual(&other); }
    // "QueueStats" and "AgentDistribution", written when present, never read back.
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"ObjectState"; }
    virtual void WriteQueueStatsXml(const XmlChildArgs& args) const;
    virtual void WriteAgentDistributionXml(const XmlChildArgs& args) const;

    // Empty until the first store.
    std::shared_ptr<const CInboundGroupAgentDistribution> GetAgentDistribution() const { return m_pAgentDistribution.load(); }
    std::shared_ptr<const CQueueStats> GetQueueStats() const { return m_pQueueStats.load(); }
    // The new object is numbered one above the one it replaces (the first keeps its own version), then
    // published. All stores run on the main thread, so the two steps need no common lock.
    void SetAgentDistribution(std::shared_ptr<CInboundGroupAgentDistribution> pDistribution);
    void SetQueueStats(std::shared_ptr<CQueueStats> pStats);

private:
    atomic_shared_ptr<CInboundGroupAgentDistribution> m_pAgentDistribution;
    atomic_shared_ptr<CQueueStats> m_pQueueStats;
};

class CInboundGroupState : public CInboundGroupSharedState {
public:
    explicit CInboundGroupState(LONG nGroupId) : CInboundGroupSharedState(nGroupId) {}
    ~CInboundGroupState() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    using CInboundGroupSharedState::Equals;
    virtual bool Equals(const CInboundGroupState& other) const { return IsEqual(&other); }

    bool GetOpenAlarmId(LONG nAlarmType, LONG& nAlarmId) { return m_openAlarms.GetOpenAlarmId(nAlarmType, nAlarmId); }
    void SetOpenAlarmId(LONG nAlarmType, LONG nAlarmId) { m_openAlarms.SetOpenAlarmId(nAlarmType, nAlarmId); }
    void RemoveOpenAlarmId(LONG nAlarmType) { m_openAlarms.RemoveOpenAlarmId(nAlarmType); }
    virtual void SaveOpenAlarms() { m_openAlarms.SaveOpenAlarms(); }

    // Each access is one atomic operation; a caller's read-then-write is not.
    std::atomic<LONG> m_nMemberCount{0};
    std::atomic<LONG> m_nLoggedOnMemberCount{0};
    std::atomic<LONG> m_nQueuedCallCount{0};
    std::atomic<LONG> m_nMaxQueueLength{0};

private:
    CLockedOpenAlarms m_openAlarms;
};
