// The value that a route gives to one parameter of its project: a row of its own in the configuration
// database, held by the route in an ordered list.
#pragma once

#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CProjectParameterValue : public CXmlSerializable {
public:
    CProjectParameterValue() = default;
    CProjectParameterValue(const CProjectParameterValue& other) = default;
    CProjectParameterValue& operator=(const CProjectParameterValue& other) = default;
    ~CProjectParameterValue() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"ProjectParameterValue"; }
    virtual bool Equals(const CProjectParameterValue& other) const { return IsEqual(&other); }
    // Id, ParameterId, Value (case-sensitive) and Deleted.
    bool IsEqualTo(const CProjectParameterValue& other) const;

    LONG GetId() const { return m_nId; }
    void SetId(LONG nId) { m_nId = nId; }
    LONG GetParameterId() const { return m_nParameterId; }
    void SetParameterId(LONG nParameterId) { m_nParameterId = nParameterId; }
    const CString& GetValue() const { return m_strValue; }
    void SetValue(const CString& strValue) { m_strValue = strValue; }
    bool IsDeleted() const { return m_bDeleted; }
    void SetDeleted(bool bDeleted) { m_bDeleted = bDeleted; }

private:
    LONG m_nId = -1;
    LONG m_nParameterId = -1;
    CString m_strValue;
    bool m_bDeleted = false;
};
