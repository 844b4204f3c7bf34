/*
 * Turns the list settings of an outbound group into XML and back through short-lived adapters that
 * point at the data instead of holding it. Writing goes from the group's adapter to one small
 * adapter per list entry, each over its own copy of that entry. Reading runs the same attribute
 * declarations over a single value, collects a copy after every element and hands the whole set to
 * the group at the end.
 */
#include "model/groups/outboundgrouplistsettings.h"

#include <vector>

#include "infra/xml/xmlnode.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"

bool COutboundGroupActiveListSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    auto p = dynamic_cast<const COutboundGroupActiveListSerializer*>(pOther);
    return p && CompareValues(*p);
}

// Two adapters without an entry are equal, one with and one without are not; two entries are
// compared by value, not by address.
bool COutboundGroupActiveListSerializer::CompareValues(const COutboundGroupActiveListSerializer& other) const
{
    if (this == &other) return true;
    if (!m_pList || !other.m_pList) return m_pList == other.m_pList;
    return *m_pList == *other.m_pList;
}

void COutboundGroupActiveListSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes,
                                                          const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // The declarations below name fields of the entry itself, so a null pointer has to leave
    // before them.
    if (!m_pList) return;
    DeclareXmlLong(pAttributes, u"Id", m_pList->Id);
    DeclareXmlBool(pAttributes, u"Active", m_pList->Active);
}

bool COutboundGroupListSettingsSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    auto p = dynamic_cast<const COutboundGroupListSettingsSerializer*>(pOther);
    return p && CompareValues(*p);
}

bool COutboundGroupListSettingsSerializer::CompareValues(const COutboundGroupListSettingsSerializer& other) const
{
    if (this == &other) return true;
    if (!m_pGroup || !other.m_pGroup) return m_pGroup == other.m_pGroup;
    return m_pGroup->IsListsSettingsEqual(*other.m_pGroup);
}

void COutboundGroupListSettingsSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes,
                                                            const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    if (!m_pGroup) return;
    DeclareXmlBool(pAttributes, u"ListsFinishFirst", m_pGroup->m_bListsFinishFirst);
    DeclareXmlChild(pChildren, u"Lists", static_cast<XmlChildWriter>(&COutboundGroupListSettingsSerializer::WriteLists),
                    static_cast<XmlChildReader>(&COutboundGroupListSettingsSerializer::ReadLists),
                    static_cast<XmlChildWriter>(&COutboundGroupListSettingsSerializer::WriteLists),
                    XML_CHILD_WRAP | XML_CHILD_SHARED);
}

void COutboundGroupListSettingsSerializer::WriteLists(const XmlChildArgs& args) const
{
    if (!m_pGroup || !args.pSharedList) return;
    std::vector<ActiveList> vecLists;
    m_pGroup->GetOwnActiveLists(vecLists);
    for (const ActiveList& entry : vecLists) {
        if (!CContactList::ExistsNotDeleted(entry.Id)) continue;
        // The entry is copied to the heap because the adapter outlives vecLists, which ends with
        // this method.
        args.pSharedList->push_back(
            std::make_shared<COutboundGroupActiveListSerializer>(std::make_shared<ActiveList>(entry)));
    }
}

void COutboundGroupListSettingsSerializer::ReadLists(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    if (!m_pGroup || !pNode) return;
    // One value for the whole read, so a missing attribute keeps the previous element's value.
    auto pValue = std::make_shared<ActiveList>();
    std::vector<ActiveList> vecLists;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        if (pChild->m_nType != XML_NODE_ELEMENT) continue;
        // The adapter fills pValue in place and push_back then takes a copy. For example, Id 5
        // with Active false followed by Id 9 without Active gives two inactive entries.
        COutboundGroupActiveListSerializer serializer(pValue);
        serializer.LoadFromXml(pChild, nContext);
        vecLists.push_back(*pValue);
    }
    // Replaces the group's entries in one step; a node without element children leaves the group
    // with no entries.
    m_pGroup->SetLists(CActiveListList(vecLists.begin(), vecLists.end()));
}
