// An inbound group: the queue in which inbound calls wait for an agent, with the agents who serve it. It
// says how long the queue may grow, which sound files a caller hears, which project is the queue project,
// how agents are moved between inbound and outbound work (call blending), five group alarms and the group
// script. Kept in its own registry; all versions of a group share its run-time state.
#pragma once

#include "model/core/qelobject.h"
#include "model/groups/groupmembership.h"
#include "model/registry/lfobjectmap.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"

class CInboundGroup : public CQelObject,
                      public CMembershipList<CInboundMembership>,
                      public CLFObjectMapClass<CInboundGroup, CInboundGroup> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CInboundGroup, CInboundGroup>::GetName;

    // Thresholds of 208 and 209 are time spans, the others numbers.
    static constexpr LONG ALARM_RESPONSE_TIME = 208;
    static constexpr LONG ALARM_QUEUE_TIME = 209;
    static constexpr LONG ALARM_QUEUE_SIZE = 210;  // percent of the maximum queue length
    static constexpr LONG ALARM_BUSY_AGENTS = 211;  // percent
    static constexpr LONG ALARM_AVAILABLE_AGENTS = 212;

    CInboundGroup();
    CInboundGroup(const CInboundGroup& other) = default;
    CInboundGroup& operator=(const CInboundGroup& other) = default;
    ~CInboundGroup() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    // The object's attributes and the "InboundMemberships" child (write-only here).
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"InboundGroup"; }
    // The memberships match in any order.
    bool IsEqualTo(const CQelObject& other) const;
    void Lock() override;
    CString ToPropertyList() const override;

    // 0 a static queue (QueueConstant long), any other value a queue that follows the logged-on members.
    SHORT GetQueueType() const { return m_nQueueType; }
    void SetQueueType(SHORT n) { m_nQueueType = n; }
    LONG GetMinQueueLength() const { return m_nMinQueueLength; }
    void SetMinQueueLength(LONG n) { m_nMinQueueLength = n; }
    LONG GetMaxQueueLength() const { return m_nMaxQueueLength; }
    void SetMaxQueueLength(LONG n) { m_nMaxQueueLength = n; }
    LONG GetQueueConstant() const { return m_nQueueConstant; }
    void SetQueueConstant(LONG n) { m_nQueueConstant = n; }
    const CString& GetEntranceMessagePath() const { return m_strEntranceMessagePath; }
    void SetEntranceMessagePath(const CString& str) { m_strEntranceMessagePath = str; }
    const CString& GetQueueMessagePath() const { return m_strQueueMessagePath; }
    void SetQueueMessagePath(const CString& str) { m_strQueueMessagePath = str; }
    // -1 none; -2 an Id was read that names no project.
    LONG GetQueueProjectId() const { return m_nQueueProjectId; }
    void SetQueueProjectId(LONG n) { m_nQueueProjectId = n; }
    LONG GetMinAgentPercentage() const { return m_nMinAgentPercentage; }
    void SetMinAgentPercentage(LONG n) { m_nMinAgentPercentage = n; }
    LONG GetMoveAgentToOutboundFloorLevel() const { return m_nMoveAgentToOutboundFloorLevel; }
    void SetMoveAgentToOutboundFloorLevel(LONG n) { m_nMoveAgentToOutboundFloorLevel = n; }
    LONG GetRecoverAgentFromOutboundLevel() const { return m_nRecoverAgentFromOutboundLevel; }
    void SetRecoverAgentFromOutboundLevel(LONG n) { m_nRecoverAgentFromOutboundLevel = n; }
    LONG GetSecondsBetweenRecovers() const { return m_nSecondsBetweenRecovers; }
    void SetSecondsBetweenRecovers(LONG n) { m_nSecondsBetweenRecovers = n; }
    bool IsHarmonicMean() const { return m_bHarmonicMean; }
    void SetHarmonicMean(bool b) { m_bHarmonicMean = b; }
    bool IsAllocateToAgentImmediately() const { return m_bAllocateToAgentImmediately; }
    void SetAllocateToAgentImmediately(bool b) { m_bAllocateToAgentImmediately = b; }
    LONG GetMaxRecoverValue() const { return m_nMaxRecoverValue; }
    void SetMaxRecoverValue(LONG n) { m_nMaxRecoverValue = n; }
    LONG GetMaxReleaseValue() const { return m_nMaxReleaseValue; }
    void SetMaxReleaseValue(LONG n) { m_nMaxReleaseValue = n; }
    const CString& GetScript() const { return m_strScript; }
    void SetScript(const CString& str) { m_strScript = str; }

    bool IsResponseTimeAlarm() const { return m_bResponseTimeAlarm; }
    void SetResponseTimeAlarm(bool b) { m_bResponseTimeAlarm = b; }
    const COleDateTimeSpan& GetResponseTimeThreshold() const { return m_spanResponseTimeThreshold; }
    void SetResponseTimeThreshold(const COleDateTimeSpan& span) { m_spanResponseTimeThreshold = span; }
    bool IsQueueTimeAlarm() const { return m_bQueueTimeAlarm; }
    void SetQueueTimeAlarm(bool b) { m_bQueueTimeAlarm = b; }
    const COleDateTimeSpan& GetQueueTimeThreshold() const { return m_spanQueueTimeThreshold; }
    void SetQueueTimeThreshold(const COleDateTimeSpan& span) { m_spanQueueTimeThreshold = span; }
    bool IsQueueSizeAlarm() const { return m_bQueueSizeAlarm; }
    void SetQueueSizeAlarm(bool b) { m_bQueueSizeAlarm = b; }
    LONG GetQueueSizeThreshold() const { return m_nQueueSizeThreshold; }
    void SetQueueSizeThreshold(LONG n) { m_nQueueSizeThreshold = n; }
    bool IsBusyAgentsAlarm() const { return m_bBusyAgentsAlarm; }
    void SetBusyAgentsAlarm(bool b) { m_bBusyAgentsAlarm = b; }
    LONG GetBusyAgentsThreshold() const { return m_nBusyAgentsThreshold; }
    void SetBusyAgentsThreshold(LONG n) { m_nBusyAgentsThreshold = n; }
    bool IsAvailableAgentsAlarm() const { return m_bAvailableAgentsAlarm; }
    void SetAvailableAgentsAlarm(bool b) { m_bAvailableAgentsAlarm = b; }
    LONG GetAvailableAgentsThreshold() const { return m_nAvailableAgentsThreshold; }
    void SetAvailableAgentsThreshold(LONG n) { m_nAvailableAgentsThreshold = n; }

    // "%d:%d;" for each alarm that is on, in the order 208 to 212; spans as whole seconds.
    CString GetAlarmsString() const;
    // Every alarm off, then on for each entry of two whole numbers with a known id; thresholds of alarms
    // not named keep their values.
    void SetAlarmsFromString(const CString& strText);

private:
    void WriteMemberships(const XmlChildArgs& args) const { ListMembershipsForXml(args); }
    SHORT m_nQueueType = 0;
    LONG m_nMinQueueLength = 1;
    LONG m_nMaxQueueLength = 1;
    LONG m_nQueueConstant = 10;
    CString m_strEntranceMessagePath;
    CString m_strQueueMessagePath;
    LONG m_nQueueProjectId = -1;
    LONG m_nMinAgentPercentage = 10;
    LONG m_nMoveAgentToOutboundFloorLevel = 5;
    LONG m_nRecoverAgentFromOutboundLevel = 8;
    LONG m_nSecondsBetweenRecovers = 5;
    bool m_bHarmonicMean = false;
    bool m_bAllocateToAgentImmediately = false;
    LONG m_nMaxRecoverValue = 10;
    LONG m_nMaxReleaseValue = 5;
    bool m_bResponseTimeAlarm = false;
    COleDateTimeSpan m_spanResponseTimeThreshold;
    bool m_bQueueTimeAlarm = false;
    COleDateTimeSpan m_spanQueueTimeThreshold;
    bool m_bAvailableAgentsAlarm = false;
    LONG m_nAvailableAgentsThreshold = 0;
    bool m_bBusyAgentsAlarm = false;
    LONG m_nBusyAgentsThreshold = 0;
    bool m_bQueueSizeAlarm = false;
    LONG m_nQueueSizeThreshold = 100;
    CString m_strScript;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CInboundGroup>;
