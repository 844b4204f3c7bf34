// The serializers of a contact's XML children: its appointment ("Appointment") and its field values
// ("Fields", one "Field" per used field of its list). Both are written only; reading a contact leaves its
// appointment and field values as they were.
#pragma once

#include "model/contacts/contact.h"
#include "model/xml/xmlchildcustomserializerbase.h"

// Writes the appointment members of the contact it is bound to.
class CContactBase::CAppointmentSerializer : public CXmlSerializable {
public:
    explicit CAppointmentSerializer(const CContactBase* pContact) : m_pContact(pContact) {}
    ~CAppointmentSerializer() override { m_pContact = nullptr; }

    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"Appointment"; }
    virtual bool Equals(const CAppointmentSerializer& other) const { return IsEqual(&other); }

private:
    const CContactBase* m_pContact;  // not owned
};

// The "Fields" block: bound to the contact before writing, to none while reading.
class CContactBase::CFieldsSerializer : public CXmlChildCustomSerializerBase {
public:
    CFieldsSerializer() = default;
    ~CFieldsSerializer() override = default;

    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"Fields"; }
    void PrepareWrite(CXmlSerializable* pOwner) override { SetContact(dynamic_cast<const CContactBase*>(pOwner)); }
    virtual void SetContact(const CContactBase* pContact) { m_pContact = pContact; }
    // One field serializer per used field of the contact's list, when the list is loaded and the contact
    // holds a value for each of its fields; none otherwise.
    virtual void WriteFields(const XmlChildArgs& args) const;
    virtual bool Equals(const CFieldsSerializer& other) const { return IsEqual(&other); }

private:
    void ReadFields(const _tagXMLNode* pNode, UINT_PTR nContext);

    const CContactBase* m_pContact = nullptr;  // not owned
};

// One field value with its field's name, data-type code and roles, as texts.
class CContactBase::CFieldSerializer : public CXmlSerializable {
public:
    CFieldSerializer() = default;
    ~CFieldSerializer() override = default;

    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"Field"; }
    virtual bool Equals(const CFieldSerializer& other) const { return IsEqual(&other); }

    CString m_strName;
    int m_nType = -1;
    CString m_strRoles;
    CString m_strValue;
};
