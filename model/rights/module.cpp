/*
 * Extends the common object with two permission flags and carries them through copying,
 * comparison, XML and the property-list text. Each of these paths names the flags itself, so a new
 * field has to be added to CopyValues, IsEqualTo, DefineXmlEntries and the field table, or it is
 * lost on that path.
 */
#include "model/rights/module.h"

#include "model/core/objecttype.h"
#include "model/core/propertyfields.h"

CModule::CModule() : CQelObject(static_cast<SHORT>(EObjectType::Module))
{
    // Versions of a module are told apart by their edit-lock token alone.
    m_bUseSharedState = false;
}

CModule& CModule::operator=(const CModule& other)
{
    CopyValues(other);
    return *this;
}

void CModule::CopyValues(const CModule& other)
{
    if (this == &other)
        return;
    CQelObject::CopyValues(other);
    m_bAllowMultipleSessions = other.m_bAllowMultipleSessions;
    m_bAllowUseAuthenticationTokens = other.m_bAllowUseAuthenticationTokens;
}

// The two flags are compared first, so the base comparison runs only when they match.
bool CModule::IsEqualTo(const CModule& other) const
{
    return m_bAllowMultipleSessions == other.m_bAllowMultipleSessions &&
           m_bAllowUseAuthenticationTokens == other.m_bAllowUseAuthenticationTokens && CQelObject::IsEqualTo(other);
}

bool CModule::IsEqual(const CXmlSerializable* pOther) const
{
    // The cast gives null for a null pointer as well as for an object of another class, so both
    // compare as unequal.
    const CModule* pModule = dynamic_cast<const CModule*>(pOther);
    return pModule != nullptr && IsEqualTo(*pModule);
}

// Goes through IsEqual for its type check and ends in IsEqualTo, so the three forms can't
// disagree.
bool CModule::Equals(const CQelObject& other) const
{
    return IsEqual(&other);
}

void CModule::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    // Adds the base object's entries first; the module's flags join them in the same attribute
    // map.
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlBool(pAttributes, u"AllowMultipleSessions", m_bAllowMultipleSessions);
    DeclareXmlBool(pAttributes, u"AllowUseAuthenticationTokens", m_bAllowUseAuthenticationTokens);
}

using propertyfields::Field;

// One table serves both directions, so writing and reading use the same keys. The key texts are
// part of the stored form: renaming one cuts off values already saved under it.
const propertyfields::SField CModule::s_arrPropertyFields[] = {
    Field<CModule, &CModule::m_nId>(u"Id"),
    Field<CModule, &CModule::m_strName>(u"Name"),
    Field<CModule, &CModule::m_strDescription>(u"Desc"),
    Field<CModule, &CModule::m_bDeleted>(u"Del"),
    Field<CModule, &CModule::m_bAllowMultipleSessions>(u"MultiSession"),
    Field<CModule, &CModule::m_bAllowUseAuthenticationTokens>(u"AuthToken"),
};

CString CModule::ToPropertyList() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

void CModule::FromPropertyList(const CString& strText)
{
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}


// Explicit instantiation compiles all members of each template for CModule, including ones nobody
// calls, so a change to the class can raise errors here first.
template class CLFObjectMap<CModule>;
template class CLFObjectMapAccess<CModule>;
template class CLFObjectLoop<CModule>;
template class CLFObjectEdit<CModule>;
template class CLFObjectMapClassBase<CModule, CModule>;
template class CLFObjectMapClass<CModule, CModule>;
