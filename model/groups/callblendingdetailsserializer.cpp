/*
 * Compares and maps the blending settings of an inbound group, working on the group's own fields
 * through the held pointer and keeping no copy. Both equality paths end in CompareValues, while
 * the XML entry map serves writing and reading alike, so a new setting has to be added to both
 * methods.
 */
#include "model/groups/callblendingdetailsserializer.h"

#include "model/groups/inboundgroup.h"

bool CCallBlendingDetailsSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    // A null pointer or an object of another class gives a null cast result and so compares
    // unequal.
    const auto* pSerializer = dynamic_cast<const CCallBlendingDetailsSerializer*>(pOther);
    return pSerializer != nullptr && CompareValues(*pSerializer);
}

bool CCallBlendingDetailsSerializer::CompareValues(const CCallBlendingDetailsSerializer& other) const
{
    if (this == &other)
        return true;
    // Without two groups there are no fields to compare: two null groups are equal, a null and a
    // real one are not.
    if (!m_pGroup || !other.m_pGroup)
        return m_pGroup == other.m_pGroup;
    const CInboundGroup& a = *m_pGroup;
    const CInboundGroup& b = *other.m_pGroup;
    return a.m_nMinAgentPercentage == b.m_nMinAgentPercentage &&
           a.m_nMoveAgentToOutboundFloorLevel == b.m_nMoveAgentToOutboundFloorLevel &&
           a.m_nRecoverAgentFromOutboundLevel == b.m_nRecoverAgentFromOutboundLevel &&
           a.m_nSecondsBetweenRecovers == b.m_nSecondsBetweenRecovers && a.m_bHarmonicMean == b.m_bHarmonicMean &&
           a.m_nMaxRecoverValue == b.m_nMaxRecoverValue && a.m_nMaxReleaseValue == b.m_nMaxReleaseValue;
}

void CCallBlendingDetailsSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // The base entries stay declared even when there is no group to bind fields from.
    if (!m_pGroup)
        return;
    DeclareXmlLong(pAttributes, u"MinAgentPercentage", m_pGroup->m_nMinAgentPercentage);
    DeclareXmlLong(pAttributes, u"MoveAgentToOutboundFloorLevel", m_pGroup->m_nMoveAgentToOutboundFloorLevel);
    DeclareXmlLong(pAttributes, u"RecoverAgentFromOutboundLevel", m_pGroup->m_nRecoverAgentFromOutboundLevel);
    DeclareXmlLong(pAttributes, u"SecondsBetweenRecovers", m_pGroup->m_nSecondsBetweenRecovers);
    DeclareXmlBool(pAttributes, u"HarmonicMean", m_pGroup->m_bHarmonicMean);
    DeclareXmlLong(pAttributes, u"MaxRecoverValue", m_pGroup->m_nMaxRecoverValue);
    DeclareXmlLong(pAttributes, u"MaxReleaseValue", m_pGroup->m_nMaxReleaseValue);
}
