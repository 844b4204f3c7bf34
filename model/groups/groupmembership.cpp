/*
 * Compares and serialises one membership, and supplies the text and XML walkers with which a
 * membership list rebuilds itself. The text walker filters its items by Id and by agent, while the
 * XML walker hands on element children unfiltered.
 */
#include "model/groups/groupmembership.h"

#include "infra/xml/xmlnode.h"
#include "model/agents/agent.h"
#include "model/blocks/alarmtext.h"

bool CGroupMembership::IsEqual(const CXmlSerializable* pOther) const
{
    // The cast gives null for a null pOther as well, so a missing object compares unequal.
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

namespace membershiptext {

void ForEachUsableEntry(const CString& strText, const std::function<void(LONG, LONG, bool)>& fnEntry)
{
    alarmtext::ForEachEntry(strText, 3, [&fnEntry](const LONG* pValues) {
        // The agent is looked up last, only for Ids above 0. With agent 12 live, "7:12:1" is
        // passed on as 7, 12, true, while "0:12:1" is dropped.
        if (pValues[0] > 0 && pValues[1] > 0 && IsLiveAgent(pValues[1]))
            fnEntry(pValues[0], pValues[1], pValues[2] != 0);
    });
}

bool IsLiveAgent(LONG nAgentId)
{
    return CAgent::ExistsNotDeleted(nAgentId);
}

void ForEachElement(const _tagXMLNode* pNode, const std::function<void(const _tagXMLNode*)>& fnElement)
{
    if (!pNode)
        return;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        if (pChild->m_nType == XML_NODE_ELEMENT)
            fnElement(pChild);
    }
}

}  // namespace membershiptext
