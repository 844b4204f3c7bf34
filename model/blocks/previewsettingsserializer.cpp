/*
 * Exposes four preview members of a CDiallingProperties object as XML attributes, once
 * PrepareWrite or PrepareLoad has set that owner.
 */
#include "model/blocks/previewsettingsserializer.h"

#include "model/callresults/diallingproperties.h"

bool CPreviewSettingsSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    // Identity is tested first, so a block without an owner still equals itself; otherwise a
    // missing owner on either side means unequal.
    if (pOther == this) return true;
    auto p = dynamic_cast<const CPreviewSettingsSerializer*>(pOther);
    if (!p || !m_pOwner || !p->m_pOwner) return false;
    return m_pOwner->IsPreviewEqual(*p->m_pOwner);
}

void CPreviewSettingsSerializer::PrepareWrite(CXmlSerializable* pOwner)
{
    m_pOwner = dynamic_cast<CDiallingProperties*>(pOwner);
}

void CPreviewSettingsSerializer::PrepareLoad(CXmlSerializable* pOwner)
{
    m_pOwner = dynamic_cast<CDiallingProperties*>(pOwner);
}

void CPreviewSettingsSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlChildCustomSerializerBase::DefineXmlEntries(pAttributes, pChildren);
    // With no owner, or one of another type, only the base entries are declared.
    if (!m_pOwner) return;
    const CDiallingProperties& o = *m_pOwner;
    DeclareXmlBool(pAttributes, u"AllowChangeNumber", o.m_bAllowChangeNumber);
    DeclareXmlBool(pAttributes, u"AllowFindNumber", o.m_bAllowFindNumber);
    DeclareXmlBool(pAttributes, u"AllowRefuseNumber", o.m_bAllowRefuseNumber);
    DeclareXmlLong(pAttributes, u"MaxVisibleCalls", o.m_nMaxVisibleCalls);
}
