/*
 * Presents the predictive members of a CDiallingProperties object as XML attributes and holds no
 * settings itself. PrepareWrite or PrepareLoad must set the owner before DefineXmlEntries runs,
 * because the attributes are bound to that owner's members.
 */
#include "model/blocks/predictivesettingsserializer.h"

#include "model/callresults/diallingproperties.h"

bool CPredictiveSettingsSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    // The same object is equal to itself even without an owner. Two different blocks need an owner
    // each, and the owners then compare their predictive members.
    if (pOther == this) return true;
    auto p = dynamic_cast<const CPredictiveSettingsSerializer*>(pOther);
    if (!p || !m_pOwner || !p->m_pOwner) return false;
    return m_pOwner->IsPredictiveEqual(*p->m_pOwner);
}

void CPredictiveSettingsSerializer::PrepareWrite(CXmlSerializable* pOwner)
{
    // An owner of another type gives null, and the block then declares no attributes.
    m_pOwner = dynamic_cast<CDiallingProperties*>(pOwner);
}

void CPredictiveSettingsSerializer::PrepareLoad(CXmlSerializable* pOwner)
{
    m_pOwner = dynamic_cast<CDiallingProperties*>(pOwner);
}

void CPredictiveSettingsSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlChildCustomSerializerBase::DefineXmlEntries(pAttributes, pChildren);
    // Without this test the reference below would be formed from a null owner.
    if (!m_pOwner) return;
    const CDiallingProperties& o = *m_pOwner;
    DeclareXmlString(pAttributes, u"AnsweringMachineMessage", o.m_strAnsweringMachineMessage);
    DeclareXmlBool(pAttributes, u"DetectAnsweringMachine", o.m_bDetectAnsweringMachine);
    DeclareXmlBool(pAttributes, u"GroupBased", o.m_bGroupBased);
    DeclareXmlDouble(pAttributes, u"MaxAbandonedCallLevel", o.m_dMaxAbandonedCallLevel);
    DeclareXmlDouble(pAttributes, u"MaxNuisanceCallLevel", o.m_dMaxNuisanceCallLevel);
    DeclareXmlInt(pAttributes, u"MaxSimultaneousCalls", o.m_nMaxSimultaneousCalls);
    DeclareXmlLong(pAttributes, u"NuisanceCeiling", o.m_nNuisanceCeiling);
    DeclareXmlString(pAttributes, u"NuisanceMessage", o.m_strNuisanceMessage);
    DeclareXmlBool(pAttributes, u"NuisanceMessageInterruptable", o.m_bNuisanceMessageInterruptable);
    DeclareXmlLong(pAttributes, u"OptimalWrapUpTime", o.m_nOptimalWrapUpTime);
    DeclareXmlBool(pAttributes, u"TriggersEnabled", o.m_bTriggersEnabled);
}
