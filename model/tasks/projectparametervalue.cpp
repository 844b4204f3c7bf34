/*
 * Compares the values that routes give to parameters and declares their four XML attributes, the
 * same four fields that IsEqualTo compares.
 */
#include "model/tasks/projectparametervalue.h"

bool CProjectParameterValue::IsEqual(const CXmlSerializable* pOther) const
{
    // Null or an object of another class leaves pValue null, so the answer is false and IsEqualTo
    // never sees it.
    const CProjectParameterValue* pValue = dynamic_cast<const CProjectParameterValue*>(pOther);
    return pValue != nullptr && IsEqualTo(*pValue);
}

bool CProjectParameterValue::IsEqualTo(const CProjectParameterValue& other) const
{
    return this == &other || (m_nId == other.m_nId && m_nParameterId == other.m_nParameterId &&
                              m_strValue == other.m_strValue && m_bDeleted == other.m_bDeleted);
}

void CProjectParameterValue::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"Id", m_nId);
    DeclareXmlLong(pAttributes, u"ParameterId", m_nParameterId);
    DeclareXmlString(pAttributes, u"Value", m_strValue);
    DeclareXmlBool(pAttributes, u"Deleted", m_bDeleted);
}
