#include "model/groups/capigroup.h"

#include <memory>

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"
#include "model/tasks/surveytask.h"
#include "tevcmn/propertylist.h"
#include "platform/debug.h"

bool CCapiGroupSharedState::IsEqual(const CCapiGroupSharedState& /*other*/) const
{
    ASSERT(!"CAPI group states are not compared");
    return false;
}

bool CCapiGroupState::IsEqual(const CCapiGroupState& /*other*/) const
{
    ASSERT(!"CAPI group states are not compared");
    return false;
}

CCapiGroup::CCapiGroup() : CQelObject(static_cast<SHORT>(EObjectType::CapiGroup)) {}

bool CCapiGroup::IsEqual(const CXmlSerializable* pOther) const
{
    const CCapiGroup* pGroup = dynamic_cast<const CCapiGroup*>(pOther);
    return pGroup != nullptr && IsEqualTo(*pGroup);
}

bool CCapiGroup::IsEqualTo(const CQelObject& other) const
{
    if (this == &other)
        return true;
    const CCapiGroup* pOther = dynamic_cast<const CCapiGroup*>(&other);
    return pOther != nullptr && m_nSurveyId == pOther->m_nSurveyId && CQelObject::IsEqualTo(other) &&
           AreMembershipsEqual(*pOther);
}

void CCapiGroup::Lock()
{
    if (m_nId > 0)
        SetObjectState(std::make_shared<CCapiGroupState>(m_nId));
    CQelObject::Lock();
}

CString CCapiGroup::ToPropertyList() const
{
    CPropertyList list;
    AddObjectHeadProperties(list, *this);
    list.SetProperty(u"SurveyId", static_cast<int32_t>(CSurveyTask::ExistsNotDeleted(m_nSurveyId) ? m_nSurveyId : -1));
    list.SetProperty(u"Members", GetMembersText());
    list.SetProperty(u"Deleted", m_bDeleted);
    return list.GetString();
}

void CCapiGroup::FromPropertyList(const CString& strText)
{
    CPropertyList list;
    list.SetString(strText);
    ReadObjectHeadProperties(list, *this);
    int32_t nValue = 0;
    if (list.GetProperty(u"SurveyId", nValue))
        m_nSurveyId = nValue;
    SetMembersText(list.GetPropertyString(u"Members"));
    list.GetProperty(u"Deleted", m_bDeleted);
}

void CCapiGroup::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"SurveyId", m_nSurveyId);
    DeclareXmlChild(pChildren, u"CapiMemberships", static_cast<XmlChildWriter>(&CCapiGroup::WriteMemberships),
                    static_cast<XmlChildReader>(&CCapiGroup::ReadMemberships),
                    static_cast<XmlChildWriter>(&CCapiGroup::WriteMemberships), XML_CHILD_WRAP | XML_CHILD_SHARED);
}

template class CLFObjectMap<CCapiGroup>;
template class CLFObjectMapAccess<CCapiGroup>;
template class CLFObjectLoop<CCapiGroup>;
template class CLFObjectEdit<CCapiGroup>;
template class CLFObjectMapClassBase<CCapiGroup, CCapiGroup>;
template class CLFObjectMapClass<CCapiGroup, CCapiGroup>;
