/*
 * Implements comparison, run-time state creation, property-list text and XML mapping for groups
 * tied to a survey. A single field table drives both directions of the property list, so an entry
 * added there changes what is written and what is read. XML goes through a separate entry map,
 * which has to be extended on its own.
 */
#include "model/groups/capigroup.h"

#include <memory>

#include "model/core/objecttype.h"
#include "model/core/propertyfields.h"
#include "model/tasks/surveytask.h"
#include "tevcmn/propertylist.h"
#include "platform/debug.h"

bool CCapiGroupSharedState::IsEqual(const CCapiGroupSharedState& /*other*/) const
{
    // A string literal is never null, so its negation is false and the assertion fails whenever it
    // is evaluated.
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
    // The survey Id is compared first, then the base fields, and the memberships only when
    // everything else matches.
    return pOther != nullptr && m_nSurveyId == pOther->m_nSurveyId && CQelObject::IsEqualTo(other) &&
           AreMembershipsEqual(*pOther);
}

void CCapiGroup::Lock()
{
    // A group whose Id is still 0 or below gets no state here and goes straight to the base lock.
    if (m_nId > 0)
        SetObjectState(std::make_shared<CCapiGroupState>(m_nId));
    CQelObject::Lock();
}

using propertyfields::Custom;
using propertyfields::Field;
using propertyfields::Self;
using propertyfields::TextAccessors;

const propertyfields::SField CCapiGroup::s_arrPropertyFields[] = {
    Field<CCapiGroup, &CCapiGroup::m_nId>(u"Id"),
    Field<CCapiGroup, &CCapiGroup::m_strName>(u"Name"),
    Field<CCapiGroup, &CCapiGroup::m_strDescription>(u"Desc"),
    // A survey that is gone or deleted, and none, go out as -1.
    Custom(
        u"SurveyId",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            // One local copy serves both the check and the output. With survey 12 deleted, the
            // text says -1 while the group keeps 12; reading that text back then stores -1, as the
            // reader takes the number unchecked.
            const LONG nSurveyId = Self<CCapiGroup>(p).m_nSurveyId;
            list.SetProperty(pszKey, static_cast<int32_t>(CSurveyTask::ExistsNotDeleted(nSurveyId) ? nSurveyId : -1));
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) { list.GetProperty(pszKey, Self<CCapiGroup>(p).m_nSurveyId); }),
    // An absent text empties the members.
    TextAccessors<CCapiGroup, &CCapiGroup::GetMembersText, &CCapiGroup::SetMembersText>(u"Members"),
    Field<CCapiGroup, &CCapiGroup::m_bDeleted>(u"Deleted"),
};

CString CCapiGroup::ToPropertyList() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

void CCapiGroup::FromPropertyList(const CString& strText)
{
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}

void CCapiGroup::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    // Unlike the property list, this maps the stored Id as it is, without asking whether the
    // survey still exists.
    DeclareXmlLong(pAttributes, u"SurveyId", m_nSurveyId);
    DeclareXmlChild(pChildren, u"CapiMemberships", static_cast<XmlChildWriter>(&CCapiGroup::WriteMemberships),
                    static_cast<XmlChildReader>(&CCapiGroup::ReadMemberships),
                    static_cast<XmlChildWriter>(&CCapiGroup::WriteMemberships), XML_CHILD_WRAP | XML_CHILD_SHARED);
}

// These match the extern template declarations in the header, which stop other sources from
// instantiating the classes implicitly; dropping one leaves its members undefined at link time.
template class CLFObjectMap<CCapiGroup>;
template class CLFObjectMapAccess<CCapiGroup>;
template class CLFObjectLoop<CCapiGroup>;
template class CLFObjectEdit<CCapiGroup>;
template class CLFObjectMapClassBase<CCapiGroup, CCapiGroup>;
template class CLFObjectMapClass<CCapiGroup, CCapiGroup>;
