#include "model/groups/groupmembership.h"

bool CGroupMembership::IsEqual(const CXmlSerializable* pOther) const
{
    const CGroupMembership* pMembership = dynamic_cast<const CGroupMembership*>(pOther);
    return pMembership != nullptr && IsEqualTo(*pMembership);
}

void CGroupMembership::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"Id", m_nId, XML_KEY);
    DeclareXmlLong(pAttributes, u"AgentId", m_nAgentId);
    DeclareXmlBool(pAttributes, u"Deleted", m_bDeleted);
    DeclareXmlBool(pAttributes, u"Active", m_bActive);
}

bool CGroupMembership::IsEqualTo(const CGroupMembership& other) const
{
    return this == &other || (m_nId == other.m_nId && m_nAgentId == other.m_nAgentId && m_bDeleted == other.m_bDeleted &&
                              m_bActive == other.m_bActive);
}
