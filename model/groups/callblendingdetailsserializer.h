// The "CallBlendingSettings" block of an inbound group: the seven fields that say how the group's agents
// move between inbound and outbound work, written, read and compared in place in the group. Each
// serializer lives for one write, read or comparison.
#pragma once

#include "model/xml/xmlserializable.h"

class CInboundGroup;

class CCallBlendingDetailsSerializer : public CXmlSerializable {
public:
    // The group is not owned; a null group writes and reads nothing.
    explicit CCallBlendingDetailsSerializer(CInboundGroup* pGroup) : m_pGroup(pGroup) {}
    ~CCallBlendingDetailsSerializer() override { m_pGroup = nullptr; }

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"CallBlendingSettings"; }
    virtual bool Equals(const CCallBlendingDetailsSerializer& other) const { return IsEqual(&other); }
    // The seven fields of the two groups.
    bool CompareValues(const CCallBlendingDetailsSerializer& other) const;
    bool operator==(const CCallBlendingDetailsSerializer& other) const { return CompareValues(other); }

private:
    CInboundGroup* m_pGroup;
};
