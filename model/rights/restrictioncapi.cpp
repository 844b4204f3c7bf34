/*
 * Copies, compares and declares for XML the three flags of the face-to-face part. The copy
 * constructor and the assignment both go through CopyValuesFrom, so a new flag must be added
 * there, in IsEqual and in DefineXmlEntries, or it is lost in copies, ignored in comparisons or
 * absent from the XML.
 */
#include "model/rights/restrictioncapi.h"

CRestrictionCapi& CRestrictionCapi::operator=(const CRestrictionCapi& other)
{
    CopyValuesFrom(other);
    return *this;
}

void CRestrictionCapi::CopyValuesFrom(const CRestrictionCapi& other)
{
    m_bAllowChangeSettings = other.m_bAllowChangeSettings;
    m_bAllowModifyInterview = other.m_bAllowModifyInterview;
    m_bAllowSeeDesktop = other.m_bAllowSeeDesktop;
}

bool CRestrictionCapi::IsEqual(const CXmlSerializable* pOther) const
{
    // A null pointer or an object of another class casts to null and compares unequal.
    auto pCapi = dynamic_cast<const CRestrictionCapi*>(pOther);
    return pCapi && (pCapi == this || (m_bAllowChangeSettings == pCapi->m_bAllowChangeSettings &&
                                       m_bAllowModifyInterview == pCapi->m_bAllowModifyInterview &&
                                       m_bAllowSeeDesktop == pCapi->m_bAllowSeeDesktop));
}

void CRestrictionCapi::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlBool(pAttributes, u"AllowChangeSettings", m_bAllowChangeSettings);
    DeclareXmlBool(pAttributes, u"AllowModifyInterview", m_bAllowModifyInterview);
    DeclareXmlBool(pAttributes, u"AllowSeeDesktop", m_bAllowSeeDesktop);
}
