/*
 * Gives a project parameter its copying, its comparison by value, its XML attributes and the test
 * for a route's parameter. IsEqual takes any XML object and hands one of the right class to
 * IsEqualTo, which compares the fields.
 */
#include "model/tasks/projectparameter.h"

CProjectParameter::CProjectParameter(const CProjectParameter& other)
    : CXmlSerializable(other), m_nId(other.m_nId), m_strName(other.m_strName),
      m_strDefaultValue(other.m_strDefaultValue)
{
}

CProjectParameter& CProjectParameter::operator=(const CProjectParameter& other)
{
    if (this == &other) return *this;
    m_nId = other.m_nId;
    m_strName = other.m_strName;
    m_strDefaultValue = other.m_strDefaultValue;
    return *this;
}

bool CProjectParameter::IsEqual(const CXmlSerializable* pOther) const
{
    // The cast yields null for a null pointer or an object of another class, and both count as
    // unequal.
    const CProjectParameter* pParameter = dynamic_cast<const CProjectParameter*>(pOther);
    return pParameter != nullptr && IsEqualTo(*pParameter);
}

bool CProjectParameter::IsEqualTo(const CProjectParameter& other) const
{
    return this == &other ||
           (m_nId == other.m_nId && m_strName == other.m_strName && m_strDefaultValue == other.m_strDefaultValue);
}

void CProjectParameter::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // The key: written even where only chosen attributes are.
    DeclareXmlLong(pAttributes, u"Id", m_nId, XML_KEY);
    DeclareXmlString(pAttributes, u"Name", m_strName);
    DeclareXmlString(pAttributes, u"DefaultValue", m_strDefaultValue);
}

bool CProjectParameter::IsRouteParameter() const
{
    // Seven is the length of "[ROUTE]": "[Route]Main" gives the head "[Route]", upper-cased to
    // "[ROUTE]", and passes, while the six characters of "[ROUTE" stop here.
    if (m_strName.GetLength() < 7) return false;
    CString strHead = m_strName.Left(7);
    strHead.MakeUpper();
    return strHead == u"[ROUTE]";
}
