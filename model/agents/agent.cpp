/*
 * Implements the value side of an agent account: copying, keeping the object name in step with its
 * parts, alarm settings with their text forms, equality, and the clash test between two agents.
 * CLFObjectEdit<CAgent> takes a working copy through the copy constructor, the caller changes it
 * with the setters here, and the handle passes it to Replace or Add. Copies own their values but
 * share the run-time companions through shared pointers. Agent alarms are found through
 * AlarmIndex, which turns an alarm code into an array slot, while pause alarms sit in a map keyed
 * by pause Id. The template instantiations at the end supply the registry code that the header
 * declares extern.
 */
#include "model/agents/agent.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "model/agents/agentsharedstate.h"
#include "model/blocks/alarmtext.h"
#include "model/core/objecttype.h"
#include "model/rights/skill.h"
#include "model/core/saveerror.h"
#include "model/core/storedpassword.h"
#include "platform/debug.h"

namespace {
// Codes of the agent check beside the name rule's SAVEERROR_NAME_IN_USE.
constexpr int kSaveErrorNotAnAgent = 101;
constexpr int kSaveErrorAccountInUse = 602;

// The agent alarms in member order, and the order in which the alarm text lists them.
constexpr LONG kAlarmCodes[] = {104, 101, 103, 102, 106, 107, 109, 105};
// Each code listed here must also be in kAlarmCodes, because GetAlarmsString uses the slot from
// AlarmIndex without testing for -1.
constexpr LONG kAlarmTextOrder[] = {101, 102, 103, 104, 105, 107, 109, 106};

// Takes its argument by value because Trim works in place; the caller's string stays as it was.
CString Trimmed(CString str)
{
    str.Trim();
    return str;
}
}  // namespace

// Checks the table sizes only, not that both hold the same codes. The 8 has to be kept equal to
// CAgent::kAlarmCount, which is private and cannot be named at this scope.
static_assert(std::size(kAlarmCodes) == 8 && std::size(kAlarmTextOrder) == 8);

CAgent::CAgent() : CQelObject(static_cast<SHORT>(EObjectType::Agent))
{
    SetPassword(CString());
}

CAgent& CAgent::operator=(const CAgent& other)
{
    // The self test is needed: CopyValues empties the pause alarm map before reading the other's,
    // so an agent assigned to itself would lose its pause alarms.
    if (this != &other) {
        m_pMemberships = other.m_pMemberships;
        m_pServerState = other.m_pServerState;
        m_pSockets = other.m_pSockets;
        m_pQuotaAnswers = other.m_pQuotaAnswers;
        CopyValues(other);
    }
    return *this;
}

// Leaves the run-time companions alone, so it can take over another agent's values without joining
// its state. A new field must be added here by hand; otherwise assignment drops it while the
// defaulted copy constructor still carries it.
void CAgent::CopyValues(const CAgent& other)
{
    CQelObject::CopyValues(other);
    m_strLastName = other.m_strLastName;
    m_strFirstName = other.m_strFirstName;
    m_strUserName = other.m_strUserName;
    m_strBroker = other.m_strBroker;
    m_strAddress1 = other.m_strAddress1;
    m_strAddress2 = other.m_strAddress2;
    m_strEmailAddress = other.m_strEmailAddress;
    m_strEncryptedPassword = other.m_strEncryptedPassword;
    m_strNTAccount = other.m_strNTAccount;
    m_nOutboundGroupId = other.m_nOutboundGroupId;
    m_nCoverageRouteId = other.m_nCoverageRouteId;
    m_nRestrictionId = other.m_nRestrictionId;
    m_nMaxNumberOfSimultaneousContacts = other.m_nMaxNumberOfSimultaneousContacts;
    m_bRecordAllCalls = other.m_bRecordAllCalls;
    m_bRecordAllCallsInStereo = other.m_bRecordAllCallsInStereo;
    m_bSoftPhoneTraceEnabled = other.m_bSoftPhoneTraceEnabled;
    for (int i = 0; i < kAlarmCount; ++i)
        m_alarms[i] = other.m_alarms[i];
    m_mapPauseAlarms.clear();
    for (const auto& [nPauseId, alarm] : other.m_mapPauseAlarms)
        m_mapPauseAlarms[nPauseId] = alarm;
    m_skillValues = other.m_skillValues;
}

void CAgent::SetDefaultSkillValues()
{
    CList<std::shared_ptr<const CSkill>> listSkills;
    CSkill::GetObjects(listSkills, false);
    for (POSITION pos = listSkills.GetHeadPosition(); pos;) {
        const std::shared_ptr<const CSkill>& pSkill = listSkills.GetNext(pos);
        if (pSkill && !pSkill->IsDeleted() && !pSkill->IsDynamic())
            m_skillValues.SetValue(pSkill->GetId(), pSkill->GetDefaultValue());
    }
}

bool CAgent::HasSameSkillValues(const CAgent& other) const
{
    // Only skills that are neither deleted nor dynamic count; a missing value counts as 0.
    CList<std::shared_ptr<const CSkill>> listSkills;
    CSkill::GetObjects(listSkills, false);
    for (POSITION pos = listSkills.GetHeadPosition(); pos;) {
        const std::shared_ptr<const CSkill>& pSkill = listSkills.GetNext(pos);
        if (pSkill && !pSkill->IsDeleted() && !pSkill->IsDynamic() &&
            GetSkillValue(pSkill->GetId()) != other.GetSkillValue(pSkill->GetId()))
            return false;
    }
    return true;
}

void CAgent::SetLastName(const CString& strLastName)
{
    // The object name changes only if no user name is set. With user name "alee", a new last name
    // leaves the name at "alee"; without one, "Ann" and "Lee" give "Ann Lee".
    m_strLastName = strLastName;
    m_strName = GetDisplayName();
}

void CAgent::SetFirstName(const CString& strFirstName)
{
    m_strFirstName = strFirstName;
    m_strName = GetDisplayName();
}

void CAgent::SetUserName(const CString& strUserName)
{
    m_strUserName = strUserName;
    m_strName = GetDisplayName();
}

CString CAgent::GetFullName() const
{
    CString strName = m_strFirstName;
    if (!m_strLastName.IsEmpty())
        strName += CString(u" ") + m_strLastName;
    // Trimming removes the leading blank that appears when there is only a last name: " Lee"
    // becomes "Lee".
    return Trimmed(strName);
}

CString CAgent::GetDisplayName() const
{
    return m_strUserName.IsEmpty() ? GetFullName() : Trimmed(m_strUserName);
}

void CAgent::SetPassword(const CString& strPlain)
{
    // Encrypts into a local string so that a failed call cannot disturb the stored password.
    CString strEncrypted;
    if (EncryptString(strPlain, strEncrypted))
        m_strEncryptedPassword = strEncrypted;
}

// Maps an alarm code to its position in kAlarmCodes, which is also its slot in m_alarms: 104 gives
// 0, 101 gives 1, 106 gives 4. An unknown code such as 108 gives -1, which callers must test
// before indexing.
int CAgent::AlarmIndex(LONG nCode)
{
    for (int i = 0; i < kAlarmCount; ++i) {
        if (kAlarmCodes[i] == nCode)
            return i;
    }
    return -1;
}

// For an unknown code both output arguments keep the values the caller put in.
bool CAgent::GetAlarm(LONG nCode, bool& bEnabled, COleDateTimeSpan& spanThreshold) const
{
    const int nIndex = AlarmIndex(nCode);
    if (nIndex < 0)
        return false;
    bEnabled = m_alarms[nIndex].m_bEnabled;
    spanThreshold = m_alarms[nIndex].m_spanThreshold;
    return true;
}

void CAgent::SetAlarm(LONG nCode, bool bEnabled, const COleDateTimeSpan& spanThreshold)
{
    const int nIndex = AlarmIndex(nCode);
    if (nIndex < 0) {
        ASSERT(!"CAgent::SetAlarm: not an agent alarm");
        return;
    }
    m_alarms[nIndex] = {bEnabled, spanThreshold};
}

// Alarms that are off are left out together with their thresholds, so the text does not preserve
// the threshold of a disabled alarm. With 106 on at 60 seconds and 101 on at 30, the result is
// "101:30;106:60;".
CString CAgent::GetAlarmsString() const
{
    CString strText;
    for (LONG nCode : kAlarmTextOrder) {
        const Alarm& alarm = m_alarms[AlarmIndex(nCode)];
        if (alarm.m_bEnabled)
            alarmtext::AppendPair(strText, nCode, alarmtext::SpanToSeconds(alarm.m_spanThreshold));
    }
    return strText;
}

void CAgent::SetAlarmsFromString(const CString& strText)
{
    // The reset comes first because the text names only enabled alarms; without it, an alarm
    // missing from the text would stay on. For "101:30;108:5;" slot 1 is turned on at 30 seconds,
    // 108 is skipped and the other seven alarms end up off.
    for (Alarm& alarm : m_alarms)
        alarm = Alarm();
    alarmtext::ForEachEntry(strText, 2, [this](const LONG* pValues) {
        const int nIndex = AlarmIndex(pValues[0]);
        if (nIndex >= 0)
            m_alarms[nIndex] = {true, alarmtext::SecondsToSpan(pValues[1])};
    });
}

bool CAgent::GetPauseAlarm(LONG nPauseId, PauseAlarm& alarm) const
{
    const auto it = m_mapPauseAlarms.find(nPauseId);
    if (it == m_mapPauseAlarms.end())
        return false;
    alarm = it->second;
    return true;
}

bool CAgent::GetPauseAlarm(LONG nPauseId, bool& bEnabled, COleDateTimeSpan& spanThreshold) const
{
    // Reads into a local entry so that the caller's arguments change only when the pause has one.
    PauseAlarm alarm;
    if (!GetPauseAlarm(nPauseId, alarm))
        return false;
    bEnabled = alarm.m_bEnabled;
    spanThreshold = alarm.m_spanThreshold;
    return true;
}

void CAgent::SetPauseAlarm(LONG nPauseId, bool bEnabled, const COleDateTimeSpan& spanThreshold)
{
    m_mapPauseAlarms[nPauseId] = {bEnabled, spanThreshold};
}

// Appends to the list without emptying it first, so the caller decides what it already holds.
void CAgent::GetPauseIds(CList<LONG, LONG>& listIds) const
{
    // The same pauses as the pause alarm text counts, so that both forms carry the same entries.
    for (LONG nPauseId : alarmtext::CountedPauseIds(m_mapPauseAlarms))
        listIds.AddTail(nPauseId);
}

bool CAgent::PauseExists(LONG nPauseId) const
{
    std::vector<LONG> vecIds;
    if (!objecttype::TryGetSortedObjectIds(static_cast<SHORT>(EObjectType::Pause), vecIds, true))
        return true;  // the pause reasons are not known to this process: nothing is dropped
    // The binary search relies on the Ids having been delivered in ascending order.
    return std::binary_search(vecIds.begin(), vecIds.end(), nPauseId);
}

bool CAgent::GetAlarmEnabled(LONG nKind) const
{
    const int nIndex = AlarmIndex(nKind);
    return nIndex >= 0 && m_alarms[nIndex].m_bEnabled;
}

// Changes the flag alone and keeps the threshold, unlike SetAlarm, which writes both. An unknown
// kind is ignored here without the assertion that SetAlarm raises.
void CAgent::SetAlarmEnabled(LONG nKind, bool bEnabled)
{
    const int nIndex = AlarmIndex(nKind);
    if (nIndex >= 0)
        m_alarms[nIndex].m_bEnabled = bEnabled;
}

COleDateTimeSpan CAgent::GetAlarmSpan(LONG nKind) const
{
    const int nIndex = AlarmIndex(nKind);
    return nIndex >= 0 ? m_alarms[nIndex].m_spanThreshold : COleDateTimeSpan();
}

void CAgent::SetAlarmSpan(LONG nKind, const COleDateTimeSpan& span)
{
    const int nIndex = AlarmIndex(nKind);
    if (nIndex >= 0)
        m_alarms[nIndex].m_spanThreshold = span;
}

CString CAgent::GetPauseAlarmsString() const
{
    return alarmtext::FormatPauseAlarms(m_mapPauseAlarms);
}

// There is no reset as in SetAlarmsFromString. That is possible because each entry carries its own
// flag, so the text can switch a pause alarm off explicitly.
void CAgent::SetPauseAlarmsFromString(const CString& strText)
{
    alarmtext::ForEachPauseAlarm(strText, [this](LONG nPauseId, bool bEnabled, const COleDateTimeSpan& span) {
        SetPauseAlarm(nPauseId, bEnabled, span);
    });
}

bool CAgent::IsEqual(const CXmlSerializable* pOther) const
{
    // The cast yields null for a null pointer as well as for an object of another class, so both
    // compare as unequal.
    const CQelObject* pObject = dynamic_cast<const CQelObject*>(pOther);
    return pObject != nullptr && IsEqualTo(*pObject);
}

bool CAgent::IsEqualTo(const CQelObject& other) const
{
    if (this == &other)
        return true;
    const CAgent* pOther = dynamic_cast<const CAgent*>(&other);
    if (pOther == nullptr || !CQelObject::IsEqualTo(other))
        return false;
    const CAgent& o = *pOther;
    if (m_strLastName != o.m_strLastName || m_strFirstName != o.m_strFirstName || m_strUserName != o.m_strUserName ||
        m_strDescription != o.m_strDescription || m_strBroker != o.m_strBroker || m_strAddress1 != o.m_strAddress1 ||
        m_strAddress2 != o.m_strAddress2 || m_strEmailAddress != o.m_strEmailAddress)
        return false;
    if (m_nMaxNumberOfSimultaneousContacts != o.m_nMaxNumberOfSimultaneousContacts ||
        m_strEncryptedPassword != o.m_strEncryptedPassword || m_strNTAccount != o.m_strNTAccount ||
        m_nCoverageRouteId != o.m_nCoverageRouteId || m_nRestrictionId != o.m_nRestrictionId ||
        m_bRecordAllCalls != o.m_bRecordAllCalls || m_bRecordAllCallsInStereo != o.m_bRecordAllCallsInStereo ||
        m_bSoftPhoneTraceEnabled != o.m_bSoftPhoneTraceEnabled)
        return false;
    // Two versions are equal only when they share one state object.
    if (!IsStateEqual(o, true) || !IsSupervisorStateEqual(o, true) || !IsMembershipEqual(o))
        return false;
    if (!HasSameSkillValues(o))
        return false;
    // Thresholds count even for alarms that are off, so two agents whose disabled alarm differs
    // only in its span are unequal.
    for (int i = 0; i < kAlarmCount; ++i) {
        if (m_alarms[i].m_bEnabled != o.m_alarms[i].m_bEnabled ||
            !alarmtext::IsSameSpan(m_alarms[i].m_spanThreshold, o.m_alarms[i].m_spanThreshold))
            return false;
    }
    // Entries of pause reasons that are gone do not count.
    return alarmtext::IsSamePauseAlarms(m_mapPauseAlarms, o.m_mapPauseAlarms);
}

// Shared core of the two state comparisons; pfnPartEqual selects which part of the state is
// compared. It is called only for two distinct, existing states when bStrict is false.
bool CAgent::IsStatePartEqual(const CAgent& other, bool bStrict,
                              bool (CAgentSharedState::*pfnPartEqual)(const CAgentSharedState&) const) const
{
    const std::shared_ptr<CAgentSharedState> pState = GetAgentState();
    const std::shared_ptr<CAgentSharedState> pOther = other.GetAgentState();
    // Also covers two agents without any state, since two null pointers are equal. After this test
    // at most one of the pointers can be null.
    if (pState == pOther)
        return true;
    if (!pState || !pOther || bStrict)
        return false;
    return ((*pState).*pfnPartEqual)(*pOther);
}

bool CAgent::IsStateEqual(const CAgent& other, bool bStrict) const
{
    return IsStatePartEqual(other, bStrict, &CAgentSharedState::IsAgentPartEqual);
}

bool CAgent::IsSupervisorStateEqual(const CAgent& other, bool bStrict) const
{
    return IsStatePartEqual(other, bStrict, &CAgentSharedState::IsSupervisorPartEqual);
}

// Returns true when there is a clash, not when the candidate is valid, and puts the reason in
// nError. The name is tested before the account, so a candidate that matches in both is reported
// with the name error.
bool CAgent::ValidateAgainst(const CQelObject& candidate, int& nError) const
{
    const CAgent* pCandidate = dynamic_cast<const CAgent*>(&candidate);
    if (pCandidate == nullptr) {
        ASSERT(!"CAgent::ValidateAgainst: the candidate is no agent");
        nError = kSaveErrorNotAnAgent;
        return true;
    }
    // Equal Ids mean two versions of the same agent, which may of course keep their name and
    // account.
    if (m_nId != pCandidate->m_nId) {
        if (lfobjectmap::IsSameNameNoCase(m_strName, pCandidate->m_strName)) {
            nError = SAVEERROR_NAME_IN_USE;
            return true;
        }
        // An empty account is excluded, otherwise any two agents without one would block each
        // other.
        if (!m_strNTAccount.IsEmpty() && lfobjectmap::IsSameNameNoCase(m_strNTAccount, pCandidate->m_strNTAccount)) {
            nError = kSaveErrorAccountInUse;
            return true;
        }
    }
    nError = 0;
    return false;
}

// These must match the extern template declarations in the header one for one. A declaration
// without its instantiation here leaves other sources with unresolved symbols at link time.
template class CLFObjectMap<CAgent>;
template class CLFObjectMapAccess<CAgent>;
template class CLFObjectLoop<CAgent>;
template class CLFObjectEdit<CAgent>;
template class CLFObjectMapClassBase<CAgent, CAgent>;
template class CLFObjectMapClass<CAgent, CAgent>;
template class CLFFilteredObjectMap<CSupervisor, CAgent, CAgent>;
template class CLFFilteredObjectMapClass<CSupervisor, CAgent, CAgent>;
