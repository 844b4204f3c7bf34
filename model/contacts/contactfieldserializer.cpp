/*
 * Turns one field value into four attributes on top of the base class's entries; it adds no child
 * elements, so pChildren only goes to the base.
 */
#include "model/contacts/contactfieldserializer.h"

void CContactBase::CFieldSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes,
                                                      const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlString(pAttributes, u"Name", m_strName);
    DeclareXmlLong(pAttributes, u"Type", m_nType);
    DeclareXmlString(pAttributes, u"Roles", m_strRoles);
    DeclareXmlString(pAttributes, u"Value", m_strValue);
}
