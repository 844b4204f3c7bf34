// The "ListsSettings" block of a task: its finish-first flag and, inside "Lists", one "List" per list in
// force. Each serializer lives for one write or read and owns nothing it writes.
#pragma once

#include <memory>

#include "model/lists/activelist.h"
#include "model/xml/xmlserializable.h"

class CTaskBase;

class CTaskActiveListSerializer : public CXmlSerializable {
public:
    explicit CTaskActiveListSerializer(std::shared_ptr<ActiveList> pList) : m_pList(std::move(pList)) {}

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"List"; }
    // The same Id and the same Active flag.
    virtual bool IsEqual(const CTaskActiveListSerializer& other) const;

private:
    std::shared_ptr<ActiveList> m_pList;
};

class CTaskListSettingsSerializer : public CXmlSerializable {
public:
    // The task is not owned; a null task writes and reads no list entries.
    explicit CTaskListSettingsSerializer(CTaskBase* pTask) : m_pTask(pTask) {}

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"ListsSettings"; }
    // The bound tasks' list settings.
    virtual bool IsEqual(const CTaskListSettingsSerializer& other) const;

    void WriteLists(const XmlChildArgs& args) const;
    // An element that lacks an attribute repeats the value of the element before it.
    void ReadLists(const _tagXMLNode* pNode, UINT_PTR nContext);

private:
    CTaskBase* m_pTask;
};
