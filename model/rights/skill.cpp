#include "model/rights/skill.h"

#include "model/core/objecttype.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"

CSkill::CSkill() : CQelObject(static_cast<SHORT>(EObjectType::Skill))
{
    m_bUseSharedState = false;
}

bool CSkill::IsEqual(const CXmlSerializable* pOther) const
{
    const CSkill* pSkill = dynamic_cast<const CSkill*>(pOther);
    return pSkill != nullptr && IsEqualTo(*pSkill);
}

bool CSkill::IsEqualTo(const CQelObject& other) const
{
    if (this == &other)
        return true;
    const CSkill* pOther = dynamic_cast<const CSkill*>(&other);
    return pOther != nullptr && m_nDefaultValue == pOther->m_nDefaultValue && m_nDefaultWeight == pOther->m_nDefaultWeight &&
           m_nDefaultMinimum == pOther->m_nDefaultMinimum && m_bDynamic == pOther->m_bDynamic && CQelObject::IsEqualTo(other);
}

void CSkill::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlShort(pAttributes, u"DefaultMinimum", m_nDefaultMinimum);
    DeclareXmlShort(pAttributes, u"DefaultValue", m_nDefaultValue);
    DeclareXmlShort(pAttributes, u"DefaultWeight", m_nDefaultWeight);
    DeclareXmlBool(pAttributes, u"Dynamic", m_bDynamic);
}

CString CSkill::ToPropertyList() const
{
    CPropertyList list;
    list.SetProperty(u"Id", static_cast<int32_t>(m_nId));
    list.SetProperty(u"Name", m_strName);
    list.SetProperty(u"DefaultValue", static_cast<int32_t>(m_nDefaultValue));
    list.SetProperty(u"DefaultWeight", static_cast<int32_t>(m_nDefaultWeight));
    list.SetProperty(u"DefaultMinimum", static_cast<int32_t>(m_nDefaultMinimum));
    list.SetProperty(u"Dynamic", m_bDynamic);
    list.SetProperty(u"Deleted", m_bDeleted);
    return list.GetString();
}

void CSkill::FromPropertyList(const CString& strText)
{
    CPropertyList list;
    list.SetString(strText);
    int32_t nId = m_nId;
    if (list.GetProperty(u"Id", nId))
        m_nId = nId;
    list.GetProperty(u"Name", m_strName);
    list.GetProperty(u"DefaultValue", m_nDefaultValue);
    list.GetProperty(u"DefaultWeight", m_nDefaultWeight);
    list.GetProperty(u"DefaultMinimum", m_nDefaultMinimum);
    list.GetProperty(u"Dynamic", m_bDynamic);
    list.GetProperty(u"Deleted", m_bDeleted);
}

void CSkill::AssignFrom(const CQelObject& other)
{
    const CSkill* pOther = dynamic_cast<const CSkill*>(&other);
    ASSERT(pOther != nullptr);
    if (pOther) *this = *pOther;
}

void CSkill::ApplyDefaultRequirements(CObjectSkillSetting& settings)
{
    CSkill::Loop loop(false);
    while (loop.HasNext()) {
        const std::shared_ptr<const CSkill> pSkill = loop.GetNext();
        if (pSkill && !pSkill->IsDynamic())
            settings.SetSkillSetting(pSkill->GetId(), pSkill->GetDefaultMinimum(), pSkill->GetDefaultWeight());
    }
}

template class CLFObjectMap<CSkill>;
template class CLFObjectMapAccess<CSkill>;
template class CLFObjectLoop<CSkill>;
template class CLFObjectEdit<CSkill>;
template class CLFObjectMapClassBase<CSkill, CSkill>;
template class CLFObjectMapClass<CSkill, CSkill>;
