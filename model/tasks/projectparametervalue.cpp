#include "model/tasks/projectparametervalue.h"

bool CProjectParameterValue::IsEqual(const CXmlSerializable* pOther) const
{
    const CProjectParameterValue* pValue = dynamic_cast<const CProjectParameterValue*>(pOther);
    return pValue != nullptr && IsEqualTo(*pValue);
}

bool CProjectParameterValue::IsEqualTo(const CProjectParameterValue& other) const
{
    return this == &other || (m_nId == other.m_nId && m_nParameterId == other.m_nParameterId &&
                              m_strValue == other.m_strValue && m_bDeleted == other.m_bDeleted);
}
