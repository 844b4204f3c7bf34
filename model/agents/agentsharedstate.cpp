/*
 * Keeps an agent's live state, measures how long the agent waits, and exchanges the state as a
 * property list or writes it as XML. Texts and times sit in atomically swapped shared pointers,
 * while m_lock also guards the waiting start and the figures derived from it. UpdateWaiting drives
 * the measurement: it sets or clears the start time and books a wait when it ends. For XML, the
 * state adds one child serializer for the agent part and one for the supervisor part; both read
 * from the state through a pointer, so the state has to outlive them.
 */
#include "model/agents/agentsharedstate.h"

#include <cmath>

#include "model/agents/location.h"
#include "model/core/sametime.h"
#include "model/blocks/alarmtext.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

// The status has to be set explicitly because a default COleDateTime is a valid time of zero,
// which IsWaiting would take for a running wait.
COleDateTime NullTime()
{
    COleDateTime odt;
    odt.SetStatus(COleDateTime::null);
    return odt;
}

// Days between two valid times.
double DaysBetween(const COleDateTime& odtEnd, const COleDateTime& odtStart)
{
    return static_cast<double>(odtEnd - odtStart);
}

}  // namespace

// ---- CAgentSharedState ----------------------------------------------------------------------------------

CAgentSharedState::CAgentSharedState(LONG nAgentId) : CQelObjectState(nAgentId) {}

CAgentSharedState::~CAgentSharedState() = default;

CString CAgentSharedState::LoadText(const atomic_shared_ptr<CString>& str)
{
    // The local shared pointer keeps the string alive while it is copied, even if another thread
    // stores a new one meanwhile. A text that was never stored reads as empty.
    const auto p = str.load();
    return p ? *p : CString();
}

void CAgentSharedState::StoreText(atomic_shared_ptr<CString>& str, const CString& strValue)
{
    // Each store publishes a new constant object instead of changing the old one, so a concurrent
    // reader sees either the old text or the new one, whole.
    str.store(std::make_shared<const CString>(strValue));
}

COleDateTime CAgentSharedState::LoadTime(const atomic_shared_ptr<COleDateTime>& odt)
{
    const auto p = odt.load();
    // A time that was never stored reads as null, so a new state counts as not waiting.
    return p ? *p : NullTime();
}

void CAgentSharedState::StoreTime(atomic_shared_ptr<COleDateTime>& odt, const COleDateTime& odtValue)
{
    odt.store(std::make_shared<const COleDateTime>(odtValue));
}

COleDateTime CAgentSharedState::GetStartWaitingTime() const
{
    CSingleLock lock(&m_lock, TRUE);
    return LoadTime(m_odtStartWaitingTime);
}

void CAgentSharedState::SetStartWaitingTime(const COleDateTime& odt)
{
    CSingleLock lock(&m_lock, TRUE);
    StoreTime(m_odtStartWaitingTime, odt);
}

bool CAgentSharedState::IsWaiting() const
{
    CSingleLock lock(&m_lock, TRUE);
    // GetStartWaitingTime takes m_lock again on the same thread, so the lock has to be re-entrant.
    // The same holds for GetCurrentWaitingTime and UpdateWaiting.
    return GetStartWaitingTime().GetStatus() == COleDateTime::valid;
}

COleDateTimeSpan CAgentSharedState::GetCurrentWaitingTime() const
{
    CSingleLock lock(&m_lock, TRUE);
    const COleDateTime odtStart = GetStartWaitingTime();
    // Without this check a null start would enter the subtraction; an agent who is not waiting
    // gets a zero span instead.
    if (odtStart.GetStatus() != COleDateTime::valid)
        return COleDateTimeSpan(0.0);
    return COleDateTimeSpan(DaysBetween(CTimeTools::GetCurrentTimeUTC(), odtStart));
}

COleDateTimeSpan CAgentSharedState::GetMinWaitingTime() const
{
    CSingleLock lock(&m_lock, TRUE);
    // Until a wait has been counted the stored minimum says nothing, so zero is reported. A wait
    // still running is not included here.
    return COleDateTimeSpan(m_nWaitCount >= 1 ? m_dWaitMin : 0.0);
}

COleDateTimeSpan CAgentSharedState::GetMaxWaitingTime() const
{
    CSingleLock lock(&m_lock, TRUE);
    return COleDateTimeSpan(m_nWaitCount >= 1 ? m_dWaitMax : 0.0);
}

COleDateTimeSpan CAgentSharedState::GetAverageWaitingTime() const
{
    CSingleLock lock(&m_lock, TRUE);
    // The count check also prevents a division by zero. Total and count are read under one lock so
    // that they belong together: 90 seconds in total over 3 waits give 30 seconds, held as a
    // fraction of a day.
    return COleDateTimeSpan(m_nWaitCount >= 1 ? m_dWaitTotal / m_nWaitCount : 0.0);
}

double CAgentSharedState::GetWaitMin() const
{
    CSingleLock lock(&m_lock, TRUE);
    // The stored number of days is returned without looking at the count, unlike
    // GetMinWaitingTime. ToPropertyList uses these plain getters to pass the figures on as they
    // are held.
    return m_dWaitMin;
}

double CAgentSharedState::GetWaitMax() const
{
    CSingleLock lock(&m_lock, TRUE);
    return m_dWaitMax;
}

double CAgentSharedState::GetWaitTotal() const
{
    CSingleLock lock(&m_lock, TRUE);
    return m_dWaitTotal;
}

LONG CAgentSharedState::GetWaitCount() const
{
    CSingleLock lock(&m_lock, TRUE);
    return m_nWaitCount;
}

bool CAgentSharedState::UpdateWaiting(bool bWaiting, LONG nWindow)
{
    // The lock spans the whole transition, so two callers cannot both see the same wait end and
    // book it twice.
    CSingleLock lock(&m_lock, TRUE);
    // The old start is read before it is cleared below, because the length of the finished wait is
    // computed from it.
    const COleDateTime odtOldStart = GetStartWaitingTime();
    const bool bWasWaiting = odtOldStart.GetStatus() == COleDateTime::valid;
    // An agent who was already waiting and still is falls through both branches and keeps the
    // original start, so repeated calls do not restart the measurement.
    if (!bWaiting)
        SetStartWaitingTime(NullTime());
    else if (!bWasWaiting)
        SetStartWaitingTime(CTimeTools::GetCurrentTimeUTC());
    const bool bIsWaiting = GetStartWaitingTime().GetStatus() == COleDateTime::valid;
    // Only the change from waiting to not waiting books a wait; its length is in days, like the
    // other figures.
    if (bWasWaiting && !bIsWaiting) {
        const double d = DaysBetween(CTimeTools::GetCurrentTimeUTC(), odtOldStart);
        // The first wait sets both minimum and maximum whatever they held before; otherwise an
        // initial minimum of 0 would never be replaced.
        if (m_nWaitCount == 0 || m_dWaitMin > d)
            m_dWaitMin = d;
        if (m_nWaitCount == 0 || d > m_dWaitMax)
            m_dWaitMax = d;
        // A window below 1 means no limit: the total and count simply grow and no single waits are
        // kept.
        if (nWindow < 1) {
            m_dWaitTotal += d;
            ++m_nWaitCount;
        } else {
            // Room is made before the new wait is added, so the history ends with at most nWindow
            // entries. With a window of 3 and waits of 10, 20 and 30 seconds, a new one of 40
            // drops the 10: the total goes from 60 to 90 and the count stays 3. Minimum and
            // maximum are not windowed, so the minimum remains 10. The loop can drop several
            // entries when the window has become smaller.
            while (m_dqWaitHistory.size() >= static_cast<size_t>(nWindow)) {
                m_dWaitTotal -= m_dqWaitHistory.front();
                m_dqWaitHistory.pop_front();
            }
            m_dqWaitHistory.push_back(d);
            m_dWaitTotal += d;
            m_nWaitCount = static_cast<LONG>(m_dqWaitHistory.size());
        }
    }
    // True tells the caller that waiting began or ended; a call that changes nothing gives false.
    return bWasWaiting != bIsWaiting;
}

void CAgentSharedState::ResetWaitingStatistics()
{
    // The start time is left alone, so a wait in progress goes on and is booked in full when it
    // ends.
    CSingleLock lock(&m_lock, TRUE);
    m_dWaitMin = 0;
    m_dWaitMax = 0;
    m_dWaitTotal = 0;
    m_nWaitCount = 0;
    // The history has to be emptied with the total; otherwise old waits would later be subtracted
    // from a total that no longer contains them.
    m_dqWaitHistory.clear();
}

bool CAgentSharedState::IsSameAs(const CAgentSharedState& other) const
{
    return IsSupervisorPartEqual(other) && IsAgentPartEqual(other);
}

bool CAgentSharedState::IsAgentPartEqual(const CAgentSharedState& other) const
{
    // Times and spans go through helper comparisons instead of ==. The running waiting time is not
    // compared, only its start, so two equal states do not drift apart as the clock moves.
    return GetStatusId() == other.GetStatusId() && GetInterviewState() == other.GetInterviewState() &&
           GetLocationId() == other.GetLocationId() && IsAvailableForOutbound() == other.IsAvailableForOutbound() &&
           IsAvailableForKeyIn() == other.IsAvailableForKeyIn() && GetCurrentPauseId() == other.GetCurrentPauseId() &&
           GetIPAddress() == other.GetIPAddress() && GetHostName() == other.GetHostName() &&
           GetCurrentInboundGroupId() == other.GetCurrentInboundGroupId() &&
           IsSameTime(GetStartWaitingTime(), other.GetStartWaitingTime()) &&
           alarmtext::IsSameSpan(GetMinWaitingTime(), other.GetMinWaitingTime()) &&
           alarmtext::IsSameSpan(GetMaxWaitingTime(), other.GetMaxWaitingTime()) &&
           GetWaitCount() == other.GetWaitCount() && IsSameTime(GetLogOnTime(), other.GetLogOnTime()) &&
           IsSameTime(GetStatusChangeTime(), other.GetStatusChangeTime());
}

bool CAgentSharedState::IsSupervisorPartEqual(const CAgentSharedState& other) const
{
    return GetSupervisorIPAddress() == other.GetSupervisorIPAddress() &&
           GetSupervisorHostName() == other.GetSupervisorHostName() &&
           GetSupervisorLocationId() == other.GetSupervisorLocationId();
}

bool CAgentSharedState::IsEqual(const CXmlSerializable* pOther) const
{
    const CAgentSharedState* pState = dynamic_cast<const CAgentSharedState*>(pOther);
    // A null pointer or an object of another class fails the cast and counts as different.
    return pState != nullptr && IsSameAs(*pState);
}

void CAgentSharedState::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    (void)pAttributes;
    using Self = CAgentSharedState;
    // The state declares no attributes of its own; its content is written by the two child
    // serializers.
    DeclareXmlChild(pChildren, u"AgentState", static_cast<XmlChildWriter>(&Self::AddAgentStateChild), nullptr,
                    static_cast<XmlChildWriter>(&Self::AddAgentStateChild), XML_CHILD_SHARED);
    DeclareXmlChild(pChildren, u"SupervisorState", static_cast<XmlChildWriter>(&Self::AddSupervisorStateChild), nullptr,
                    static_cast<XmlChildWriter>(&Self::AddSupervisorStateChild), XML_CHILD_SHARED);
}

void CAgentSharedState::AddAgentStateChild(const XmlChildArgs& args) const
{
    // The child is created anew for each call and handed to the shared list, which keeps it alive.
    // Without a list nothing is created.
    if (args.pSharedList != nullptr)
        args.pSharedList->push_back(std::make_shared<CAgentStateSerializer>(this));
}

void CAgentSharedState::AddSupervisorStateChild(const XmlChildArgs& args) const
{
    if (args.pSharedList != nullptr)
        args.pSharedList->push_back(std::make_shared<CSupervisorStateSerializer>(this));
}

LONG CAgentSharedState::ValidLocationId(LONG nLocationId)
{
    // Zero and negative ids are passed through, so special values such as the -2 set by
    // FromPropertyList survive. A positive id is kept only if its location exists and is not
    // deleted: 7 stays 7 or becomes -1.
    if (nLocationId <= 0)
        return nLocationId;
    const auto pLocation = CLocation::GetObject(nLocationId);
    return pLocation && !pLocation->IsDeleted() ? nLocationId : -1;
}

void CAgentSharedState::ToPropertyList(CPropertyList& list) const
{
    list.SetProperty(u"State", static_cast<int32_t>(GetStatusId()));
    list.SetProperty(u"IntState", GetInterviewState());
    list.SetProperty(u"AvForOutb", IsAvailableForOutbound());
    list.SetProperty(u"AvForKeyIn", IsAvailableForKeyIn());
    list.SetProperty(u"CurrentPause", static_cast<int32_t>(GetCurrentPauseId()));
    // Both location ids are checked when written, so the list can hold -1 while the state itself
    // keeps its original id.
    list.SetProperty(u"Location", static_cast<int32_t>(ValidLocationId(GetLocationId())));
    list.SetProperty(u"LocationSupervisor", static_cast<int32_t>(ValidLocationId(GetSupervisorLocationId())));
    list.SetProperty(u"IPAdd", GetIPAddress());
    list.SetProperty(u"SupIPAdd", GetSupervisorIPAddress());
    list.SetProperty(u"HostName", GetHostName());
    list.SetProperty(u"SupHostName", GetSupervisorHostName());
    // The keys here have to match those read in FromPropertyList; a renamed key would be replaced
    // by its default there.
    list.SetProperty(u"LogOnTime", GetLogOnTime(), false);
    list.SetProperty(u"StateChangeTime", GetStatusChangeTime(), false);
    list.SetProperty(u"WaitTime", GetStartWaitingTime(), false);
    list.SetProperty(u"WaitMin", GetWaitMin());
    list.SetProperty(u"WaitMax", GetWaitMax());
    list.SetProperty(u"WaitTot", GetWaitTotal());
    list.SetProperty(u"WaitCnt", static_cast<int32_t>(GetWaitCount()));
}

void CAgentSharedState::FromPropertyList(const CPropertyList& list)
{
    // A received location id that no location has (deleted ones count as present) is marked -2.
    auto received = [](LONG nId) { return nId > 0 && !CLocation::Exists(nId) ? -2 : nId; };
    // An absent numeric, text or flag entry resets its field to zero, empty or false, so a partial
    // list does not leave the former value in place.
    SetStatusId(list.GetPropertyShort(u"State", 0));
    SetInterviewState(list.GetPropertyString(u"IntState", u""));
    SetAvailableForOutbound(list.GetPropertyBool(u"AvForOutb", false));
    SetAvailableForKeyIn(list.GetPropertyBool(u"AvForKeyIn", false));
    SetCurrentPauseId(list.GetPropertyLong(u"CurrentPause", 0));
    SetLocationId(received(list.GetPropertyLong(u"Location", 0)));
    SetSupervisorLocationId(received(list.GetPropertyLong(u"LocationSupervisor", 0)));
    SetIPAddress(list.GetPropertyString(u"IPAdd", u""));
    SetSupervisorIPAddress(list.GetPropertyString(u"SupIPAdd", u""));
    SetLogOnTime(list.GetPropertyDateTime(u"LogOnTime"));
    SetStatusChangeTime(list.GetPropertyDateTime(u"StateChangeTime"));
    SetHostName(list.GetPropertyString(u"HostName", u""));
    SetSupervisorHostName(list.GetPropertyString(u"SupHostName", u""));
    SetStartWaitingTime(list.GetPropertyDateTime(u"WaitTime"));
    // The four figures are replaced under one lock so that GetAverageWaitingTime cannot divide a
    // new total by an old count. The setters above need no outer lock for this.
    CSingleLock lock(&m_lock, TRUE);
    m_dWaitMin = list.GetPropertyDouble(u"WaitMin", 0);
    m_dWaitMax = list.GetPropertyDouble(u"WaitMax", 0);
    m_dWaitTotal = list.GetPropertyDouble(u"WaitTot", 0);
    m_nWaitCount = list.GetPropertyShort(u"WaitCnt", 0);
}

// ---- CAgentStateSerializer ------------------------------------------------------------------------------

namespace {

void AppendLocationId(CString& strOut, LONG nLocationId)
{
    strOut.AppendFormat(u"%s=\"%ld\" ", u"LocationId", CAgentSharedState::ValidLocationId(nLocationId));
}

void AppendWholeSeconds(CString& strOut, LPCTSTR pszName, const COleDateTimeSpan& span)
{
    // A span converts to days, and a day has 86400 seconds: 0.001 days are 86.4 seconds and are
    // written as 86.
    const double dSeconds = std::round(static_cast<double>(span) * 86400.0);
    strOut.AppendFormat(u"%s=\"%s\" ", pszName, CStaticTools::ToString(dSeconds, true).GetString());
}

}  // namespace

bool CAgentStateSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    const CAgentStateSerializer* pSerializer = dynamic_cast<const CAgentStateSerializer*>(pOther);
    return pSerializer != nullptr && IsSameState(*pSerializer);
}

bool CAgentStateSerializer::IsSameState(const CAgentStateSerializer& other) const
{
    if (this == &other)
        return true;
    // The whole state is compared, so a difference in the supervisor part also makes two agent
    // state serializers unequal. Two different serializers without a state are unequal too.
    return m_pState != nullptr && other.m_pState != nullptr && m_pState->IsSameAs(*other.m_pState);
}

void CAgentStateSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // The custom writers below use m_pState without a check, so they may be declared only when
    // there is a state.
    if (m_pState == nullptr)
        return;
    // Output only: every attribute reads nothing back and never counts as equal.
    using Self = CAgentStateSerializer;
    const CAgentSharedState& state = *m_pState;
    DeclareXmlAtomicLong(pAttributes, u"StatusId", state.m_nStatusId);
    DeclareXmlSharedString(pAttributes, u"InterviewState", state.m_strInterviewState);
    DeclareXmlAtomicBool(pAttributes, u"AvailableForOutbound", state.m_bAvailableForOutbound);
    DeclareXmlAtomicBool(pAttributes, u"AvailableForKeyIn", state.m_bAvailableForKeyIn);
    DeclareXmlAtomicLong(pAttributes, u"CurrentPauseId", state.m_nCurrentPauseId);
    DeclareXmlSharedString(pAttributes, u"IPAddress", state.m_strIPAddress);
    DeclareXmlSharedString(pAttributes, u"HostName", state.m_strHostName);
    DeclareXmlSharedDateTime(pAttributes, u"LogOnTime", state.m_odtLogOnTime);
    DeclareXmlSharedDateTime(pAttributes, u"StatusChangeTime", state.m_odtStatusChangeTime);
    DeclareXmlSharedDateTime(pAttributes, u"StartWaitingTime", state.m_odtStartWaitingTime);
    DeclareXmlCustomAttribute(pAttributes, u"LocationId", static_cast<XmlAttributeWriter>(&Self::WriteLocationId), nullptr,
                              nullptr);
    DeclareXmlCustomAttribute(pAttributes, u"MinWaitingTime", static_cast<XmlAttributeWriter>(&Self::WriteMinWaitingTime),
                              nullptr, nullptr);
    DeclareXmlCustomAttribute(pAttributes, u"MaxWaitingTime", static_cast<XmlAttributeWriter>(&Self::WriteMaxWaitingTime),
                              nullptr, nullptr);
    DeclareXmlCustomAttribute(pAttributes, u"AverageWaitingTime",
                              static_cast<XmlAttributeWriter>(&Self::WriteAverageWaitingTime), nullptr, nullptr);
}

void CAgentStateSerializer::WriteLocationId(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    AppendLocationId(strOut, m_pState->GetLocationId());
}

void CAgentStateSerializer::WriteMinWaitingTime(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    AppendWholeSeconds(strOut, u"MinWaitingTime", m_pState->GetMinWaitingTime());
}

void CAgentStateSerializer::WriteMaxWaitingTime(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    AppendWholeSeconds(strOut, u"MaxWaitingTime", m_pState->GetMaxWaitingTime());
}

void CAgentStateSerializer::WriteAverageWaitingTime(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    // The average is rounded only here for output; the stored total keeps its fractions.
    AppendWholeSeconds(strOut, u"AverageWaitingTime", m_pState->GetAverageWaitingTime());
}

// ---- CSupervisorStateSerializer -------------------------------------------------------------------------

bool CSupervisorStateSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    const CSupervisorStateSerializer* pSerializer = dynamic_cast<const CSupervisorStateSerializer*>(pOther);
    return pSerializer != nullptr && IsSameSupervisorPart(*pSerializer);
}

bool CSupervisorStateSerializer::IsSameSupervisorPart(const CSupervisorStateSerializer& other) const
{
    if (this == &other)
        return true;
    // Unlike IsSameState, this looks only at the supervisor's address, host name and location id,
    // so a change of the agent's status leaves the element equal.
    return m_pState != nullptr && other.m_pState != nullptr && m_pState->IsSupervisorPartEqual(*other.m_pState);
}

void CSupervisorStateSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // As with the agent state, no state means no attributes, which keeps WriteLocationId from
    // using a null pointer.
    if (m_pState == nullptr)
        return;
    DeclareXmlSharedString(pAttributes, u"IPAddress", m_pState->m_strSupervisorIPAddress);
    DeclareXmlSharedString(pAttributes, u"HostName", m_pState->m_strSupervisorHostName);
    DeclareXmlCustomAttribute(pAttributes, u"LocationId",
                              static_cast<XmlAttributeWriter>(&CSupervisorStateSerializer::WriteLocationId), nullptr,
                              &CXmlSerializable::CompareXmlAlwaysEqual);
}

void CSupervisorStateSerializer::WriteLocationId(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    // The id written is the checked one, so a supervisor at a deleted location appears with -1,
    // although IsSupervisorPartEqual compares the ids as stored.
    AppendLocationId(strOut, m_pState->GetSupervisorLocationId());
}
