/*
 * Maps a task's list settings to and from XML through two adapters, one bound to the task and one
 * to a single list entry. Writing asks the task for its lists and adds one entry adapter for each
 * that still exists. Reading gathers the entries into a new CActiveLists and hands it to the task
 * in one step at the end.
 */
#include "model/tasks/tasklistsettings.h"

#include <vector>

#include "infra/xml/xmlnode.h"
#include "model/lists/contactlist.h"
#include "model/tasks/taskbase.h"

bool CTaskActiveListSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    auto p = dynamic_cast<const CTaskActiveListSerializer*>(pOther);
    return p && IsEqual(*p);
}

bool CTaskActiveListSerializer::IsEqual(const CTaskActiveListSerializer& other) const
{
    if (this == &other)
        return true;
    // With a null on either side the pointers themselves are compared: two unbound adapters are
    // equal, an unbound and a bound one are not.
    if (!m_pList || !other.m_pList)
        return m_pList == other.m_pList;
    return *m_pList == *other.m_pList;
}

void CTaskActiveListSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    if (!m_pList)
        return;
    DeclareXmlLong(pAttributes, u"Id", m_pList->Id, XML_KEY);
    DeclareXmlBool(pAttributes, u"Active", m_pList->Active);
}

bool CTaskListSettingsSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    auto p = dynamic_cast<const CTaskListSettingsSerializer*>(pOther);
    return p && IsEqual(*p);
}

bool CTaskListSettingsSerializer::IsEqual(const CTaskListSettingsSerializer& other) const
{
    if (this == &other)
        return true;
    if (!m_pTask || !other.m_pTask)
        return m_pTask == other.m_pTask;
    return m_pTask->IsListSettingsEqual(*other.m_pTask);
}

void CTaskListSettingsSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes,
                                                   const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    if (!m_pTask)
        return;
    DeclareXmlBool(pAttributes, u"ListsFinishFirst", m_pTask->m_bListsFinishFirst);
    DeclareXmlChild(pChildren, u"Lists", static_cast<XmlChildWriter>(&CTaskListSettingsSerializer::WriteLists),
                    static_cast<XmlChildReader>(&CTaskListSettingsSerializer::ReadLists),
                    static_cast<XmlChildWriter>(&CTaskListSettingsSerializer::WriteLists),
                    XML_CHILD_WRAP | XML_CHILD_SHARED);
}

// The lists in force, not only the configured ones; a list gone or deleted is left out.
void CTaskListSettingsSerializer::WriteLists(const XmlChildArgs& args) const
{
    if (!m_pTask || !args.pSharedList)
        return;
    std::vector<ActiveList> vecLists;
    m_pTask->GetActiveLists(vecLists);
    for (const ActiveList& entry : vecLists) {
        if (!CContactList::ExistsNotDeleted(entry.Id))
            continue;
        // Each adapter gets its own copy of the entry, because vecLists ends with this call while
        // the shared list still holds the adapters.
        args.pSharedList->push_back(std::make_shared<CTaskActiveListSerializer>(std::make_shared<ActiveList>(entry)));
    }
}

void CTaskListSettingsSerializer::ReadLists(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    if (!m_pTask || !pNode)
        return;
    // One value for the whole read, so a missing attribute keeps the previous element's value.
    auto pValue = std::make_shared<ActiveList>();
    // The serializer shares pValue, so each load fills it and push_back stores a copy. An element
    // with Id 7 and Active true, followed by one with only Id 9, gives two active entries.
    CTaskActiveListSerializer serializer(pValue);
    auto pLists = std::make_shared<CActiveLists>();
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        // Other nodes, such as text between the elements, are skipped; loading one would add the
        // previous entry again.
        if (pChild->m_nType != XML_NODE_ELEMENT)
            continue;
        serializer.LoadFromXml(pChild, nContext);
        pLists->push_back(*pValue);
    }
    // Replaces the task's lists as a whole; a node without child elements hands over an empty
    // list, while a null node returned earlier and changed nothing.
    m_pTask->SetActiveLists(std::move(pLists));
}
