// The two small values a task's run-time state holds: a field the task delivers into its contact lists,
// and an export file found in the task's exports folder. Published lists of them are never changed.
#pragma once

#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CTaskField : public CXmlSerializable {
public:
    CTaskField() = default;
    CTaskField(const CTaskField& other);
    CTaskField& operator=(const CTaskField& other);
    ~CTaskField() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"TaskField"; }
    virtual bool Equals(const CTaskField& other) const;
    // Name (case-sensitive), type and both question numbers.
    bool IsEqual(const CTaskField& other) const;

    // The display name of the field type, 0 to 3; empty for any other.
    CString GetFieldTypeText() const;

    CString m_strName;
    LONG m_nFieldType = 0;
    // Position of the source question, -1 none.
    LONG m_nQuestion = -1;
    LONG m_nCodeQuestion = -1;
};

class CTaskExport : public CXmlSerializable {
public:
    CTaskExport();
    CTaskExport(const CTaskExport& other);
    CTaskExport& operator=(const CTaskExport& other);
    ~CTaskExport() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"TaskExport"; }
    virtual bool Equals(const CTaskExport& other) const;
    // Name (case-sensitive), the times to the half second and the anonymized mark.
    bool IsEqual(const CTaskExport& other) const;

    // The name while the time is valid, else empty.
    CString GetFileName() const;

    // File name inside the exports folder, with extension.
    CString m_strName;
    COleDateTime m_odtCreationTimeUTC;
    bool m_bAnonymized = false;
};

// Whether a contact-list field name is one the system fills itself (compared without regard to case);
// the phone, e-mail and external-id names count only where the list has such a field.
bool IsSystemFieldName(const CString& strName, bool bPhone, bool bEmail, bool bExternalId);
