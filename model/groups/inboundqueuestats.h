// The two live figures of an inbound group that its run-time state hands to many readers: the queue
// statistics (calls waiting, longest wait) and the agent distribution (how the members are spread over
// logged-off, ready, pause, busy and outbound work). Both are values: once stored in a state they are
// never changed, a change is a new object. Each carries a version that is not serialised; the state
// numbers every stored object one above the one it replaces, so a snapshot can send only what changed.
#pragma once

#include <cstdint>
#include <memory>

#include "model/xml/xmlserializable.h"
#include "platform/types.h"

class CQueueStats : public CXmlSerializable {
public:
    CQueueStats() = default;
    CQueueStats(const CQueueStats& other);
    CQueueStats& operator=(const CQueueStats& other);
    ~CQueueStats() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"QueueStats"; }
    virtual bool Equals(const CQueueStats& other) const { return IsEqual(&other); }
    // The version counts: equal figures of two versions are two different statistics.
    bool CompareValues(const CQueueStats& other) const;
    bool operator==(const CQueueStats& other) const { return CompareValues(other); }

    // Both figures 0, one version on.
    void Reset();
    // A copy of the current statistics (version included) with Reset applied.
    static std::shared_ptr<CQueueStats> MakeResetCopy(const CQueueStats& current);

    int GetLiveTotalCalls() const { return m_nLiveTotalCalls; }
    void SetLiveTotalCalls(int n) { m_nLiveTotalCalls = n; }
    // Seconds.
    int GetLiveMaxQueueTime() const { return m_nLiveMaxQueueTime; }
    void SetLiveMaxQueueTime(int n) { m_nLiveMaxQueueTime = n; }
    int64_t GetVersion() const { return m_nVersion; }
    void SetVersion(int64_t n) { m_nVersion = n; }

private:
    int m_nLiveTotalCalls = 0;
    int m_nLiveMaxQueueTime = 0;
    int64_t m_nVersion = 0;
};

class CInboundGroupAgentDistribution : public CXmlSerializable {
public:
    CInboundGroupAgentDistribution() = default;
    CInboundGroupAgentDistribution(const CInboundGroupAgentDistribution& other);
    CInboundGroupAgentDistribution& operator=(const CInboundGroupAgentDistribution& other);
    ~CInboundGroupAgentDistribution() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"AgentDistribution"; }
    virtual bool Equals(const CInboundGroupAgentDistribution& other) const { return IsEqual(&other); }
    // The nine counters; the version does not count, so an unchanged distribution is not stored again.
    bool CompareValues(const CInboundGroupAgentDistribution& other) const;
    bool operator==(const CInboundGroupAgentDistribution& other) const { return CompareValues(other); }

    int64_t GetVersion() const { return m_nVersion; }
    void SetVersion(int64_t n) { m_nVersion = n; }

    // Logged on and working inbound (not available for outbound).
    int m_nLoggedOnMembersInInbound = 0;
    // Inbound, membership active, ready.
    int m_nReadyMembers = 0;
    // Membership active and in pause, inbound or outbound.
    int m_nPauseMembers = 0;
    // Inbound, membership active, busy with a call of this group.
    int m_nMembersBusyForThisInboundGroup = 0;
    // Inbound, membership active, busy otherwise.
    int m_nMembersBusyForOtherInboundGroup = 0;
    // Logged on, available for outbound, not in pause.
    int m_nMembersInOutbound = 0;
    int m_nLoggedOnMembers = 0;
    // Memberships present and not deleted.
    int m_nMembers = 0;
    // Logged on with an inactive membership: inbound in any status, or outbound and in pause.
    int m_nLoggedOnInactiveMembersInInbound = 0;

private:
    int64_t m_nVersion = 0;
};
