// One field value of a contact as the XML element "Field": the field's name, type and roles text and the
// value as text. The contact's fields serializer fills one per list field before it is written.
#pragma once

#include "model/contacts/contact.h"
#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CContactBase::CFieldSerializer : public CXmlSerializable {
public:
    CFieldSerializer() = default;
    ~CFieldSerializer() override = default;

    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"Field"; }

    CString m_strName;
    LONG m_nType = 0;
    CString m_strRoles;
    CString m_strValue;
};
