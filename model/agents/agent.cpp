#include "model/agents/agent.h"

#include <iterator>
#include <memory>

#include "model/blocks/alarmtext.h"
#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"
#include "model/core/saveerror.h"
#include "model/core/storedpassword.h"
#include "platform/debug.h"

namespace {
// Codes of the agent check beside the name rule's SAVEERROR_NAME_IN_USE.
constexpr int kSaveErrorNotAnAgent = 101;
constexpr int kSaveErrorAccountInUse = 602;

// The agent alarms in member order, and the order in which the alarm text lists them.
constexpr LONG kAlarmCodes[] = {104, 101, 103, 102, 106, 107, 109, 105};
constexpr LONG kAlarmTextOrder[] = {101, 102, 103, 104, 105, 107, 109, 106};

CString Trimmed(CString str)
{
    str.Trim();
    return str;
}
}  // namespace

static_assert(std::size(kAlarmCodes) == 8 && std::size(kAlarmTextOrder) == 8);

CAgent::CAgent() : CQelObject(static_cast<SHORT>(EObjectType::Agent))
{
    SetPassword(CString());
}

void CAgent::SetLastName(const CString& strLastName)
{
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
    return Trimmed(strName);
}

CString CAgent::GetDisplayName() const
{
    return m_strUserName.IsEmpty() ? GetFullName() : Trimmed(m_strUserName);
}

void CAgent::SetPassword(const CString& strPlain)
{
    CString strEncrypted;
    if (EncryptString(strPlain, strEncrypted))
        m_strEncryptedPassword = strEncrypted;
}

int CAgent::AlarmIndex(LONG nCode)
{
    for (int i = 0; i < kAlarmCount; ++i) {
        if (kAlarmCodes[i] == nCode)
            return i;
    }
    return -1;
}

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

void CAgent::SetPauseAlarm(LONG nPauseId, bool bEnabled, const COleDateTimeSpan& spanThreshold)
{
    m_mapPauseAlarms[nPauseId] = {bEnabled, spanThreshold};
}

CString CAgent::GetPauseAlarmsString() const
{
    return alarmtext::FormatPauseAlarms(m_mapPauseAlarms);
}

void CAgent::SetPauseAlarmsFromString(const CString& strText)
{
    alarmtext::ForEachPauseAlarm(strText, [this](LONG nPauseId, bool bEnabled, const COleDateTimeSpan& span) {
        SetPauseAlarm(nPauseId, bEnabled, span);
    });
}

void CAgent::Lock()
{
    if (m_nId > 0 || m_nId == BUILTIN_USER_ID)
        SetObjectState(std::make_shared<CQelObjectState>(m_nId));
    CQelObject::Lock();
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
        m_strBroker != o.m_strBroker || m_strAddress1 != o.m_strAddress1 || m_strAddress2 != o.m_strAddress2 ||
        m_strEmailAddress != o.m_strEmailAddress)
        return false;
    if (m_nMaxNumberOfSimultaneousContacts != o.m_nMaxNumberOfSimultaneousContacts ||
        m_strEncryptedPassword != o.m_strEncryptedPassword || m_strNTAccount != o.m_strNTAccount ||
        m_nCoverageRouteId != o.m_nCoverageRouteId || m_nRestrictionId != o.m_nRestrictionId ||
        m_nOutboundGroupId != o.m_nOutboundGroupId || m_bRecordAllCalls != o.m_bRecordAllCalls ||
        m_bRecordAllCallsInStereo != o.m_bRecordAllCallsInStereo || m_bSoftPhoneTraceEnabled != o.m_bSoftPhoneTraceEnabled)
        return false;
    if (!m_skillValues.IsEqualTo(o.m_skillValues))
        return false;
    for (int i = 0; i < kAlarmCount; ++i) {
        if (m_alarms[i].m_bEnabled != o.m_alarms[i].m_bEnabled ||
            !alarmtext::IsSameSpan(m_alarms[i].m_spanThreshold, o.m_alarms[i].m_spanThreshold))
            return false;
    }
    // Entries of pause reasons that are gone do not count.
    return alarmtext::IsSamePauseAlarms(m_mapPauseAlarms, o.m_mapPauseAlarms);
}

bool CAgent::ValidateAgainst(const CQelObject& candidate, int& nError) const
{
    const CAgent* pCandidate = dynamic_cast<const CAgent*>(&candidate);
    if (pCandidate == nullptr) {
        ASSERT(!"CAgent::ValidateAgainst: the candidate is no agent");
        nError = kSaveErrorNotAnAgent;
        return true;
    }
    if (m_nId != pCandidate->m_nId) {
        if (lfobjectmap::IsSameNameNoCase(m_strName, pCandidate->m_strName)) {
            nError = SAVEERROR_NAME_IN_USE;
            return true;
        }
        if (!m_strNTAccount.IsEmpty() && lfobjectmap::IsSameNameNoCase(m_strNTAccount, pCandidate->m_strNTAccount)) {
            nError = kSaveErrorAccountInUse;
            return true;
        }
    }
    nError = 0;
    return false;
}

CString CAgent::ToPropertyList() const
{
    CPropertyList list;
    AddObjectProperties(list, *this);
    list.SetProperty(u"NTAccount", m_strNTAccount);
    return list.GetString();
}

template class CLFObjectMap<CAgent>;
template class CLFFilteredObjectMap<CSupervisor, CAgent, CAgent>;
