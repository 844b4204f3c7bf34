#include "model/rights/module.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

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

bool CModule::IsEqualTo(const CModule& other) const
{
    return m_bAllowMultipleSessions == other.m_bAllowMultipleSessions &&
           m_bAllowUseAuthenticationTokens == other.m_bAllowUseAuthenticationTokens && CQelObject::IsEqualTo(other);
}

bool CModule::IsEqual(const CXmlSerializable* pOther) const
{
    const CModule* pModule = dynamic_cast<const CModule*>(pOther);
    return pModule != nullptr && IsEqualTo(*pModule);
}

bool CModule::Equals(const CQelObject& other) const
{
    return IsEqual(&other);
}

void CModule::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlBool(pAttributes, u"AllowMultipleSessions", m_bAllowMultipleSessions);
    DeclareXmlBool(pAttributes, u"AllowUseAuthenticationTokens", m_bAllowUseAuthenticationTokens);
}

CString CModule::ToPropertyList() const
{
    CPropertyList list;
    AddObjectProperties(list, *this);
    list.SetProperty(u"MultiSession", m_bAllowMultipleSessions);
    list.SetProperty(u"AuthToken", m_bAllowUseAuthenticationTokens);
    return list.GetString();
}

void CModule::FromPropertyList(const CString& strText)
{
    CPropertyList list(strText);
    ReadObjectProperties(list, *this);
    list.GetProperty(u"MultiSession", m_bAllowMultipleSessions);
    list.GetProperty(u"AuthToken", m_bAllowUseAuthenticationTokens);
}

template class CLFObjectMap<CModule>;
template class CLFObjectMapAccess<CModule>;
template class CLFObjectLoop<CModule>;
template class CLFObjectEdit<CModule>;
template class CLFObjectMapClassBase<CModule, CModule>;
template class CLFObjectMapClass<CModule, CModule>;
