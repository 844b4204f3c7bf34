// The "ListsSettings" block of an outbound group: its own finish-first flag and, inside "Lists", one
// "List" per own entry that serves the group's task. Each serializer lives for one write or read.
#pragma once

#include <memory>

#include "model/lists/activelist.h"
#include "model/xml/xmlserializable.h"

class COutboundGroup;

class COutboundGroupActiveListSerializer : public CXmlSerializable {
public:
    explicit COutboundGroupActiveListSerializer(std::shared_ptr<ActiveList> pList) : m_pList(std::move(pList)) {}

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"List"; }
    bool CompareValues(const COutboundGroupActiveListSerializer& other) const;


private:
    std::shared_ptr<ActiveList> m_pList;
};

class COutboundGroupListSettingsSerializer : public CXmlSerializable {
public:
    // The group is not owned; a null group writes and reads nothing.
    explicit COutboundGroupListSettingsSerializer(COutboundGroup* pGroup) : m_pGroup(pGroup) {}

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"ListsSettings"; }
    bool CompareValues(const COutboundGroupListSettingsSerializer& other) const;

    void WriteLists(const XmlChildArgs& args) const;
    // An element that lacks an attribute repeats the value of the element before it.
    void ReadLists(const _tagXMLNode* pNode, UINT_PTR nContext);

private:
    COutboundGroup* m_pGroup;
};
