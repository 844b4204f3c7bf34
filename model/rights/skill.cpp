#include "model/rights/skill.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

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

CString CSkill::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

template class CLFObjectMap<CSkill>;
