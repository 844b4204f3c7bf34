/*
 * Implements the inbound group: its settings, alarms and memberships, and their passage through
 * copies, XML and the property list. The settings are fields of the object, whereas the agent
 * distribution and the queue statistics lie in a state object that Lock offers and GetSharedState
 * fetches. UpdateAgentDistribution counts the members from the membership list and the agent
 * registry and stores the result in that state. The queue project is handled apart from the other
 * settings: readers check the Id against the project registry, writers hide a deleted project, and
 * a flag records that the Id was sent.
 */
#include "model/groups/inboundgroup.h"

#include <algorithm>
#include <memory>

#include "infra/xml/xmlnode.h"
#include "model/agents/agent.h"
#include "model/blocks/alarmtext.h"
#include "model/blocks/inboundgroupalarmsettingsserializer.h"
#include "model/core/objecttype.h"
#include "model/core/propertyfields.h"
#include "model/groups/callblendingdetailsserializer.h"
#include "model/groups/inboundgroupstate.h"
#include "model/tasks/project.h"
#include "model/xml/xmlchildcustomserializerentry.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

// Deleted projects count as present: only an Id that names nothing becomes -2.
LONG ReceivedProjectId(LONG nProjectId)
{
    // Values of 0 and below pass through without a lookup. If no project 57 exists, 57 becomes -2;
    // if it exists but is deleted, it stays 57.
    return nProjectId > 0 && !CProject::Exists(nProjectId) ? -2 : nProjectId;
}

}  // namespace

CInboundGroup::CInboundGroup() : CQelObject(static_cast<SHORT>(EObjectType::InboundGroup)) {}

CInboundGroup::CInboundGroup(const CInboundGroup& other)
    : CQelObject(other), CMembershipList<CInboundMembership>(other), CLFObjectMapClass<CInboundGroup, CInboundGroup>(other),
      CAlarmSettingsOwner(other)
{
    // The base classes have copied their own data by now; this adds the group's settings and
    // leaves the project flag cleared.
    CopyValues(other);
}

CInboundGroup& CInboundGroup::operator=(const CInboundGroup& other)
{
    // Needed for more than speed: CopyValues would clear the project flag of a group assigned to
    // itself.
    if (this != &other) {
        CQelObject::operator=(other);
        CMembershipList<CInboundMembership>::operator=(other);
        CopyValues(other);
    }
    return *this;
}

void CInboundGroup::CopyValues(const CInboundGroup& other)
{
    CopySettingValues(other);
    // Only the copy an editor or reader filled carries the project into its update.
    m_bQueueProjectChanged = false;
}

// A new setting belongs here and in IsEqualTo, and in the XML and property list definitions if it
// is to be transmitted. One forgotten here keeps the target's old value on assignment. The project
// flag is not copied, since CopyValues resets it.
void CInboundGroup::CopySettingValues(const CInboundGroup& o)
{
    m_nQueueType = o.m_nQueueType;
    m_nMinQueueLength = o.m_nMinQueueLength;
    m_nMaxQueueLength = o.m_nMaxQueueLength;
    m_nQueueConstant = o.m_nQueueConstant;
    m_strEntranceMessagePath = o.m_strEntranceMessagePath;
    m_strQueueMessagePath = o.m_strQueueMessagePath;
    m_nQueueProjectId = o.m_nQueueProjectId;
    m_nMinAgentPercentage = o.m_nMinAgentPercentage;
    m_nMoveAgentToOutboundFloorLevel = o.m_nMoveAgentToOutboundFloorLevel;
    m_nRecoverAgentFromOutboundLevel = o.m_nRecoverAgentFromOutboundLevel;
    m_nSecondsBetweenRecovers = o.m_nSecondsBetweenRecovers;
    m_bHarmonicMean = o.m_bHarmonicMean;
    m_bAllocateToAgentImmediately = o.m_bAllocateToAgentImmediately;
    m_nMaxRecoverValue = o.m_nMaxRecoverValue;
    m_nMaxReleaseValue = o.m_nMaxReleaseValue;
    m_bResponseTimeAlarm = o.m_bResponseTimeAlarm;
    m_spanResponseTimeThreshold = o.m_spanResponseTimeThreshold;
    m_bQueueTimeAlarm = o.m_bQueueTimeAlarm;
    m_spanQueueTimeThreshold = o.m_spanQueueTimeThreshold;
    m_bAvailableAgentsAlarm = o.m_bAvailableAgentsAlarm;
    m_nAvailableAgentsThreshold = o.m_nAvailableAgentsThreshold;
    m_bBusyAgentsAlarm = o.m_bBusyAgentsAlarm;
    m_nBusyAgentsThreshold = o.m_nBusyAgentsThreshold;
    m_bQueueSizeAlarm = o.m_bQueueSizeAlarm;
    m_nQueueSizeThreshold = o.m_nQueueSizeThreshold;
    m_strScript = o.m_strScript;
}

bool CInboundGroup::IsEqual(const CXmlSerializable* pOther) const
{
    // A null pOther and an object of another class both give null here and compare unequal.
    const CInboundGroup* pGroup = dynamic_cast<const CInboundGroup*>(pOther);
    return pGroup != nullptr && IsEqualTo(*pGroup);
}

bool CInboundGroup::IsEqualTo(const CQelObject& other) const
{
    if (this == &other)
        return true;
    const CInboundGroup* pOther = dynamic_cast<const CInboundGroup*>(&other);
    if (pOther == nullptr)
        return false;
    const CInboundGroup& o = *pOther;
    // The flag for a changed project counts as well, so a plain copy of a group whose project was
    // just read from XML differs from its source. Thresholds are compared even while their alarms
    // are off. The memberships come last because matching them searches the other list for every
    // entry, and the count test before it settles many cases early.
    return m_nQueueType == o.m_nQueueType && m_nMinQueueLength == o.m_nMinQueueLength &&
           m_nMaxQueueLength == o.m_nMaxQueueLength && m_nQueueConstant == o.m_nQueueConstant &&
           m_strEntranceMessagePath == o.m_strEntranceMessagePath && m_strQueueMessagePath == o.m_strQueueMessagePath &&
           m_nQueueProjectId == o.m_nQueueProjectId && m_bQueueProjectChanged == o.m_bQueueProjectChanged &&
           m_nMinAgentPercentage == o.m_nMinAgentPercentage &&
           m_nMoveAgentToOutboundFloorLevel == o.m_nMoveAgentToOutboundFloorLevel &&
           m_nRecoverAgentFromOutboundLevel == o.m_nRecoverAgentFromOutboundLevel &&
           m_nSecondsBetweenRecovers == o.m_nSecondsBetweenRecovers && m_bHarmonicMean == o.m_bHarmonicMean &&
           m_bAllocateToAgentImmediately == o.m_bAllocateToAgentImmediately && m_nMaxRecoverValue == o.m_nMaxRecoverValue &&
           m_nMaxReleaseValue == o.m_nMaxReleaseValue && m_bResponseTimeAlarm == o.m_bResponseTimeAlarm &&
           alarmtext::IsSameSpan(m_spanResponseTimeThreshold, o.m_spanResponseTimeThreshold) &&
           m_bQueueTimeAlarm == o.m_bQueueTimeAlarm && alarmtext::IsSameSpan(m_spanQueueTimeThreshold, o.m_spanQueueTimeThreshold) &&
           m_bAvailableAgentsAlarm == o.m_bAvailableAgentsAlarm && m_nAvailableAgentsThreshold == o.m_nAvailableAgentsThreshold &&
           m_bBusyAgentsAlarm == o.m_bBusyAgentsAlarm && m_nBusyAgentsThreshold == o.m_nBusyAgentsThreshold &&
           m_bQueueSizeAlarm == o.m_bQueueSizeAlarm && m_nQueueSizeThreshold == o.m_nQueueSizeThreshold &&
           m_strScript == o.m_strScript && GetMembershipCount() == o.GetMembershipCount() &&
           CQelObject::IsEqualTo(other) && AreMembershipsEqual(o);
}

LONG CInboundGroup::GetWrittenQueueProjectId() const
{
    // Only the written value is replaced; the field keeps its Id, so the project is written again
    // if it becomes live later.
    return CProject::ExistsNotDeleted(m_nQueueProjectId) ? m_nQueueProjectId : -1;
}

// ---- Alarms ---------------------------------------------------------------------------------------------

bool CInboundGroup::GetAlarmEnabled(LONG nKind) const
{
    // A kind that is not one of the five reads as off, just as SetAlarmEnabled ignores it.
    switch (nKind) {
    case ALARM_RESPONSE_TIME: return m_bResponseTimeAlarm;
    case ALARM_QUEUE_TIME: return m_bQueueTimeAlarm;
    case ALARM_QUEUE_SIZE: return m_bQueueSizeAlarm;
    case ALARM_BUSY_AGENTS: return m_bBusyAgentsAlarm;
    case ALARM_AVAILABLE_AGENTS: return m_bAvailableAgentsAlarm;
    default: return false;
    }
}

void CInboundGroup::SetAlarmEnabled(LONG nKind, bool bEnabled)
{
    switch (nKind) {
    case ALARM_RESPONSE_TIME: m_bResponseTimeAlarm = bEnabled; break;
    case ALARM_QUEUE_TIME: m_bQueueTimeAlarm = bEnabled; break;
    case ALARM_QUEUE_SIZE: m_bQueueSizeAlarm = bEnabled; break;
    case ALARM_BUSY_AGENTS: m_bBusyAgentsAlarm = bEnabled; break;
    case ALARM_AVAILABLE_AGENTS: m_bAvailableAgentsAlarm = bEnabled; break;
    default: break;
    }
}

COleDateTimeSpan CInboundGroup::GetAlarmSpan(LONG nKind) const
{
    // Only the two time alarms have a span. The three count alarms keep their threshold in
    // GetAlarmCount and get a default span here.
    return nKind == ALARM_RESPONSE_TIME ? m_spanResponseTimeThreshold
           : nKind == ALARM_QUEUE_TIME  ? m_spanQueueTimeThreshold
                                        : COleDateTimeSpan();
}

void CInboundGroup::SetAlarmSpan(LONG nKind, const COleDateTimeSpan& span)
{
    // Other kinds are ignored without a sign to the caller, so a count alarm's threshold has to go
    // through SetAlarmCount.
    if (nKind == ALARM_RESPONSE_TIME)
        m_spanResponseTimeThreshold = span;
    else if (nKind == ALARM_QUEUE_TIME)
        m_spanQueueTimeThreshold = span;
}

LONG CInboundGroup::GetAlarmCount(LONG nKind) const
{
    // The counterpart of GetAlarmSpan: the two time alarms and unknown kinds give 0.
    switch (nKind) {
    case ALARM_QUEUE_SIZE: return m_nQueueSizeThreshold;
    case ALARM_BUSY_AGENTS: return m_nBusyAgentsThreshold;
    case ALARM_AVAILABLE_AGENTS: return m_nAvailableAgentsThreshold;
    default: return 0;
    }
}

void CInboundGroup::SetAlarmCount(LONG nKind, LONG nCount)
{
    switch (nKind) {
    case ALARM_QUEUE_SIZE: m_nQueueSizeThreshold = nCount; break;
    case ALARM_BUSY_AGENTS: m_nBusyAgentsThreshold = nCount; break;
    case ALARM_AVAILABLE_AGENTS: m_nAvailableAgentsThreshold = nCount; break;
    default: break;
    }
}

CString CInboundGroup::GetAlarmsString() const
{
    // An alarm that is off leaves no trace, so its threshold is lost to whoever reads the text.
    // The order of the tests fixes the order of the entries, and the result is empty when all
    // alarms are off. A queue size alarm with threshold 12, on by itself, gives one entry of its
    // code and 12.
    CString strText;
    if (m_bResponseTimeAlarm)
        alarmtext::AppendPair(strText, ALARM_RESPONSE_TIME, alarmtext::SpanToSeconds(m_spanResponseTimeThreshold));
    if (m_bQueueTimeAlarm)
        alarmtext::AppendPair(strText, ALARM_QUEUE_TIME, alarmtext::SpanToSeconds(m_spanQueueTimeThreshold));
    if (m_bQueueSizeAlarm)
        alarmtext::AppendPair(strText, ALARM_QUEUE_SIZE, m_nQueueSizeThreshold);
    if (m_bBusyAgentsAlarm)
        alarmtext::AppendPair(strText, ALARM_BUSY_AGENTS, m_nBusyAgentsThreshold);
    if (m_bAvailableAgentsAlarm)
        alarmtext::AppendPair(strText, ALARM_AVAILABLE_AGENTS, m_nAvailableAgentsThreshold);
    return strText;
}

void CInboundGroup::SetAlarmsFromString(const CString& strText)
{
    // The text names only the alarms that are on, so all are switched off before it is read. Their
    // thresholds stay: an alarm the text leaves out goes off but keeps its old limit. An empty
    // text therefore acts as switching everything off.
    m_bResponseTimeAlarm = m_bQueueTimeAlarm = m_bQueueSizeAlarm = m_bBusyAgentsAlarm = m_bAvailableAgentsAlarm = false;
    alarmtext::ForEachEntry(strText, 2, [this](const LONG* pValues) {
        // The first number is the code, the second the threshold, whose meaning depends on the
        // code: whole seconds for the two time alarms, a plain count for the other three. Should a
        // code come twice, the later entry overwrites the earlier one.
        switch (pValues[0]) {
        case ALARM_RESPONSE_TIME:
        case ALARM_QUEUE_TIME:
            SetAlarmEnabled(pValues[0], true);
            SetAlarmSpan(pValues[0], alarmtext::SecondsToSpan(pValues[1]));
            break;
        case ALARM_QUEUE_SIZE:
        case ALARM_BUSY_AGENTS:
        case ALARM_AVAILABLE_AGENTS:
            SetAlarmEnabled(pValues[0], true);
            SetAlarmCount(pValues[0], pValues[1]);
            break;
        default: break;
        }
    });
}

// ---- XML ------------------------------------------------------------------------------------------------

void CInboundGroup::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    using Self = CInboundGroup;
    // The base class declares its entries into the same maps, so the group's names must not
    // collide with them.
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlShort(pAttributes, u"QueueType", m_nQueueType);
    DeclareXmlLong(pAttributes, u"MinQueueLength", m_nMinQueueLength);
    DeclareXmlLong(pAttributes, u"MaxQueueLength", m_nMaxQueueLength);
    DeclareXmlLong(pAttributes, u"QueueConstant", m_nQueueConstant);
    DeclareXmlString(pAttributes, u"EntranceMessagePath", m_strEntranceMessagePath);
    DeclareXmlString(pAttributes, u"QueueMessagePath", m_strQueueMessagePath);
    DeclareXmlBool(pAttributes, u"AllocateToAgentImmediately", m_bAllocateToAgentImmediately);
    // Never part of a difference.
    DeclareXmlCustomAttribute(pAttributes, u"QueueProjectId", static_cast<XmlAttributeWriter>(&Self::WriteQueueProjectIdXml),
                              static_cast<XmlAttributeReader>(&Self::ReadQueueProjectIdXml),
                              static_cast<XmlAttributeComparer>(&CXmlSerializable::CompareXmlAlwaysEqual));
    // This entry is put into the map directly, so the pointer has to be tested before it is
    // dereferenced.
    if (pChildren)
        (*pChildren)[u"AlarmSettings"] =
            std::make_shared<CXmlChildCustomSeriliazerSerializationEntry<CInboundGroupAlarmSettingsSerializer>>(
                this, CString(u"AlarmSettings"));
    // The same writer is named for output and for comparison, so a difference is judged on the
    // very list that would be written.
    DeclareXmlChild(pChildren, u"InboundMemberships", static_cast<XmlChildWriter>(&Self::WriteMembershipsXml),
                    static_cast<XmlChildReader>(&Self::ReadMembershipsXml),
                    static_cast<XmlChildWriter>(&Self::WriteMembershipsXml), XML_CHILD_WRAP | XML_CHILD_SHARED);
    // Written, never read back, never compared.
    DeclareXmlChild(pChildren, u"ObjectState", static_cast<XmlChildWriter>(&Self::WriteObjectStateXml), nullptr,
                    static_cast<XmlChildWriter>(&CXmlSerializable::CollectXmlNothing), XML_CHILD_SHARED);
    // As with the memberships, one writer serves output and comparison; reading goes through a
    // serializer of its own in ReadCallBlendingXml.
    DeclareXmlChild(pChildren, u"CallBlendingSettings", static_cast<XmlChildWriter>(&Self::WriteCallBlendingXml),
                    static_cast<XmlChildReader>(&Self::ReadCallBlendingXml),
                    static_cast<XmlChildWriter>(&Self::WriteCallBlendingXml), XML_CHILD_SHARED);
}

// A live project 57 is written as 57 and a deleted one as -1, while 0 and -2 go out unchanged. The
// property list differs here, because it passes every value through GetWrittenQueueProjectId. The
// space at the end parts the attribute from the next one.
void CInboundGroup::WriteQueueProjectIdXml(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    // Below 1 the value goes out as it stands, -2 included.
    strOut.AppendFormat(u"%s=\"%ld\" ", u"QueueProjectId", m_nQueueProjectId < 1 ? m_nQueueProjectId : GetWrittenQueueProjectId());
}

void CInboundGroup::ReadQueueProjectIdXml(const CXmlAttributeSerializationEntry*, const CString& strValue)
{
    // The check turns an Id without a project into -2. The flag is then set whether or not the
    // value differs from the old one: it says that the Id was received, not that it is new.
    m_nQueueProjectId = ReceivedProjectId(CStaticTools::ToLong(strValue));
    m_bQueueProjectChanged = true;
}

void CInboundGroup::WriteObjectStateXml(const XmlChildArgs& args) const
{
    if (!args.pSharedList)
        return;
    // Without a state, or with one of another type, nothing is added and the child stays out. The
    // pointer itself goes into the list, so what gets written is the shared state and not a copy
    // taken at this moment.
    if (std::shared_ptr<CInboundGroupSharedState> pState = std::dynamic_pointer_cast<CInboundGroupSharedState>(GetState()))
        args.pSharedList->push_back(std::move(pState));
}

void CInboundGroup::WriteCallBlendingXml(const XmlChildArgs& args) const
{
    // The serializer also serves reading and so takes a group it may change, hence the cast. It is
    // handed a plain pointer that owns nothing, so the group has to outlive the list.
    if (args.pSharedList)
        args.pSharedList->push_back(std::make_shared<CCallBlendingDetailsSerializer>(const_cast<CInboundGroup*>(this)));
}

void CInboundGroup::ReadCallBlendingXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // The serializer is local and nothing is copied back from it, so the values it reads have to
    // reach the group through the pointer given here.
    CCallBlendingDetailsSerializer serializer(this);
    serializer.LoadFromXml(pNode, nContext);
}

// ---- Property list --------------------------------------------------------------------------------------

using propertyfields::Custom;
using propertyfields::Field;
using propertyfields::Self;
using propertyfields::TextAccessors;

// One table serves both directions: ToPropertyList and FromPropertyList walk the same entries, so
// a key added here is both written and read. Alarms and memberships travel as texts within the
// list, through the accessor pairs that build and parse them.
const propertyfields::SField CInboundGroup::s_arrPropertyFields[] = {
    Field<CInboundGroup, &CInboundGroup::m_nId>(u"Id"),
    Field<CInboundGroup, &CInboundGroup::m_strName>(u"Name"),
    Field<CInboundGroup, &CInboundGroup::m_strDescription>(u"Desc"),
    Field<CInboundGroup, &CInboundGroup::m_nQueueType>(u"QueueType"),
    Field<CInboundGroup, &CInboundGroup::m_nMinQueueLength>(u"QueueMin"),
    Field<CInboundGroup, &CInboundGroup::m_nMaxQueueLength>(u"QueueMax"),
    Field<CInboundGroup, &CInboundGroup::m_nQueueConstant>(u"QueueConstant"),
    Field<CInboundGroup, &CInboundGroup::m_strEntranceMessagePath>(u"EntranceMessage"),
    Field<CInboundGroup, &CInboundGroup::m_strQueueMessagePath>(u"QueueMessage"),
    // A deleted project goes out as -1; an absent one reads as 0.
    Custom(
        u"QueueProject",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            list.SetProperty(pszKey, static_cast<int32_t>(Self<CInboundGroup>(p).GetWrittenQueueProjectId()));
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            // The default 0 passes the check unchanged, as only Ids above 0 are looked up. Unlike
            // the XML reader, this one leaves the project flag alone, because the flag travels
            // under its own key, QueueProjectChanged.
            Self<CInboundGroup>(p).m_nQueueProjectId = ReceivedProjectId(list.GetPropertyLong(pszKey, 0));
        }),
    Field<CInboundGroup, &CInboundGroup::m_bQueueProjectChanged>(u"QueueProjectChanged"),
    Field<CInboundGroup, &CInboundGroup::m_nMinAgentPercentage>(u"MinAgentPercentage"),
    Field<CInboundGroup, &CInboundGroup::m_nMoveAgentToOutboundFloorLevel>(u"OutFreeAgent"),
    Field<CInboundGroup, &CInboundGroup::m_nRecoverAgentFromOutboundLevel>(u"RecoverAgent"),
    Field<CInboundGroup, &CInboundGroup::m_nSecondsBetweenRecovers>(u"SecBetweenRecovers"),
    Field<CInboundGroup, &CInboundGroup::m_bHarmonicMean>(u"HarmonicMean"),
    Field<CInboundGroup, &CInboundGroup::m_nMaxRecoverValue>(u"MaxRecoverValue"),
    Field<CInboundGroup, &CInboundGroup::m_nMaxReleaseValue>(u"MaxReleaseValue"),
    Field<CInboundGroup, &CInboundGroup::m_bAllocateToAgentImmediately>(u"AutoAllocation"),
    Field<CInboundGroup, &CInboundGroup::m_bDeleted>(u"Deleted"),
    TextAccessors<CInboundGroup, &CInboundGroup::GetAlarmsString, &CInboundGroup::SetAlarmsFromString>(u"Alarms"),
    TextAccessors<CInboundGroup, &CInboundGroup::GetMembershipsString,
                  &CInboundGroup::SetMembershipsFromString>(u"Members"),
    Field<CInboundGroup, &CInboundGroup::m_strScript>(u"Script"),
};

CString CInboundGroup::ToPropertyList() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

void CInboundGroup::FromPropertyList(const CString& strText)
{
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}

// ---- Run-time state: agent distribution and queue statistics -------------------------------------------

void CInboundGroup::Lock()
{
    // Offered only: a group that has its state keeps it.
    if (m_nId > 0)
        SetObjectState(std::make_shared<CInboundGroupState>(m_nId));
    // The state is offered before the base class does its work. A group whose Id is not above 0 is
    // offered none, which the assertions in GetSharedState and GetServerState allow for.
    CQelObject::Lock();
}

std::shared_ptr<CInboundGroupSharedState> CInboundGroup::GetSharedState() const
{
    std::shared_ptr<CQelObjectState> pState = GetState();
    // A group with an Id above 0 is expected to have a state by now; one without may have none.
    // The result can be empty, so callers test it before use.
    ASSERT(m_nId <= 0 || pState);
    return std::dynamic_pointer_cast<CInboundGroupSharedState>(pState);
}

std::shared_ptr<CInboundGroupState> CInboundGroup::GetServerState() const
{
    std::shared_ptr<CQelObjectState> pState = GetState();
    ASSERT(m_nId <= 0 || pState);
    // Empty too when the state is of another type than the one Lock creates, so having a shared
    // state does not guarantee a result here.
    return std::dynamic_pointer_cast<CInboundGroupState>(pState);
}

// Counts into a new object and stores it only if the values differ, so a distribution already
// handed out is not altered by a recount. False means that the stored one has the same values;
// true means either that a new one was stored or that there is no state to hold it.
bool CInboundGroup::UpdateAgentDistribution() const
{
    // Take three active members, none available for outbound: one whose agent is not found, one
    // with status 1 and one with status 2. They give 3 members, 2 logged on, 2 logged on in
    // inbound, 1 ready and 1 in pause.
    auto pNew = std::make_shared<CInboundGroupAgentDistribution>();
    CInboundGroupAgentDistribution& d = *pNew;
    for (INT_PTR i = 0; i < GetMembershipCount(); ++i) {
        const std::shared_ptr<const CInboundMembership> pMembership = GetMembership(i);
        if (!pMembership || pMembership->IsDeleted())
            continue;
        // Counted before the agent is looked up: a member whose agent is not found, or has status
        // 0, adds to this total and to nothing else.
        ++d.m_nMembers;
        const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(pMembership->GetAgentId(), false);
        if (!pAgent)
            continue;
        const LONG nStatus = pAgent->GetStatusId();
        if (nStatus == 0)
            continue;
        ++d.m_nLoggedOnMembers;
        const bool bActive = pMembership->IsActive();
        // These agents are finished with here and do not reach m_nLoggedOnMembersInInbound. Those
        // with status 2 still count as pausing if their membership is active, so m_nPauseMembers
        // can include agents that the inbound total leaves out.
        if (pAgent->IsAvailableForOutbound()) {
            if (nStatus == 2)
                ++(bActive ? d.m_nPauseMembers : d.m_nLoggedOnInactiveMembersInInbound);
            else
                ++d.m_nMembersInOutbound;
            continue;
        }
        ++d.m_nLoggedOnMembersInInbound;
        // The membership's own switch is tested before the agent's status, so an inactive member
        // is not counted as ready or busy whatever the agent is doing. From here on each agent
        // adds to exactly one further counter.
        if (!bActive) {
            ++d.m_nLoggedOnInactiveMembersInInbound;
        } else if (nStatus == 1) {
            ++d.m_nReadyMembers;
        } else if (nStatus == 2) {
            ++d.m_nPauseMembers;
        } else {
            // Any status other than 0, 1 and 2 counts as busy. On the registered version of group
            // 4, an agent whose current group is 4 is busy for this group; one in group 9, or with
            // a negative Id, is busy for another. The comparison is by address, so on an
            // unregistered copy of group 4 even the first agent would count for another group.
            const LONG nGroupId = pAgent->GetCurrentInboundGroupId();
            // Only the registered version of this very group: a group deleted since counts as another.
            const bool bThisGroup = nGroupId >= 0 && GetObject(nGroupId, false).get() == this;
            ++(bThisGroup ? d.m_nMembersBusyForThisInboundGroup : d.m_nMembersBusyForOtherInboundGroup);
        }
    }
    const std::shared_ptr<CInboundGroupSharedState> pState = GetSharedState();
    if (!pState)
        return true;
    const std::shared_ptr<const CInboundGroupAgentDistribution> pCurrent = pState->GetAgentDistribution();
    // If nothing is stored yet there is nothing to compare, and the new counts are stored even
    // when all of them are 0.
    if (pCurrent && pCurrent->CompareValues(*pNew))
        return false;
    // From here on the object belongs to the state and can be shared with readers, so nothing may
    // be written through d any more.
    pState->SetAgentDistribution(std::move(pNew));
    return true;
}

std::shared_ptr<const CInboundGroupAgentDistribution> CInboundGroup::GetAgentDistribution() const
{
    const std::shared_ptr<CInboundGroupSharedState> pState = GetSharedState();
    // Null when the group has no state, so a caller has to tell a missing distribution from one
    // whose counts are 0.
    return pState ? pState->GetAgentDistribution() : nullptr;
}

std::shared_ptr<const CQueueStats> CInboundGroup::GetQueueStats() const
{
    const std::shared_ptr<CInboundGroupSharedState> pState = GetSharedState();
    return pState ? pState->GetQueueStats() : nullptr;
}

// Can be const because the statistics go into the state and no field of this version changes.
// Without a state they are dropped.
void CInboundGroup::SetQueueStats(std::shared_ptr<CQueueStats> pStats) const
{
    if (const std::shared_ptr<CInboundGroupSharedState> pState = GetSharedState())
        pState->SetQueueStats(std::move(pStats));
}

// These definitions generate the registry templates' code for this class. A program may contain
// each of them only once, so they belong in a source file and not in a header.
template class CLFObjectMap<CInboundGroup>;
template class CLFObjectMapAccess<CInboundGroup>;
template class CLFObjectLoop<CInboundGroup>;
template class CLFObjectEdit<CInboundGroup>;
template class CLFObjectMapClassBase<CInboundGroup, CInboundGroup>;
template class CLFObjectMapClass<CInboundGroup, CInboundGroup>;
