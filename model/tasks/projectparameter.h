// A parameter a project declares: routes that lead to the project give it values, and the task's fields
// take them by its name. Held by the project as shared pointers to const values, never changed in place.
#pragma once

#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CProjectParameter : public CXmlSerializable {
public:
    CProjectParameter() = default;
    CProjectParameter(LONG nId, const CString& strName, const CString& strDefaultValue)
        : m_nId(nId), m_strName(strName), m_strDefaultValue(strDefaultValue)
    {
    }
    CProjectParameter(const CProjectParameter& other);
    CProjectParameter& operator=(const CProjectParameter& other);
    ~CProjectParameter() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"ProjectParameter"; }
    // Id, Name and DefaultValue, the texts case-sensitive.
    virtual bool IsEqualTo(const CProjectParameter& other) const;
    virtual bool Equals(const CProjectParameter& other) const { return IsEqual(&other); }

    // A name that begins with "[ROUTE]" in any letter case: the value is a route's Id.
    bool IsRouteParameter() const;

    LONG GetId() const { return m_nId; }
    void SetId(LONG nId) { m_nId = nId; }
    const CString& GetName() const { return m_strName; }
    void SetName(const CString& strName) { m_strName = strName; }
    const CString& GetDefaultValue() const { return m_strDefaultValue; }
    void SetDefaultValue(const CString& strValue) { m_strDefaultValue = strValue; }

private:
    LONG m_nId = 0;
    CString m_strName;
    CString m_strDefaultValue;
};
