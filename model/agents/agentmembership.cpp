/*
 * Works out which groups an agent belongs to by searching the groups' own membership lists, and
 * carries the result as XML text or in a parameter array. Only the outbound group is an id held in
 * the agent; inbound, CAPI and coding memberships are collected on demand into maps from group id
 * to active flag. CAgentMembershipSerializer writes these maps as attribute text, and
 * ParseMemberships turns such text back into a map. CAgentMembershipParams keeps maps as raw
 * pointers in an integer array, so the holder of the array has to call FreeMaps before dropping
 * it.
 */
#include "model/agents/agentmembership.h"

#include <memory>

#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/outboundgroup.h"
#include "model/core/objecttype.h"
#include "tevcmn/statictools.h"

namespace {

// The group's membership of the agent that is not marked deleted, or null.
template <class TGroup>
const typename TGroup::Membership* FindMembership(const TGroup& group, LONG nAgentId)
{
    // A deleted entry for the agent is passed over and the search goes on, so a later live entry
    // is still found. The returned pointer does not own the membership; callers hold their shared
    // pointer to the group while they use it.
    for (INT_PTR i = 0; i < group.GetMembershipCount(); ++i) {
        const auto pMembership = group.GetMembership(i);
        if (pMembership && !pMembership->IsDeleted() && pMembership->GetAgentId() == nAgentId)
            return pMembership.get();
    }
    return nullptr;
}

template <class TGroup>
bool IsMemberOfGroup(LONG nGroupId, LONG nAgentId, bool bActiveOnly)
{
    const std::shared_ptr<const TGroup> pGroup = TGroup::GetObject(nGroupId);
    if (!pGroup)
        return false;
    const auto* pMembership = FindMembership(*pGroup, nAgentId);
    // An inactive membership counts unless bActiveOnly is set; a group that cannot be found has
    // already given false.
    return pMembership != nullptr && (!bActiveOnly || pMembership->IsActive());
}

template <class TGroup>
void CollectGroupMemberships(LONG nAgentId, CAgentGroupMemberships& mapMemberships)
{
    CList<std::shared_ptr<const TGroup>> listGroups;
    TGroup::GetObjects(listGroups, false);
    // GetNext moves pos on before the null check, so the continue cannot stay on the same entry.
    // Results are merged into the caller's map: an existing entry for the same group is
    // overwritten, the others stay.
    for (POSITION pos = listGroups.GetHeadPosition(); pos;) {
        const std::shared_ptr<const TGroup>& pGroup = listGroups.GetNext(pos);
        if (!pGroup)
            continue;
        if (const auto* pMembership = FindMembership(*pGroup, nAgentId))
            mapMemberships[pGroup->GetId()] = pMembership->IsActive();
    }
}

}  // namespace

// ---- CAgent: memberships --------------------------------------------------------------------------------

bool CAgent::IsMemberOf(SHORT nObjectType, LONG nGroupId, bool bActiveOnly) const
{
    switch (static_cast<EObjectType>(nObjectType)) {
    case EObjectType::OutboundGroup:
        // The outbound group is an id in the agent, so no membership list is searched and no group
        // is loaded.
        return nGroupId == m_nOutboundGroupId;
    case EObjectType::InboundGroup:
        return IsMemberOfGroup<CInboundGroup>(nGroupId, m_nId, bActiveOnly);
    case EObjectType::CapiGroup:
        return IsMemberOfGroup<CCapiGroup>(nGroupId, m_nId, bActiveOnly);
    case EObjectType::CodingGroup:
        return IsMemberOfGroup<CCodingGroup>(nGroupId, m_nId, bActiveOnly);
    default:
        return false;
    }
}

LONG CAgent::GetValidOutboundGroupId() const
{
    return COutboundGroup::Exists(m_nOutboundGroupId) ? m_nOutboundGroupId : -1;
}

void CAgent::GetInboundGroupMemberships(CAgentGroupMemberships& mapMemberships) const
{
    CollectGroupMemberships<CInboundGroup>(m_nId, mapMemberships);
}

void CAgent::GetCapiGroupMemberships(CAgentGroupMemberships& mapMemberships) const
{
    CollectGroupMemberships<CCapiGroup>(m_nId, mapMemberships);
}

void CAgent::GetCodingGroupMemberships(CAgentGroupMemberships& mapMemberships) const
{
    CollectGroupMemberships<CCodingGroup>(m_nId, mapMemberships);
}

LONG CAgent::GetOutboundTaskId() const
{
    const std::shared_ptr<const COutboundGroup> pGroup = COutboundGroup::GetObject(m_nOutboundGroupId);
    // The task comes from the group, not from the agent; -1 stands for both a group that is not
    // found and one marked deleted.
    return pGroup && !pGroup->IsDeleted() ? pGroup->GetTaskId() : -1;
}

bool CAgent::IsMembershipEqual(const CAgent& other) const
{
    using PFNGET = void (CAgent::*)(CAgentGroupMemberships&) const;
    // The maps are created anew in each round because the getters only add to them. Active flags
    // take part in the comparison, so group 5 active on one side and inactive on the other makes
    // the agents differ.
    for (PFNGET pfnGet : {&CAgent::GetInboundGroupMemberships, &CAgent::GetCodingGroupMemberships,
                          &CAgent::GetCapiGroupMemberships}) {
        CAgentGroupMemberships mapThis, mapOther;
        (this->*pfnGet)(mapThis);
        (other.*pfnGet)(mapOther);
        if (mapThis != mapOther)
            return false;
    }
    // Outbound ids are compared after the existence check: if ids 12 and 13 both name no group,
    // both sides become -1 and count as equal.
    return GetValidOutboundGroupId() == other.GetValidOutboundGroupId();
}

// ---- CAgentMembershipSerializer -------------------------------------------------------------------------

bool CAgentMembershipSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    const CAgentMembershipSerializer* pSerializer = dynamic_cast<const CAgentMembershipSerializer*>(pOther);
    if (pSerializer == nullptr)
        return false;
    if (pSerializer == this)
        return true;
    // A serializer equals itself even without an agent, but two different ones without agents are
    // unequal, since there is nothing to compare.
    return m_pAgent != nullptr && pSerializer->m_pAgent != nullptr && m_pAgent->IsMembershipEqual(*pSerializer->m_pAgent);
}

void CAgentMembershipSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    using Self = CAgentMembershipSerializer;
    // Read by the agent's own child reader; the element as a whole compares by the agents' memberships.
    DeclareXmlCustomAttribute(pAttributes, u"OutboundGroupId", static_cast<XmlAttributeWriter>(&Self::WriteOutboundGroupId),
                              nullptr, &CXmlSerializable::CompareXmlAlwaysEqual);
    DeclareXmlCustomAttribute(pAttributes, u"InboundGroups", static_cast<XmlAttributeWriter>(&Self::WriteInboundGroups),
                              nullptr, &CXmlSerializable::CompareXmlAlwaysEqual);
    DeclareXmlCustomAttribute(pAttributes, u"CapiGroups", static_cast<XmlAttributeWriter>(&Self::WriteCapiGroups), nullptr,
                              &CXmlSerializable::CompareXmlAlwaysEqual);
    DeclareXmlCustomAttribute(pAttributes, u"CodingGroups", static_cast<XmlAttributeWriter>(&Self::WriteCodingGroups),
                              nullptr, &CXmlSerializable::CompareXmlAlwaysEqual);
}

void CAgentMembershipSerializer::WriteOutboundGroupId(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    // The trailing space separates this attribute from the next one, as in the other writers here.
    strOut.AppendFormat(u"%s=\"%ld\" ", u"OutboundGroupId", m_pAgent ? m_pAgent->GetOutboundGroupId() : -1);
}

void CAgentMembershipSerializer::WriteInboundGroups(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    // Without an agent the map stays empty and the attribute is still written.
    CAgentGroupMemberships map;
    if (m_pAgent)
        m_pAgent->GetInboundGroupMemberships(map);
    strOut.AppendFormat(u"%s=\"%s\" ", u"InboundGroups", FormatMemberships(map).GetString());
}

void CAgentMembershipSerializer::WriteCapiGroups(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    CAgentGroupMemberships map;
    if (m_pAgent)
        m_pAgent->GetCapiGroupMemberships(map);
    strOut.AppendFormat(u"%s=\"%s\" ", u"CapiGroups", FormatMemberships(map).GetString());
}

void CAgentMembershipSerializer::WriteCodingGroups(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    CAgentGroupMemberships map;
    if (m_pAgent)
        m_pAgent->GetCodingGroupMemberships(map);
    strOut.AppendFormat(u"%s=\"%s\" ", u"CodingGroups", FormatMemberships(map).GetString());
}

CString CAgentMembershipSerializer::FormatMemberships(const CAgentGroupMemberships& mapMemberships)
{
    CStringArray arrItems;
    for (const auto& [nGroupId, bActive] : mapMemberships) {
        CString strItem;
        // Groups 4 (active) and 9 (inactive) give the items "4:1" and "9:0", the form that
        // ParseMemberships splits again.
        strItem.Format(u"%ld:%d", nGroupId, bActive ? 1 : 0);
        arrItems.Add(strItem);
    }
    return CStaticTools::WriteStringSeparatorString(arrItems, u',');
}

void CAgentMembershipSerializer::ParseMemberships(const CString& strText, CAgentGroupMemberships& mapMemberships)
{
    CStringArray arrItems;
    CStaticTools::ReadStringSeparatorString(strText, u',', arrItems);
    for (INT_PTR i = 0; i < arrItems.GetSize(); ++i) {
        const CString& strItem = arrItems[i];
        const int nColon = strItem.Find(u':');
        // Find gives -1 without a colon and 0 for a leading one, so "12" and ":1" are both
        // skipped. For "7:1" the colon is at 1, which leaves "7" as the id and "1" as the flag.
        if (nColon < 1)
            continue;
        mapMemberships[CStaticTools::ToLong(strItem.Left(nColon))] = CStaticTools::ToBool(strItem.Mid(nColon + 1));
    }
}

// ---- CAgentMembershipParams -----------------------------------------------------------------------------

CAgentMembershipParams::CAgentMembershipParams(CAgentMembershipArray* pArray, bool bClear) : m_pArray(pArray)
{
    if (bClear && m_pArray != nullptr) {
        // SetSize can keep old elements, so Clear zeroes them afterwards. Neither deletes a map,
        // so maps still stored in the array have to go through FreeMaps before it is reused this
        // way.
        m_pArray->SetSize(8);
        Clear();
    }
}

void CAgentMembershipParams::SetOutboundGroupId(LONG nGroupId)
{
    if (!IsUsable())
        return;
    (*m_pArray)[0] = 1;
    (*m_pArray)[1] = nGroupId;
}

void CAgentMembershipParams::SetMap(int nPair, CAgentGroupMemberships* pMap)
{
    if (!IsUsable()) {
        // Ownership passes to this call even when the array cannot take the map, so the caller
        // must not delete it in either case.
        delete pMap;
        return;
    }
    // A map stored before under the same pair would be lost otherwise.
    if (Has(nPair))
        delete Map(nPair);
    (*m_pArray)[2 * nPair] = 1;
    (*m_pArray)[2 * nPair + 1] = reinterpret_cast<INT_PTR>(pMap);
}

void CAgentMembershipParams::SetInboundGroups(CAgentGroupMemberships* pMap)
{
    SetMap(1, pMap);
}

void CAgentMembershipParams::SetCapiGroups(CAgentGroupMemberships* pMap)
{
    SetMap(2, pMap);
}

void CAgentMembershipParams::SetCodingGroups(CAgentGroupMemberships* pMap)
{
    SetMap(3, pMap);
}

LONG CAgentMembershipParams::GetOutboundGroupId() const
{
    return Has(0) ? static_cast<LONG>((*m_pArray)[1]) : -1;
}

const CAgentGroupMemberships* CAgentMembershipParams::Map(int nPair) const
{
    return Has(nPair) ? reinterpret_cast<const CAgentGroupMemberships*>((*m_pArray)[2 * nPair + 1]) : nullptr;
}

void CAgentMembershipParams::Clear()
{
    if (!IsUsable())
        return;
    // Only the slots are zeroed; a map whose pointer stood here is not deleted.
    for (INT_PTR i = 0; i < 8; ++i)
        (*m_pArray)[i] = 0;
}

void CAgentMembershipParams::FreeMaps()
{
    // Pair 0 holds an id and not a pointer, so the loop starts at 1. Map gives null for an absent
    // pair, which delete accepts.
    for (int nPair = 1; nPair <= 3; ++nPair)
        delete Map(nPair);
    // Zeroing the slots removes the dangling pointers, so a second FreeMaps finds nothing to
    // delete.
    Clear();
}
