/*
 * Copies, compares and declares for XML one flag; operator== in the class goes through IsEqual, so
 * the comparison rule lives in one place.
 */
#include "model/rights/restrictioncoding.h"

CRestrictionCoding& CRestrictionCoding::operator=(const CRestrictionCoding& other)
{
    m_bSupervisorByDefault = other.m_bSupervisorByDefault;
    return *this;
}

bool CRestrictionCoding::IsEqual(const CXmlSerializable* pOther) const
{
    // The cast gives null for a null pointer and for an object of another class; both compare
    // unequal.
    auto pCoding = dynamic_cast<const CRestrictionCoding*>(pOther);
    return pCoding && (pCoding == this || m_bSupervisorByDefault == pCoding->m_bSupervisorByDefault);
}

void CRestrictionCoding::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlBool(pAttributes, u"SupervisorByDefault", m_bSupervisorByDefault);
}
