#include "model/tasks/taskfield.h"

CTaskField::CTaskField(const CTaskField& other) : CXmlSerializable(other)
{
    *this = other;
}

CTaskField& CTaskField::operator=(const CTaskField& other)
{
    if (this == &other)
        return *this;
    m_strName = other.m_strName;
    m_nFieldType = other.m_nFieldType;
    m_nQuestion = other.m_nQuestion;
    m_nCodeQuestion = other.m_nCodeQuestion;
    return *this;
}

bool CTaskField::IsEqual(const CXmlSerializable* pOther) const
{
    auto p = dynamic_cast<const CTaskField*>(pOther);
    return p && IsEqual(*p);
}

bool CTaskField::Equals(const CTaskField& other) const
{
    return IsEqual(&other);
}

bool CTaskField::IsEqual(const CTaskField& other) const
{
    return this == &other || (m_strName == other.m_strName && m_nFieldType == other.m_nFieldType &&
                              m_nQuestion == other.m_nQuestion && m_nCodeQuestion == other.m_nCodeQuestion);
}

void CTaskField::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
}

CString CTaskField::GetFieldTypeText() const
{
    return CString();
}

CTaskExport::CTaskExport()
{
    m_odtCreationTimeUTC.SetStatus(COleDateTime::null);
}

CTaskExport::CTaskExport(const CTaskExport& other) : CXmlSerializable(other)
{
    *this = other;
}

CTaskExport& CTaskExport::operator=(const CTaskExport& other)
{
    if (this == &other)
        return *this;
    m_strName = other.m_strName;
    m_odtCreationTimeUTC = other.m_odtCreationTimeUTC;
    m_bAnonymized = other.m_bAnonymized;
    return *this;
}

bool CTaskExport::IsEqual(const CXmlSerializable* pOther) const
{
    auto p = dynamic_cast<const CTaskExport*>(pOther);
    return p && IsEqual(*p);
}

bool CTaskExport::Equals(const CTaskExport& other) const
{
    return IsEqual(&other);
}

bool CTaskExport::IsEqual(const CTaskExport& other) const
{
    return this == &other;
}

void CTaskExport::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
}

CString CTaskExport::GetFileName() const
{
    return CString();
}

bool IsSystemFieldName(const CString& /*strName*/, bool /*bPhone*/, bool /*bEmail*/, bool /*bExternalId*/)
{
    return false;
}
