// An agent's group memberships as they travel in its XML: the "Memberships" element, written from the
// groups as they are at write time, and the parameters through which a received element reaches the
// update pipeline (the memberships are held by the groups, not by the agent, so reading the element
// changes nothing in the agent).
#pragma once

#include "model/agents/agent.h"
#include "model/xml/xmlserializable.h"
#include "platform/carray.h"
#include "platform/types.h"

// The "Memberships" element of one agent: the outbound group id and one "id:active" list per group kind.
// Bound to an agent it does not own, for one write or comparison.
class CAgentMembershipSerializer : public CXmlSerializable {
public:
    explicit CAgentMembershipSerializer(const CAgent* pAgent) : m_pAgent(pAgent) {}
    ~CAgentMembershipSerializer() override = default;

    // The same serializer, or two agents whose memberships are equal.
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"Memberships"; }

    virtual void WriteInboundGroups(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void WriteCapiGroups(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void WriteCodingGroups(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    void WriteOutboundGroupId(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;

    // "id:1" or "id:0" per group, joined with ",".
    static CString FormatMemberships(const CAgentGroupMemberships& mapMemberships);
    // Items "id:flag" split at ","; an item without a colon after at least one character is skipped, and
    // a later item for a group wins.
    static void ParseMemberships(const CString& strText, CAgentGroupMemberships& mapMemberships);

private:
    const CAgent* m_pAgent;
};

using CAgentMembershipArray = CArray<INT_PTR, INT_PTR>;

// A view over the caller's array of eight slots, four pairs (present, value): the outbound group id, then
// the inbound, CAPI and coding group maps. The maps are heap objects that belong to the array once stored;
// FreeMaps deletes them.
class CAgentMembershipParams {
public:
    // With bClear the array is made eight zero slots; otherwise an array of another size is not used.
    CAgentMembershipParams(CAgentMembershipArray* pArray, bool bClear);

    void SetOutboundGroupId(LONG nGroupId);
    // Each takes the map over.
    void SetInboundGroups(CAgentGroupMemberships* pMap);
    void SetCapiGroups(CAgentGroupMemberships* pMap);
    void SetCodingGroups(CAgentGroupMemberships* pMap);

    bool HasOutboundGroupId() const { return Has(0); }
    bool HasInboundGroups() const { return Has(1); }
    bool HasCapiGroups() const { return Has(2); }
    bool HasCodingGroups() const { return Has(3); }
    // -1 when absent.
    LONG GetOutboundGroupId() const;
    // Null when absent.
    const CAgentGroupMemberships* GetInboundGroups() const { return Map(1); }
    const CAgentGroupMemberships* GetCapiGroups() const { return Map(2); }
    const CAgentGroupMemberships* GetCodingGroups() const { return Map(3); }

    void Clear();
    void FreeMaps();

private:
    bool IsUsable() const { return m_pArray != nullptr && m_pArray->GetSize() == 8; }
    bool Has(int nPair) const { return IsUsable() && (*m_pArray)[2 * nPair] == 1; }
    const CAgentGroupMemberships* Map(int nPair) const;
    void SetMap(int nPair, CAgentGroupMemberships* pMap);

    CAgentMembershipArray* m_pArray;
};
