// Agents (interviewers and supervisors). Kept in the agent registry; all versions of an agent share its
// run-time state. The supervisors are a view of the agent registry: the agents logged on as supervisors.
//
// An agent is an account: names and login identity, the stored password, contact data, working limits,
// recording options, skill values and alarm thresholds. The object Name is always the display name, so
// the name setters keep it up to date.
#pragma once

#include "model/blocks/alarmtext.h"
#include "model/blocks/objectskillvalue.h"
#include "model/registry/lffilteredobjectmap.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"

class CAgent : public CQelObject, public CLFObjectMapClass<CAgent, CAgent> {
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
    void SetPauseAlarm(LONG nPauseId, bool bEnabled, const COleDateTimeSpan& spanThreshold);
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

    // Stored agents (Id above 0) and the built-in user get their run-time state with the token.
    void Lock() override;
    bool IsEqualTo(const CQelObject& other) const;
    // Agents clash by name (601) or by account (602), either ignoring case.
    bool ValidateAgainst(const CQelObject& candidate, int& nError) const override;
    static constexpr lfobjectmap::CClashRule<CAgent> kClash{lfobjectmap::EClash::NameOrKey};
    const CString& GetClashKey() const { return m_strNTAccount; }
    CString ToPropertyList() const override;

private:
    static constexpr int kAlarmCount = 8;
    struct Alarm {
        bool m_bEnabled = false;
        COleDateTimeSpan m_spanThreshold;
    };
    static int AlarmIndex(LONG nCode);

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
};

// Names the supervisor view; its members are the agents themselves.
class CSupervisor {
public:
    static constexpr bool kListsAscending = true;
};

using CSupervisors = CLFFilteredObjectMapClass<CSupervisor, CAgent, CAgent>;

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CAgent>;
extern template class CLFFilteredObjectMap<CSupervisor, CAgent, CAgent>;
