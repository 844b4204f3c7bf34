// Agents (interviewers and supervisors). Kept in the agent registry; all versions of an agent share its
// run-time state. The supervisors are a view of the agent registry: the agents logged on as supervisors.
//
// An agent is an account: names and login identity, the stored password, contact data, working limits,
// recording options, skill values and alarm thresholds. The object Name is always the display name, so
// the name setters keep it up to date.
#pragma once

#include <map>
#include <memory>

#include "model/blocks/alarmsettingsowner.h"
#include "model/blocks/alarmtext.h"
#include "model/blocks/objectskillvalue.h"
#include "model/blocks/pausealarmsettingsowner.h"
#include "model/registry/lffilteredobjectmap.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"

class CRoundRobinIdList;
class CAgentMonitoringDlg;
class CAgentSharedState;
class CAgentSockets;
class CAgentState;
class CContactCategory;
class CQuotaCategoryAnswers;
class CPropertyList;

// An agent's memberships of one group kind: group id -> active.
using CAgentGroupMemberships = std::map<LONG, bool>;

namespace propertyfields {
struct SField;
}

class CAgent : public CQelObject,
               public CLFObjectMapClass<CAgent, CAgent>,
               public CAlarmSettingsOwner,
               public CPauseAlarmSettingsOwner {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CAgent, CAgent>::GetName;

    // The user as which the server itself acts; it has no row of its own.
    static constexpr LONG BUILTIN_USER_ID = -3;

    // The agent's own alarms, by their alarm codes (there is no alarm 108).
    enum EAgentAlarm : LONG {
        AGENT_ALARM_TALKING = 101,
        AGENT_ALARM_CLERICAL = 102,
        AGENT_ALARM_PARKED = 103,
        AGENT_ALARM_RINGING = 104,
        AGENT_ALARM_NUMBER_ENTERING = 105,
        AGENT_ALARM_PAUSE = 106,
        AGENT_ALARM_READY = 107,
        AGENT_ALARM_NUMBER_SELECTING = 109,
    };
    using PauseAlarm = CPauseAlarm;

    // An empty password, stored in its encrypted form.
    CAgent();
    CAgent(const CAgent& other) = default;
    ~CAgent() override = default;
    // Shares the other's run-time companions, then copies its values.
    virtual CAgent& operator=(const CAgent& other);
    // The root values, then every field of the agent.
    void CopyValues(const CAgent& other);

    // ---- Names ----
    const CString& GetLastName() const { return m_strLastName; }
    const CString& GetFirstName() const { return m_strFirstName; }
    const CString& GetUserName() const { return m_strUserName; }
    // Each stores the text and sets the object Name to the display name.
    void SetLastName(const CString& strLastName);
    void SetFirstName(const CString& strFirstName);
    void SetUserName(const CString& strUserName);
    void UpdateName(const CString& strUserName) { SetUserName(strUserName); }
    // First name, then the last name after a blank; trimmed.
    CString GetFullName() const;
    // The user name when there is one (trimmed), else the full name.
    CString GetDisplayName() const;

    // ---- Account and contact data ----
    const CString& GetEncryptedPassword() const { return m_strEncryptedPassword; }
    void SetEncryptedPassword(const CString& strEncrypted) { m_strEncryptedPassword = strEncrypted; }
    // Stores the stored-password form of the plain text; keeps the old one when encryption fails.
    void SetPassword(const CString& strPlain);
    const CString& GetNTAccount() const { return m_strNTAccount; }
    void SetNTAccount(const CString& strNTAccount) { m_strNTAccount = strNTAccount; }
    const CString& GetBroker() const { return m_strBroker; }
    void SetBroker(const CString& strBroker) { m_strBroker = strBroker; }
    const CString& GetAddress1() const { return m_strAddress1; }
    void SetAddress1(const CString& strAddress) { m_strAddress1 = strAddress; }
    const CString& GetAddress2() const { return m_strAddress2; }
    void SetAddress2(const CString& strAddress) { m_strAddress2 = strAddress; }
    const CString& GetEmailAddress() const { return m_strEmailAddress; }
    void SetEmailAddress(const CString& strAddress) { m_strEmailAddress = strAddress; }

    // ---- References (-1: none) and working options ----
    LONG GetOutboundGroupId() const { return m_nOutboundGroupId; }
    void SetOutboundGroupId(LONG nId) { m_nOutboundGroupId = nId; }
    LONG GetCoverageRouteId() const { return m_nCoverageRouteId; }
    void SetCoverageRouteId(LONG nId) { m_nCoverageRouteId = nId; }
    LONG GetRestrictionId() const { return m_nRestrictionId; }
    void SetRestrictionId(LONG nId) { m_nRestrictionId = nId; }
    LONG GetMaxNumberOfSimultaneousContacts() const { return m_nMaxNumberOfSimultaneousContacts; }
    void SetMaxNumberOfSimultaneousContacts(LONG nCount) { m_nMaxNumberOfSimultaneousContacts = nCount; }
    bool IsRecordAllCalls() const { return m_bRecordAllCalls; }
    void SetRecordAllCalls(bool bRecord) { m_bRecordAllCalls = bRecord; }
    bool IsRecordAllCallsInStereo() const { return m_bRecordAllCallsInStereo; }
    void SetRecordAllCallsInStereo(bool bStereo) { m_bRecordAllCallsInStereo = bStereo; }
    bool IsSoftPhoneTraceEnabled() const { return m_bSoftPhoneTraceEnabled; }
    void SetSoftPhoneTraceEnabled(bool bEnabled) { m_bSoftPhoneTraceEnabled = bEnabled; }

    // ---- Skill values ----
    const CObjectSkillValue& GetSkillValues() const { return m_skillValues; }
    void SetSkillValues(const CObjectSkillValue& values) { m_skillValues = values; }
    // 0 for a skill the agent has no value for.
    LONG GetSkillValue(LONG nSkillId) const { return m_skillValues.GetValue(nSkillId); }
    void SetSkillValue(LONG nSkillId, LONG nValue) { m_skillValues.SetValue(nSkillId, nValue); }
    // Every skill that is neither deleted nor dynamic gets its default value; values of other skills stay.
    void SetDefaultSkillValues();
    // Whether the agent's skills allow a survey's quota category, as worked out before; false when that
    // is not known yet (and always without run-time state). Kept until the server state clears them.
    bool GetQuotaCategoryAllowed(const CContactCategory& category, bool& bAllowed) const;
    void SetQuotaCategoryAllowed(const CContactCategory& category, bool bAllowed) const;

    // ---- Alarms ----
    // False for a code that is not one of the eight agent alarms.
    bool GetAlarm(LONG nCode, bool& bEnabled, COleDateTimeSpan& spanThreshold) const;
    void SetAlarm(LONG nCode, bool bEnabled, const COleDateTimeSpan& spanThreshold);
    // "code:seconds;" for every alarm that is on, in the fixed code order 101, 102, 103, 104, 105, 107, 109,
    // 106.
    CString GetAlarmsString() const;
    // Every alarm off at zero, then each entry of a known code turns its alarm on with its threshold.
    void SetAlarmsFromString(const CString& strText);

    // False when the agent has no entry for the pause.
    bool GetPauseAlarm(LONG nPauseId, PauseAlarm& alarm) const;
    bool GetPauseAlarm(LONG nPauseId, bool& bEnabled, COleDateTimeSpan& spanThreshold) const override;
    void SetPauseAlarm(LONG nPauseId, bool bEnabled, const COleDateTimeSpan& spanThreshold) override;
    // The pause reasons that are not deleted, ascending; and whether the pause registry holds an id.
    void GetPauseIds(CList<LONG, LONG>& listIds) const override;
    bool PauseExists(LONG nPauseId) const override;
    const CPauseAlarmMap& GetPauseAlarms() const { return m_mapPauseAlarms; }
    // "pause:flag:seconds;" for the agent's entries of the pause reasons that exist and are not deleted,
    // in ascending pause Id (every entry while the pause reasons are not known to this process).
    CString GetPauseAlarmsString() const;
    // Sets the entries the text names; the others stay.
    void SetPauseAlarmsFromString(const CString& strText);

    // ---- Rights, from the agent's rights profile (agentrights.cpp) ----
    // An agent without a rights profile passes only when it is the built-in user; one whose profile is
    // not in the registry never does. The task kinds count as tasks.
    bool IsObjectAllowed(SHORT nObjectType, LONG nObjectId) const;
    bool IsObjectEditAllowed(SHORT nObjectType, LONG nObjectId) const;
    bool IsNewAllowed(SHORT nObjectType) const;
    bool IsDeleteAllowed(SHORT nObjectType) const;
    bool IsDefaultViewAllowed(SHORT nObjectType) const;
    bool IsDefaultEditAllowed(SHORT nObjectType) const;

    // ---- The agent alarms as the "AlarmSettings" block sees them ----
    bool GetAlarmEnabled(LONG nKind) const override;
    void SetAlarmEnabled(LONG nKind, bool bEnabled) override;
    COleDateTimeSpan GetAlarmSpan(LONG nKind) const override;
    void SetAlarmSpan(LONG nKind, const COleDateTimeSpan& span) override;

    // ---- Memberships (agentmembership.cpp) ----
    // Outbound group (type 0): the stored id, whether that group exists or not. Inbound (1), CAPI (29) and
    // coding groups (33): the group's membership of the agent, active when bActiveOnly. Other types: false.
    bool IsMemberOf(SHORT nObjectType, LONG nGroupId, bool bActiveOnly) const;
    // The outbound group id when that group exists, else -1.
    virtual LONG GetValidOutboundGroupId() const;
    // Every group of the kind that has a (not deleted) membership of the agent, with its active flag.
    virtual void GetInboundGroupMemberships(CAgentGroupMemberships& mapMemberships) const;
    virtual void GetCapiGroupMemberships(CAgentGroupMemberships& mapMemberships) const;
    virtual void GetCodingGroupMemberships(CAgentGroupMemberships& mapMemberships) const;
    // The task of the agent's outbound group; -1 when that group is gone or deleted.
    LONG GetOutboundTaskId() const;

    // ---- Comparison and validation ----
    bool IsEqual(const CXmlSerializable* pOther) const override;
    bool Equals(const CQelObject& other) const override { return IsEqual(&other); }
    bool IsEqualTo(const CQelObject& other) const;
    // Same state object (or both without): true; one without: false; two different states: false when
    // bStrict, else their interviewer (supervisor) parts compared.
    virtual bool IsStateEqual(const CAgent& other, bool bStrict) const;
    virtual bool IsSupervisorStateEqual(const CAgent& other, bool bStrict) const;
    virtual bool IsMembershipEqual(const CAgent& other) const;
    // Agents clash by name (601) or by account (602), either ignoring case.
    bool ValidateAgainst(const CQelObject& candidate, int& nError) const override;
    static constexpr lfobjectmap::CClashRule<CAgent> kClash{lfobjectmap::EClash::NameOrKey};
    const CString& GetClashKey() const { return m_strNTAccount; }

    // ---- XML and property list (agentxml.cpp) ----
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"Agent"; }
    CString ToPropertyList() const override;
    void FromPropertyList(const CString& strText) override;
    void WritePropertyList(CPropertyList& list) const;
    void ReadPropertyList(const CPropertyList& list);
    // The run-time state's keys; nothing without an agent state.
    void WriteStateToPropertyList(CPropertyList& list) const;
    void ReadStateFromPropertyList(const CPropertyList& list) const;
    virtual void WriteCoverageRouteIdXml(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void WriteRestrictionIdXml(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual bool CompareCoverageRouteId(const CXmlAttributeSerializationEntry* pEntry,
                                        const CXmlAttributeSerializationEntry* pOtherEntry,
                                        const CXmlSerializable* pOther) const;
    virtual void ReadCoverageRouteIdXml(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void ReadRestrictionIdXml(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual bool CompareRestrictionId(const CXmlAttributeSerializationEntry* pEntry,
                                      const CXmlAttributeSerializationEntry* pOtherEntry,
                                      const CXmlSerializable* pOther) const;
    // Child entries of the "Agent" element.
    void CollectSkillValues(const XmlChildArgs& args) const;
    void ReadSkillValues(const _tagXMLNode* pNode, UINT_PTR nContext);
    void CollectMemberships(const XmlChildArgs& args) const;
    // nContext: the caller's CAgentMembershipParams array (agentmembership.h), or 0.
    void ReadMemberships(const _tagXMLNode* pNode, UINT_PTR nContext);
    void CollectObjectState(const XmlChildArgs& args) const;

    // ---- Run-time state (agentstateops.cpp) ----
    // Stored agents (Id above 0) and the built-in user get their run-time state with the token, and, in
    // the server, the companions its factory makes (inbound-group ring, server state, socket hub).
    void Lock() override;
    void Unlock() override;
    bool IsLocked() const override;
    // The companions are made with the token and shared with it, so the root's token and state test
    // (SharesNothingWith, IsVersionOf), which the registry indexes, decides for them too.
    // The server state shares the agent's quota-category answers.
    using CompanionFactory = void (*)(std::shared_ptr<CRoundRobinIdList>& pMemberships,
                                      std::shared_ptr<CAgentState>& pState, std::shared_ptr<CAgentSockets>& pSockets,
                                      const std::shared_ptr<CQuotaCategoryAnswers>& pQuotaAnswers);
    // Installed by the server before agents enter the registry; null: agents have no companions.
    static void SetCompanionFactory(CompanionFactory pfnFactory);
    const std::shared_ptr<CRoundRobinIdList>& GetMembershipsState() const { return m_pMemberships; }
    const std::shared_ptr<CAgentState>& GetServerState() const { return m_pServerState; }
    const std::shared_ptr<CAgentSockets>& GetSockets() const { return m_pSockets; }
    // Without an agent state a getter answers its neutral value and a setter does nothing.
    bool IsWaiting() const;
    COleDateTimeSpan GetCurrentWaitingTime() const;
    COleDateTimeSpan GetMinWaitingTime() const;
    COleDateTimeSpan GetMaxWaitingTime() const;
    COleDateTimeSpan GetAverageWaitingTime() const;
    COleDateTime GetLogOnTime() const;
    void SetLogOnTime(const COleDateTime& odt) const;
    COleDateTime GetStatusChangeTime() const;
    LONG GetStatusId() const;
    void SetStatusId(LONG nStatusId) const;
    CString GetInterviewState() const;
    void SetInterviewState(const CString& str) const;
    LONG GetLocationId() const;
    void SetLocationId(LONG nId) const;
    LONG GetSupervisorLocationId() const;
    void SetSupervisorLocationId(LONG nId) const;
    bool IsAvailableForOutbound() const;
    LONG GetCurrentInboundGroupId() const;
    void SetCurrentInboundGroupId(LONG nId) const;
    LONG GetCurrentPauseId() const;
    CString GetIPAddress() const;
    void SetIPAddress(const CString& str) const;
    CString GetHostName() const;
    void SetHostName(const CString& str) const;
    CString GetSupervisorIPAddress() const;
    void SetSupervisorIPAddress(const CString& str) const;
    CString GetSupervisorHostName() const;
    void SetSupervisorHostName(const CString& str) const;
    bool IsAvailableForKeyIn() const;
    void SetAvailableForKeyIn(bool b) const;
    std::weak_ptr<CAgentMonitoringDlg> GetMonitoringDlg() const;
    void SetMonitoringDlg(const std::weak_ptr<CAgentMonitoringDlg>& pDlg) const;
    COleDateTime GetStartWaitingTime() const;
    void SetStartWaitingTime(const COleDateTime& odt) const;
    // The agent state, or null (also for a state of another class); for a stored agent a missing state
    // is a debug assertion.
    std::shared_ptr<CAgentSharedState> GetAgentState() const;

private:
    static const propertyfields::SField s_arrPropertyFields[];
    static constexpr int kAlarmCount = 8;
    struct Alarm {
        bool m_bEnabled = false;
        COleDateTimeSpan m_spanThreshold;
    };
    static int AlarmIndex(LONG nCode);
    bool HasSameSkillValues(const CAgent& other) const;
    bool IsStatePartEqual(const CAgent& other, bool bStrict,
                          bool (CAgentSharedState::*pfnPartEqual)(const CAgentSharedState&) const) const;

    CString m_strLastName;
    CString m_strFirstName;
    CString m_strUserName;
    CString m_strBroker;
    CString m_strAddress1;
    CString m_strAddress2;
    CString m_strEmailAddress;
    CString m_strEncryptedPassword;
    CString m_strNTAccount;
    LONG m_nOutboundGroupId = -1;
    LONG m_nCoverageRouteId = -1;
    LONG m_nRestrictionId = -1;
    LONG m_nMaxNumberOfSimultaneousContacts = 5;
    bool m_bRecordAllCalls = false;
    bool m_bRecordAllCallsInStereo = false;
    bool m_bSoftPhoneTraceEnabled = true;
    CObjectSkillValue m_skillValues;
    CPauseAlarmMap m_mapPauseAlarms;
    Alarm m_alarms[kAlarmCount];  // in the order of the agent alarm table
    std::shared_ptr<CRoundRobinIdList> m_pMemberships;
    std::shared_ptr<CAgentState> m_pServerState;
    std::shared_ptr<CAgentSockets> m_pSockets;
    std::shared_ptr<CQuotaCategoryAnswers> m_pQuotaAnswers;
};

// The agent's own comparison, not the root's.
inline bool operator==(const CAgent& a, const CAgent& b)
{
    return a.IsEqualTo(b);
}

// Names the supervisor view; its members are the agents themselves.
class CSupervisor {
public:
    static constexpr bool kListsAscending = true;
};

using CSupervisors = CLFFilteredObjectMapClass<CSupervisor, CAgent, CAgent>;

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CAgent>;
extern template class CLFObjectMapAccess<CAgent>;
extern template class CLFObjectLoop<CAgent>;
extern template class CLFObjectEdit<CAgent>;
extern template class CLFObjectMapClassBase<CAgent, CAgent>;
extern template class CLFObjectMapClass<CAgent, CAgent>;
extern template class CLFFilteredObjectMap<CSupervisor, CAgent, CAgent>;
extern template class CLFFilteredObjectMapClass<CSupervisor, CAgent, CAgent>;
