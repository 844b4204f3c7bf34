/*
 * Exposes four telephony members of a CDiallingProperties object as XML attributes; PrepareWrite
 * or PrepareLoad must set the owner before the entries are defined.
 */
#include "model/blocks/telephonysettingsserializer.h"

#include "model/callresults/diallingproperties.h"

bool CTelephonySettingsSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    if (pOther == this) return true;
    auto p = dynamic_cast<const CTelephonySettingsSerializer*>(pOther);
    // Two distinct blocks without owners are unequal, since there are no members to compare.
    if (!p || !m_pOwner || !p->m_pOwner) return false;
    return m_pOwner->IsTelephonyEqual(*p->m_pOwner);
}

void CTelephonySettingsSerializer::PrepareWrite(CXmlSerializable* pOwner)
{
    m_pOwner = dynamic_cast<CDiallingProperties*>(pOwner);
}

void CTelephonySettingsSerializer::PrepareLoad(CXmlSerializable* pOwner)
{
    m_pOwner = dynamic_cast<CDiallingProperties*>(pOwner);
}

void CTelephonySettingsSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlChildCustomSerializerBase::DefineXmlEntries(pAttributes, pChildren);
    // A null owner, also left by a failed cast in the Prepare methods, leaves the block with just
    // the base entries.
    if (!m_pOwner) return;
    const CDiallingProperties& o = *m_pOwner;
    DeclareXmlBool(pAttributes, u"AllowInterruptRecording", o.m_bAllowInterruptRecording);
    DeclareXmlLong(pAttributes, u"NoAnswerTime", o.m_nNoAnswerTime);
    DeclareXmlBool(pAttributes, u"RecordWholeInterview", o.m_bRecordWholeInterview);
    DeclareXmlBool(pAttributes, u"RecordWholeInterviewInStereo", o.m_bRecordWholeInterviewInStereo);
}
