#include "model/groups/inboundgroup.h"

#include <memory>

#include "model/blocks/alarmtext.h"
#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CInboundGroup::CInboundGroup() : CQelObject(static_cast<SHORT>(EObjectType::InboundGroup)) {}

bool CInboundGroup::IsEqual(const CXmlSerializable* pOther) const
{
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
    return m_nQueueType == o.m_nQueueType && m_nMinQueueLength == o.m_nMinQueueLength &&
           m_nMaxQueueLength == o.m_nMaxQueueLength && m_nQueueConstant == o.m_nQueueConstant &&
           m_strEntranceMessagePath == o.m_strEntranceMessagePath && m_strQueueMessagePath == o.m_strQueueMessagePath &&
           m_nQueueProjectId == o.m_nQueueProjectId && m_nMinAgentPercentage == o.m_nMinAgentPercentage &&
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
           m_strScript == o.m_strScript && CQelObject::IsEqualTo(other) && AreMembershipsEqual(o);
}

void CInboundGroup::Lock()
{
    if (m_nId > 0)
        SetObjectState(std::make_shared<CQelObjectState>(m_nId));
    CQelObject::Lock();
}

CString CInboundGroup::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

CString CInboundGroup::GetAlarmsString() const
{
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
    m_bResponseTimeAlarm = m_bQueueTimeAlarm = m_bQueueSizeAlarm = m_bBusyAgentsAlarm = m_bAvailableAgentsAlarm = false;
    alarmtext::ForEachEntry(strText, 2, [this](const LONG* pValues) {
        switch (pValues[0]) {
        case ALARM_RESPONSE_TIME:
            m_bResponseTimeAlarm = true;
            m_spanResponseTimeThreshold = alarmtext::SecondsToSpan(pValues[1]);
            break;
        case ALARM_QUEUE_TIME:
            m_bQueueTimeAlarm = true;
            m_spanQueueTimeThreshold = alarmtext::SecondsToSpan(pValues[1]);
            break;
        case ALARM_QUEUE_SIZE:
            m_bQueueSizeAlarm = true;
            m_nQueueSizeThreshold = pValues[1];
            break;
        case ALARM_BUSY_AGENTS:
            m_bBusyAgentsAlarm = true;
            m_nBusyAgentsThreshold = pValues[1];
            break;
        case ALARM_AVAILABLE_AGENTS:
            m_bAvailableAgentsAlarm = true;
            m_nAvailableAgentsThreshold = pValues[1];
            break;
        default: break;
        }
    });
}

void CInboundGroup::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlChild(pChildren, u"InboundMemberships", static_cast<XmlChildWriter>(&CInboundGroup::WriteMemberships),
                    nullptr, nullptr, XML_CHILD_WRAP | XML_CHILD_SHARED);
}

template class CLFObjectMap<CInboundGroup>;
