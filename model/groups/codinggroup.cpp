/*
 * Holds a coding group's values, compares them, and converts them to and from a property list, XML
 * entries and a small context document. Writing and reading the property list both run over the
 * table s_arrPropertyFields, so a key is declared in one place. Lock gives a group with a positive
 * Id a CCodingGroupState; InterviewChanged, ReleaseInterviews and ResetInterviewCache fetch that
 * state through StateOf and pass their call on to it. The context questions live as XML text in
 * m_strContext, which SetContextQuestions builds and GetContextQuestions parses anew on each call.
 */
#include "model/groups/codinggroup.h"

#include <memory>

#include "infra/xml/xdoc.h"
#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"
#include "model/core/propertyfields.h"
#include "model/groups/codinggroupstate.h"
#include "model/tasks/surveytask.h"
#include "model/xml/xmlchildcustomserializerentry.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

bool CCodingGroupSharedState::IsEqual(const CCodingGroupSharedState& /*other*/) const
{
    // The negated literal is false, so the assertion fires on every call where ASSERT is active.
    // Elsewhere the caller gets false, even for a state compared with itself.
    ASSERT(!"coding group states are not compared");
    return false;
}

CCodingGroup::CCodingGroup() : CQelObject(static_cast<SHORT>(EObjectType::CodingGroup)) {}

bool CCodingGroup::IsEqual(const CXmlSerializable* pOther) const
{
    // A null pointer and an object of another class both end as a null pGroup and compare unequal.
    const CCodingGroup* pGroup = dynamic_cast<const CCodingGroup*>(pOther);
    return pGroup != nullptr && IsEqualTo(*pGroup);
}

bool CCodingGroup::IsEqualTo(const CQelObject& other) const
{
    if (this == &other)
        return true;
    const CCodingGroup* pOther = dynamic_cast<const CCodingGroup*>(&other);
    // The group's own fields are compared first; the base class and then the memberships are
    // reached only when those fields match.
    return pOther != nullptr && m_nSurveyId == pOther->m_nSurveyId && m_strContext == pOther->m_strContext &&
           m_strCodedQuestion == pOther->m_strCodedQuestion && m_nIncludedInterviews == pOther->m_nIncludedInterviews &&
           m_strInterviewScript == pOther->m_strInterviewScript && CQelObject::IsEqualTo(other) &&
           AreMembershipsEqual(*pOther);
}

void CCodingGroup::SetSurveyId(LONG nSurveyId)
{
    // Setting the same survey again must keep the context and the coded question, so this return
    // comes before they are emptied.
    if (nSurveyId == m_nSurveyId)
        return;
    m_nSurveyId = nSurveyId;
    m_strContext.Empty();
    m_strCodedQuestion.Empty();
}

void CCodingGroup::Lock()
{
    // An Id of 0 or less means the group is not stored yet. It gets no state, and StateOf accepts
    // that without asserting.
    if (m_nId > 0)
        SetObjectState(std::make_shared<CCodingGroupState>(m_nId));
    CQelObject::Lock();
}

namespace {

// Null when the group has no state or one of another class, so callers test the result. The shared
// pointer keeps the state alive for the length of the call.
std::shared_ptr<CCodingGroupState> StateOf(const CCodingGroup& group)
{
    auto pState = std::dynamic_pointer_cast<CCodingGroupState>(group.GetState());
    // Every stored group gets its state on its first lock.
    ASSERT(pState || group.GetId() <= 0);
    return pState;
}

}  // namespace

void CCodingGroup::InterviewChanged(LONG nInterviewId) const
{
    if (const auto pState = StateOf(*this))
        pState->InterviewChanged(nInterviewId);
}

void CCodingGroup::ReleaseInterviews(LONG nSessionApiId) const
{
    if (const auto pState = StateOf(*this))
        pState->ReleaseInterviews(nSessionApiId);
}

void CCodingGroup::ResetInterviewCache() const
{
    if (const auto pState = StateOf(*this))
        pState->ResetInterviewCache();
}

using propertyfields::Custom;
using propertyfields::Field;
using propertyfields::Self;
using propertyfields::TextAccessors;

// One row per key, used in both directions: a changed row alters the written and the read form
// together.
const propertyfields::SField CCodingGroup::s_arrPropertyFields[] = {
    Field<CCodingGroup, &CCodingGroup::m_nId>(u"Id"),
    Field<CCodingGroup, &CCodingGroup::m_strName>(u"Name"),
    Field<CCodingGroup, &CCodingGroup::m_strDescription>(u"Desc"),
    // A deleted survey goes out as -1. Set directly on reading: the context read below belongs to the survey
    // named here.
    Custom(
        u"SurveyId",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            const LONG nSurveyId = Self<CCodingGroup>(p).m_nSurveyId;
            // An Id of 0 or less is written as it stands, without a lookup. A positive Id needs a
            // live task: if 12 is deleted, -1 is written, while 0 and -2 go out unchanged.
            const bool bWritten = nSurveyId <= 0 || CSurveyTask::ExistsNotDeleted(nSurveyId);
            list.SetProperty(pszKey, static_cast<int32_t>(bWritten ? nSurveyId : -1));
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            LONG& nSurveyId = Self<CCodingGroup>(p).m_nSurveyId;
            nSurveyId = list.GetPropertyLong(pszKey, 0);
            // Reading asks Exists where writing asks ExistsNotDeleted. An Id that fails here, say
            // 12, becomes -2, which the writer later passes on because it is not positive.
            if (nSurveyId > 0 && !CSurveyTask::Exists(nSurveyId))
                nSurveyId = -2;
        }),
    TextAccessors<CCodingGroup, &CCodingGroup::GetMembershipsString,
                  &CCodingGroup::SetMembershipsFromString>(u"Members"),
    Field<CCodingGroup, &CCodingGroup::m_bDeleted>(u"Deleted"),
    Field<CCodingGroup, &CCodingGroup::m_strContext>(u"Context"),
    Field<CCodingGroup, &CCodingGroup::m_strCodedQuestion>(u"CodedQuestion"),
    // Read as a 16-bit number: a value beyond that range leaves the member as it was.
    Custom(
        u"Which",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            list.SetProperty(pszKey, static_cast<int32_t>(Self<CCodingGroup>(p).m_nIncludedInterviews));
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            int16_t nWhich = 0;
            // The member is a LONG, so the 16-bit read needs a variable of its own, copied over
            // only when the read succeeds.
            if (list.GetProperty(pszKey, nWhich))
                Self<CCodingGroup>(p).m_nIncludedInterviews = nWhich;
        }),
    Field<CCodingGroup, &CCodingGroup::m_strInterviewScript>(u"Script"),
};

CString CCodingGroup::ToPropertyList() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

void CCodingGroup::FromPropertyList(const CString& strText)
{
    // Id and Deleted are rows too, so the text can replace this object's identity and its deletion
    // mark.
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}

namespace {

// Whatever is neither of the two tested texts gives 0, including the empty text passed for a
// missing Role attribute.
LONG RoleCode(const CString& strRole)
{
    if (strRole == u"Target")
        return 1;
    if (strRole == u"Context")
        return 2;
    return 0;
}

// Not an exact inverse of RoleCode. Code 7 is written as "Context" and reads back as 2, whereas an
// unknown text reads back as 0.
LPCTSTR RoleText(LONG nRole)
{
    switch (nRole) {
    case 0: return u"Source";
    case 1: return u"Target";
    default: return u"Context";
    }
}

}  // namespace

// An empty context, text that does not parse and a root other than "Questions" leave the three
// lists untouched. Since results are appended, the lists stay parallel only if they had equal
// lengths at the call.
void CCodingGroup::GetContextQuestions(CArray<LONG, LONG>& arrIds, CStringArray& arrShortcuts,
                                       CArray<LONG, LONG>& arrRoles) const
{
    if (m_strContext.IsEmpty())
        return;
    XDoc doc;
    if (!doc.Parse(m_strContext))
        return;
    const _tagXMLNode* pRoot = doc.GetRootElement();
    if (!pRoot || CString(pRoot->m_strName) != u"Questions")
        return;
    for (const _tagXMLNode* pQuestion : pRoot->GetChildrenNamed(u"Question")) {
        LPCTSTR pszId = pQuestion->GetAttributeValue(u"ID");
        LPCTSTR pszShortcut = pQuestion->GetAttributeValue(u"Shortcut");
        // A missing ID adds 0 instead of skipping the question. Each question must add one entry
        // to each list, or the indexes would no longer match.
        arrIds.Add(pszId ? CStaticTools::ToLong(pszId) : 0);
        // The parser leaves entities as they stand.
        arrShortcuts.Add(pszShortcut ? XmlUnescape(pszShortcut) : CString());
        LPCTSTR pszRole = pQuestion->GetAttributeValue(u"Role");
        arrRoles.Add(RoleCode(pszRole ? XmlUnescape(pszRole) : CString()));
    }
}

// arrIds decides how many questions are written. Shorter companion lists are filled up with an
// empty shortcut and role 2: Ids 5 and 6 with the single role 1 give a target and a context
// question.
void CCodingGroup::SetContextQuestions(const CArray<LONG, LONG>& arrIds, const CStringArray& arrShortcuts,
                                       const CArray<LONG, LONG>& arrRoles)
{
    CString strText(u"<Questions>");
    for (INT_PTR i = 0; i < arrIds.GetSize(); ++i) {
        const CString strShortcut = i < arrShortcuts.GetSize() ? arrShortcuts[i] : CString();
        const LONG nRole = i < arrRoles.GetSize() ? arrRoles[i] : 2;
        // Only the shortcut is free text and needs escaping; the Id is a number and the role one
        // of three fixed words. The escaped temporary lives until the statement ends, long enough
        // for the pointer passed to the variadic call.
        strText.AppendFormat(u"<Question ID=\"%ld\" Shortcut=\"%s\" Role=\"%s\"/>", arrIds[i],
                             static_cast<LPCTSTR>(XmlEscape(strShortcut)), RoleText(nRole));
    }
    // Without Ids the context becomes an empty "Questions" element, not an empty string, so
    // IsEqualTo tells such a group from one whose context was never set.
    strText += u"</Questions>";
    m_strContext = strText;
}

void CCodingGroup::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"SurveyId", m_nSurveyId);
    DeclareXmlLong(pAttributes, u"IncludedInterviews", m_nIncludedInterviews);
    DeclareXmlString(pAttributes, u"InterviewScript", m_strInterviewScript);
    // The child map may be null, and the subscript would then dereference it.
    if (pChildren)
        (*pChildren)[u"CodingGroupContext"] =
            std::make_shared<CXmlChildCustomSeriliazerSerializationEntry<CodingGroupContext>>(this, CString(u"CodingGroupContext"));
    DeclareXmlChild(pChildren, u"CodingMemberships", static_cast<XmlChildWriter>(&CCodingGroup::WriteMemberships),
                    static_cast<XmlChildReader>(&CCodingGroup::ReadMemberships),
                    static_cast<XmlChildWriter>(&CCodingGroup::WriteMemberships), XML_CHILD_WRAP | XML_CHILD_SHARED);
}

// The header declares these templates extern, so sources that include it rely on the code
// generated here. Dropping a line can leave them with unresolved symbols at link time.
template class CLFObjectMap<CCodingGroup>;
template class CLFObjectMapAccess<CCodingGroup>;
template class CLFObjectLoop<CCodingGroup>;
template class CLFObjectEdit<CCodingGroup>;
template class CLFObjectMapClassBase<CCodingGroup, CCodingGroup>;
template class CLFObjectMapClass<CCodingGroup, CCodingGroup>;
