#include "model/tasks/tasklistsettings.h"

#include "model/tasks/taskbase.h"

bool CTaskActiveListSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    auto p = dynamic_cast<const CTaskActiveListSerializer*>(pOther);
    return p && IsEqual(*p);
}

bool CTaskActiveListSerializer::IsEqual(const CTaskActiveListSerializer& other) const
{
    return this == &other;
}

void CTaskActiveListSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
}

bool CTaskListSettingsSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    auto p = dynamic_cast<const CTaskListSettingsSerializer*>(pOther);
    return p && IsEqual(*p);
}

bool CTaskListSettingsSerializer::IsEqual(const CTaskListSettingsSerializer& other) const
{
    return this == &other || m_pTask == other.m_pTask;
}

void CTaskListSettingsSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes,
                                                   const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
}

void CTaskListSettingsSerializer::WriteLists(const XmlChildArgs& /*args*/) const {}

void CTaskListSettingsSerializer::ReadLists(const _tagXMLNode* /*pNode*/, UINT_PTR /*nContext*/) {}
