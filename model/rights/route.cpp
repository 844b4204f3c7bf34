#include "model/rights/route.h"

#include "infra/xml/xmlnode.h"
#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CRoute::CRoute() : CQelObject(static_cast<SHORT>(EObjectType::Route))
{
    m_bUseSharedState = false;
}

CRoute::CRoute(const CRoute& other) : CQelObject(other), CLFObjectMapClass<CRoute, CRoute>(other)
{
    CopyValues(other);
}

CRoute& CRoute::operator=(const CRoute& other)
{
    if (this != &other) {
        CQelObject::operator=(other);
        CopyValues(other);
    }
    return *this;
}

void CRoute::CopyValues(const CRoute& other)
{
    m_nType = other.m_nType;
    m_nInboundGroupId = other.m_nInboundGroupId;
    m_nLocationId = other.m_nLocationId;
    m_nAgentId = other.m_nAgentId;
    m_nProjectId = other.m_nProjectId;
    m_strExternalPhoneNumber = other.m_strExternalPhoneNumber;
    m_strExternalRingingMessagePath = other.m_strExternalRingingMessagePath;
    m_nQueueFullRouteId = other.m_nQueueFullRouteId;
    m_nNoMembersRouteId = other.m_nNoMembersRouteId;
    m_nNoQualifiedMemberRouteId = other.m_nNoQualifiedMemberRouteId;
    m_nBusyRouteId = other.m_nBusyRouteId;
    m_nNoAnswerRouteId = other.m_nNoAnswerRouteId;
    m_nAgentInPauseRouteId = other.m_nAgentInPauseRouteId;
    m_nNextRouteId = other.m_nNextRouteId;
    m_vecParameterValues.clear();
    for (const auto& pValue : other.m_vecParameterValues) {
        if (pValue)
            m_vecParameterValues.push_back(std::make_shared<CProjectParameterValue>(*pValue));
    }
}

bool CRoute::IsEqual(const CXmlSerializable* pOther) const
{
    const CRoute* pRoute = dynamic_cast<const CRoute*>(pOther);
    return pRoute != nullptr && IsEqualTo(*pRoute);
}

bool CRoute::IsEqualTo(const CQelObject& other) const
{
    if (this == &other)
        return true;
    const CRoute* pOther = dynamic_cast<const CRoute*>(&other);
    if (pOther == nullptr)
        return false;
    const CRoute& o = *pOther;
    return m_nType == o.m_nType && m_nInboundGroupId == o.m_nInboundGroupId && m_nLocationId == o.m_nLocationId &&
           m_nAgentId == o.m_nAgentId && m_nProjectId == o.m_nProjectId &&
           m_strExternalPhoneNumber == o.m_strExternalPhoneNumber && m_nQueueFullRouteId == o.m_nQueueFullRouteId &&
           m_nNoMembersRouteId == o.m_nNoMembersRouteId && m_nNoQualifiedMemberRouteId == o.m_nNoQualifiedMemberRouteId &&
           m_nBusyRouteId == o.m_nBusyRouteId && m_nNoAnswerRouteId == o.m_nNoAnswerRouteId &&
           m_nAgentInPauseRouteId == o.m_nAgentInPauseRouteId && m_nNextRouteId == o.m_nNextRouteId &&
           m_strExternalRingingMessagePath == o.m_strExternalRingingMessagePath && CQelObject::IsEqualTo(other) &&
           AreParameterValuesEqual(o);
}

bool CRoute::AreParameterValuesEqual(const CRoute& other) const
{
    if (m_vecParameterValues.size() != other.m_vecParameterValues.size())
        return false;
    // Each value finds an equal one anywhere in the other list, searched from the back.
    for (auto it = m_vecParameterValues.rbegin(); it != m_vecParameterValues.rend(); ++it) {
        if (!*it)
            return false;
        bool bFound = false;
        for (auto itOther = other.m_vecParameterValues.rbegin(); itOther != other.m_vecParameterValues.rend() && !bFound;
             ++itOther) {
            if (!*itOther)
                return false;
            bFound = (*it)->IsEqualTo(**itOther);
        }
        if (!bFound)
            return false;
    }
    return true;
}

std::shared_ptr<const CProjectParameterValue> CRoute::GetParameterValue(INT_PTR nIndex) const
{
    return m_vecParameterValues.at(static_cast<size_t>(nIndex));
}

std::shared_ptr<CProjectParameterValue> CRoute::GetParameterValueForEdit(INT_PTR nIndex)
{
    return m_vecParameterValues.at(static_cast<size_t>(nIndex));
}

void CRoute::AddParameterValue(std::shared_ptr<CProjectParameterValue> pValue)
{
    m_vecParameterValues.push_back(std::move(pValue));
}

void CRoute::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlShort(pAttributes, u"Type", m_nType);
    DeclareXmlLong(pAttributes, u"InboundGroupId", m_nInboundGroupId);
    DeclareXmlLong(pAttributes, u"LocationId", m_nLocationId);
    DeclareXmlLong(pAttributes, u"AgentId", m_nAgentId);
    DeclareXmlLong(pAttributes, u"ProjectId", m_nProjectId);
    DeclareXmlLong(pAttributes, u"QueueFullRouteId", m_nQueueFullRouteId);
    DeclareXmlLong(pAttributes, u"NoMembersRouteId", m_nNoMembersRouteId);
    DeclareXmlLong(pAttributes, u"NoQualifiedMemberRouteId", m_nNoQualifiedMemberRouteId);
    DeclareXmlLong(pAttributes, u"BusyRouteId", m_nBusyRouteId);
    DeclareXmlLong(pAttributes, u"NoAnswerRouteId", m_nNoAnswerRouteId);
    DeclareXmlLong(pAttributes, u"AgentInPauseRouteId", m_nAgentInPauseRouteId);
    DeclareXmlLong(pAttributes, u"NextRouteId", m_nNextRouteId);
    DeclareXmlString(pAttributes, u"ExternalPhoneNumber", m_strExternalPhoneNumber);
    DeclareXmlString(pAttributes, u"ExternalRingingMessagePath", m_strExternalRingingMessagePath);
    DeclareXmlChild(pChildren, u"ProjectParameterValues", static_cast<XmlChildWriter>(&CRoute::WriteParameterValuesXml),
                    static_cast<XmlChildReader>(&CRoute::ReadParameterValuesXml), nullptr,
                    XML_CHILD_WRAP | XML_CHILD_SHARED);
}

void CRoute::WriteParameterValuesXml(const XmlChildArgs& args) const
{
    if (!args.pSharedList)
        return;
    for (const auto& pValue : m_vecParameterValues) {
        if (pValue)
            args.pSharedList->push_back(pValue);
    }
}

void CRoute::ReadParameterValuesXml(const _tagXMLNode* pNode, UINT_PTR /*nContext*/)
{
    m_vecParameterValues.clear();
    if (!pNode)
        return;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        if (pChild->m_nType != XML_NODE_ELEMENT)
            continue;
        auto pValue = std::make_shared<CProjectParameterValue>();
        pValue->LoadFromXml(pChild);
        m_vecParameterValues.push_back(std::move(pValue));
    }
}

CString CRoute::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

template class CLFObjectMap<CRoute>;
