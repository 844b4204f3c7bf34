/*
 * Gives skills their XML and property-list forms, comparison and assignment, and passes the
 * registry's defaults on to a set of requirements. One table, s_arrPropertyFields, drives both
 * directions of the property list, while XML and IsEqualTo name the fields themselves. A new field
 * therefore has to be entered in each of these places.
 */
#include "model/rights/skill.h"

#include "model/core/objecttype.h"
#include "model/core/propertyfields.h"
#include "platform/debug.h"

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

using propertyfields::Field;

// An inherited field without a row, such as the description, is neither written to the text nor
// read from it.
const propertyfields::SField CSkill::s_arrPropertyFields[] = {
    Field<CSkill, &CSkill::m_nId>(u"Id"),
    Field<CSkill, &CSkill::m_strName>(u"Name"),
    Field<CSkill, &CSkill::m_nDefaultValue>(u"DefaultValue"),
    Field<CSkill, &CSkill::m_nDefaultWeight>(u"DefaultWeight"),
    Field<CSkill, &CSkill::m_nDefaultMinimum>(u"DefaultMinimum"),
    Field<CSkill, &CSkill::m_bDynamic>(u"Dynamic"),
    Field<CSkill, &CSkill::m_bDeleted>(u"Deleted"),
};

CString CSkill::ToPropertyList() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

void CSkill::FromPropertyList(const CString& strText)
{
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}


void CSkill::AssignFrom(const CQelObject& other)
{
    const CSkill* pOther = dynamic_cast<const CSkill*>(&other);
    ASSERT(pOther != nullptr);
    // ASSERT can be compiled out, so this test is what keeps a null pointer from being
    // dereferenced then.
    if (pOther) *this = *pOther;
}

void CSkill::ApplyDefaultRequirements(CObjectSkillSetting& settings)
{
    // The false leaves deleted skills out of the loop.
    CSkill::Loop loop(false);
    while (loop.HasNext()) {
        const std::shared_ptr<const CSkill> pSkill = loop.GetNext();
        // The minimum goes before the weight; both are SHORT, so swapping them would still
        // compile. Skill 5 with minimum 30 and weight 2 gives SetSkillSetting(5, 30, 2); the
        // default value is not used.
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
