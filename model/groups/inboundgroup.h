// An inbound group: the queue in which inbound calls wait for an agent, with the agents who serve it. It
// says how long the queue may grow, which sound files a caller hears, which project is the queue project,
// how agents are moved between inbound and outbound work (call blending), five group alarms and the group
// script. Kept in its own registry; all versions of a stored group share its run-time state, which keeps
// the live queue figures, the agent distribution, the queue statistics and the group's open alarms.
#pragma once

#include <memory>
#include <vector>

#include "model/blocks/alarmsettingsowner.h"
#include "model/core/qelobject.h"
#include "model/groups/groupmembership.h"
#include "model/groups/inboundqueuestats.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"

class CAgent;
class CInboundGroupSharedState;
class CInboundGroupState;

// How the queue figures reach a supervisor's console. The server installs it; without it no supervisor
// counts as connected and nothing is sent.
class IInboundQueueConsoles {
public:
    virtual ~IInboundQueueConsoles() = default;
    // The supervisor connection is present and logged on.
    virtual bool IsSupervisorConnected(const CAgent& supervisor) = 0;
    // "UPDIGE %d %d %d\r" on the supervisor's connection; false when the agent has no connections at all.
    virtual bool SendInboundGroupQueueUpdate(const CAgent& supervisor, LONG nGroupId, LONG nQueuedCalls,
                                             LONG nMaxQueueLength) = 0;
};

namespace propertyfields {
struct SField;
}

class CInboundGroup : public CQelObject,
                      public CMembershipList<CInboundMembership>,
                      public CLFObjectMapClass<CInboundGroup, CInboundGroup>,
                      public CAlarmSettingsOwner {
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
    // The memberships are copied, never shared; QueueProjectChanged is not carried over.
    CInboundGroup(const CInboundGroup& other);
    CInboundGroup& operator=(const CInboundGroup& other);
    ~CInboundGroup() override = default;

    static void SetQueueConsoles(IInboundQueueConsoles* pConsoles);
    static IInboundQueueConsoles* GetQueueConsoles();

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"InboundGroup"; }
    // The memberships match in any order, and a match is not paired off: [a, a] equals [a, b].
    bool IsEqualTo(const CQelObject& other) const;
    bool operator==(const CInboundGroup& other) const { return this == &other || IsEqualTo(other); }
    // A stored group (Id above 0) gets its server run-time state with the token.
    void Lock() override;
    CString ToPropertyList() const override;
    // A key that is absent leaves its field, except "QueueProject" (0), "Alarms" (all off) and "Members"
    // (no memberships).
    void FromPropertyList(const CString& strText) override;

    // 0 a static queue (QueueConstant long), any other value a queue that follows the logged-on members.
    SHORT GetQueueType() const { return m_nQueueType; }
    void SetQueueType(SHORT n) { m_nQueueType = n; }
    // The configured bounds of a dynamic queue; GetCurrentMaxQueueLength gives the length in force.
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
    // The queue project was set in this edit: only then does an update replace the stored one.
    bool IsQueueProjectChanged() const { return m_bQueueProjectChanged; }
    void SetQueueProjectChanged(bool b) { m_bQueueProjectChanged = b; }
    // The project Id as written: itself when it names a project that exists and is not deleted, else -1.
    LONG GetWrittenQueueProjectId() const;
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

    // CAlarmSettingsOwner: the "AlarmSettings" block (208 and 209 spans, 210 to 212 counts).
    bool GetAlarmEnabled(LONG nKind) const override;
    void SetAlarmEnabled(LONG nKind, bool bEnabled) override;
    COleDateTimeSpan GetAlarmSpan(LONG nKind) const override;
    void SetAlarmSpan(LONG nKind, const COleDateTimeSpan& span) override;
    LONG GetAlarmCount(LONG nKind) const override;
    void SetAlarmCount(LONG nKind, LONG nCount) override;

    // "%d:%d;" for each alarm that is on, in the order 208 to 212; spans as whole seconds.
    CString GetAlarmsString() const;
    // Every alarm off, then on for each entry of two whole numbers with a known id; thresholds of alarms
    // not named keep their values.
    void SetAlarmsFromString(const CString& strText);

    // Counts the members by what their agents are doing and stores the result in the run-time state
    // unless it equals the current one; true when it changed (or there is no state to compare with).
    bool UpdateAgentDistribution() const;
    // Empty without a run-time state or before the first store.
    std::shared_ptr<const CInboundGroupAgentDistribution> GetAgentDistribution() const;
    std::shared_ptr<const CQueueStats> GetQueueStats() const;
    void SetQueueStats(std::shared_ptr<CQueueStats> pStats) const;

    // ---- Server: the live queue figures and open alarms of the run-time state ----
    // Without a server state: false, 0 (1 for the maximum queue length) or nothing.
    bool GetOpenAlarmId(LONG nAlarmType, LONG& nAlarmId) const;
    void SetOpenAlarmId(LONG nAlarmType, LONG nAlarmId) const;
    void RemoveOpenAlarmId(LONG nAlarmType) const;
    // Once for every group at shut-down: the open alarms go to the statistics writer once more.
    virtual void SaveOpenAlarms() const;
    LONG GetMemberCount() const;
    void SetMemberCount(LONG n) const;
    LONG GetLoggedOnMemberCount() const;
    void SetLoggedOnMemberCount(LONG n) const;
    LONG GetQueuedCallCount() const;
    void SetQueuedCallCount(LONG n) const;
    void AddQueuedCalls(LONG nDelta) const;
    // The maximum queue length in force (the configured bounds are GetMinQueueLength and GetMaxQueueLength).
    LONG GetCurrentMaxQueueLength() const;
    void SetCurrentMaxQueueLength(LONG n) const;

    // A call of the group starts or stops waiting; the supervisors hear the new figure.
    void OnCallQueued() const;
    void OnCallLeftQueue() const;
    // Static queue: QueueConstant. Dynamic: QueueConstant per ten active members whose agents are logged
    // on, within the bounds. A change from a computed value tells the supervisors.
    void RecalculateMaxQueueLength() const;
    // Queued calls in percent of the maximum queue length; 0 for a maximum of 0.
    double GetQueueFillPercent() const;
    // "UPDIGE" to every connected supervisor whose rights allow the group.
    void NotifySupervisors(LONG nQueuedCalls, LONG nMaxQueueLength) const;
    // An update keeps the stored queue project unless it set a project of its own that exists.
    void MergeUpdate(const CInboundGroup& stored, LONG nActingAgentId);
    // Id, Name, Description, Deleted and every setting (QueueProjectChanged stays); then the maximum queue
    // length is computed anew.
    void CopySettingsFrom(const CInboundGroup& other);

    // Custom XML entries.
    void WriteQueueProjectIdXml(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    void ReadQueueProjectIdXml(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    void WriteMembershipsXml(const XmlChildArgs& args) const { ListMembershipsForXml(args); }
    void ReadMembershipsXml(const _tagXMLNode* pNode, UINT_PTR nContext) { LoadMembershipsFromXml(pNode, nContext); }
    void WriteObjectStateXml(const XmlChildArgs& args) const;
    void WriteCallBlendingXml(const XmlChildArgs& args) const;
    void ReadCallBlendingXml(const _tagXMLNode* pNode, UINT_PTR nContext);

private:
    static const propertyfields::SField s_arrPropertyFields[];
    friend class CCallBlendingDetailsSerializer;

    void CopyValues(const CInboundGroup& other);
    // Every setting from QueueType to Script but QueueProjectChanged.
    void CopySettingValues(const CInboundGroup& other);
    // The state as the shared or the server kind; null (a diagnostic for a stored group) without one.
    std::shared_ptr<CInboundGroupSharedState> GetSharedState() const;
    std::shared_ptr<CInboundGroupState> GetServerState() const;

    SHORT m_nQueueType = 0;
    LONG m_nMinQueueLength = 1;
    LONG m_nMaxQueueLength = 1;
    LONG m_nQueueConstant = 10;
    CString m_strEntranceMessagePath;
    CString m_strQueueMessagePath;
    LONG m_nQueueProjectId = -1;
    bool m_bQueueProjectChanged = false;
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
extern template class CLFObjectMapAccess<CInboundGroup>;
extern template class CLFObjectLoop<CInboundGroup>;
extern template class CLFObjectEdit<CInboundGroup>;
extern template class CLFObjectMapClassBase<CInboundGroup, CInboundGroup>;
extern template class CLFObjectMapClass<CInboundGroup, CInboundGroup>;
