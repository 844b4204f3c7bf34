#include "model/rights/sla.h"

#include "model/core/objecttype.h"
#include "model/core/propertyfields.h"
#include "platform/carray.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

CSLA::CSLA() : CQelObject(static_cast<SHORT>(EObjectType::SLA))
{
    m_bUseSharedState = false;
}

CSLA::CSLA(const CSLA& other)
    : CQelObject(other), CLFObjectMapClass<CSLA, CSLA>(other), m_strStoredProcedure(other.m_strStoredProcedure)
{
}

CSLA& CSLA::operator=(const CSLA& other)
{
    if (this != &other) {
        CQelObject::operator=(other);
        m_strStoredProcedure = other.m_strStoredProcedure;
    }
    return *this;
}

bool CSLA::IsEqual(const CXmlSerializable* pOther) const
{
    const CSLA* pSla = dynamic_cast<const CSLA*>(pOther);
    return pSla != nullptr && IsEqualTo(*pSla);
}

bool CSLA::IsEqualTo(const CQelObject& other) const
{
    if (this == &other)
        return true;
    const CSLA* pOther = dynamic_cast<const CSLA*>(&other);
    return pOther != nullptr && m_strStoredProcedure == pOther->m_strStoredProcedure && CQelObject::IsEqualTo(other);
}

void CSLA::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlString(pAttributes, u"StoredProcedure", m_strStoredProcedure);
}

using propertyfields::Field;

const propertyfields::SField CSLA::s_arrPropertyFields[] = {
    Field<CSLA, &CSLA::m_nId>(u"Id"),
    Field<CSLA, &CSLA::m_strName>(u"Name"),
    Field<CSLA, &CSLA::m_strDescription>(u"Description"),
    Field<CSLA, &CSLA::m_strStoredProcedure>(u"StoredProcedure"),
    Field<CSLA, &CSLA::m_bDeleted>(u"Deleted"),
};

CString CSLA::ToPropertyList() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

void CSLA::FromPropertyList(const CString& strText)
{
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}


LONG CSLA::GetSlaValue(LONG nGroupId) const
{
    std::lock_guard<std::mutex> lock(m_mutexValues);
    const auto it = m_mapValues.find(nGroupId);
    return it == m_mapValues.end() ? 100 : it->second;
}

void CSLA::SetSlaValue(LONG nGroupId, LONG nValue)
{
    if (nValue < 0 || nValue > 100)
        return;
    std::lock_guard<std::mutex> lock(m_mutexValues);
    m_mapValues[nGroupId] = nValue;
}

CString CSLA::GetSlaValuesText() const
{
    CPropertyList list;
    {
        std::lock_guard<std::mutex> lock(m_mutexValues);
        for (const auto& [nGroupId, nValue] : m_mapValues) {
            CString strKey;
            strKey.Format(u"%ld", nGroupId);
            list.SetProperty(strKey, static_cast<int32_t>(nValue));
        }
    }
    return list.GetString();
}

void CSLA::SetSlaValuesText(const CString& strText)
{
    CPropertyList list;
    list.SetString(strText);
    CStringArray arrNames, arrValues;
    list.GetNamesAndValues(arrNames, arrValues);
    for (INT_PTR i = 0; i < arrNames.GetSize() && i < arrValues.GetSize(); ++i)
        SetSlaValue(CStaticTools::ToLong(arrNames[i].GetString()), CStaticTools::ToLong(arrValues[i].GetString()));
}

template class CLFObjectMap<CSLA>;
template class CLFObjectMapAccess<CSLA>;
template class CLFObjectLoop<CSLA>;
template class CLFObjectEdit<CSLA>;
template class CLFObjectMapClassBase<CSLA, CSLA>;
template class CLFObjectMapClass<CSLA, CSLA>;
