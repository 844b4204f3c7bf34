// A skill definition: a named ability that agents have to a degree and that inbound numbers, e-mail boxes
// and web objects require, with the defaults applied when the skill is given or required. Kept in its own
// registry; no run-time state.
#pragma once

#include "model/blocks/objectskillsetting.h"
#include "model/core/qelobject.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "platform/cstring.h"

namespace propertyfields {
struct SField;
}

class CSkill : public CQelObject, public CLFObjectMapClass<CSkill, CSkill> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CSkill, CSkill>::GetName;

    CSkill();
    CSkill(const CSkill& other) = default;
    CSkill& operator=(const CSkill& other) = default;
    ~CSkill() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"Skill"; }
    bool IsEqualTo(const CQelObject& other) const;
    // Keys Id, Name, DefaultValue, DefaultWeight, DefaultMinimum, Dynamic, Deleted; a key that is absent
    // leaves its field as it was.
    CString ToPropertyList() const override;
    void FromPropertyList(const CString& strText) override;
    // A heap copy that shares the edit-lock token, as every copy does.
    CQelObject* Clone() const override { return new CSkill(*this); }
    // Every value of another skill; anything else is a programming error and changes nothing.
    void AssignFrom(const CQelObject& other) override;

    SHORT GetDefaultValue() const { return m_nDefaultValue; }
    void SetDefaultValue(SHORT nValue) { m_nDefaultValue = nValue; }
    SHORT GetDefaultWeight() const { return m_nDefaultWeight; }
    void SetDefaultWeight(SHORT nWeight) { m_nDefaultWeight = nWeight; }
    SHORT GetDefaultMinimum() const { return m_nDefaultMinimum; }
    void SetDefaultMinimum(SHORT nMinimum) { m_nDefaultMinimum = nMinimum; }
    // A dynamic skill gets no defaults on new agents and objects.
    bool IsDynamic() const { return m_bDynamic; }
    void SetDynamic(bool bDynamic) { m_bDynamic = bDynamic; }

    // Every skill of the registry that is neither deleted nor dynamic gets its default minimum and weight
    // in the requirements, replacing what they held for it; requirements for other skills stay.
    static void ApplyDefaultRequirements(CObjectSkillSetting& settings);

private:
    static const propertyfields::SField s_arrPropertyFields[];
    SHORT m_nDefaultValue = 0;
    SHORT m_nDefaultWeight = 0;
    SHORT m_nDefaultMinimum = 0;
    bool m_bDynamic = false;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CSkill>;
extern template class CLFObjectMapAccess<CSkill>;
extern template class CLFObjectLoop<CSkill>;
extern template class CLFObjectEdit<CSkill>;
extern template class CLFObjectMapClassBase<CSkill, CSkill>;
extern template class CLFObjectMapClass<CSkill, CSkill>;
