#include "model/groups/codinggroup.h"

#include <memory>

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CCodingGroup::CCodingGroup() : CQelObject(static_cast<SHORT>(EObjectType::CodingGroup)) {}

bool CCodingGroup::IsEqual(const CXmlSerializable* pOther) const
{
    const CCodingGroup* pGroup = dynamic_cast<const CCodingGroup*>(pOther);
    return pGroup != nullptr && IsEqualTo(*pGroup);
}

bool CCodingGroup::IsEqualTo(const CQelObject& other) const
{
    if (this == &other)
        return true;
    const CCodingGroup* pOther = dynamic_cast<const CCodingGroup*>(&other);
    return pOther != nullptr && m_nSurveyId == pOther->m_nSurveyId && m_strContext == pOther->m_strContext &&
           m_strCodedQuestion == pOther->m_strCodedQuestion && m_nIncludedInterviews == pOther->m_nIncludedInterviews &&
           m_strInterviewScript == pOther->m_strInterviewScript && CQelObject::IsEqualTo(other) &&
           AreMembershipsEqual(*pOther);
}

void CCodingGroup::SetSurveyId(LONG nSurveyId)
{
    if (nSurveyId == m_nSurveyId)
        return;
    m_nSurveyId = nSurveyId;
    m_strContext.Empty();
    m_strCodedQuestion.Empty();
}

void CCodingGroup::Lock()
{
    if (m_nId > 0)
        SetObjectState(std::make_shared<CQelObjectState>(m_nId));
    CQelObject::Lock();
}

CString CCodingGroup::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

void CCodingGroup::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlChild(pChildren, u"CodingMemberships", static_cast<XmlChildWriter>(&CCodingGroup::WriteMemberships),
                    nullptr, nullptr, XML_CHILD_WRAP | XML_CHILD_SHARED);
}

template class CLFObjectMap<CCodingGroup>;
